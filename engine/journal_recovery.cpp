// The start-up recovery of an installation that was cut off, from its journal on disk.
#include "engine/disk_journal.hpp"

#include "engine/folder_security.hpp"
#include "engine/journal.hpp"
#include "engine/machine_places.hpp"
#include "engine/product_places.hpp"
#include "engine/reparse_points.hpp"
#include "engine/uninstall_key.hpp"
#include "support/identity.hpp"

#include <aclapi.h>
#include <sddl.h>
#include <shlwapi.h>

#include <cwchar>
#include <map>
#include <utility>
#include <memory>

namespace ov {
namespace {

// The largest journal read back (a run of a few thousand files writes a few hundred kB).
constexpr DWORD MaxJournalBytes = 64u * 1024u * 1024u;

std::wstring FromUtf8(const std::string& text) {
    if (text.empty())
        return {};
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring out(size_t(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), out.data(), size);
    return out;
}

std::wstring FolderOf(const std::wstring& path) {
    const auto separator = path.find_last_of(L"\\/");
    return separator == std::wstring::npos ? std::wstring() : path.substr(0, separator);
}

bool SameText(const std::wstring& a, const std::wstring& b) { return _wcsicmp(a.c_str(), b.c_str()) == 0; }

// The system's own temporary folder, where every run's backup folder is made.
std::wstring SystemTempFolder() {
    wchar_t windows[MAX_PATH] = {};
    const UINT length = GetSystemWindowsDirectoryW(windows, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return {};
    return std::wstring(windows) + L"\\Temp";
}

// The user this process runs as (an administrator: the setup program runs for no other).
bool IsOwnUser(PSID sid) {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return false;
    BYTE buffer[256];
    DWORD size = 0;
    const bool same = GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size) &&
                      EqualSid(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, sid);
    CloseHandle(token);
    return same;
}

// The folder's owner and access list in the descriptor language, for the report.
std::wstring SecurityText(const std::wstring& folder) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(folder.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                              nullptr, nullptr, nullptr, nullptr, &descriptor) != ERROR_SUCCESS)
        return L"?";
    LPWSTR text = nullptr;
    std::wstring result = L"?";
    if (ConvertSecurityDescriptorToStringSecurityDescriptorW(
            descriptor, SDDL_REVISION_1, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &text, nullptr)) {
        result = text;
        LocalFree(text);
    }
    LocalFree(descriptor);
    return result;
}

// Whether the folder's access list is the backup folder's: no entry that lets anybody but
// Administrators and SYSTEM in, and an owner among them or this administrator (an owner may
// change the list at will).
bool HasAdministratorsOnlyAccess(const std::wstring& folder) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    PACL dacl = nullptr;
    PSID owner = nullptr;
    if (GetNamedSecurityInfoW(folder.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                              &owner, nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS)
        return false;
    std::unique_ptr<void, decltype(&LocalFree)> hold(descriptor, &LocalFree);
    if (!dacl)
        return false; // no list: everybody may do everything
    BYTE admins_buffer[SECURITY_MAX_SID_SIZE], system_buffer[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof admins_buffer;
    PSID admins = admins_buffer, system = system_buffer;
    if (!CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, admins, &size))
        return false;
    size = sizeof system_buffer;
    if (!CreateWellKnownSid(WinLocalSystemSid, nullptr, system, &size))
        return false;
    if (!owner || (!EqualSid(owner, admins) && !EqualSid(owner, system) && !IsOwnUser(owner)))
        return false;
    for (DWORD index = 0; index < dacl->AceCount; ++index) {
        void* ace = nullptr;
        if (!GetAce(dacl, index, &ace))
            return false;
        const auto* header = static_cast<ACE_HEADER*>(ace);
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE)
            continue; // a denial takes nothing from the administrators' hold
        auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
        PSID sid = &allowed->SidStart;
        // This administrator: where the system gives a new folder its creator's access instead
        // of the list asked for (Wine does), the creator is the administrator running now.
        if (!EqualSid(sid, admins) && !EqualSid(sid, system) && !IsOwnUser(sid))
            return false;
    }
    return true;
}

// One line of the journal, split at its tabs.
struct Record {
    wchar_t type = 0;
    std::vector<std::wstring> fields; // after the type
    const std::wstring& Field(size_t index) const {
        static const std::wstring none;
        return index < fields.size() ? fields[index] : none;
    }
};

std::vector<Record> ParseJournal(const std::string& bytes) {
    std::vector<Record> records;
    size_t start = 0;
    for (;;) {
        const size_t end = bytes.find("\r\n", start);
        if (end == std::string::npos)
            break; // a line cut off while it was written: its action was never begun
        const std::wstring line = FromUtf8(bytes.substr(start, end - start));
        start = end + 2;
        Record record;
        size_t field_start = 0;
        bool first = true;
        for (;;) {
            const size_t tab = line.find(L'\t', field_start);
            const std::wstring field = line.substr(field_start, tab == std::wstring::npos ? tab : tab - field_start);
            if (first) {
                record.type = field == L"OVJ1" ? L'#' : (field.size() == 1 ? field[0] : L'?');
                first = false;
            } else {
                record.fields.push_back(field);
            }
            if (tab == std::wstring::npos)
                break;
            field_start = tab + 1;
        }
        records.push_back(std::move(record));
    }
    return records;
}

bool ReadWholeFile(const std::wstring& path, std::string& bytes) {
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    LARGE_INTEGER size{};
    bool ok = GetFileSizeEx(file, &size) && size.QuadPart <= MaxJournalBytes;
    if (ok) {
        bytes.resize(size_t(size.QuadPart));
        DWORD read = 0;
        ok = bytes.empty() ||
             (ReadFile(file, bytes.data(), DWORD(bytes.size()), &read, nullptr) && read == bytes.size());
    }
    CloseHandle(file);
    return ok;
}

DWORD ParseAttributes(const std::wstring& field) {
    if (field == L"-" || field.empty())
        return INVALID_FILE_ATTRIBUTES;
    return DWORD(std::wcstoul(field.c_str(), nullptr, 16));
}

std::wstring ParsePath(const std::wstring& field) { return field == L"-" ? std::wstring() : field; }

bool FileExists(const std::wstring& path) {
    const DWORD attributes = path.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::vector<BYTE> FromHex(const std::wstring& text) {
    std::vector<BYTE> bytes;
    for (size_t i = 0; i + 1 < text.size(); i += 2)
        bytes.push_back(BYTE(std::wcstoul(text.substr(i, 2).c_str(), nullptr, 16)));
    return bytes;
}

// Runs the program with the arguments and waits for its end (at most a minute).
void RunProgram(const std::wstring& program, const std::wstring& arguments) {
    std::wstring command = L"\"" + program + L"\" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOWNOACTIVATE;
    PROCESS_INFORMATION process{};
    const std::wstring folder = FolderOf(program);
    if (!CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &startup,
                        &process))
        return;
    WaitForSingleObject(process.hProcess, 60000);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
}

// The interrupted installation as its journal describes it, checked and then undone.
class Recovery {
public:
    Recovery(std::wstring folder, std::vector<Record> records, RecoveryReport& report)
        : folder_(std::move(folder)), records_(std::move(records)), report_(report) {}

    // Every path checked before anything is touched; false (with the reason reported) when a
    // record names a place that is not the product's or a backup outside the journal's folder.
    bool Check();
    // Undoes the actions, newest first; false when one could not be undone.
    bool Undo();
    // Only the backups of a complete installation are left: deletes them.
    bool DeleteBackups();

private:
    bool Refuse(const std::wstring& what) {
        report_.lines.push_back(L"? " + what);
        return false;
    }
    bool CheckBackup(const std::wstring& backup) {
        return backup.empty() || (SameText(FolderOf(backup), folder_) && !IsReachedThroughLink(backup));
    }
    bool Allowed(int kind, const std::wstring& path) {
        LogEntryLine line;
        line.kind = kind;
        line.path = ToUtf16(path);
        return IsPlainFullPath(line.path) && PlaceAllows(places_, line) && !IsReachedThroughLink(path);
    }
    bool PutBack(const std::wstring& backup, const std::wstring& path, DWORD attributes);
    bool Delete(const std::wstring& path);

    std::wstring folder_;
    std::vector<Record> records_;
    RecoveryReport& report_;
    ProductPlaces places_;
    std::wstring temp_folder_;
};

bool Recovery::Check() {
    ProductPlaceNames names;
    for (const Record& record : records_) {
        if (record.type == L'I')
            names.install_folder = record.Field(0);
        else if (record.type == L'M')
            names.shortcut_folder = AcceptedShortcutFolder(record.Field(0));
        else if (record.type == L'T')
            temp_folder_ = record.Field(0);
    }
    if (records_.empty() || records_.front().type != L'#')
        return Refuse(L"journal without its header");
    if (!IsPlainFullPath(ToUtf16(names.install_folder)))
        return Refuse(L"journal without an installation folder");
    names.maker_folder = maker_folder;
    names.product_name = product_name;
    names.uninstall_key_name = GetUninstallKeyName();
    places_ = MachineProductPlaces(names);
    // The run's temporary folder is its own folder below the temporary directory.
    if (!temp_folder_.empty() && (!IsPlainFullPath(ToUtf16(temp_folder_)) || FolderOf(temp_folder_).empty() ||
                                  std::wstring(PathFindFileNameW(temp_folder_.c_str())).rfind(L"orvane_{", 0) != 0))
        temp_folder_.clear();

    for (const Record& record : records_) {
        switch (record.type) {
        case L'D':
            if (!Allowed(0, record.Field(0)))
                return Refuse(L"folder " + record.Field(0));
            break;
        case L'F': {
            const std::wstring path = record.Field(4);
            const bool temporary = record.Field(0) == L"5";
            const bool allowed = temporary ? !temp_folder_.empty() && SameText(FolderOf(path), temp_folder_) &&
                                                 !IsReachedThroughLink(path)
                                           : Allowed(1, path);
            if (!allowed || !CheckBackup(ParsePath(record.Field(3))))
                return Refuse(L"file " + path);
            break;
        }
        case L'S':
        case L'L': {
            const std::wstring path = record.type == L'S' ? record.Field(3) : record.Field(2);
            const int kind = int(std::wcstol(record.Field(0).c_str(), nullptr, 10));
            if (kind < 2 || kind > 4 || !Allowed(kind, path) ||
                (record.type == L'S' && !CheckBackup(ParsePath(record.Field(2)))))
                return Refuse(L"shortcut " + path);
            break;
        }
        case L'K':
            if (!SameText(record.Field(2), names.uninstall_key_name) || !CheckBackup(ParsePath(record.Field(1))))
                return Refuse(L"registry key " + record.Field(2));
            break;
        case L'G':
            if (!Allowed(1, record.Field(0)))
                return Refuse(L"program " + record.Field(0));
            break;
        default:
            break;
        }
    }
    return true;
}

bool Recovery::PutBack(const std::wstring& backup, const std::wstring& path, DWORD attributes) {
    SetFileAttributesW(backup.c_str(), FILE_ATTRIBUTE_NORMAL);
    const DWORD present = GetFileAttributesW(path.c_str());
    if (present != INVALID_FILE_ATTRIBUTES)
        SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (!MoveFileExW(backup.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED)) {
        report_.lines.push_back(L"! " + path);
        return false;
    }
    if (attributes != INVALID_FILE_ATTRIBUTES)
        SetFileAttributesW(path.c_str(), attributes);
    report_.lines.push_back(L"< " + path);
    return true;
}

bool Recovery::Delete(const std::wstring& path) {
    if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES)
        return true;
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (!DeleteFileW(path.c_str())) {
        report_.lines.push_back(L"! " + path);
        return false;
    }
    report_.lines.push_back(L"- " + path);
    return true;
}

bool Recovery::Undo() {
    bool ok = true;
    // The earlier installation's main program, registered again at the end.
    std::wstring earlier_program;
    bool registration = false;
    for (size_t index = records_.size(); index-- > 0;) {
        const Record& record = records_[index];
        const bool copy_complete = index + 1 < records_.size() && records_[index + 1].type == L'B';
        switch (record.type) {
        case L'G':
            // What the new program registered goes with it.
            registration = true;
            if (FileExists(record.Field(0)))
                RunProgram(record.Field(0), L"/Unregister");
            break;
        case L'K': {
            const bool recorded = index + 1 < records_.size() && [&] {
                for (size_t next = index + 1; next < records_.size(); ++next) {
                    if (records_[next].type == L'H')
                        return true;
                    if (records_[next].type != L'V')
                        return false;
                }
                return false;
            }();
            JournalEntry entry;
            entry.kind = JournalEntryKind::UninstallKey;
            entry.key_name = record.Field(2);
            entry.existed_before = record.Field(0) == L"1";
            entry.backup = ParsePath(record.Field(1));
            if (!recorded) {
                // Nothing was written to the key yet.
                if (!entry.backup.empty())
                    DeleteFileW(entry.backup.c_str());
                break;
            }
            if (!entry.existed_before) {
                UndoUninstallKey(entry); // deletes the key
                report_.lines.push_back(L"- HKLM\\" + std::wstring(UninstallKeyPath) + L"\\" + entry.key_name);
                break;
            }
            // The saved hive goes back in the same way as in a rollback within the run; the
            // values recorded beside it are put back as well, so that the key is as it was even
            // where restoring a hive is not available.
            if (!FileExists(entry.backup))
                entry.backup.clear();
            UndoUninstallKey(entry);
            const std::wstring key_path = std::wstring(UninstallKeyPath) + L"\\" + entry.key_name;
            HKEY key = nullptr;
            if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, key_path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                nullptr) != ERROR_SUCCESS) {
                report_.lines.push_back(L"! HKLM\\" + key_path);
                ok = false;
                break;
            }
            std::map<std::wstring, const Record*> saved;
            for (size_t next = index + 1; next < records_.size() && records_[next].type == L'V'; ++next)
                saved[records_[next].Field(2)] = &records_[next];
            // Values the run added go.
            std::vector<std::wstring> present;
            for (DWORD value = 0;; ++value) {
                wchar_t name[16384];
                DWORD length = 16384;
                if (RegEnumValueW(key, value, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
                    break;
                present.emplace_back(name, length);
            }
            for (const std::wstring& name : present) {
                if (!saved.count(name))
                    RegDeleteValueW(key, name.c_str());
            }
            for (const auto& [name, value] : saved) {
                const std::vector<BYTE> data = FromHex(value->Field(1));
                if (RegSetValueExW(key, name.c_str(), 0, std::wcstoul(value->Field(0).c_str(), nullptr, 10),
                                   data.empty() ? nullptr : data.data(), DWORD(data.size())) != ERROR_SUCCESS)
                    ok = false;
            }
            RegCloseKey(key);
            report_.lines.push_back(L"< HKLM\\" + key_path);
            break;
        }
        case L'L':
            if (record.Field(1) != L"1")
                ok = Delete(record.Field(2)) && ok;
            break;
        case L'S': {
            const std::wstring backup = ParsePath(record.Field(2));
            if (FileExists(backup))
                ok = PutBack(backup, record.Field(3), ParseAttributes(record.Field(1))) && ok;
            break;
        }
        case L'F': {
            const std::wstring mode = record.Field(1);
            const DWORD attributes = ParseAttributes(record.Field(2));
            const std::wstring backup = ParsePath(record.Field(3));
            const std::wstring& path = record.Field(4);
            const bool existed = attributes != INVALID_FILE_ATTRIBUTES;
            if (record.Field(0) == L"1" && existed)
                earlier_program = path;
            if (mode == L"C" && existed) {
                // An existing file adopted as it is: only its copy goes.
                if (!backup.empty())
                    DeleteFileW(backup.c_str());
                break;
            }
            if (mode == L"R" && !copy_complete) {
                // The copy broke off before the file was written: the file is as it was.
                if (!backup.empty())
                    DeleteFileW(backup.c_str());
                if (existed)
                    break;
            }
            if (FileExists(backup)) {
                ok = PutBack(backup, path, attributes) && ok;
            } else if (!existed) {
                ok = Delete(path) && ok;
            } else if (FileExists(path) && GetFileAttributesW(path.c_str()) != attributes) {
                // Not moved away yet, but its attributes may have been cleared for the move.
                SetFileAttributesW(path.c_str(), attributes);
            }
            break;
        }
        case L'D':
            if (RemoveDirectoryW(record.Field(0).c_str()))
                report_.lines.push_back(L"- " + record.Field(0));
            break;
        default:
            break;
        }
    }
    if (!temp_folder_.empty())
        RemoveDirectoryW(temp_folder_.c_str());
    // The earlier program registers what it had registered before.
    if (registration && !earlier_program.empty() && FileExists(earlier_program))
        RunProgram(earlier_program, L"/Register /Background");
    return ok;
}

bool Recovery::DeleteBackups() {
    bool ok = true;
    for (const Record& record : records_) {
        std::wstring backup;
        if (record.type == L'F')
            backup = ParsePath(record.Field(3));
        else if (record.type == L'S')
            backup = ParsePath(record.Field(2));
        else if (record.type == L'K')
            backup = ParsePath(record.Field(1));
        if (backup.empty() || GetFileAttributesW(backup.c_str()) == INVALID_FILE_ATTRIBUTES)
            continue;
        SetFileAttributesW(backup.c_str(), FILE_ATTRIBUTE_NORMAL);
        ok = DeleteFileW(backup.c_str()) && ok;
    }
    return ok;
}

// A run ended between reserving a backup's name (which makes an empty file) and recording it
// leaves that empty file behind; no backup is ever made before the journal names it, so an
// empty reservation holds nothing. Without this the run's folder would stay for ever.
void RemoveEmptyReservations(const std::wstring& folder) {
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW((folder + L"\\ov*.tmp").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        const bool plain = !(found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT));
        if (plain && found.nFileSizeLow == 0 && found.nFileSizeHigh == 0)
            DeleteFileW((folder + L"\\" + found.cFileName).c_str());
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

} // namespace

RecoveryReport RecoverInterruptedInstallation() {
    RecoveryReport report;
    const std::wstring folder = ReadJournalLocation();
    if (folder.empty())
        return report;
    report.found = true;
    report.folder = folder;
    // Only a folder this program makes is trusted: directly below the system's temporary
    // folder, named as a run's folder, reached through no link, and changeable by
    // administrators only.
    const std::wstring system_temp = SystemTempFolder();
    const std::wstring name = PathFindFileNameW(folder.c_str());
    if (system_temp.empty() || !SameText(FolderOf(folder), system_temp) || name.rfind(L"orvane_{", 0) != 0 ||
        !IsPlainFullPath(ToUtf16(folder)) || IsReachedThroughLink(folder)) {
        report.lines.push_back(L"? " + folder + L" (not a run folder of the system's temporary folder)");
        return report;
    }
    const std::wstring journal_path = folder + L"\\" + DiskJournalName;
    if (GetFileAttributesW(folder.c_str()) == INVALID_FILE_ATTRIBUTES ||
        GetFileAttributesW(journal_path.c_str()) == INVALID_FILE_ATTRIBUTES) {
        // The run ended between removing its journal and its location: nothing to undo.
        RemoveDirectoryW(folder.c_str());
        RemoveJournalLocation();
        report.found = false;
        return report;
    }
    if (!HasAdministratorsOnlyAccess(folder) || IsReachedThroughLink(journal_path)) {
        report.lines.push_back(L"? " + folder + L" (open to others than administrators: " + SecurityText(folder) +
                               L")");
        return report;
    }
    std::string bytes;
    if (!ReadWholeFile(journal_path, bytes)) {
        report.lines.push_back(L"? " + journal_path);
        return report;
    }
    std::vector<Record> records = ParseJournal(bytes);
    bool complete = false;
    for (const Record& record : records)
        complete = complete || record.type == L'E';
    Recovery recovery(folder, std::move(records), report);
    if (!recovery.Check())
        return report;
    bool ok = true;
    if (complete) {
        report.completed = true;
        ok = recovery.DeleteBackups();
    } else {
        // Backups that could not be put back stay, with the journal that names them.
        ok = recovery.Undo() && recovery.DeleteBackups();
    }
    if (!ok)
        return report;
    RemoveEmptyReservations(folder);
    DeleteFileW(journal_path.c_str());
    RemoveDirectoryW(folder.c_str());
    RemoveJournalLocation();
    report.rolled_back = !complete;
    return report;
}

} // namespace ov
