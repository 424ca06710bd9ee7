// Removing what the uninstall log lists, and nothing else. Only entries whose ok flag is set
// count: the others record actions that never completed.
#pragma once

#include "engine/log_parser.hpp"

#include <string>
#include <vector>

namespace demo {

// The archive's entry kind of shared data that the user may have changed: such files stay.
inline constexpr int KeptFileKind = 3;

// The product's own key under the Uninstall key, used when the log's line does not name one.
inline constexpr wchar_t ProductUninstallKeyName[] = L"Vestrilo 1";
// The product's name and its maker's folder below the application-data folders.
inline constexpr wchar_t ProductName[] = L"Vestrilo";
inline constexpr wchar_t MakerFolder[] = L"Orvane & Drey";

struct removal_result {
    int failures = 0;         // listed items that are still there
    bool self_listed = false; // the uninstaller itself is listed: it can only go once it has ended
};

// The lines of the log inside the product's places (its folder `own_folder`, the start-menu
// folder and the shared-data folders the header and the machine name, its desktop link and
// samples, its own Uninstall key): the uninstaller acts on nothing else.
std::vector<ov::LogEntryLine> ProductEntries(const ov::LogContents& log, const std::wstring& own_folder);

// Removes, newest entry first, the listed shortcuts, the registration, the Uninstall key and
// the files (except those of kind KeptFileKind, and `self`, the running uninstaller). Folders
// are left for RemoveListedFolders. Items already gone count as removed.
removal_result RemoveListedItems(const std::vector<ov::LogEntryLine>& entries, const std::wstring& self);

// Removes the listed folders that are empty, deepest first, and answers those still there
// (in the same order): they may hold the uninstaller, which goes last.
std::vector<std::wstring> RemoveListedFolders(const std::vector<ov::LogEntryLine>& entries);

// Deletes a file, read-only or not; true when it is gone (or was never there).
bool DeleteListedFile(const std::wstring& path);

} // namespace demo
