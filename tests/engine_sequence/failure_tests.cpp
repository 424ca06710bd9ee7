// Installations that fail or treat entries specially: a temporary directory too long, a
// damaged archive, a target file held open (everything rolled back), shared data that is
// already there, sample files on an update.
#include "tests/engine_sequence/recording_display.hpp"

#include "engine/uninstall_log.hpp"
#include "payload/resource_stream.hpp"
#include "support/security.hpp"
#include "tests/common/folder_access.hpp"
#include "tests/common/temp_directory.hpp"

#include <aclapi.h>
#include <shlobj.h>

#include <algorithm>
#include <iterator>
#include <optional>
#include <regex>
#include <sstream>

using namespace ov;
using ovtest::PathExists;
using ovtest::ReadWholeFile;

namespace {

// Adds nothing to SequenceTest; it groups the tests whose run fails or throws.
class FailedInstallation : public ovtest::SequenceTest {};

// Reads the whole embedded payload into memory so that a test can damage a copy and hand it to the
// run in place of the real stream.
std::string FullPayloadBytes() {
    const auto stream =
        open_resource_stream(MAKEINTRESOURCEW(payload_resource_type), MAKEINTRESOURCEW(payload_resource_name));
    return std::string(std::istreambuf_iterator<char>(*stream), std::istreambuf_iterator<char>());
}

// Adds each match as 0 or 1; paths are compared as exact wide strings, so a path that differs only
// in case counts as a different one.
std::size_t CountFileEntries(const InstallJournal& journal, const std::wstring& path) {
    std::size_t count = 0;
    for (const JournalEntry& entry : journal.current_entries)
        count += entry.kind == JournalEntryKind::File && entry.path == path;
    return count;
}

// Returns the first matching File entry as a pointer into current_entries, which stays valid only
// while that vector is not changed; nullptr when no entry matches.
const JournalEntry* FileEntry(const InstallJournal& journal, const std::wstring& path) {
    for (const JournalEntry& entry : journal.current_entries) {
        if (entry.kind == JournalEntryKind::File && entry.path == path)
            return &entry;
    }
    return nullptr;
}

// Only a read open under HKEY_LOCAL_MACHINE is tried, so a key this process may not read also
// counts as absent.
bool KeyExists(const std::wstring& path) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

// A temporary directory with no room for the run's folder name, or longer than any temporary
// file name allows.
class TempPathTooLong : public ovtest::SequenceTest, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(TempPathTooLong, FailsBeforeAnythingIsWritten) {
    std::wstring folder = L"C:\\";
    // GetParam is the whole length, trailing backslash included: for 230, "C:\" (3 characters)
    // plus 226 'x' plus "\" gives 230, which the ASSERT checks.
    folder += std::wstring(GetParam() - folder.size() - 1, L'x') + L"\\";
    ASSERT_EQ(folder.size(), GetParam());
    InstallRun run = MakeRun();
    {
        // The override lasts only for this scope, so the checks below see the real temporary
        // folder again.
        ovtest::TempDirectoryOverride temp(folder);
        EXPECT_FALSE(Run(run));
    }
    const std::wstring status = display.LastStatus();
    EXPECT_TRUE(
        std::regex_match(status, std::wregex(L"Installation failed \\(Error Code [0-9a-f]{8} \\(GetTempPath\\)\\)\\.")))
        << ovtest::Narrow(status);
    // Besides the separator the log holds only the failure text: no step line was begun before the
    // temporary path was rejected.
    EXPECT_EQ(display.LogText(), L"<separator>\r\n" + status + L"\r\n");
    EXPECT_EQ(display.Count(ovtest::DisplayCall::ShowProgress), 0u);
    // No run folder was chosen, so there is nothing to remove.
    EXPECT_TRUE(temp_folder.empty());
    EXPECT_FALSE(PathExists(install_folder));
    EXPECT_TRUE(journal.current_entries.empty());
    EXPECT_FALSE(KeyExists(ovtest::UninstallEntryPath()));
    EXPECT_TRUE(lock->owned);
}

// Both lengths must fail in the same way, before any display of progress.
INSTANTIATE_TEST_SUITE_P(Lengths, TempPathTooLong, ::testing::Values(230, 250));

// An archive that fails the whole-archive test: nothing at all is written.
struct DamageCase {
    const char* name;
    // Takes the full payload by value and returns the damaged copy.
    std::string (*damage)(std::string bytes);
};

class DamagedArchive : public ovtest::SequenceTest, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(DamagedArchive, FailsWithCodeFourAndWritesNothing) {
    const std::string bytes = GetParam().damage(FullPayloadBytes());
    InstallRun run = MakeRun();
    // The lambda holds its own copy of the damaged bytes, so each time the run opens the payload
    // it gets a fresh stream over the same data.
    run.open_payload = [bytes] { return std::make_unique<std::istringstream>(bytes); };

    EXPECT_FALSE(Run(run));

    EXPECT_EQ(display.LastStatus(), L"Installation failed (Error Code 4).");
    // "Preparing Installation..." is the only step line and ends in Failed: the archive is tested
    // as a whole before any file's line is written.
    EXPECT_EQ(display.LogText(), L"<separator>\r\nPreparing Installation...Failed\r\n");
    EXPECT_FALSE(PathExists(install_folder));
    EXPECT_FALSE(PathExists(ovtest::SampleFolder()));
    EXPECT_FALSE(PathExists(temp_folder));
    EXPECT_TRUE(journal.current_entries.empty());
    EXPECT_FALSE(journal.pending);
    EXPECT_FALSE(KeyExists(ovtest::UninstallEntryPath()));
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedArchive,
                         ::testing::Values(DamageCase{"BytesChanged",
                                                      [](std::string b) {
                                                          // Flips the bits of 16 bytes starting at the middle;
                                                          // the size stays the same, so only a check of the
                                                          // content can notice the change.
                                                          for (std::size_t i = b.size() / 2; i < b.size() / 2 + 16; ++i)
                                                              b[i] = static_cast<char>(b[i] ^ 0x55);
                                                          return b;
                                                      }},
                                           DamageCase{"CutInHalf",
                                                      [](std::string b) { return b.substr(0, b.size() / 2); }},
                                           DamageCase{"Empty", [](std::string) { return std::string(); }}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FailedInstallation, FileHeldOpenRollsEverythingBack) {
    const std::wstring f = install_folder;
    ASSERT_EQ(SHCreateDirectoryExW(nullptr, f.c_str(), nullptr), ERROR_SUCCESS);
    // These two files stand for an earlier installation that the run will replace.
    ASSERT_TRUE(ovtest::WriteFileWithAttributes(f + L"\\Uninstall.exe", "the earlier uninstaller\n"));
    ASSERT_TRUE(ovtest::WriteFileWithAttributes(f + L"\\readme.txt", "the earlier readme\n"));
    // Taken after the earlier files exist, so the comparison below requires the rollback to put
    // them back, not merely to remove what the run wrote.
    const ovtest::TreeSnapshot before = ovtest::TakeSnapshot(*scratch / L"Orvane & Drey");
    // Share mode 0 holds readme.txt exclusively, so the run cannot replace it; the expected code
    // 1:00000020 is system error 32, a sharing violation.
    HANDLE held = CreateFileW((f + L"\\readme.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    InstallRun run = MakeRun();

    const bool result = Run(run);
    // Closed only after Run returns, so the file stays held through the whole attempt, rollback
    // included.
    CloseHandle(held);

    EXPECT_FALSE(result);
    EXPECT_EQ(display.LastStatus(), L"Installation failed (Error Code 1:00000020).");
    // Uninstall.exe and Vestrilo.exe are copied first and succeed; the third line, readme.txt,
    // ends in Failed, so two files had already been replaced when the rollback began.
    const std::wstring expected = L"<separator>\r\n"
                                  L"Preparing Installation...OK\r\n" +
                                  ovtest::CopyingLine(f + L"\\Uninstall.exe") + L"OK\r\n" +
                                  ovtest::CopyingLine(f + L"\\Vestrilo.exe") + L"OK\r\n" +
                                  ovtest::CopyingLine(f + L"\\readme.txt") + L"Failed\r\n";
    EXPECT_EQ(display.LogText(), expected);
    // An empty difference text means the tree below the vendor folder is exactly as it was before
    // the run.
    EXPECT_EQ(ovtest::DescribeDifferences(before, ovtest::TakeSnapshot(*scratch / L"Orvane & Drey")), "");
    // The replaced uninstaller holds the earlier installation's bytes again.
    EXPECT_EQ(ReadWholeFile(f + L"\\Uninstall.exe"), "the earlier uninstaller\n");
    EXPECT_TRUE(journal.current_entries.empty());
    EXPECT_FALSE(journal.pending);
    EXPECT_FALSE(PathExists(temp_folder));
    EXPECT_FALSE(KeyExists(ovtest::UninstallEntryPath()));
    EXPECT_FALSE(PathExists(record_path)); // no registration run
}

// What the earlier installation's files become while the run goes on lies in a folder of the
// run below the system's temporary folder, which only administrators and the system may
// change (a user's program could replace a backup in the user's own temporary folder before
// the rollback puts it back); the folder goes with the run.
TEST_F(FailedInstallation, BackupsLieInAFolderOnlyAdministratorsMayChange) {
    const std::wstring f = install_folder;
    ASSERT_EQ(SHCreateDirectoryExW(nullptr, f.c_str(), nullptr), ERROR_SUCCESS);
    ASSERT_TRUE(ovtest::WriteFileWithAttributes(f + L"\\Uninstall.exe", "the earlier uninstaller\n"));
    ASSERT_TRUE(ovtest::WriteFileWithAttributes(f + L"\\readme.txt", "the earlier readme\n"));
    HANDLE held = CreateFileW((f + L"\\readme.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    InstallRun run = MakeRun();
    std::wstring backup_folder;
    // The run writes its backup folder's path into this string, which outlives the run, so the
    // path can still be checked once the folder is gone.
    run.backup_folder = &backup_folder;
    std::vector<std::wstring> backups;
    ovtest::AccessHolders holders;
    // Called on every display call while the run goes on, the only time the backups and their
    // folder exist; it gathers each distinct backup path from the journal and reads the folder's
    // access list once its path is known.
    display.on_call = [&](const ovtest::DisplayCall&) {
        for (const JournalEntry& entry : journal.current_entries)
            if (!entry.backup.empty() && std::find(backups.begin(), backups.end(), entry.backup) == backups.end())
                backups.push_back(entry.backup);
        // After the first successful read holders.read is set and the list is not read again.
        if (!holders.read && !backup_folder.empty())
            holders = ovtest::ReadAccessHolders(backup_folder);
    };

    const bool result = Run(run);
    CloseHandle(held);

    EXPECT_FALSE(result);
    EXPECT_EQ(ReadWholeFile(f + L"\\Uninstall.exe"), "the earlier uninstaller\n");
    wchar_t windows[MAX_PATH] = {};
    ASSERT_NE(GetSystemWindowsDirectoryW(windows, MAX_PATH), 0u);
    // The Windows directory's Temp folder followed by "orvane_{", the start of the run's folder
    // name.
    const std::wstring system_temp = std::wstring(windows) + L"\\Temp\\orvane_{";
    // rfind with position 0 matches only at the start, so this checks that backup_folder begins
    // with the prefix.
    EXPECT_EQ(backup_folder.rfind(system_temp, 0), 0u) << ovtest::Narrow(backup_folder);
    ASSERT_FALSE(backups.empty());
    for (const std::wstring& backup : backups)
        EXPECT_EQ(backup.rfind(backup_folder + L"\\", 0), 0u) << ovtest::Narrow(backup);
    ASSERT_TRUE(holders.read);
    // None of the accounts allowed on the folder may be ordinary users.
    for (const std::wstring& sid : holders.allowed)
        EXPECT_FALSE(ovtest::IsOrdinaryUsers(sid)) << ovtest::Narrow(sid) << " may use the backups' folder";
    // The folder is removed by the time Run returns.
    EXPECT_FALSE(PathExists(backup_folder));
}

class SpecialEntries : public ovtest::SequenceTest {};

// Whether the file's access list has an allowed entry for Users with exactly `mask`; nullopt
// when the list cannot be read.
std::optional<bool> UsersAllowed(const std::wstring& path, DWORD mask) {
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    // Only the DACL is requested; dacl points into the memory of descriptor, so descriptor is
    // freed only after the loop.
    if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr,
                              &descriptor) != ERROR_SUCCESS)
        return std::nullopt;
    const security_identifier users = WellKnownSid(account_users);
    bool found = false;
    // When dacl is null the loop does not run and the result is false.
    for (DWORD i = 0; dacl && i < dacl->AceCount; ++i) {
        void* ace = nullptr;
        if (!GetAce(dacl, i, &ace))
            continue;
        auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
        // Only an allow entry for Users whose mask equals mask exactly counts; an entry with more
        // or fewer rights does not.
        if (allowed->Header.AceType == ACCESS_ALLOWED_ACE_TYPE && EqualSid(&allowed->SidStart, users.get()) &&
            allowed->Mask == mask)
            found = true;
    }
    LocalFree(descriptor);
    return found;
}

TEST_F(SpecialEntries, SharedDataAlreadyThereIsKeptAndRecorded) {
    const std::wstring shared = install_folder + L"\\shared.dat";
    ASSERT_EQ(SHCreateDirectoryExW(nullptr, install_folder.c_str(), nullptr), ERROR_SUCCESS);
    ASSERT_TRUE(ovtest::WriteFileWithAttributes(shared, "what the user made of it\n"));
    InstallRun run = MakeRun();

    ASSERT_TRUE(Run(run));

    // The file keeps the user's content, and no copying line names it, while readme.txt is still
    // copied.
    EXPECT_EQ(ReadWholeFile(shared), "what the user made of it\n");
    EXPECT_EQ(display.LogText().find(L"shared.dat"), std::wstring::npos);
    EXPECT_NE(display.LogText().find(ovtest::CopyingLine(install_folder + L"\\readme.txt") + L"OK\r\n"),
              std::wstring::npos);
    const JournalEntry* entry = FileEntry(journal, shared);
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(entry->ok);
    // The entry carries value 3, the same value the earlier-installation test below sets by hand.
    EXPECT_EQ(entry->value, 3);
    InstallJournal next;
    // Reads the uninstall log the run wrote into a fresh journal, so the record is checked as an
    // uninstall would find it.
    ReadLog(next, (install_folder + L"\\Uninstall.ulog").c_str());
    EXPECT_TRUE(HasInstalledFile(next, shared));
}

// A file the installer did not place is opened to nobody: it may be a second name (a hard link)
// of a file of the system.
TEST_F(SpecialEntries, SharedDataAlreadyThereIsNotOpenedToUsers) {
    const std::wstring shared = install_folder + L"\\shared.dat";
    ASSERT_EQ(SHCreateDirectoryExW(nullptr, install_folder.c_str(), nullptr), ERROR_SUCCESS);
    ASSERT_TRUE(ovtest::WriteFileWithAttributes(shared, "what the user made of it\n"));
    // Judge the access list only where the system keeps what is written to one.
    const std::wstring probe = *scratch / L"probe.dat";
    ASSERT_TRUE(ovtest::WriteFileWithAttributes(probe, "probe"));
    // If the system does not keep what is written to an access list, the false result below would
    // prove nothing, so the test is skipped.
    if (!GrantFileAccess(probe, SharedFileAccess) || UsersAllowed(probe, SharedFileAccess) != true)
        GTEST_SKIP() << "this system does not keep a file's access list (Wine 8 turns it into Unix "
                        "permission bits and reads back a list made from them)";
    InstallRun run = MakeRun();
    ASSERT_TRUE(Run(run));
    // false rather than nullopt: the list could be read and has no Users entry with exactly
    // SharedFileAccess.
    EXPECT_EQ(UsersAllowed(shared, SharedFileAccess), false);
}

TEST_F(SpecialEntries, SharedDataOfTheEarlierInstallationIsSkippedAndKeepsItsEntry) {
    const std::wstring shared = install_folder + L"\\shared.dat";
    ASSERT_EQ(SHCreateDirectoryExW(nullptr, install_folder.c_str(), nullptr), ERROR_SUCCESS);
    ASSERT_TRUE(ovtest::WriteFileWithAttributes(shared, "changed since the earlier installation\n"));
    JournalEntry earlier;
    earlier.kind = JournalEntryKind::File;
    earlier.path = shared;
    earlier.ok = true;
    earlier.value = 3;
    // Placed in previous_entries as though read from the earlier installation's log, already
    // marked ok with value 3.
    journal.previous_entries.push_back(earlier);
    InstallRun run = MakeRun();
    run.earlier_installation = true;

    ASSERT_TRUE(Run(run));

    // The changed content stays, and no copying line names the file.
    EXPECT_EQ(ReadWholeFile(shared), "changed since the earlier installation\n");
    EXPECT_EQ(display.LogText().find(L"shared.dat"), std::wstring::npos);
    // The only entry is the earlier one, merged into this run's by the uninstall log.
    EXPECT_EQ(CountFileEntries(journal, shared), 1u);
    InstallJournal next;
    ReadLog(next, (install_folder + L"\\Uninstall.ulog").c_str());
    EXPECT_TRUE(HasInstalledFile(next, shared));
}

TEST_F(SpecialEntries, UpdateInstallsNoSampleFile) {
    InstallRun run = MakeRun();
    run.earlier_installation = true;
    // Both flags are set: an update over an earlier installation.
    run.update = true;

    ASSERT_TRUE(Run(run));

    const std::wstring log = display.LogText();
    EXPECT_EQ(log.find(L"sample.txt"), std::wstring::npos) << ovtest::Narrow(log);
    EXPECT_FALSE(PathExists(ovtest::SampleFolder() + L"\\sample.txt"));
    EXPECT_EQ(CountFileEntries(journal, ovtest::SampleFolder() + L"\\sample.txt"), 0u);
    // Every other file is there and the log goes on to its end.
    EXPECT_EQ(ReadWholeFile(install_folder + L"\\readme.txt"), "read me\n");
    // The helper.tmp line is followed directly by the shortcuts step, so placement went on to its
    // end without the sample.
    EXPECT_NE(log.find(ovtest::CopyingLine(temp_folder + L"\\helper.tmp") + L"OK\r\n"
                                                                            L"Shortcuts Creation...OK\r\n"),
              std::wstring::npos)
        << ovtest::Narrow(log);
}

} // namespace

// A step after the file placement that fails only ends its own log line in "Failed": the
// installation stays in place and the result is true.
class SecondaryStepFails : public ovtest::SequenceTest {};

TEST_F(SecondaryStepFails, ShortcutsThatCannotBeMadeAreKeptAsFailedEntries) {
    // Longer than any shortcut path may be: nothing is created there.
    start_menu_folder = *scratch / std::wstring(MAX_PATH, L's');
    InstallRun run = MakeRun();

    ASSERT_TRUE(Run(run));

    const std::wstring log = display.LogText();
    // Only the shortcuts line ends in Failed; the two later steps still run and end in OK.
    EXPECT_NE(log.find(L"OK\r\nShortcuts Creation...Failed\r\nRegistry Data Writing...OK\r\n"
                       L"Installation Data Writing...OK\r\n"),
              std::wstring::npos)
        << ovtest::Narrow(log);
    // The final status is the same as after a full success.
    EXPECT_EQ(display.LastStatus(), L"Click on 'Next' to continue.");
    std::size_t shortcuts = 0;
    for (const JournalEntry& entry : journal.current_entries) {
        if (entry.kind == JournalEntryKind::ProgramShortcut || entry.kind == JournalEntryKind::UninstallShortcut) {
            ++shortcuts;
            EXPECT_FALSE(entry.ok);
        }
    }
    // The program and uninstall shortcuts are both recorded although neither could be made, each
    // with ok false.
    EXPECT_EQ(shortcuts, 2u);
    EXPECT_EQ(ReadWholeFile(install_folder + L"\\readme.txt"), "read me\n");
}

TEST_F(SecondaryStepFails, UninstallLogThatCannotBeWritten) {
    // A folder where the log file should go.
    ASSERT_EQ(SHCreateDirectoryExW(nullptr, (install_folder + L"\\Uninstall.ulog").c_str(), nullptr), ERROR_SUCCESS);
    InstallRun run = MakeRun();

    ASSERT_TRUE(Run(run));

    const std::wstring log = display.LogText();
    EXPECT_NE(log.find(L"OK\r\nShortcuts Creation...OK\r\nRegistry Data Writing...OK\r\n"
                       L"Installation Data Writing...Failed\r\n"),
              std::wstring::npos)
        << ovtest::Narrow(log);
    EXPECT_EQ(display.LastStatus(), L"Click on 'Next' to continue.");
    EXPECT_EQ(ReadWholeFile(install_folder + L"\\readme.txt"), "read me\n");
    // The temporary folder is still removed when only the log step failed.
    EXPECT_FALSE(PathExists(temp_folder));
}

namespace {

// Something thrown out of the installation's own steps: during the file placement (a kind the
// payload code passes on unchanged), while the shortcuts are made, while the product registers.
struct EscapeCase {
    const char* name;
    ovtest::DisplayCall::Kind kind; // the display call that throws...
    std::wstring text;              // ...when it shows this text (empty: the third such call)
    // Called from inside a display callback, so the exception comes out of one of the run's own
    // display calls.
    std::function<void()> raise;
};

// Lets gtest print the parameter by its name in messages instead of dumping the struct's bytes.
void PrintTo(const EscapeCase& c, std::ostream* out) { *out << c.name; }

class ExceptionAfterPlacementBegan : public ovtest::SequenceTest, public ::testing::WithParamInterface<EscapeCase> {};

TEST_P(ExceptionAfterPlacementBegan, FailsAndUndoesEverything) {
    const EscapeCase& c = GetParam();
    // Covers all of scratch, so install files, start-menu links and the desktop link must all be
    // gone afterwards.
    const ovtest::TreeSnapshot before = ovtest::TakeSnapshot(scratch->path());
    std::size_t seen = 0;
    bool thrown = false;
    display.on_call = [&](const ovtest::DisplayCall& call) {
        if (thrown || call.kind != c.kind)
            return;
        // Throws at most once: when text is empty, on the third call of the given kind; otherwise,
        // on the first call of that kind with exactly that text.
        if (c.text.empty() ? ++seen == 3 : call.text == c.text) {
            thrown = true;
            c.raise();
        }
    };
    InstallRun run = MakeRun();
    // Turns the desktop link on, so the rollback must also remove it, as checked below.
    run.desktop_shortcut = true;

    bool result = true;
    // Run must catch an int, a runtime_error and a bad_alloc itself and turn each into a false
    // result.
    EXPECT_NO_THROW(result = Run(run));

    ASSERT_TRUE(thrown);
    EXPECT_FALSE(result);
    // Code 7 is the text FailureCodeText gives for a category it does not name.
    EXPECT_EQ(display.LastStatus(), L"Installation failed (Error Code 7).");
    const std::wstring log = display.LogText();
    // The last eight characters are "Failed\r\n": the step that was running when the throw came
    // ends its line in Failed.
    EXPECT_EQ(log.substr(log.size() - 8), L"Failed\r\n") << ovtest::Narrow(log);
    EXPECT_EQ(ovtest::DescribeDifferences(before, ovtest::TakeSnapshot(scratch->path())), "");
    EXPECT_TRUE(journal.current_entries.empty());
    EXPECT_FALSE(journal.pending);
    EXPECT_FALSE(PathExists(temp_folder));
    EXPECT_FALSE(PathExists(ovtest::DesktopLink()));
    EXPECT_FALSE(KeyExists(ovtest::UninstallEntryPath()));
}

INSTANTIATE_TEST_SUITE_P(
    Steps, ExceptionAfterPlacementBegan,
    ::testing::Values(EscapeCase{"DuringThePlacement", ovtest::DisplayCall::StatusPath, L"", [] { throw 42; }},
                      EscapeCase{"WhileMakingShortcuts", ovtest::DisplayCall::Status, L"Shortcuts Creation...",
                                 [] { throw std::runtime_error("shortcuts"); }},
                      EscapeCase{"WhileRegistering", ovtest::DisplayCall::Status, L"Registry Data Writing...",
                                 [] { throw std::bad_alloc(); }}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

namespace {

// Once the uninstall log is written the installation is complete and recorded: something thrown
// while the end is shown undoes nothing (the journal could no longer give back an earlier
// installation's files) and the run counts as done.
TEST_F(FailedInstallation, ExceptionAfterTheLogIsWrittenKeepsTheInstallation) {
    bool thrown = false;
    display.on_call = [&](const ovtest::DisplayCall& call) {
        // The final status comes after the uninstall log is written, so this throw comes after the
        // run is recorded.
        if (!thrown && call.kind == ovtest::DisplayCall::Status && call.text == L"Click on 'Next' to continue.") {
            thrown = true;
            throw std::bad_alloc();
        }
    };
    InstallRun run = MakeRun();

    bool result = false;
    EXPECT_NO_THROW(result = Run(run));

    ASSERT_TRUE(thrown);
    // The run counts as done despite the throw.
    EXPECT_TRUE(result);
    EXPECT_EQ(ReadWholeFile(install_folder + L"\\readme.txt"), "read me\n");
    EXPECT_TRUE(PathExists(install_folder + L"\\Uninstall.ulog"));
    EXPECT_TRUE(KeyExists(ovtest::UninstallEntryPath()));
    // The journal keeps its entries: nothing was undone.
    EXPECT_FALSE(journal.current_entries.empty());
    EXPECT_FALSE(PathExists(temp_folder));
}

} // namespace
