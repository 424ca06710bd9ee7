// The places an installation of the product may own, and which lines of an uninstall log lie
// inside them. The log sits in a folder that is not always out of a standard user's reach, so
// neither the installer nor the uninstaller acts on a line just because the log lists it: a
// file, folder, shortcut or registry key outside the product's own places is ignored (and the
// installer keeps it out of the log it writes). Plain C++, shared by the installer, the
// uninstaller and the tests.
#pragma once

#include "engine/log_parser.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace ov {

struct ProductPlaces {
    // The product's folders: the installation folder, the start-menu folder and the product's
    // shared-data folders. Anything inside them may be the product's; the folders themselves
    // and the folders above them (the ones the installation may have created) may be listed
    // as folders.
    std::vector<std::u16string> folders;
    // The desktop folders: the product owns only the links and folders directly on them whose
    // names carry `product_name` (its desktop link and its samples folder).
    std::vector<std::u16string> desktops;
    std::u16string product_name;
    // The Uninstall-key line that names the product's own key ("HKLM\...\Uninstall\Name").
    std::u16string uninstall_key_line;
};

// A full local path the programs may act on: a drive letter, a colon and a backslash, then
// non-empty components without "." or "..", without characters file names cannot hold and
// without a trailing dot or blank; shorter than MAX_PATH. Slashes count as backslashes.
bool IsPlainFullPath(std::u16string_view path);

// Whether `path` lies below `folder` (strictly: the folder itself is not inside itself).
// Both are compared component by component, ignoring case.
bool IsInsideFolder(std::u16string_view path, std::u16string_view folder);

// Whether two plain full paths name the same place, ignoring case.
bool IsSamePlace(std::u16string_view a, std::u16string_view b);

// Whether the log line `line` lies inside the product's places (see ProductPlaces): folders
// (kind 0), files (1) and links (2 to 4, ".lnk" files; a link never made has no path) by
// their paths, the Uninstall key (5) only as the product's own, the registration (6) always.
bool PlaceAllows(const ProductPlaces& places, const LogEntryLine& line);

// Removes the lines PlaceAllows refuses; answers how many went.
std::size_t KeepProductEntries(const ProductPlaces& places, std::vector<LogEntryLine>& entries);

} // namespace ov
