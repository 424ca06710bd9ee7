/*
 * The files under chosen folders and two registry trees of HKEY_LOCAL_MACHINE are recorded, then
 * two such records are compared. SnapshotRoots picks the folders and TakeMachineSnapshot fills
 * path-keyed maps for files and registry entries. Differences turns two snapshots into sorted
 * missing, changed and added lines, and UnexpectedDifferences drops the additions at or below
 * allowed folders or keys before Describe joins the rest into text.
 */
#include "tests/setup_e2e/machine_snapshot.hpp"

#include <shlobj.h>
#include <shlwapi.h>

#include <algorithm>
#include <stdexcept>

namespace e2e {
namespace {

std::wstring SpecialFolder(int csidl) {
    wchar_t path[MAX_PATH] = {};
    return SHGetSpecialFolderPathW(nullptr, path, csidl, FALSE) ? std::wstring(path) : std::wstring();
}

std::string Bytes(const void* data, size_t size) { return std::string(static_cast<const char*>(data), size); }

// The key is walked depth-first: the key itself is recorded as 'key', and each value is recorded
// under the key's name plus '\:' and the value name, holding its type number and raw bytes. A key
// that cannot be opened is skipped along with everything below it.
void SnapshotKey(HKEY root, const std::wstring& key, MachineSnapshot& snapshot) {
    HKEY handle = nullptr;
    if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS)
        return;
    const std::wstring name = L"HKLM\\" + key;
    snapshot.registry[name] = "key";
    std::vector<BYTE> data(1 << 16);
    for (DWORD index = 0;; ++index) {
        wchar_t value[16384];
        DWORD value_length = 16384, type = 0, size = DWORD(data.size());
        const LONG status = RegEnumValueW(handle, index, value, &value_length, nullptr, &type, data.data(), &size);
        // A value larger than the buffer makes the buffer grow to the reported size, and the same
        // index is read again because the decrement cancels the loop's increment.
        if (status == ERROR_MORE_DATA) {
            data.resize(size + 2);
            --index;
            continue;
        }
        if (status != ERROR_SUCCESS)
            break;
        snapshot.registry[name + L"\\:" + value] = std::to_string(type) + ":" + Bytes(data.data(), size);
    }
    // Subkey names are gathered first and the handle is closed before recursing, so one level's
    // handle is not held open across its whole subtree.
    std::vector<std::wstring> children;
    for (DWORD index = 0;; ++index) {
        wchar_t child[256];
        DWORD child_length = 256;
        if (RegEnumKeyExW(handle, index, child, &child_length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        children.emplace_back(child, child_length);
    }
    RegCloseKey(handle);
    for (const std::wstring& child : children)
        SnapshotKey(root, key + L"\\" + child, snapshot);
}

std::wstring Lower(std::wstring text) {
    CharLowerBuffW(text.data(), DWORD(text.size()));
    return text;
}

} // namespace

std::vector<std::wstring> SnapshotRoots(const std::wstring& temp_folder, const std::vector<std::wstring>& extra) {
    std::vector<std::wstring> roots;
    // The all-users start menu lives below ProgramData; the user's own start menu below the
    // user's profile. The user's own desktop is left out: the program writes the all-users one,
    // and under Wine the user's is the Unix home folder, which is not the machine under test.
    for (int csidl : {CSIDL_PROGRAM_FILES, CSIDL_COMMON_APPDATA, CSIDL_COMMON_DESKTOPDIRECTORY, CSIDL_COMMON_STARTMENU,
                      CSIDL_STARTMENU}) {
        const std::wstring folder = SpecialFolder(csidl);
        // A folder the system cannot name is skipped, and so is one at or below a root already
        // kept, so no file is recorded twice; the temp folder and the extra roots are added
        // without this check.
        bool covered = folder.empty();
        for (const std::wstring& root : roots)
            covered = covered || IsAtOrBelow(folder, root);
        if (!covered)
            roots.push_back(folder);
    }
    roots.push_back(temp_folder);
    roots.insert(roots.end(), extra.begin(), extra.end());
    return roots;
}

MachineSnapshot TakeMachineSnapshot(const std::vector<std::wstring>& roots) {
    MachineSnapshot snapshot;
    for (const std::wstring& root : roots) {
        for (auto& [relative, item] : ovtest::TakeSnapshot(root))
            snapshot.files[root + L"\\" + relative] = std::move(item);
    }
    SnapshotKey(HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall", snapshot);
    SnapshotKey(HKEY_LOCAL_MACHINE, L"Software\\Classes", snapshot);
    return snapshot;
}

std::vector<std::wstring> Differences(const MachineSnapshot& before, const MachineSnapshot& after) {
    std::vector<std::wstring> lines;
    const auto compare = [&](const auto& old_map, const auto& new_map) {
        for (const auto& [path, item] : old_map) {
            const auto found = new_map.find(path);
            if (found == new_map.end())
                lines.push_back(L"missing: " + path);
            else if (!(found->second == item))
                lines.push_back(L"changed: " + path);
        }
        for (const auto& [path, item] : new_map)
            if (!old_map.count(path))
                lines.push_back(L"added: " + path);
    };
    compare(before.files, after.files);
    compare(before.registry, after.registry);
    // Sorting groups the lines by prefix, with added lines before changed ones and changed before
    // missing.
    std::sort(lines.begin(), lines.end());
    return lines;
}

bool IsAtOrBelow(const std::wstring& path, const std::wstring& folder) {
    const std::wstring p = Lower(path), f = Lower(folder);
    // Case is ignored, and a longer path must continue with a backslash: folder 'C:\A' covers
    // 'c:\a' and 'C:\A\b' but not 'C:\AB'.
    return p == f || (p.size() > f.size() && p.compare(0, f.size(), f) == 0 && p[f.size()] == L'\\');
}

std::vector<std::wstring> UnexpectedDifferences(const std::vector<std::wstring>& differences,
                                                const std::vector<std::wstring>& allowed_additions) {
    std::vector<std::wstring> unexpected;
    const std::wstring added = L"added: ";
    for (const std::wstring& line : differences) {
        bool allowed = false;
        // Only additions can be allowed; a missing or changed entry is always reported.
        if (line.rfind(added, 0) == 0) {
            std::wstring path = line.substr(added.size());
            const size_t value = path.find(L"\\:");
            // A registry value line is cut back to its key, so allowing 'HKLM\Software\Classes\X'
            // also allows 'HKLM\Software\Classes\X\:name'.
            if (path.rfind(L"HKLM\\", 0) == 0 && value != std::wstring::npos)
                path.resize(value);
            for (const std::wstring& folder : allowed_additions)
                allowed = allowed || IsAtOrBelow(path, folder);
        }
        if (!allowed)
            unexpected.push_back(line);
    }
    return unexpected;
}

std::string Describe(const std::vector<std::wstring>& lines) {
    std::string text;
    for (const std::wstring& line : lines)
        text += ovtest::Narrow(line) + "\n";
    return text;
}

} // namespace e2e
