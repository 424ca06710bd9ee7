#include "tests/setup_e2e/setup_machine.hpp"

#include "tests/common/tree_snapshot.hpp"

#include <boost/crc.hpp>

#include <shlobj.h>
#include <shlwapi.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace e2e {
namespace {

std::wstring SpecialFolder(int csidl) {
    wchar_t path[MAX_PATH] = {};
    if (!SHGetSpecialFolderPathW(nullptr, path, csidl, FALSE))
        throw std::runtime_error("a special folder is not known");
    return path;
}

std::wstring Utf16(const std::string& text) {
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring wide(length, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), wide.data(), length);
    return wide;
}

void RemoveTree(const std::wstring& path) {
    if (!FolderExists(path)) {
        SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(path.c_str());
        return;
    }
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((path + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = found.cFileName;
            if (name != L"." && name != L"..")
                RemoveTree(path + L"\\" + name);
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    RemoveDirectoryW(path.c_str());
}

} // namespace

MachineFolders Folders() {
    MachineFolders f;
    f.program_files = SpecialFolder(CSIDL_PROGRAM_FILES);
    f.common_programs = SpecialFolder(CSIDL_COMMON_PROGRAMS);
    f.common_desktop = SpecialFolder(CSIDL_COMMON_DESKTOPDIRECTORY);
    f.common_appdata = SpecialFolder(CSIDL_COMMON_APPDATA);
    f.install_folder = f.program_files + L"\\Orvane & Drey\\Vestrilo 1";
    f.start_menu_folder = f.common_programs + L"\\Orvane & Drey\\Vestrilo 1";
    f.sample_folder = f.common_desktop + L"\\Vestrilo Examples";
    return f;
}

void RemoveProduct() {
    const MachineFolders f = Folders();
    RemoveTree(f.program_files + L"\\Orvane & Drey");
    RemoveTree(f.common_programs + L"\\Orvane & Drey");
    RemoveTree(f.common_appdata + L"\\Orvane & Drey");
    RemoveTree(f.sample_folder);
    DeleteFileW((f.common_desktop + L"\\Vestrilo 1.22.lnk").c_str());
    SHDeleteKeyW(HKEY_LOCAL_MACHINE, ProductKey);
    SHDeleteKeyW(HKEY_LOCAL_MACHINE, L"Software\\Classes\\.vestrilo");
    SHDeleteKeyW(HKEY_LOCAL_MACHINE, L"Software\\Classes\\Vestrilo.Document");
}

std::vector<PayloadFile> ReadPayloadListing(const MachineFolders& folders) {
    std::ifstream in(PAYLOAD_LISTING, std::ios::binary);
    if (!in)
        throw std::runtime_error("the payload listing cannot be read");
    std::vector<PayloadFile> files;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string kind, size, crc, destination, source;
        std::getline(fields, kind, '\t');
        std::getline(fields, size, '\t');
        std::getline(fields, crc, '\t');
        std::getline(fields, destination, '\t');
        std::getline(fields, source, '\t');
        PayloadFile file;
        file.kind = std::stoi(kind);
        file.size = std::stoull(size);
        file.crc = std::uint32_t(std::stoul(crc, nullptr, 16));
        file.destination = Utf16(destination);
        const std::wstring wide_source = Utf16(source);
        file.name = wide_source.substr(wide_source.find_last_of(L"/\\") + 1);
        std::wstring folder = file.destination;
        const auto replace = [&](const std::wstring& placeholder, const std::wstring& path) {
            if (folder.rfind(placeholder, 0) == 0)
                folder = path + folder.substr(placeholder.size());
        };
        replace(L"<InstallPath>", folders.install_folder);
        replace(L"<CommonData>", folders.common_appdata);
        replace(L"<SamplePath>", folders.sample_folder);
        file.installed_path = folder + L"\\" + file.name;
        files.push_back(file);
    }
    return files;
}

bool FileCrc32(const std::wstring& path, std::uint32_t& crc) {
    std::string bytes;
    try {
        bytes = ovtest::ReadWholeFile(path);
    } catch (const std::runtime_error&) {
        return false;
    }
    boost::crc_32_type sum;
    sum.process_bytes(bytes.data(), bytes.size());
    crc = sum.checksum();
    return true;
}

std::map<std::wstring, std::wstring> KeyValues(const std::wstring& key) {
    std::map<std::wstring, std::wstring> values;
    HKEY handle = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS)
        return values;
    for (DWORD index = 0;; ++index) {
        wchar_t name[256];
        DWORD name_length = 256, type = 0;
        BYTE data[4096];
        DWORD size = sizeof data;
        if (RegEnumValueW(handle, index, name, &name_length, nullptr, &type, data, &size) != ERROR_SUCCESS)
            break;
        if (type == REG_SZ)
            values[name] = std::wstring(reinterpret_cast<const wchar_t*>(data), wcsnlen(reinterpret_cast<const wchar_t*>(data), size / 2));
        else if (type == REG_DWORD)
            values[name] = std::to_wstring(*reinterpret_cast<const DWORD*>(data));
    }
    RegCloseKey(handle);
    return values;
}

bool KeyExists(const std::wstring& key) {
    HKEY handle = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS)
        return false;
    RegCloseKey(handle);
    return true;
}

std::wstring LinkTarget(const std::wstring& link) {
    std::wstring target;
    CoInitialize(nullptr);
    IShellLinkW* shell_link = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                   reinterpret_cast<void**>(&shell_link)))) {
        IPersistFile* file = nullptr;
        if (SUCCEEDED(shell_link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
            wchar_t path[MAX_PATH] = {};
            if (SUCCEEDED(file->Load(link.c_str(), STGM_READ)) &&
                SUCCEEDED(shell_link->GetPath(path, MAX_PATH, nullptr, SLGP_RAWPATH)))
                target = path;
            file->Release();
        }
        shell_link->Release();
    }
    CoUninitialize();
    return target;
}

bool FileExists(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool FolderExists(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

} // namespace e2e
