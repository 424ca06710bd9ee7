/*
 * Brings the test machine to and from the state an installation of the product leaves, and reads
 * that state back for checks. ResetMachine is the entry point before each scenario: it records
 * failure scenes, ends running programs of the product's family, deletes the product's folders,
 * link and registry keys through RemoveProduct, and then throws if the instance mutex or semaphore
 * is still held. Folders builds the product's paths from the shell's all-users folders, and
 * ReadPayloadListing and the checks built on FileCrc32, KeyValues, LinkTarget and the existence
 * tests start from those paths. The process list serves both for ending processes and for the text
 * put into failures.
 */
#include "tests/setup_e2e/setup_machine.hpp"

#include "tests/common/tree_snapshot.hpp"
#include "tests/setup_e2e/failure_scene.hpp"

#include <boost/crc.hpp>

#include <shlobj.h>
#include <shlwapi.h>
#include <tlhelp32.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace e2e {
namespace {

// Passing FALSE asks the shell not to create the folder, so an unknown folder becomes an exception
// rather than an empty path.
std::wstring SpecialFolder(int csidl) {
    wchar_t path[MAX_PATH] = {};
    if (!SHGetSpecialFolderPathW(nullptr, path, csidl, FALSE))
        throw std::runtime_error("a special folder is not known");
    return path;
}

// The first call measures the UTF-16 length and the second fills a string of exactly that size; an
// empty input gives an empty result.
std::wstring Utf16(const std::string& text) {
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring wide(length, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), wide.data(), length);
    return wide;
}

// Deletes depth first: a path that is not a folder is deleted directly, and a folder has each
// entry removed before the folder itself, because RemoveDirectoryW only removes empty folders.
// Failures are ignored, so a missing path does nothing.
void RemoveTree(const std::wstring& path) {
    if (!FolderExists(path)) {
        // Clearing the attributes first lets a read-only file be deleted.
        SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(path.c_str());
        return;
    }
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((path + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = found.cFileName;
            // Skipping the "." and ".." entries keeps the recursion inside the folder.
            if (name != L"." && name != L"..")
                RemoveTree(path + L"\\" + name);
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    RemoveDirectoryW(path.c_str());
}

// The programs of the product's family, by their file names (the uninstaller's copy in the
// temporary folder is "ovu*.tmp").
bool IsFamilyProgram(const std::wstring& name) {
    for (const wchar_t* program : {L"Setup.exe", L"Vestrilo.exe", L"Uninstall.exe"})
        if (lstrcmpiW(name.c_str(), program) == 0)
            return true;
    // The uninstaller's copy has at least one character between "ovu" and ".tmp", so its name is
    // longer than 7: "ovu1.tmp" (8) matches, "ovu.tmp" (7) does not. Both comparisons ignore case.
    return name.size() > 7 && _wcsnicmp(name.c_str(), L"ovu", 3) == 0 &&
           lstrcmpiW(name.c_str() + name.size() - 4, L".tmp") == 0;
}

// Lists all processes as (id, executable name) pairs; the list is empty when the snapshot cannot
// be taken.
std::vector<std::pair<DWORD, std::wstring>> Processes() {
    std::vector<std::pair<DWORD, std::wstring>> found;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return found;
    PROCESSENTRY32W entry{};
    // dwSize must be set before Process32FirstW, which fails without it.
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
        found.emplace_back(entry.th32ProcessID, entry.szExeFile);
    CloseHandle(snapshot);
    return found;
}

// Ends every running program of the family and waits for their ends.
void EndFamilyProcesses() {
    // Each family process is killed and waited on for up to five seconds, so its files are no
    // longer held open when RemoveProduct deletes them; a process that cannot be opened is
    // skipped.
    for (const auto& [id, name] : Processes()) {
        if (!IsFamilyProgram(name))
            continue;
        if (HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, id)) {
            TerminateProcess(process, 98);
            WaitForSingleObject(process, 5000);
            CloseHandle(process);
        }
    }
}

// "Global\" + the product name and the object's GUID, as the program names its objects.
const wchar_t InstanceMutex[] = L"Global\\Vestrilo.{5ead623c-dfcd-474d-8e3c-e6978cac039e}";
const wchar_t InstanceSemaphore[] = L"Global\\Vestrilo.{a3526b56-ca7c-4e16-8a26-da7758a378fd}";

// Throws when another process owns the instance mutex or holds units of the semaphore.
void CheckInstanceObjectsFree() {
    std::string problem;
    // A zero-timeout wait takes the mutex only when nobody else owns it, and a taken mutex is
    // released at once. WAIT_ABANDONED also gives this process ownership, because the previous
    // owner ended without releasing it.
    if (HANDLE mutex = OpenMutexW(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, InstanceMutex)) {
        const DWORD wait = WaitForSingleObject(mutex, 0);
        if (wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED)
            ReleaseMutex(mutex);
        else
            problem += "another process owns the instance mutex; ";
        CloseHandle(mutex);
    }
    if (HANDLE semaphore = OpenSemaphoreW(SYNCHRONIZE | SEMAPHORE_MODIFY_STATE, FALSE, InstanceSemaphore)) {
        LONG count = 0;
        // Releasing one unit reports the count from before the release, and the zero-timeout wait
        // takes that unit back, leaving the semaphore as it was. A count above zero is reported as
        // running family programs.
        if (ReleaseSemaphore(semaphore, 1, &count))
            WaitForSingleObject(semaphore, 0);
        if (count > 0)
            problem += "the instance semaphore counts " + std::to_string(count) +
                       " running program(s) of the product's family; ";
        CloseHandle(semaphore);
    }
    // Both problems are gathered before throwing, so one failure names everything still held and
    // appends the process list.
    if (!problem.empty())
        throw std::runtime_error("the machine is not in its starting state: " + problem + "running processes:\n" +
                                 RunningProcesses());
}

} // namespace

// The order matters. Processes are ended before their files and keys are removed. The instance
// objects are checked last, when only a holder outside the family could still keep them.
void ResetMachine() {
    RecordFailureScenes();
    EndFamilyProcesses();
    RemoveProduct();
    CheckInstanceObjectsFree();
}

std::string RunningProcesses() {
    std::string text;
    for (const auto& [id, name] : Processes()) {
        // Called with a length of -1, the size includes the terminating NUL, which the string's
        // length leaves out.
        const int size = WideCharToMultiByte(CP_UTF8, 0, name.c_str(), -1, nullptr, 0, nullptr, nullptr);
        std::string utf8(size > 0 ? size - 1 : 0, '\0');
        WideCharToMultiByte(CP_UTF8, 0, name.c_str(), -1, utf8.data(), size, nullptr, nullptr);
        text += "  " + std::to_string(id) + " " + utf8 + "\n";
    }
    return text;
}

// Only the four shell folders come from the system; the install, start menu and sample folders are
// fixed names under them.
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

// Removes the maker's whole folder under program files, the start menu programs and common
// application data, not just the product's own subfolder. SHDeleteKeyW deletes each key together
// with all its subkeys.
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
    // The name of an interrupted installation's journal: no run under way is left to undo.
    SHDeleteKeyW(HKEY_LOCAL_MACHINE, L"Software\\Orvane & Drey\\Vestrilo");
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, L"Software\\Orvane & Drey"); // fails while it has subkeys
}

// Each line holds tab-separated fields: kind, size, CRC in hexadecimal, a destination starting
// with a placeholder, and a source path. The file name is the source's last path component, and
// the installed path is the resolved destination plus that name. A line with an empty or
// non-numeric number field throws from std::stoi, std::stoull or std::stoul.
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
        // With no separator, find_last_of gives npos and npos + 1 wraps to 0, so the whole source
        // becomes the name.
        file.name = wide_source.substr(wide_source.find_last_of(L"/\\") + 1);
        std::wstring folder = file.destination;
        // Only a leading placeholder is replaced: "<InstallPath>\bin" becomes install_folder +
        // "\bin". A destination with none of the three placeholders stays as written.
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

// A std::runtime_error from ReadWholeFile counts as unreadable and returns false with crc left
// untouched.
bool FileCrc32(const std::wstring& path, std::uint32_t& crc) {
    std::string bytes;
    try {
        bytes = ovtest::ReadWholeFile(path);
    } catch (const std::runtime_error&) {
        return false;
    }
    // The checksum covers the whole file content, in the form the listing's crc field is compared
    // against.
    boost::crc_32_type sum;
    sum.process_bytes(bytes.data(), bytes.size());
    crc = sum.checksum();
    return true;
}

// Enumeration stops at the first index RegEnumValueW does not return with success, normally the
// end of the values. Only REG_SZ and REG_DWORD values are kept; other types are skipped.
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
        // Registry strings need not end in NUL, so the length is bounded by the data size in wide
        // characters. For example, 12 bytes give at most 6 characters, and a stored terminator is
        // cut off by wcsnlen.
        if (type == REG_SZ)
            values[name] = std::wstring(reinterpret_cast<const wchar_t*>(data),
                                        wcsnlen(reinterpret_cast<const wchar_t*>(data), size / 2));
        else if (type == REG_DWORD)
            values[name] = std::to_wstring(*reinterpret_cast<const DWORD*>(data));
    }
    RegCloseKey(handle);
    return values;
}

// True when the key can be opened for reading; a key that exists but denies reading also counts as
// missing.
bool KeyExists(const std::wstring& key) {
    HKEY handle = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS)
        return false;
    RegCloseKey(handle);
    return true;
}

// Each call initialises COM and pairs it with CoUninitialize, so callers need no COM setup of
// their own. Any failed step leaves the result empty. SLGP_RAWPATH returns the path as stored,
// without expanding environment variables.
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

// A path that does not exist or cannot be queried is neither a file nor a folder.
bool FileExists(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool FolderExists(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

} // namespace e2e
