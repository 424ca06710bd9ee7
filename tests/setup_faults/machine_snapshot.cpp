#include "tests/setup_faults/machine_snapshot.hpp"

#include "tests/robot/robot.hpp"

#include <shlobj.h>

#include <cstdio>
#include <stdexcept>

namespace faults {
namespace {

std::wstring SpecialFolder(int csidl) {
    wchar_t path[MAX_PATH] = {};
    if (!SHGetSpecialFolderPathW(nullptr, path, csidl, FALSE))
        throw std::runtime_error("a special folder is not known");
    return path;
}

// The users' folders: the parent of the all-users profile (C:\users).
std::wstring UsersFolder() {
    wchar_t path[MAX_PATH] = {};
    DWORD size = MAX_PATH;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList", 0,
                      KEY_READ, &key) == ERROR_SUCCESS) {
        wchar_t raw[MAX_PATH] = {};
        DWORD raw_size = sizeof raw;
        if (RegQueryValueExW(key, L"ProfilesDirectory", nullptr, nullptr, reinterpret_cast<BYTE*>(raw), &raw_size) ==
            ERROR_SUCCESS)
            size = ExpandEnvironmentStringsW(raw, path, MAX_PATH);
        RegCloseKey(key);
    }
    if (!path[0] || size == 0 || size > MAX_PATH)
        throw std::runtime_error("the users' folder is not known");
    return path;
}

std::string Bytes(const std::wstring& path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return "<unreadable: error " + std::to_string(GetLastError()) + ">";
    std::string bytes;
    char buffer[65536];
    DWORD read = 0;
    while (ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0)
        bytes.append(buffer, read);
    CloseHandle(file);
    return bytes;
}

void AddTree(const std::wstring& folder, std::map<std::wstring, FileState>& files, int depth) {
    // The users' folders may link to the same places twice; a bounded depth ends any cycle.
    if (depth > 16)
        return;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..")
            continue;
        const std::wstring path = folder + L"\\" + name;
        FileState state;
        state.attributes = found.dwFileAttributes;
        state.folder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        if (!state.folder)
            state.bytes = Bytes(path);
        files[path] = state;
        if (state.folder)
            AddTree(path, files, depth + 1);
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

std::string Hex(const BYTE* data, DWORD size) {
    std::string text;
    char digits[3];
    for (DWORD i = 0; i < size; ++i) {
        std::snprintf(digits, sizeof digits, "%02x", data[i]);
        text += digits;
    }
    return text;
}

void AddKey(HKEY root, const std::wstring& name, std::map<std::wstring, std::wstring>& registry) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, name.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return;
    registry[name] = L"<key>";
    std::vector<BYTE> data(1 << 16);
    for (DWORD index = 0;; ++index) {
        wchar_t value[16384];
        DWORD value_length = 16384, type = 0, size = DWORD(data.size());
        const LONG status = RegEnumValueW(key, index, value, &value_length, nullptr, &type, data.data(), &size);
        if (status == ERROR_MORE_DATA) {
            data.resize(size);
            --index;
            continue;
        }
        if (status != ERROR_SUCCESS)
            break;
        registry[name + L"\\:" + value] = std::to_wstring(type) + L":" + ov::robot::wide(Hex(data.data(), size));
    }
    std::vector<std::wstring> subkeys;
    for (DWORD index = 0;; ++index) {
        wchar_t subkey[256];
        DWORD length = 256;
        if (RegEnumKeyExW(key, index, subkey, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        subkeys.push_back(subkey);
    }
    RegCloseKey(key);
    for (const std::wstring& subkey : subkeys)
        AddKey(root, name + L"\\" + subkey, registry);
}

} // namespace

void AddFolderTree(const std::wstring& folder, std::map<std::wstring, FileState>& files) {
    AddTree(folder, files, 0);
}

MachineSnapshot TakeSnapshot() {
    MachineSnapshot snapshot;
    for (const std::wstring& folder : {SpecialFolder(CSIDL_PROGRAM_FILES), SpecialFolder(CSIDL_COMMON_APPDATA), UsersFolder()})
        AddTree(folder, snapshot.files, 0);
    AddKey(HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall", snapshot.registry);
    AddKey(HKEY_LOCAL_MACHINE, L"Software\\Classes", snapshot.registry);
    return snapshot;
}

std::vector<std::string> Differences(const MachineSnapshot& before, const MachineSnapshot& after) {
    using ov::robot::utf8;
    std::vector<std::string> lines;
    for (const auto& [path, state] : before.files) {
        const auto now = after.files.find(path);
        if (now == after.files.end()) {
            lines.push_back("removed: " + utf8(path));
            continue;
        }
        if (now->second.folder != state.folder || now->second.bytes != state.bytes)
            lines.push_back("content changed: " + utf8(path) + " (" + std::to_string(state.bytes.size()) + " -> " +
                            std::to_string(now->second.bytes.size()) + " bytes)");
        if (now->second.attributes != state.attributes)
            lines.push_back("attributes changed: " + utf8(path) + " (" + std::to_string(state.attributes) + " -> " +
                            std::to_string(now->second.attributes) + ")");
    }
    for (const auto& [path, state] : after.files)
        if (!before.files.count(path))
            lines.push_back("added: " + utf8(path));
    for (const auto& [name, value] : before.registry) {
        const auto now = after.registry.find(name);
        if (now == after.registry.end())
            lines.push_back("registry removed: " + utf8(name));
        else if (now->second != value)
            lines.push_back("registry changed: " + utf8(name));
    }
    for (const auto& [name, value] : after.registry)
        if (!before.registry.count(name))
            lines.push_back("registry added: " + utf8(name));
    return lines;
}

} // namespace faults
