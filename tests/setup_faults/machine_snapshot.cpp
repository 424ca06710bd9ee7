/*
 * Records the parts of the machine an installation may touch, and lists how two such records
 * differ. TakeSnapshot walks program files, common application data and the users' folders into a
 * map from path to attributes and bytes, leaving out the user's document folders. It also adds
 * every value and subkey under the Uninstall and Classes registry keys. Differences compares a
 * `before` and an `after` snapshot and reports removed, changed and added entries, files before
 * registry. AddFolderTree adds one more folder to a file map in the same form.
 */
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
    // ProfilesDirectory is stored with environment variables, so it is expanded.
    // ExpandEnvironmentStringsW returns the needed size including the NUL: 0 on failure, or more
    // than MAX_PATH when the result did not fit. Both cases throw, as does a missing key or value.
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
    // The wide sharing flags let it read files another process holds open. An unreadable file
    // yields a marker with the error code as its content, so a change from readable to unreadable
    // shows as a content change.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return "<unreadable: error " + std::to_string(GetLastError()) + ">";
    std::string bytes;
    char buffer[65536];
    DWORD read = 0;
    // Reads until ReadFile fails or returns zero bytes at the end of the file.
    while (ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0)
        bytes.append(buffer, read);
    CloseHandle(file);
    return bytes;
}

// The user's own document folders: Wine links them to the host's home folder, which is not the
// machine's to compare (and holds anything), and the installation never writes there.
std::vector<std::wstring> HostLinkedFolders() {
    std::vector<std::wstring> folders;
    for (int csidl : {CSIDL_PERSONAL, CSIDL_MYMUSIC, CSIDL_MYVIDEO, CSIDL_MYPICTURES, CSIDL_DESKTOPDIRECTORY}) {
        wchar_t path[MAX_PATH] = {};
        if (SHGetSpecialFolderPathW(nullptr, path, csidl, FALSE))
            folders.push_back(path);
    }
    wchar_t profile[MAX_PATH] = {};
    if (SHGetSpecialFolderPathW(nullptr, profile, CSIDL_PROFILE, FALSE))
        folders.push_back(std::wstring(profile) + L"\\Downloads");
    return folders;
}

// An excluded path must match a whole path, ignoring case. Paths inside an excluded folder are
// never reached, because the folder itself is skipped.
bool Excluded(const std::wstring& path, const std::vector<std::wstring>& excluded) {
    for (const std::wstring& folder : excluded)
        if (_wcsicmp(path.c_str(), folder.c_str()) == 0)
            return true;
    return false;
}

void AddTree(const std::wstring& folder, std::map<std::wstring, FileState>& files, int depth,
             const std::vector<std::wstring>& excluded = {}) {
    // A bounded depth ends any cycle of links.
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
        // Reparse points, such as junctions and symbolic links, are neither recorded nor entered;
        // together with the depth limit, this keeps the walk inside real folders.
        if (Excluded(path, excluded) || (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
            continue;
        FileState state;
        state.attributes = found.dwFileAttributes;
        state.folder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        if (!state.folder)
            state.bytes = Bytes(path);
        // Folders are stored with empty bytes. Keys are full paths, so a folder and each of its
        // entries are separate map entries.
        files[path] = state;
        if (state.folder)
            AddTree(path, files, depth + 1, excluded);
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

// Writes two lowercase digits per byte, so {0x0a, 0xff} gives "0aff"; digits has room for both
// digits and the NUL that snprintf writes.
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
    // The key itself is an entry marked "<key>", so an empty key that is added or removed still
    // shows up. Each value is stored under the key name plus "\:" and the value's name, as its
    // type and hex data; for example, a REG_DWORD of 1 becomes "4:01000000".
    registry[name] = L"<key>";
    std::vector<BYTE> data(1 << 16);
    for (DWORD index = 0;; ++index) {
        wchar_t value[16384];
        DWORD value_length = 16384, type = 0, size = DWORD(data.size());
        const LONG status = RegEnumValueW(key, index, value, &value_length, nullptr, &type, data.data(), &size);
        // On ERROR_MORE_DATA, size holds the needed data size. The buffer grows to that size, and
        // the decrement makes the loop retry the same index.
        if (status == ERROR_MORE_DATA) {
            data.resize(size);
            --index;
            continue;
        }
        if (status != ERROR_SUCCESS)
            break;
        registry[name + L"\\:" + value] = std::to_wstring(type) + L":" + ov::robot::wide(Hex(data.data(), size));
    }
    // Subkey names are collected and the key is closed before recursing, so only one key handle is
    // open at any time.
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
    const std::vector<std::wstring> excluded = HostLinkedFolders();
    // The three roots are walked without the user's document folders. The registry part covers
    // uninstall entries and the file types under Software\Classes.
    for (const std::wstring& folder : {SpecialFolder(CSIDL_PROGRAM_FILES), SpecialFolder(CSIDL_COMMON_APPDATA), UsersFolder()})
        AddTree(folder, snapshot.files, 0, excluded);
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
        // A switch between file and folder counts as a content change. The message gives the byte
        // counts before and after, which are 0 for folders.
        if (now->second.folder != state.folder || now->second.bytes != state.bytes)
            lines.push_back("content changed: " + utf8(path) + " (" + std::to_string(state.bytes.size()) + " -> " +
                            std::to_string(now->second.bytes.size()) + " bytes)");
        if (now->second.attributes != state.attributes)
            lines.push_back("attributes changed: " + utf8(path) + " (" + std::to_string(state.attributes) + " -> " +
                            std::to_string(now->second.attributes) + ")");
    }
    // A path found only in `after` is reported as added, with no content comparison.
    for (const auto& [path, state] : after.files)
        if (!before.files.count(path))
            lines.push_back("added: " + utf8(path));
    // Registry entries are compared as whole text, so a change of type and a change of data are
    // reported the same way.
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
