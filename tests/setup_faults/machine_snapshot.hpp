// What the machine holds where an installation of the product writes: every file and folder
// below Program Files, ProgramData and the users' folders (the temporary folder included),
// with its attributes and bytes (but for the user's own document folders, which Wine links to
// the host's home folder), and the registry keys of the Uninstall entries and the
// document types with all their values. Two snapshots taken around a run of Setup.exe tell
// what the run left changed.
#pragma once

#include <windows.h>

#include <map>
#include <string>
#include <vector>

namespace faults {

struct FileState {
    DWORD attributes = 0;
    bool folder = false;
    std::string bytes; // a file's content; empty for folders
};

struct MachineSnapshot {
    std::map<std::wstring, FileState> files;        // by full path
    std::map<std::wstring, std::wstring> registry;  // "key" or "key\\:value" -> type and data
};

// The machine as it is now.
MachineSnapshot TakeSnapshot();

// The files of one folder tree (used for drives the snapshot does not cover).
void AddFolderTree(const std::wstring& folder, std::map<std::wstring, FileState>& files);

// Every difference between two snapshots, one readable line each ("added: ...",
// "removed: ...", "content changed: ...", "attributes changed: ..."); empty when they are the same.
std::vector<std::string> Differences(const MachineSnapshot& before, const MachineSnapshot& after);

} // namespace faults
