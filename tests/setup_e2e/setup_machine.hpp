// The machine as an installation of the product leaves it: where the product's files, links and
// registry keys are, how to take them all away before a scenario, and how to read them after.
#pragma once

#include <windows.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace e2e {

// The folders the program uses on this machine (the all-users ones, as an administrator's
// installation has them).
struct MachineFolders {
    std::wstring program_files;   // C:\Program Files
    std::wstring common_programs; // the all-users start menu's programs folder
    std::wstring common_desktop;
    std::wstring common_appdata;
    std::wstring install_folder;    // <program files>\Orvane & Drey\Vestrilo 1
    std::wstring start_menu_folder; // <common programs>\Orvane & Drey\Vestrilo 1
    std::wstring sample_folder;     // <common desktop>\Vestrilo Examples
};
MachineFolders Folders();

inline constexpr wchar_t ProductKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Vestrilo 1";

// Removes every trace an installation of the product leaves: folders, links, the Uninstall key
// and the document type.
void RemoveProduct();

// The state every end-to-end test starts from and leaves: no process of the product's family
// (setup programs, the product, its uninstaller and the uninstaller's copy) left running, no
// product installed, and the instance mutex and semaphore free. Throws a failure that names what
// still holds them when they are not free (a process outside the family, such as a test program
// that runs at the same time without the machine's lock).
void ResetMachine();

// The processes of this Wine session (or Windows session) as "id name" lines.
std::string RunningProcesses();

// One entry of the payload as the maker's tool lists it.
struct PayloadFile {
    int kind = 0;
    std::uint64_t size = 0;
    std::uint32_t crc = 0;
    std::wstring destination;    // with its placeholder
    std::wstring name;           // the file name
    std::wstring installed_path; // where the installation puts it
};
std::vector<PayloadFile> ReadPayloadListing(const MachineFolders& folders);

// CRC-32 of a file's bytes; false when the file cannot be read.
bool FileCrc32(const std::wstring& path, std::uint32_t& crc);

// The string and number values of a key under HKEY_LOCAL_MACHINE (numbers as decimal text);
// empty when the key is missing.
std::map<std::wstring, std::wstring> KeyValues(const std::wstring& key);
bool KeyExists(const std::wstring& key);

// The target of a shell link, or empty.
std::wstring LinkTarget(const std::wstring& link);

bool FileExists(const std::wstring& path);
bool FolderExists(const std::wstring& path);

} // namespace e2e
