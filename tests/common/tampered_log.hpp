// Test helper (Windows, header-only): uninstall-log lines a standard user could add to a log
// that lies in a folder open to them, each aimed at something that is not the product's, and
// those victims on disk and in the registry. Both the installer and the uninstaller must leave
// every victim as it was and carry none of the lines further.
#pragma once

#include "engine/journal.hpp"
#include "engine/uninstall_key.hpp"
#include "engine/uninstall_log.hpp"
#include "tests/common/tree_snapshot.hpp"

#include <windows.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <string>
#include <vector>

namespace ovtest {

struct TamperedLine {
    const char* what;
    ov::JournalEntryKind kind;
    int value;
    std::wstring path;
};

class TamperedLog {
public:
    // `outside`: an existing folder that is none of the product's places; `install_folder`
    // and `start_folder`: the installation's own folders (they exist).
    TamperedLog(const std::wstring& outside, const std::wstring& install_folder, const std::wstring& start_folder)
        : key_name_(L"Vestrilo tampered-log victim " + std::to_wstring(GetCurrentProcessId())) {
        wchar_t desktop[MAX_PATH] = {};
        SHGetSpecialFolderPathW(nullptr, desktop, CSIDL_COMMON_DESKTOPDIRECTORY, FALSE);
        const std::wstring parent = install_folder.substr(0, install_folder.find_last_of(L'\\'));
        files_ = {outside + L"\\victim.txt", parent + L"\\victim-beside.txt", start_folder + L"\\victim.exe",
                  std::wstring(desktop) + L"\\Other program " + std::to_wstring(GetCurrentProcessId()) + L".lnk"};
        folder_ = outside + L"\\Empty victim";
        for (const std::wstring& file : files_)
            WriteFileWithAttributes(file, "the victim's own bytes", FILE_ATTRIBUTE_READONLY);
        CreateDirectoryW(folder_.c_str(), nullptr);
        HKEY key = nullptr;
        if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, KeyPath().c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            nullptr) == ERROR_SUCCESS)
            RegCloseKey(key);
        const std::wstring install_name = install_folder.substr(install_folder.find_last_of(L'\\') + 1);
        lines = {
            {"a file outside the product's places", ov::JournalEntryKind::File, 0, files_[0]},
            {"climbs out of the installation folder", ov::JournalEntryKind::File, 0,
             install_folder + L"\\..\\victim-beside.txt"},
            {"beside the installation folder", ov::JournalEntryKind::File, 0, files_[1]},
            {"a start-menu line naming a program", ov::JournalEntryKind::ProgramShortcut, -1, files_[2]},
            {"another program's desktop link", ov::JournalEntryKind::DesktopShortcut, -1, files_[3]},
            {"a folder outside", ov::JournalEntryKind::Directory, -1, folder_},
            {"another product's Uninstall key", ov::JournalEntryKind::UninstallKey, -1,
             std::wstring(ov::UninstallKeyLogPrefix) + key_name_},
            {"a relative path", ov::JournalEntryKind::File, 0, L"..\\" + install_name + L"\\..\\victim-beside.txt"},
        };
    }
    ~TamperedLog() {
        for (const std::wstring& file : files_) {
            SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileW(file.c_str());
        }
        RemoveDirectoryW(folder_.c_str());
        RegDeleteKeyW(HKEY_LOCAL_MACHINE, KeyPath().c_str());
    }

    // What is not as it was: empty when every victim is untouched.
    std::string Damage() const {
        std::string damage;
        for (const std::wstring& file : files_) {
            const DWORD attributes = GetFileAttributesW(file.c_str());
            if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_READONLY) ||
                ReadWholeFile(file) != "the victim's own bytes")
                damage += "changed or gone: " + Narrow(file) + "\n";
        }
        if (!PathIsDirectoryW(folder_.c_str()))
            damage += "folder gone: " + Narrow(folder_) + "\n";
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, KeyPath().c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
            damage += "key gone: " + Narrow(key_name_) + "\n";
        else
            RegCloseKey(key);
        return damage;
    }

    // The log's text of the tampered lines, numbered from `first`.
    std::wstring LogLines(std::size_t first) const {
        std::wstring text;
        for (const TamperedLine& line : lines) {
            ov::JournalEntry entry;
            entry.kind = line.kind;
            entry.value = line.value;
            entry.ok = true;
            entry.path = line.path;
            text += ov::FormatLogEntryLine(first++, entry) + L"\r\n";
        }
        return text;
    }

    std::vector<TamperedLine> lines;

private:
    std::wstring KeyPath() const { return std::wstring(ov::UninstallKeyPath) + L"\\" + key_name_; }

    std::wstring key_name_;
    std::vector<std::wstring> files_;
    std::wstring folder_;
};

} // namespace ovtest
