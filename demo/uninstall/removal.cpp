#include "demo/uninstall/removal.hpp"

#include "demo/common/document_type.hpp"
#include "demo/uninstall/log_reading.hpp"
#include "engine/machine_places.hpp"
#include "engine/reparse_points.hpp"
#include "engine/uninstall_key.hpp"
#include "engine/uninstall_log.hpp"

#include <windows.h>
#include <shlwapi.h>

#include <algorithm>
#include <cwchar>

namespace demo {

namespace {

enum EntryKind {
    Directory = 0,
    File = 1,
    ProgramShortcut = 2,
    UninstallShortcut = 3,
    DesktopShortcut = 4,
    UninstallKey = 5,
    Registration = 6
};

bool IsGone(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

// A log path the uninstaller may act on: a full path (drive or network share), so that a
// damaged entry never reaches a file relative to the current folder.
bool IsFullPath(const std::wstring& path) { return !path.empty() && !PathIsRelativeW(path.c_str()); }

bool EndsWithLnk(const std::wstring& path) {
    return path.size() > 4 && lstrcmpiW(path.c_str() + path.size() - 4, L".lnk") == 0;
}

// Whether two paths name the same file: the same volume and file index, or, when either
// cannot be opened, the same full path ignoring case.
bool SameFile(const std::wstring& a, const std::wstring& b) {
    auto identify = [](const std::wstring& path, BY_HANDLE_FILE_INFORMATION& info) {
        HANDLE handle = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (handle == INVALID_HANDLE_VALUE)
            return false;
        const bool known = GetFileInformationByHandle(handle, &info) != FALSE;
        CloseHandle(handle);
        return known;
    };
    BY_HANDLE_FILE_INFORMATION ia{}, ib{};
    if (identify(a, ia) && identify(b, ib))
        return ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber && ia.nFileIndexHigh == ib.nFileIndexHigh &&
               ia.nFileIndexLow == ib.nFileIndexLow;
    return lstrcmpiW(a.c_str(), b.c_str()) == 0;
}

// The key name of an UninstallKey line: what follows the Uninstall key's path, when that is
// one plain subkey name; otherwise the product's own key.
std::wstring UninstallKeyName(const std::wstring& logged) {
    const std::wstring prefix = ov::UninstallKeyLogPrefix;
    if (logged.size() > prefix.size() && _wcsnicmp(logged.c_str(), prefix.c_str(), prefix.size()) == 0) {
        const std::wstring name = logged.substr(prefix.size());
        if (name.find(L'\\') == std::wstring::npos && name.find_first_not_of(L' ') != std::wstring::npos)
            return name;
    }
    return ProductUninstallKeyName;
}

bool DeleteUninstallKey(const std::wstring& name) {
    const std::wstring key = std::wstring(ov::UninstallKeyPath) + L"\\" + name;
    const DWORD status = SHDeleteKeyW(HKEY_LOCAL_MACHINE, key.c_str());
    return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
}

std::size_t Depth(const std::wstring& path) {
    return static_cast<std::size_t>(std::count(path.begin(), path.end(), L'\\'));
}

} // namespace

std::vector<ov::LogEntryLine> ProductEntries(const ov::LogContents& log, const std::wstring& own_folder) {
    ov::ProductPlaceNames names;
    names.install_folder =
        ov::AcceptedInstallFolder(log.install_folder ? ToWide(*log.install_folder) : L"", own_folder);
    names.shortcut_folder = log.shortcut_folder ? ov::AcceptedShortcutFolder(ToWide(*log.shortcut_folder)) : L"";
    names.maker_folder = MakerFolder;
    names.product_name = ProductName;
    names.uninstall_key_name = ProductUninstallKeyName;
    std::vector<ov::LogEntryLine> entries = log.entries;
    ov::KeepProductEntries(ov::MachineProductPlaces(names), entries);
    return entries;
}

bool DeleteListedFile(const std::wstring& path) {
    // Through a link somebody placed on the way, the deletion would reach another file.
    if (ov::IsReachedThroughLink(path))
        return false;
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return IsGone(GetLastError());
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return false; // the log said file: a folder there now is not ours to remove
    if (attributes & FILE_ATTRIBUTE_READONLY)
        SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (DeleteFileW(path.c_str()) || IsGone(GetLastError()))
        return true;
    SetFileAttributesW(path.c_str(), attributes); // it stays as it was
    return false;
}

removal_result RemoveListedItems(const std::vector<ov::LogEntryLine>& entries, const std::wstring& self) {
    removal_result result;
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
        if (!entry->ok)
            continue;
        const std::wstring path = ToWide(entry->path);
        bool removed = true;
        switch (entry->kind) {
        case Directory:
            continue; // once the files are gone
        case File:
            if (entry->value == KeptFileKind)
                continue;
            if (IsFullPath(path) && SameFile(path, self)) {
                result.self_listed = true;
                continue;
            }
            removed = IsFullPath(path) && DeleteListedFile(path);
            break;
        case ProgramShortcut:
        case UninstallShortcut:
        case DesktopShortcut:
            if (path.empty())
                continue; // a shortcut that was never made
            removed = IsFullPath(path) && EndsWithLnk(path) && DeleteListedFile(path);
            break;
        case UninstallKey:
            removed = DeleteUninstallKey(UninstallKeyName(path));
            break;
        case Registration:
            removed = UnregisterDocumentType();
            break;
        }
        if (!removed)
            ++result.failures;
    }
    return result;
}

std::vector<std::wstring> RemoveListedFolders(const std::vector<ov::LogEntryLine>& entries) {
    std::vector<std::wstring> folders;
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
        const std::wstring path = ToWide(entry->path);
        if (entry->kind == Directory && entry->ok && IsFullPath(path))
            folders.push_back(path);
    }
    // Deepest first, so that a folder goes before the one holding it whatever order the
    // log's merges left them in.
    std::stable_sort(folders.begin(), folders.end(),
                     [](const std::wstring& a, const std::wstring& b) { return Depth(a) > Depth(b); });
    std::vector<std::wstring> remaining;
    for (const std::wstring& folder : folders) {
        if (ov::IsReachedThroughLink(folder)) {
            remaining.push_back(folder);
            continue;
        }
        if (RemoveDirectoryW(folder.c_str()) || IsGone(GetLastError()))
            continue;
        remaining.push_back(folder);
    }
    return remaining;
}

} // namespace demo
