// The whole machine as an installation of the product can touch it, in one comparable picture:
// the files below Program Files, ProgramData, the all-users desktop, the start menus and the
// temporary folder the programs under test use (path, size, content and attributes), and the
// registry keys the product writes (HKLM\...\Uninstall and HKLM\Software\Classes, every key and
// value below them).
#pragma once

#include "tests/common/tree_snapshot.hpp"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace e2e {

struct MachineSnapshot {
    // Absolute path (as found below each root) -> item.
    std::map<std::wstring, ovtest::SnapshotItem> files;
    // "HKLM\<key>" for each key, "HKLM\<key>\\:<value name>" -> type and data for each value.
    std::map<std::wstring, std::string> registry;
};

// The folders the snapshot covers on this machine, `extra` ones added (folders outside them
// that a scenario chooses, a typed installation folder for instance) and the temporary folder
// the scenario hands to the programs it starts.
std::vector<std::wstring> SnapshotRoots(const std::wstring& temp_folder, const std::vector<std::wstring>& extra = {});

MachineSnapshot TakeMachineSnapshot(const std::vector<std::wstring>& roots);

// One line per difference: "added: PATH", "missing: PATH", "changed: PATH"; registry items start
// with "HKLM\". Sorted, nothing else.
std::vector<std::wstring> Differences(const MachineSnapshot& before, const MachineSnapshot& after);

// True when `path` is `folder` or lies below it (compared without case, as the file system does).
bool IsAtOrBelow(const std::wstring& path, const std::wstring& folder);

// The differences (as Differences gives them) that are not additions at or below one of `allowed`.
std::vector<std::wstring> UnexpectedDifferences(const std::vector<std::wstring>& differences,
                                                const std::vector<std::wstring>& allowed_additions);

std::string Describe(const std::vector<std::wstring>& lines);

} // namespace e2e
