// Links in the file system: junctions, symbolic links and the other reparse points that stand
// for another name. A standard user can place one in a folder the installation goes through
// (the shared-data folders are open to everybody) and so turn a write, a move, a deletion or a
// change of access into one on any file of the system. The installer and the uninstaller act
// on no path that is reached through such a link.
#pragma once

#include <windows.h>

#include <string>

namespace ov {

// The error an installation fails with when a file is reached through a link: "The object
// manager encountered a reparse point while retrieving an object."
inline constexpr DWORD ErrorReachedThroughLink = 4395;

// Whether `path` itself, or a folder on the way to it, is a link that stands for another
// name. Looked at from the first folder below the root down; the first component that does
// not exist ends the search (nothing below it can be a link). Other reparse points (files
// kept in the cloud, deduplicated files) are ordinary files here.
bool IsReachedThroughLink(const std::wstring& path);

} // namespace ov
