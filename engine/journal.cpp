// The installation journal: folder chains, backups, the begun/completed actions and the rollback.
#include "engine/journal.hpp"

#include "engine/disk_journal.hpp"
#include "engine/folder_security.hpp"
#include "engine/reparse_points.hpp"

#include <shlobj.h>
#include <shlwapi.h>

namespace ov {
namespace {

// Longest temporary directory that still leaves room for a GetTempFileNameW name.
constexpr DWORD MaxTempDirLength = 246;

bool IsExistingFile(const std::wstring& path) {
    const DWORD attributes = path.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The folder part of a file path (everything before the last separator).
std::wstring FolderOf(const std::wstring& path) {
    const auto separator = path.find_last_of(L"\\/");
    return separator == std::wstring::npos ? std::wstring() : path.substr(0, separator);
}

// Removes what this run put at the entry's path and puts the entry's backup, if any, back.
// A failure never costs the earlier file: where the backup goes back to the entry's own path
// it replaces what stands there in one step, so that a backup that cannot be moved leaves the
// path as it is (for a file adopted in copy mode, the user's file itself) and the backup
// where it is; a file that was there before and has no backup is never deleted.
void UndoFileEntry(const JournalEntry& entry) {
    const std::wstring& target = entry.restore_path.empty() ? entry.path : entry.restore_path;
    // A link put on the way since the file was placed would carry the deletion elsewhere.
    if (IsReachedThroughLink(entry.path) || IsReachedThroughLink(target))
        return;
    const bool backup_replaces_path = !entry.backup.empty() && !entry.path.empty() && target == entry.path;
    if (!entry.path.empty() && !backup_replaces_path && !(entry.existed_before && entry.backup.empty())) {
        SetFileAttributesW(entry.path.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(entry.path.c_str());
    }
    if (entry.backup.empty() || target.empty())
        return;
    const DWORD backup_attributes = GetFileAttributesW(entry.backup.c_str());
    SetFileAttributesW(entry.backup.c_str(), FILE_ATTRIBUTE_NORMAL);
    DWORD flags = MOVEFILE_COPY_ALLOWED;
    DWORD target_attributes = INVALID_FILE_ATTRIBUTES;
    if (backup_replaces_path) {
        // A read-only file cannot be replaced.
        target_attributes = GetFileAttributesW(target.c_str());
        SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL);
        flags |= MOVEFILE_REPLACE_EXISTING;
    }
    if (MoveFileExW(entry.backup.c_str(), target.c_str(), flags)) {
        if (backup_attributes != INVALID_FILE_ATTRIBUTES)
            SetFileAttributesW(target.c_str(), backup_attributes);
        return;
    }
    if (target_attributes != INVALID_FILE_ATTRIBUTES)
        SetFileAttributesW(target.c_str(), target_attributes);
    if (backup_attributes != INVALID_FILE_ATTRIBUTES)
        SetFileAttributesW(entry.backup.c_str(), backup_attributes);
}

} // namespace

void InstallJournal::BeginFile(const std::wstring& path, std::int32_t archive_kind, BackupMode mode) {
    pending = true;
    CreateFolderChain(FolderOf(path));
    JournalEntry& entry = current_entries.emplace_back();
    entry.kind = JournalEntryKind::File;
    entry.path = path;
    entry.value = archive_kind;
    const std::wstring kind_field = std::to_wstring(archive_kind);
    const std::wstring mode_field = mode == BackupMode::Copy ? L"C" : L"M";
    // A folder standing where the file goes is not moved away: the placement then fails on
    // its own, and the folder stays where it is.
    if (IsExistingFile(path)) {
        entry.existed_before = true;
        const DWORD attributes = GetFileAttributesW(path.c_str());
        entry.backup = BackUpRecorded(path, mode, [&](const std::wstring& name) {
            Record({L"F", kind_field, mode_field, AttributesField(attributes), PathField(name), path});
        });
        if (mode == BackupMode::Copy && !entry.backup.empty())
            Record({L"B"});
    } else {
        Record({L"F", kind_field, mode_field, L"-", L"-", path});
    }
}

void InstallJournal::BeginShortcut(JournalEntryKind kind, const std::wstring& folder) {
    pending = true;
    // No folder is made through a link (making the shortcut then fails on its own).
    if (!IsReachedThroughLink(folder))
        CreateFolderChain(folder);
    JournalEntry& entry = current_entries.emplace_back();
    entry.kind = kind;
    for (const JournalEntry& previous : previous_entries) {
        if (previous.kind != kind)
            continue;
        if (IsExistingFile(previous.path) && !IsReachedThroughLink(previous.path)) {
            entry.restore_path = previous.path;
            const DWORD attributes = GetFileAttributesW(previous.path.c_str());
            entry.backup = BackUpRecorded(previous.path, BackupMode::Move, [&](const std::wstring& name) {
                Record({L"S", std::to_wstring(static_cast<int>(kind)), AttributesField(attributes), PathField(name),
                        previous.path});
            });
        }
        break;
    }
}

void InstallJournal::NoteShortcutFile(JournalEntryKind kind, const std::wstring& path) {
    Record({L"L", std::to_wstring(static_cast<int>(kind)), IsExistingFile(path) ? L"1" : L"0", path});
}

void InstallJournal::NoteTemporaryFile(const std::wstring& path) { Record({L"F", L"5", L"M", L"-", L"-", path}); }

void InstallJournal::NoteRegistration(const std::wstring& program) { Record({L"G", program}); }

void InstallJournal::NoteNewUninstallKey(const std::wstring& key_name) {
    Record({L"K", L"0", L"-", key_name});
    Record({L"H"});
}

void InstallJournal::BeginReplace(const std::wstring& path) {
    if (!disk)
        return;
    if (!IsExistingFile(path)) {
        Record({L"F", L"-1", L"R", L"-", L"-", path});
        return;
    }
    const DWORD attributes = GetFileAttributesW(path.c_str());
    replaced_backup_ = BackUpRecorded(path, BackupMode::Copy, [&](const std::wstring& name) {
        Record({L"F", L"-1", L"R", AttributesField(attributes), PathField(name), path});
    });
    if (!replaced_backup_.empty())
        Record({L"B"});
}

void InstallJournal::Commit() {
    Record({L"E"});
    if (!replaced_backup_.empty()) {
        SetFileAttributesW(replaced_backup_.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(replaced_backup_.c_str());
        replaced_backup_.clear();
    }
}

void InstallJournal::Record(std::initializer_list<std::wstring> fields, bool deferred) {
    if (disk && disk->Good())
        disk->Write(fields, deferred);
}

std::wstring InstallJournal::BackUpRecorded(const std::wstring& path, BackupMode mode,
                                            const std::function<void(const std::wstring& name)>& record) {
    const std::wstring name = ReserveBackupName(backup_folder);
    // The journal names the backup before the file goes there.
    record(name);
    if (name.empty() || !BackUpTo(path.c_str(), mode, name))
        return {};
    return name;
}

void InstallJournal::BeginRegistration() {
    pending = true;
    current_entries.emplace_back().kind = JournalEntryKind::Registration;
}

void InstallJournal::Complete(bool ok, const std::optional<std::wstring>& path) {
    if (!pending)
        return;
    pending = false;
    Record({L"C", ok ? L"1" : L"0"}, true);
    if (current_entries.empty())
        return;
    JournalEntry& newest = current_entries.back();
    newest.ok = ok;
    if (path)
        newest.path = *path;
}

void InstallJournal::RollBack() {
    for (auto entry = current_entries.rbegin(); entry != current_entries.rend(); ++entry) {
        switch (entry->kind) {
        case JournalEntryKind::Directory:
            RemoveDirectoryW(entry->path.c_str());
            break;
        case JournalEntryKind::UninstallKey:
            UndoUninstallKey(*entry);
            break;
        case JournalEntryKind::Registration:
            break;
        default:
            UndoFileEntry(*entry);
            break;
        }
    }
    current_entries.clear();
}

void InstallJournal::CreateFolderChain(const std::wstring& folder) {
    // The shell's path functions work in MAX_PATH buffers; a longer path would be cut and a
    // folder with a cut name created, so such a path creates nothing.
    if (folder.empty() || folder.size() >= MAX_PATH)
        return;
    wchar_t buffer[MAX_PATH];
    lstrcpynW(buffer, folder.c_str(), MAX_PATH);
    // Start below the first component after the root: C:\A\B\C examines C:\A first.
    wchar_t* next = PathFindNextComponentW(buffer);
    if (next)
        next = PathFindNextComponentW(next);
    while (next) {
        if (*next)
            *CharPrevW(buffer, next) = L'\0';
        if (!PathIsDirectoryW(buffer)) {
            Record({L"D", buffer});
            if (!CreateDirectoryW(buffer, CreatedFolderSecurity()))
                return;
            SHChangeNotify(SHCNE_MKDIR, SHCNF_PATHW, buffer, nullptr);
            JournalEntry& entry = current_entries.emplace_back();
            entry.kind = JournalEntryKind::Directory;
            entry.path = buffer;
            entry.ok = true;
        }
        lstrcpynW(buffer, folder.c_str(), MAX_PATH);
        next = PathFindNextComponentW(next);
    }
}

std::wstring InstallJournal::MakeBackup(const wchar_t* path, BackupMode mode, const std::wstring& folder) {
    const std::wstring name = ReserveBackupName(folder);
    if (name.empty() || !path)
        return name;
    return BackUpTo(path, mode, name) ? name : std::wstring();
}

std::wstring InstallJournal::ReserveBackupName(const std::wstring& folder) {
    wchar_t temp_dir[MAX_PATH];
    if (folder.empty()) {
        const DWORD length = GetTempPathW(MAX_PATH, temp_dir);
        if (length == 0 || length > MaxTempDirLength)
            return {};
    } else {
        if (folder.size() > MaxTempDirLength)
            return {};
        lstrcpynW(temp_dir, folder.c_str(), MAX_PATH);
    }
    wchar_t name[MAX_PATH];
    if (!GetTempFileNameW(temp_dir, L"ov", 0, name))
        return {};
    // Only the unique name is wanted: the file the call made would stand in the way.
    DeleteFileW(name);
    return name;
}

bool InstallJournal::BackUpTo(const wchar_t* path, BackupMode mode, const std::wstring& name) {
    const DWORD attributes = GetFileAttributesW(path);
    const bool valid = attributes != INVALID_FILE_ATTRIBUTES;
    SetFileAttributesW(path, FILE_ATTRIBUTE_NORMAL);
    if (mode == BackupMode::Copy) {
        if (CopyFileW(path, name.c_str(), FALSE)) {
            if (valid) {
                SetFileAttributesW(path, attributes);
                SetFileAttributesW(name.c_str(), attributes);
            }
            return true;
        }
        // A copy that broke off may have left a partial file behind.
        DeleteFileW(name.c_str());
    } else if (MoveFileW(path, name.c_str())) {
        if (valid)
            SetFileAttributesW(name.c_str(), attributes);
        return true;
    }
    if (valid)
        SetFileAttributesW(path, attributes);
    return false;
}

} // namespace ov
