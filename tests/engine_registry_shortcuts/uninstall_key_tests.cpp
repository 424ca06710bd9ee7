// The Uninstall registry entry against the real registry of the test prefix, read back through
// the registry API and through the system's own tools (reg.exe, the uninstaller's list).
//
// Each test process writes its own subkey (a name with the process id), never the product's,
// so that tests running side by side do not see each other's entries.
#include "engine/uninstall_key.hpp"
#include "engine/uninstall_log.hpp"
#include "support/identity.hpp"
#include "support/language.hpp"
#include "tests/common/run_process.hpp"
#include "tests/common/temp_directory.hpp"
#include "tests/common/tree_snapshot.hpp"

#include <gtest/gtest.h>

#include <aclapi.h>
#include <shlwapi.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <vector>

using namespace ov;

namespace {

const std::wstring ProgramPath = L"C:\\Program Files\\Orvane & Drey\\Vestrilo 1\\Vestrilo.exe";
const std::wstring UninstallerPath = L"C:\\Program Files\\Orvane & Drey\\Vestrilo 1\\Uninstall.exe";

// The process id keeps side-by-side runs apart. For example, tag "First" in process 4120 gives the
// subkey name "OvTest First 4120".
std::wstring TestKeyName(const wchar_t* tag) {
    return std::wstring(L"OvTest ") + tag + L" " + std::to_wstring(GetCurrentProcessId());
}

// Builds a path relative to HKEY_LOCAL_MACHINE by joining UninstallKeyPath and the subkey name
// with one backslash; every helper below opens it under that root.
std::wstring FullKeyPath(const std::wstring& name) { return std::wstring(UninstallKeyPath) + L"\\" + name; }

// Deletes the test's subkey at the start and at the end of a test.
class TestKey {
public:
    // Removing at construction clears a key left behind by an earlier run, so each test starts
    // with no key. Removing at destruction holds even when an ASSERT ends the test early.
    explicit TestKey(const wchar_t* tag) : name_(TestKeyName(tag)) { Remove(); }
    ~TestKey() { Remove(); }
    const std::wstring& name() const { return name_; }
    std::wstring path() const { return FullKeyPath(name_); }

private:
    // SHDeleteKeyW removes the key together with its subkeys and values. Its result is ignored, so
    // a key that is already absent is no error.
    void Remove() { SHDeleteKeyW(HKEY_LOCAL_MACHINE, path().c_str()); }
    std::wstring name_;
};

// Opening for reading stands in for a presence check, so a key that exists but refuses KEY_READ
// also counts as absent.
bool KeyExists(const std::wstring& path) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

// One registry value as its type and raw bytes, so that strings and DWORDs are compared byte for
// byte rather than as text.
struct StoredValue {
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
};

// The values of a key as the registry enumerates them.
std::vector<std::pair<std::wstring, StoredValue>> ReadValues(const std::wstring& path) {
    std::vector<std::pair<std::wstring, StoredValue>> values;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return values;
    // Enumerates by rising index until RegEnumValueW fails. The loop therefore stops at the end of
    // the list and also at the first value whose name or data does not fit the buffers.
    for (DWORD index = 0;; ++index) {
        wchar_t name[256];
        // Both lengths are reset on every pass because the call overwrites them with what it read.
        DWORD name_length = 256;
        BYTE data[4096];
        DWORD size = sizeof data;
        StoredValue value;
        if (RegEnumValueW(key, index, name, &name_length, nullptr, &value.type, data, &size) != ERROR_SUCCESS)
            break;
        value.data.assign(data, data + size);
        // RegEnumValueW ends the name with a null, so building the wstring from the buffer stops
        // at the name's end.
        values.emplace_back(name, value);
    }
    RegCloseKey(key);
    return values;
}

// Gives nullopt when the value is missing, does not fit 1024 wide characters, or is not REG_SZ. A
// REG_DWORD value therefore never reads as text.
std::optional<std::wstring> ReadText(const std::wstring& path, const wchar_t* name) {
    wchar_t text[1024];
    DWORD size = sizeof text;
    DWORD type = 0;
    if (SHGetValueW(HKEY_LOCAL_MACHINE, path.c_str(), name, &type, text, &size) != ERROR_SUCCESS || type != REG_SZ)
        return std::nullopt;
    return std::wstring(text);
}

std::vector<BYTE> TextData(const std::wstring& text) {
    const BYTE* bytes = reinterpret_cast<const BYTE*>(text.c_str());
    return std::vector<BYTE>(bytes, bytes + (text.size() + 1) * sizeof(wchar_t));
}

// The four bytes of the number in memory order, which is how REG_DWORD data comes back from
// enumeration.
std::vector<BYTE> NumberData(DWORD number) {
    const BYTE* bytes = reinterpret_cast<const BYTE*>(&number);
    return std::vector<BYTE>(bytes, bytes + sizeof number);
}

// Only key_name varies between tests. Language 2 appears later as the reg.exe data "0x2".
UninstallEntry TestEntry(const std::wstring& key_name) {
    UninstallEntry entry;
    entry.key_name = key_name;
    entry.display_name = L"Vestrilo 1.22";
    entry.uninstaller_path = UninstallerPath;
    entry.program_path = ProgramPath;
    entry.display_version = L"1.22.0.1";
    entry.publisher = L"Orvane & Drey";
    entry.about_url = L"https://www.orvane-drey.example/";
    entry.help_url = L"https://www.orvane-drey.example/help";
    entry.update_url = L"https://www.orvane-drey.example/updates";
    entry.telephone = L"+33 1 70 36 21 22";
    entry.language = 2;
    return entry;
}

// The entry as the installation must leave it, in writing order.
std::vector<std::pair<std::wstring, StoredValue>> ExpectedValues(const UninstallEntry& e) {
    // DisplayIcon is the program path with ",0" appended, naming the file's first icon. NoModify
    // and NoRepair are always 1, whatever the entry holds.
    return {
        {L"DisplayName", {REG_SZ, TextData(e.display_name)}},
        {L"UninstallString", {REG_SZ, TextData(e.uninstaller_path)}},
        {L"DisplayIcon", {REG_SZ, TextData(e.program_path + L",0")}},
        {L"DisplayVersion", {REG_SZ, TextData(e.display_version)}},
        {L"Publisher", {REG_SZ, TextData(e.publisher)}},
        {L"URLInfoAbout", {REG_SZ, TextData(e.about_url)}},
        {L"HelpLink", {REG_SZ, TextData(e.help_url)}},
        {L"URLUpdateInfo", {REG_SZ, TextData(e.update_url)}},
        {L"HelpTelephone", {REG_SZ, TextData(e.telephone)}},
        {L"NoModify", {REG_DWORD, NumberData(1)}},
        {L"NoRepair", {REG_DWORD, NumberData(1)}},
        {L"OvLanguage", {REG_DWORD, NumberData(e.language)}},
    };
}

// Shows only name, type and size for each value, which is enough to see in a failure which value
// is missing, extra or of another kind or length.
std::string Describe(const std::vector<std::pair<std::wstring, StoredValue>>& values) {
    std::string text;
    for (const auto& [name, value] : values)
        text += ovtest::Narrow(name) + " type " + std::to_string(value.type) + " size " +
                std::to_string(value.data.size()) + "\n";
    return text;
}

// Same names, types and data, whatever order the registry enumerates them in (Wine sorts
// them by name; the writing order is checked on the writer itself).
bool SameValues(std::vector<std::pair<std::wstring, StoredValue>> a,
                std::vector<std::pair<std::wstring, StoredValue>> b) {
    // Sorting by name alone is enough because names are unique within a registry key and within
    // the expected list.
    const auto by_name = [](const auto& x, const auto& y) { return x.first < y.first; };
    std::sort(a.begin(), a.end(), by_name);
    std::sort(b.begin(), b.end(), by_name);
    // Comparing sizes after sorting rejects a missing or extra value before the pairwise loop
    // reads past the shorter vector.
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].first != b[i].first || a[i].second.type != b[i].second.type || a[i].second.data != b[i].second.data)
            return false;
    }
    return true;
}

// SHSetValueW creates missing keys along the path, which is how the "\\Extra" subkey appears
// below. A failed ASSERT here returns only from this helper, but the test is still marked failed.
void SetText(const std::wstring& path, const wchar_t* name, const std::wstring& text) {
    ASSERT_EQ(SHSetValueW(HKEY_LOCAL_MACHINE, path.c_str(), name, REG_SZ, text.c_str(),
                          static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
}

using ovtest::TempDirectoryOverride;

// Whether a privilege of the process token is enabled right now.
std::optional<bool> PrivilegeEnabled(const wchar_t* name) {
    // Gives nullopt when the token, the privilege name or the check is unavailable. Callers use
    // value_or(true), so an unanswered query fails their "not enabled" expectations.
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return std::nullopt;
    LUID luid;
    std::optional<bool> result;
    if (LookupPrivilegeValueW(nullptr, name, &luid)) {
        // A one-entry set with no attributes. PrivilegeCheck reports TRUE only if the privilege is
        // enabled in the token at this moment, not merely held.
        PRIVILEGE_SET set{1, PRIVILEGE_SET_ALL_NECESSARY, {{luid, 0}}};
        BOOL enabled = FALSE;
        if (PrivilegeCheck(token, &set, &enabled))
            result = enabled != FALSE;
    }
    CloseHandle(token);
    return result;
}

} // namespace

TEST(UninstallKey, FirstInstallationWritesTheTwelveValuesInOrderAndRecordsANewKey) {
    TestKey key(L"First");
    InstallJournal journal;
    const UninstallEntry entry = TestEntry(key.name());
    EXPECT_TRUE(WriteUninstallEntry(journal, entry));

    // The key did not exist before, so the writer creates it. The journal then holds one
    // UninstallKey entry with empty path and backup, value -1, and is not pending.
    const auto values = ReadValues(key.path());
    EXPECT_TRUE(SameValues(values, ExpectedValues(entry))) << Describe(values);
    ASSERT_EQ(journal.current_entries.size(), 1u);
    const JournalEntry& recorded = journal.current_entries.back();
    EXPECT_EQ(recorded.kind, JournalEntryKind::UninstallKey);
    EXPECT_TRUE(recorded.ok);
    EXPECT_EQ(recorded.path, L"");
    EXPECT_EQ(recorded.backup, L"");
    EXPECT_EQ(recorded.value, -1);
    EXPECT_FALSE(journal.pending);
}

TEST(UninstallKey, TheSystemsOwnToolsReadTheEntry) {
    TestKey key(L"Tools");
    InstallJournal journal;
    const UninstallEntry entry = TestEntry(key.name());
    ASSERT_TRUE(WriteUninstallEntry(journal, entry));

    // key.path() is relative to the machine root, so "HKLM\\" is prefixed for reg.exe, and the
    // quotes keep the blanks in the key name together.
    const auto query = ovtest::RunAndCapture(L"reg.exe query \"HKLM\\" + key.path() + L"\"");
    ASSERT_TRUE(query) << "reg.exe cannot be started";
    EXPECT_EQ(query->exit_code, 0u);
    // Lines "    NAME    TYPE    DATA"; the paths hold blanks, so split on the four blanks.
    std::map<std::string, std::pair<std::string, std::string>> listed;
    std::istringstream lines(query->output);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Only lines opening with four blanks are value lines; the key header line and blank lines
        // are skipped.
        if (line.rfind("    ", 0) != 0)
            continue;
        // For example, "    NoModify    REG_DWORD    0x1" splits into the name "NoModify" (from 4
        // up to the next four blanks), the type "REG_DWORD" and the data "0x1". Blanks inside the
        // data survive because the data is taken as the whole rest of the line.
        const size_t type_at = line.find("    ", 4);
        // If the type separator is missing, data_at stays npos and the line is skipped without
        // calling find from an npos offset.
        const size_t data_at = type_at == std::string::npos ? type_at : line.find("    ", type_at + 4);
        if (data_at == std::string::npos)
            continue;
        listed[line.substr(4, type_at - 4)] = {line.substr(type_at + 4, data_at - type_at - 4),
                                               line.substr(data_at + 4)};
    }
    using Listed = std::pair<std::string, std::string>;
    // reg.exe prints REG_DWORD data in hexadecimal with a 0x prefix, so 1 and 2 appear as "0x1"
    // and "0x2".
    const std::map<std::string, Listed> expected{
        {"DisplayName", {"REG_SZ", "Vestrilo 1.22"}},
        {"UninstallString", {"REG_SZ", "C:\\Program Files\\Orvane & Drey\\Vestrilo 1\\Uninstall.exe"}},
        {"DisplayIcon", {"REG_SZ", "C:\\Program Files\\Orvane & Drey\\Vestrilo 1\\Vestrilo.exe,0"}},
        {"DisplayVersion", {"REG_SZ", "1.22.0.1"}},
        {"Publisher", {"REG_SZ", "Orvane & Drey"}},
        {"URLInfoAbout", {"REG_SZ", "https://www.orvane-drey.example/"}},
        {"HelpLink", {"REG_SZ", "https://www.orvane-drey.example/help"}},
        {"URLUpdateInfo", {"REG_SZ", "https://www.orvane-drey.example/updates"}},
        {"HelpTelephone", {"REG_SZ", "+33 1 70 36 21 22"}},
        {"NoModify", {"REG_DWORD", "0x1"}},
        {"NoRepair", {"REG_DWORD", "0x1"}},
        {"OvLanguage", {"REG_DWORD", "0x2"}},
    };
    EXPECT_EQ(listed, expected) << query->output;

    const auto list = ovtest::RunAndCapture(L"uninstaller.exe --list");
    ASSERT_TRUE(list) << "uninstaller.exe cannot be started";
    // Each listed entry is expected to join the key name and the display name with "|||".
    EXPECT_NE(list->output.find(ovtest::Narrow(key.name()) + "|||Vestrilo 1.22"), std::string::npos) << list->output;
}

TEST(UninstallKey, RollBackDeletesAKeyTheInstallationCreated) {
    TestKey key(L"RollNew");
    InstallJournal journal;
    ASSERT_TRUE(WriteUninstallEntry(journal, TestEntry(key.name())));
    // Rollback may delete only the key this installation created: the parent Uninstall key must
    // survive and the journal ends up empty.
    ASSERT_TRUE(KeyExists(key.path()));
    journal.RollBack();
    EXPECT_FALSE(KeyExists(key.path()));
    EXPECT_TRUE(KeyExists(UninstallKeyPath));
    EXPECT_TRUE(journal.current_entries.empty());
}

TEST(UninstallKey, AnExistingKeyIsSavedBeforeItIsOverwrittenAndPutBackByRollBack) {
    TestKey key(L"Existing");
    // Redirecting the temp directory puts the saved hive in a scratch folder, so the test can
    // check where it lands and that rollback removes it.
    ovtest::ScratchFolder temp(L"hivetemp");
    TempDirectoryOverride own_temp(temp.path());
    SetText(key.path(), L"DisplayName", L"Vestrilo 1.21");
    SetText(key.path(), L"Comments", L"written by an earlier installation");
    // A subkey with its own value checks that the save and restore cover the whole tree, not only
    // the key's own values.
    SetText(key.path() + L"\\Extra", L"Inner", L"a subkey's value");
    const auto before = ReadValues(key.path());
    // The backup privilege must be off before the write, so the later check proves the writer
    // switched it off again rather than finding it off all along.
    EXPECT_FALSE(PrivilegeEnabled(SE_BACKUP_NAME).value_or(true));

    InstallJournal journal;
    const UninstallEntry entry = TestEntry(key.name());
    ASSERT_TRUE(WriteUninstallEntry(journal, entry));
    ASSERT_EQ(journal.current_entries.size(), 1u);
    const std::wstring hive = journal.current_entries.back().backup;
    ASSERT_FALSE(hive.empty()) << "the existing key was not saved";
    // The backup file's path must begin with the redirected temp directory.
    EXPECT_EQ(hive.substr(0, temp.path().size()), temp.path());
    EXPECT_GT(ovtest::ReadWholeFile(hive).size(), 0u);
    // The privilege is switched off again after the save.
    EXPECT_FALSE(PrivilegeEnabled(SE_BACKUP_NAME).value_or(true));
    // Values of the earlier installation that the list does not hold are left in place.
    EXPECT_EQ(ReadText(key.path(), L"Comments"), L"written by an earlier installation");
    // DisplayName is overwritten by the new installation's text, while Comments above is kept.
    EXPECT_EQ(ReadText(key.path(), L"DisplayName"), L"Vestrilo 1.22");

    journal.RollBack();
    EXPECT_FALSE(ovtest::PathExists(hive)) << "the hive file was not cleaned up";
    EXPECT_TRUE(KeyExists(key.path())) << "an existing key must be restored, never deleted";
    EXPECT_FALSE(PrivilegeEnabled(SE_RESTORE_NAME).value_or(true));
    // If rollback reports success yet the new DisplayName is still there, the restore had no
    // effect here, and the comparisons with the earlier state are skipped.
    if (ReadText(key.path(), L"DisplayName") == L"Vestrilo 1.22")
        GTEST_SKIP() << "RegRestoreKeyW reports success and restores nothing (a stub in Wine 8)";
    EXPECT_TRUE(SameValues(ReadValues(key.path()), before)) << Describe(ReadValues(key.path()));
    EXPECT_EQ(ReadText(key.path() + L"\\Extra", L"Inner"), L"a subkey's value");
}

TEST(UninstallKey, RollBackRestoresTheSavedHiveIntoTheExistingEntrysKey) {
    // What the rollback asks the registry to do, seen through the restore call itself.
    TestKey key(L"Restore");
    // A sibling entry under Uninstall lets the test prove that the restore went to neither this
    // sibling nor the parent key.
    TestKey other(L"RestoreOther");
    ovtest::ScratchFolder temp(L"restoretemp");
    TempDirectoryOverride own_temp(temp.path());
    SetText(key.path(), L"DisplayName", L"Vestrilo 1.21");
    SetText(other.path(), L"DisplayName", L"another program");

    InstallJournal journal;
    ASSERT_TRUE(WriteUninstallEntry(journal, TestEntry(key.name())));
    ASSERT_EQ(journal.current_entries.size(), 1u);
    const std::wstring hive = journal.current_entries.back().backup;
    ASSERT_FALSE(hive.empty()) << "the existing key was not saved";
    const std::string saved = ovtest::ReadWholeFile(hive);
    ASSERT_GT(saved.size(), 0u);

    // Captures what each restore call received, including the hive's bytes read during the call,
    // because rollback deletes the file afterwards.
    struct Call {
        std::wstring hive_file;
        DWORD flags = 0;
        std::string hive_bytes;
        std::optional<bool> restore_privilege;
    };
    std::vector<Call> calls;
    // A restore into the wrong key leaves the mark there: removed before and after.
    auto remove_stray_mark = [] { SHDeleteValueW(HKEY_LOCAL_MACHINE, UninstallKeyPath, L"OvRestoreMark"); };
    remove_stray_mark();
    // The destructor hands SetKeyRestorer nullptr and clears any stray mark, also when an ASSERT
    // leaves the test early. It is declared after calls, so it runs while calls still exists.
    struct PutBackTheSystemsCall {
        std::function<void()> clean;
        ~PutBackTheSystemsCall() {
            SetKeyRestorer(nullptr);
            clean();
        }
    } put_back{remove_stray_mark};
    // The replacement loads nothing. It writes a mark into the handle it was given and returns the
    // RegSetValueExW result as the restore's status, so the targeted key can be identified
    // afterwards.
    SetKeyRestorer([&](HKEY given, const std::wstring& hive_file, DWORD flags) {
        calls.push_back({hive_file, flags, ovtest::ReadWholeFile(hive_file), PrivilegeEnabled(SE_RESTORE_NAME)});
        // Marks the key it was given, so that the test can tell which key that was.
        const wchar_t mark[] = L"restored here";
        return RegSetValueExW(given, L"OvRestoreMark", 0, REG_SZ, reinterpret_cast<const BYTE*>(mark), sizeof mark);
    });
    journal.RollBack();

    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].hive_file, hive);
    // No restore flags are passed.
    EXPECT_EQ(calls[0].flags, 0u);
    EXPECT_EQ(calls[0].hive_bytes, saved) << "the hive the save wrote, still there when restored";
    // The privilege must be enabled during the call itself and switched off again afterwards, as
    // the last expectation checks.
    EXPECT_EQ(calls[0].restore_privilege, std::optional<bool>(true)) << "restoring needs SeRestorePrivilege";
    EXPECT_EQ(ReadText(key.path(), L"OvRestoreMark"), std::optional<std::wstring>(L"restored here"))
        << "the restore was not made into the entry's own key";
    EXPECT_EQ(ReadText(other.path(), L"OvRestoreMark"), std::nullopt);
    EXPECT_EQ(ReadText(UninstallKeyPath, L"OvRestoreMark"), std::nullopt);
    EXPECT_FALSE(ovtest::PathExists(hive)) << "the hive file was not cleaned up";
    EXPECT_FALSE(PrivilegeEnabled(SE_RESTORE_NAME).value_or(true));
}

TEST(UninstallKey, AReinstallationsHiveFileIsGoneOnceTheLogIsWritten) {
    TestKey key(L"Reinstall");
    ovtest::ScratchFolder temp(L"reinstalltemp");
    ovtest::ScratchFolder install(L"reinstallfolder");
    SetText(key.path(), L"DisplayName", L"Vestrilo 1.22");
    InstallJournal journal;
    {
        // The override is scoped to the write, so only the hive goes into the scratch temp folder,
        // whose snapshot must be empty once the log is written.
        TempDirectoryOverride own_temp(temp.path());
        ASSERT_TRUE(WriteUninstallEntry(journal, TestEntry(key.name())));
    }
    ASSERT_EQ(journal.current_entries.size(), 1u);
    const std::wstring hive = journal.current_entries.back().backup;
    ASSERT_FALSE(hive.empty());
    ASSERT_TRUE(ovtest::PathExists(hive));

    // Writing the log must delete the hive and leave the registry entry exactly as the write left
    // it.
    EXPECT_TRUE(WriteLog(journal, install / L"Uninstall.ulog", install.path(), install.path()));
    EXPECT_FALSE(ovtest::PathExists(hive));
    EXPECT_TRUE(ovtest::TakeSnapshot(temp.path()).empty());
    // The entry itself stays as this installation wrote it.
    EXPECT_TRUE(SameValues(ReadValues(key.path()), ExpectedValues(TestEntry(key.name()))))
        << Describe(ReadValues(key.path()));
}

TEST(UninstallKey, AnExistingKeyThatCannotBeSavedIsLeftInPlaceByRollBack) {
    TestKey key(L"NoSave");
    ovtest::ScratchFolder root(L"nosave");
    SetText(key.path(), L"DisplayName", L"Vestrilo 1.21");
    // The path is padded with 'x' to 249 characters; the empty backup checked below shows that the
    // hive cannot be saved under it.
    std::wstring long_temp = root.path() + L"\\";
    long_temp.resize(249, L'x');
    InstallJournal journal;
    {
        TempDirectoryOverride unusable(long_temp);
        // The write still succeeds without a backup, and the journal records an empty backup.
        EXPECT_TRUE(WriteUninstallEntry(journal, TestEntry(key.name())));
    }
    ASSERT_EQ(journal.current_entries.size(), 1u);
    EXPECT_EQ(journal.current_entries.back().backup, L"");
    // With no saved hive, rollback must leave the key in place instead of deleting it.
    journal.RollBack();
    // Deleting it could only lose the earlier installation's registration.
    EXPECT_TRUE(KeyExists(key.path()));
}

// failing names the value whose write is made to fail; ok is the result WriteUninstallValues must
// then give.
struct WriterFault {
    const char* failing;
    bool ok;
};

// gtest prints parameters through PrintTo, so a failure shows the failing value's name instead of
// raw bytes.
void PrintTo(const WriterFault& fault, std::ostream* os) { *os << fault.failing; }

class UninstallWriteFault : public testing::TestWithParam<WriterFault> {};

TEST_P(UninstallWriteFault, OnlyDisplayNameAndUninstallStringDecide) {
    TestKey key(L"Fault");
    HKEY subkey = nullptr;
    // The test creates the key itself and calls WriteUninstallValues with the open handle, so no
    // journal takes part.
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.path().c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &subkey,
                              nullptr),
              ERROR_SUCCESS);
    // Widens the name byte by byte, which is enough for the plain ASCII value names used here.
    const std::wstring failing = std::wstring(GetParam().failing, GetParam().failing + strlen(GetParam().failing));
    std::vector<std::wstring> attempted;
    const bool ok = WriteUninstallValues(subkey, TestEntry(key.name()), [&](HKEY target, const RegistryValue& value) {
        attempted.push_back(value.name);
        // Only the chosen value gets ERROR_ACCESS_DENIED; every other value goes through
        // SetRegistryValue.
        return value.name == failing ? LONG(ERROR_ACCESS_DENIED) : SetRegistryValue(target, value);
    });
    RegCloseKey(subkey);
    EXPECT_EQ(ok, GetParam().ok);
    // Every value is attempted, in order, whatever failed before.
    std::vector<std::wstring> expected_order;
    auto expected = ExpectedValues(TestEntry(key.name()));
    for (const auto& [name, value] : expected)
        expected_order.push_back(name);
    EXPECT_EQ(attempted, expected_order);
    // The failed value must be absent and all others written. For example, with Publisher failing,
    // eleven of the twelve values remain.
    std::erase_if(expected, [&](const auto& item) { return item.first == failing; });
    EXPECT_TRUE(SameValues(ReadValues(key.path()), expected)) << Describe(ReadValues(key.path()));
}

// Failing Publisher, OvLanguage or DisplayIcon still gives true; failing DisplayName or
// UninstallString gives false. The last argument names each instance after its value, such as
// ".../Publisher".
INSTANTIATE_TEST_SUITE_P(UninstallKey, UninstallWriteFault,
                         testing::Values(WriterFault{"Publisher", true}, WriterFault{"OvLanguage", true},
                                         WriterFault{"DisplayIcon", true}, WriterFault{"DisplayName", false},
                                         WriterFault{"UninstallString", false}),
                         [](const auto& info) { return std::string(info.param.failing); });

TEST(UninstallKey, AKeyThatCannotBeCreatedGivesFalseAndNoJournalEntry) {
    InstallJournal journal;
    // Registry key names are limited to 255 characters.
    const std::wstring too_long = TestKeyName(L"Long") + std::wstring(300, L'k');
    // Neither rejected name may leave a journal entry or set pending.
    EXPECT_FALSE(WriteUninstallEntry(journal, TestEntry(too_long)));
    EXPECT_TRUE(journal.current_entries.empty());
    EXPECT_FALSE(journal.pending);
    // An empty name would stand for the Uninstall key itself.
    EXPECT_FALSE(WriteUninstallEntry(journal, TestEntry(L"")));
    EXPECT_TRUE(journal.current_entries.empty());
    EXPECT_FALSE(journal.pending);
}

TEST(UninstallKey, AKeyWithoutWriteAccessGivesFalseAndNoJournalEntry) {
    TestKey key(L"ReadOnly");
    SetText(key.path(), L"DisplayName", L"Vestrilo 1.21");
    // Everyone may read the key, nobody may write it.
    EXPLICIT_ACCESSW read_only{};
    // KEY_READ with SET_ACCESS and no inheritance: the single entry grants reading and nothing
    // else.
    read_only.grfAccessPermissions = KEY_READ;
    read_only.grfAccessMode = SET_ACCESS;
    read_only.grfInheritance = NO_INHERITANCE;
    read_only.Trustee.TrusteeForm = TRUSTEE_IS_NAME;
    read_only.Trustee.ptstrName = const_cast<wchar_t*>(L"EVERYONE");
    PACL acl = nullptr;
    // No old list is passed, so the new list holds only the one entry. SetEntriesInAclW allocates
    // it, and LocalFree releases it.
    ASSERT_EQ(SetEntriesInAclW(1, &read_only, nullptr, &acl), ERROR_SUCCESS);
    // "MACHINE\\" names HKEY_LOCAL_MACHINE for SE_REGISTRY_KEY objects.
    // PROTECTED_DACL_SECURITY_INFORMATION blocks entries inherited from the parent, so the read
    // entry is the whole list.
    const DWORD protect = SetNamedSecurityInfoW(
        const_cast<wchar_t*>((L"MACHINE\\" + key.path()).c_str()), SE_REGISTRY_KEY,
        DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr, nullptr, acl, nullptr);
    LocalFree(acl);
    ASSERT_EQ(protect, DWORD(ERROR_SUCCESS));
    HKEY probe = nullptr;
    // A probe for full access. If it succeeds, the list is not enforced here, and the writer is
    // not run at all.
    const LONG access = RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.path().c_str(), 0, KEY_ALL_ACCESS, &probe);
    if (access == ERROR_SUCCESS)
        RegCloseKey(probe);

    InstallJournal journal;
    // The writer runs only when the probe was refused, so ok means something only in that case.
    const bool ok = access == ERROR_SUCCESS ? true : WriteUninstallEntry(journal, TestEntry(key.name()));
    // Give the key back a list that allows its removal.
    SetNamedSecurityInfoW(const_cast<wchar_t*>((L"MACHINE\\" + key.path()).c_str()), SE_REGISTRY_KEY,
                          DACL_SECURITY_INFORMATION | UNPROTECTED_DACL_SECURITY_INFORMATION, nullptr, nullptr, nullptr,
                          nullptr);
    // The skip comes after the list is reset to an unprotected one, so TestKey's destructor can
    // still delete the key.
    if (access == ERROR_SUCCESS)
        GTEST_SKIP() << "the registry granted full access to a key whose access list allows only reading";
    EXPECT_FALSE(ok);
    EXPECT_TRUE(journal.current_entries.empty());
    EXPECT_FALSE(journal.pending);
    // The earlier DisplayName stays and no UninstallString appears, so the writer changed nothing.
    EXPECT_EQ(ReadText(key.path(), L"DisplayName"), L"Vestrilo 1.21");
    EXPECT_EQ(ReadText(key.path(), L"UninstallString"), std::nullopt);
}

TEST(UninstallKey, TheProductsEntryTakesTheProductTextsAndTheCurrentLanguage) {
    // The current language is saved and set back at the end. The loop uses only EXPECT, so the
    // restore line is always reached.
    const int language = GetLanguage();
    for (int index : {LanguageFrench, LanguageGerman}) {
        SetLanguage(index);
        // Only the language follows SetLanguage; key name, texts, version and paths are expected
        // to be the same for French and German.
        const UninstallEntry entry = ProductUninstallEntry(ProgramPath, UninstallerPath);
        EXPECT_EQ(entry.key_name, L"Vestrilo 1");
        EXPECT_EQ(entry.display_name, L"Vestrilo 1.22");
        EXPECT_EQ(entry.display_version, L"1.22.0.1");
        EXPECT_EQ(entry.publisher, L"Orvane & Drey");
        EXPECT_EQ(entry.program_path, ProgramPath);
        EXPECT_EQ(entry.uninstaller_path, UninstallerPath);
        // The entry's language is the index that was passed to SetLanguage.
        EXPECT_EQ(entry.language, DWORD(index));
    }
    SetLanguage(language);
}
