// The Uninstall registry entry, its snapshot before it is overwritten, and its undo.
#include "engine/uninstall_key.hpp"

#include "engine/disk_journal.hpp"

#include "support/identity.hpp"
#include "support/language.hpp"
#include "support/security.hpp"

#include <shlwapi.h>

namespace ov {
namespace {

// Joins version_parts with dots in their order, so parts 1, 22 and 0 give "1.22.0"; an empty list
// gives empty text.
std::wstring OwnVersionText() {
    std::wstring text;
    for (std::uint16_t part : version_parts) {
        if (!text.empty())
            text += L'.';
        text += std::to_wstring(part);
    }
    return text;
}

RegistryValue Text(const wchar_t* name, std::wstring text) { return RegistryValue{name, REG_SZ, std::move(text), 0}; }

RegistryValue Number(const wchar_t* name, DWORD number) { return RegistryValue{name, REG_DWORD, {}, number}; }

// The attributes are reset first because DeleteFileW fails on a read-only file.
void DeleteHiveFile(const std::wstring& path) {
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(path.c_str());
}

LONG SystemRestoreKey(HKEY key, const std::wstring& hive_file, DWORD flags) {
    return RegRestoreKeyW(key, hive_file.c_str(), flags);
}

// A function-local static, so the first use starts from SystemRestoreKey; SetKeyRestorer swaps it,
// and passing an empty restorer puts SystemRestoreKey back.
KeyRestorer& CurrentKeyRestorer() {
    static KeyRestorer restorer = SystemRestoreKey;
    return restorer;
}

} // namespace

void SetKeyRestorer(KeyRestorer restorer) {
    CurrentKeyRestorer() = restorer ? std::move(restorer) : KeyRestorer(SystemRestoreKey);
}

// The entry's texts come from the product's identity values; its language field holds the current
// interface language as a plain number.
UninstallEntry ProductUninstallEntry(const std::wstring& program_path, const std::wstring& uninstaller_path) {
    UninstallEntry entry;
    entry.key_name = GetUninstallKeyName();
    entry.display_name = GetProductText(false);
    entry.uninstaller_path = uninstaller_path;
    entry.program_path = program_path;
    entry.display_version = OwnVersionText();
    entry.publisher = maker_folder;
    entry.about_url = maker_about_url;
    entry.help_url = maker_help_url;
    entry.update_url = maker_update_url;
    entry.telephone = maker_telephone;
    // The next setup run reads this number back as a language index (0-3 preselect the
    // interface language).
    entry.language = static_cast<DWORD>(GetLanguage());
    return entry;
}

// DisplayIcon appends ",0", which selects the first icon in the program file; NoModify and
// NoRepair are written as the DWORD 1.
std::vector<RegistryValue> UninstallValues(const UninstallEntry& entry) {
    return {
        Text(L"DisplayName", entry.display_name),
        Text(L"UninstallString", entry.uninstaller_path),
        Text(L"DisplayIcon", entry.program_path + L",0"),
        Text(L"DisplayVersion", entry.display_version),
        Text(L"Publisher", entry.publisher),
        Text(L"URLInfoAbout", entry.about_url),
        Text(L"HelpLink", entry.help_url),
        Text(L"URLUpdateInfo", entry.update_url),
        Text(L"HelpTelephone", entry.telephone),
        Number(L"NoModify", 1),
        Number(L"NoRepair", 1),
        Number(LanguageValueName, entry.language),
    };
}

// A DWORD writes its four bytes; any other type writes the text with its terminating null counted,
// so "1.22" takes 5 characters, 10 bytes.
LONG SetRegistryValue(HKEY key, const RegistryValue& value) {
    if (value.type == REG_DWORD) {
        return RegSetValueExW(key, value.name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value.number),
                              sizeof(value.number));
    }
    const DWORD size = static_cast<DWORD>((value.text.size() + 1) * sizeof(wchar_t));
    return RegSetValueExW(key, value.name.c_str(), 0, value.type, reinterpret_cast<const BYTE*>(value.text.c_str()),
                          size);
}

// Every value is tried even after a failure; only DisplayName and UninstallString decide the
// result, and failures of the others are ignored.
bool WriteUninstallValues(HKEY key, const UninstallEntry& entry, const RegistryValueWriter& writer) {
    bool name_written = false;
    bool uninstaller_written = false;
    for (const RegistryValue& value : UninstallValues(entry)) {
        const bool written = writer(key, value) == ERROR_SUCCESS;
        if (value.name == L"DisplayName")
            name_written = written;
        else if (value.name == L"UninstallString")
            uninstaller_written = written;
    }
    return name_written && uninstaller_written;
}

bool WriteUninstallEntry(InstallJournal& journal, const UninstallEntry& entry) {
    // An empty name would open the Uninstall key itself, and undoing that would touch every
    // installed program's entry.
    if (entry.key_name.empty())
        return false;
    HKEY uninstall = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, UninstallKeyPath, 0, KEY_ALL_ACCESS, &uninstall) != ERROR_SUCCESS)
        return false;
    // A key about to be made is announced to the journal on disk before it exists.
    HKEY probe = nullptr;
    // Opening read-only only tests whether the key exists; any failure to open, not just absence,
    // is reported as a new key.
    if (RegOpenKeyExW(uninstall, entry.key_name.c_str(), 0, KEY_READ, &probe) == ERROR_SUCCESS)
        RegCloseKey(probe);
    else
        journal.NoteNewUninstallKey(entry.key_name);
    HKEY subkey = nullptr;
    DWORD disposition = 0;
    if (RegCreateKeyExW(uninstall, entry.key_name.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &subkey,
                        &disposition) != ERROR_SUCCESS) {
        RegCloseKey(uninstall);
        return false;
    }
    // The snapshot must be taken here, before WriteUninstallValues overwrites the old values. A
    // null handle means the key was just created, so undoing it means deleting it.
    journal.BeginUninstallKey(disposition == REG_OPENED_EXISTING_KEY ? subkey : nullptr, entry.key_name);
    const bool ok = WriteUninstallValues(subkey, entry);
    RegCloseKey(subkey);
    journal.Complete(ok);
    RegCloseKey(uninstall);
    return ok;
}

// For an existing key this writes a "K" line naming the hive, one "V" line per value, then "H",
// and tries to save the key as a hive into the backup folder.
void InstallJournal::BeginUninstallKey(HKEY existing_subkey, const std::wstring& key_name) {
    pending = true;
    JournalEntry& entry = current_entries.emplace_back();
    entry.kind = JournalEntryKind::UninstallKey;
    entry.key_name = key_name;
    if (!existing_subkey)
        return; // a new key: undoing it means deleting it
    entry.existed_before = true;
    const std::wstring hive = ReserveBackupName(backup_folder);
    // The journal on disk names the hive before it is saved, then records the values as they
    // are, so that the key can be put back even where a hive cannot be restored.
    Record({L"K", L"1", PathField(hive), key_name});
    if (disk) {
        // Each value is read in two calls: the first asks only for the data size, the second reads
        // the data. name_length is reset before the second call because the first overwrote it.
        // The loop ends at the first failure, including the end of the list.
        for (DWORD index = 0;; ++index) {
            wchar_t name[16384];
            DWORD name_length = 16384;
            DWORD type = 0;
            DWORD size = 0;
            if (RegEnumValueW(existing_subkey, index, name, &name_length, nullptr, &type, nullptr, &size) !=
                ERROR_SUCCESS)
                break;
            std::vector<BYTE> data(size);
            DWORD read = size;
            name_length = 16384;
            if (RegEnumValueW(existing_subkey, index, name, &name_length, nullptr, &type, data.data(), &read) !=
                ERROR_SUCCESS)
                break;
            // Each byte becomes two lower-case hex digits, high half first: 0x3A gives "3a", and a
            // DWORD 1 gives "01000000".
            std::wstring hex;
            for (DWORD at = 0; at < read; ++at) {
                hex += L"0123456789abcdef"[data[at] >> 4];
                hex += L"0123456789abcdef"[data[at] & 0xF];
            }
            Record({L"V", std::to_wstring(type), hex, std::wstring(name, name_length)});
        }
    }
    // RegSaveKeyW needs SeBackupPrivilege, enabled only around the save. If the save fails, the
    // reserved file is deleted and backup stays empty; existed_before stays true, so undo leaves
    // the key alone.
    if (!hive.empty()) {
        EnablePrivilege(L"SeBackupPrivilege", true);
        if (RegSaveKeyW(existing_subkey, hive.c_str(), nullptr) == ERROR_SUCCESS)
            entry.backup = hive;
        else
            DeleteHiveFile(hive);
        EnablePrivilege(L"SeBackupPrivilege", false);
    }
    // "H" closes this entry's record after the save attempt, whether or not the save succeeded.
    Record({L"H"});
}

// There are three cases: a saved hive is restored into the existing key through the current
// restorer; a key that did not exist before is deleted with its subkeys; an existing key without a
// hive is not touched. SeRestorePrivilege is held for the whole undo.
void UndoUninstallKey(const JournalEntry& entry) {
    if (entry.key_name.empty())
        return; // see WriteUninstallEntry: never the Uninstall key itself
    EnablePrivilege(L"SeRestorePrivilege", true);
    HKEY uninstall = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, UninstallKeyPath, 0, KEY_ALL_ACCESS, &uninstall) == ERROR_SUCCESS) {
        if (!entry.backup.empty()) {
            HKEY subkey = nullptr;
            if (RegOpenKeyExW(uninstall, entry.key_name.c_str(), 0, KEY_ALL_ACCESS, &subkey) == ERROR_SUCCESS) {
                CurrentKeyRestorer()(subkey, entry.backup, 0);
                RegCloseKey(subkey);
            }
            // The hive file is removed whether or not the key could be opened and restored.
            DeleteHiveFile(entry.backup);
        } else if (!entry.existed_before) {
            SHDeleteKeyW(uninstall, entry.key_name.c_str());
        }
        // An existing key that could not be saved is left as it is: deleting it would lose
        // the earlier installation's registration for good.
        RegCloseKey(uninstall);
    }
    EnablePrivilege(L"SeRestorePrivilege", false);
}

} // namespace ov
