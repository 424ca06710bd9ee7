// The installation journal against the real file system of the test prefix: folder chains,
// backups, begun and completed actions, and the rollback that must leave a folder tree exactly
// as it was.
#include "engine/folder_security.hpp"
#include "engine/journal.hpp"
#include "engine/reparse_points.hpp"
#include "tests/common/folder_access.hpp"
#include "tests/common/folder_link.hpp"
#include "tests/common/temp_directory.hpp"
#include "tests/common/tree_snapshot.hpp"

#include <gtest/gtest.h>

#include <vector>

using namespace ov;
using ovtest::PathExists;
using ovtest::ReadWholeFile;
using ovtest::ScratchFolder;
using ovtest::WriteFileWithAttributes;

namespace {

// Comparable projection of a JournalEntry that leaves out the backup name, so that expected lists
// can be written as literals; the defaulted operator== compares kind, path, ok and value member by
// member.
struct Recorded {
    JournalEntryKind kind;
    std::wstring path;
    bool ok;
    std::int32_t value;
    bool operator==(const Recorded&) const = default;
};

// Found by googletest through argument-dependent lookup, so a failed EXPECT_EQ on Recorded values
// prints readable fields; the kind is shown as its integer value.
void PrintTo(const Recorded& r, std::ostream* os) {
    *os << "{kind " << static_cast<int>(r.kind) << ", " << ovtest::Narrow(r.path) << ", ok " << r.ok << ", value "
        << r.value << "}";
}

// Copies current_entries in their recorded order; the order matters because EXPECT_EQ on two
// vectors compares them position by position, so a folder recorded after its file would fail.
std::vector<Recorded> Entries(const InstallJournal& journal) {
    std::vector<Recorded> entries;
    for (const JournalEntry& e : journal.current_entries)
        entries.push_back({e.kind, e.path, e.ok, e.value});
    return entries;
}

// The record these tests expect for a folder the journal made: ok already true and value -1, with
// no begin and complete step.
Recorded Folder(const std::wstring& path) { return {JournalEntryKind::Directory, path, true, -1}; }

bool IsDirectory(const std::wstring& path) {
    // INVALID_FILE_ATTRIBUTES has every bit set, including FILE_ATTRIBUTE_DIRECTORY, so a missing
    // path must be ruled out before the directory bit is tested.
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::wstring TempDirectory() {
    wchar_t temp[MAX_PATH];
    // GetTempPathW returns the folder with a trailing backslash, so the prefix comparisons made
    // with this value also check the separator.
    GetTempPathW(MAX_PATH, temp);
    return temp;
}

using ovtest::TempDirectoryOverride;

// The "installation" of one file as the placement does it: begun, written, completed.
void PlaceFile(InstallJournal& journal, const std::wstring& path, const std::string& content, std::int32_t kind = 0) {
    // BeginFile records the entry and moves any earlier file at the path to a backup before the
    // content is written; Complete(true) then marks the entry ok and ends the pending action.
    journal.BeginFile(path, kind, BackupMode::Move);
    // An ASSERT inside a void helper only returns from the helper, so the calling test goes on
    // after a failed write.
    ASSERT_TRUE(WriteFileWithAttributes(path, content));
    journal.Complete(true);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// CreateFolderChain

struct ChainCase {
    const char* name;
    // Made before the chain is requested, so the chain must skip them and record nothing for them.
    std::vector<std::wstring> existing; // folders made before, relative to the scratch root
    std::wstring folder;                // relative
    // Each expected folder in the order the journal records it, from the top level down.
    std::vector<std::wstring> recorded; // relative, in order
};

// Prints only the case name, so a failing case is identified without printing its path vectors.
void PrintTo(const ChainCase& c, std::ostream* os) { *os << c.name; }

class FolderChain : public testing::TestWithParam<ChainCase> {};

TEST_P(FolderChain, CreatesAndRecordsOnlyTheMissingFolders) {
    ScratchFolder root(L"chain");
    for (const std::wstring& folder : GetParam().existing)
        ASSERT_TRUE(CreateDirectoryW((root / folder).c_str(), nullptr));
    InstallJournal journal;
    journal.CreateFolderChain(root / GetParam().folder);

    std::vector<Recorded> expected;
    for (const std::wstring& folder : GetParam().recorded)
        expected.push_back(Folder(root / folder));
    EXPECT_EQ(Entries(journal), expected);
    EXPECT_TRUE(IsDirectory(root / GetParam().folder));
    // Creating folders records finished entries only, so no action is left pending.
    EXPECT_FALSE(journal.pending);
}

// Worked example: for AllMissing all three levels are recorded as A, A\B, A\B\C; for ParentExists
// only A\B is recorded; for AllExist the list stays empty although the call succeeds.
INSTANTIATE_TEST_SUITE_P(Journal, FolderChain,
                         testing::Values(ChainCase{"AllMissing", {}, L"A\\B\\C", {L"A", L"A\\B", L"A\\B\\C"}},
                                         ChainCase{"ParentExists", {L"A"}, L"A\\B", {L"A\\B"}},
                                         ChainCase{"AllExist", {L"A", L"A\\B"}, L"A\\B", {}},
                                         // The last level is recorded as given, separator included.
                                         ChainCase{"TrailingSeparator", {L"A"}, L"A\\B\\", {L"A\\B\\"}},
                                         ChainCase{"BlanksAndAmpersand",
                                                   {},
                                                   L"Orvane & Drey\\Vestrilo 1",
                                                   {L"Orvane & Drey", L"Orvane & Drey\\Vestrilo 1"}}),
                         [](const auto& info) { return std::string(info.param.name); });

// The chain begins right below the drive's root: the first level there is made and recorded
// (a chain that began one level lower would leave it out and fail), the root itself never is,
// and a drive that does not exist records nothing.
TEST(Journal, FolderChainBeginsRightBelowTheRoot) {
    const std::wstring top = L"C:\\OvChainTop" + std::to_wstring(GetCurrentProcessId());
    // Leftovers from an earlier run are removed inner level first, because RemoveDirectoryW fails
    // on a folder that still holds anything.
    RemoveDirectoryW((top + L"\\B").c_str());
    RemoveDirectoryW(top.c_str());
    ASSERT_FALSE(PathExists(top));
    struct Cleanup {
        std::wstring top;
        ~Cleanup() {
            RemoveDirectoryW((top + L"\\B").c_str());
            RemoveDirectoryW(top.c_str());
        }
    } cleanup{top};

    InstallJournal journal;
    journal.CreateFolderChain(top + L"\\B");
    EXPECT_EQ(Entries(journal), (std::vector<Recorded>{Folder(top), Folder(top + L"\\B")}));
    EXPECT_TRUE(PathExists(top + L"\\B"));

    // A drive letter this machine does not have.
    const DWORD drives = GetLogicalDrives();
    // Bit n of GetLogicalDrives stands for drive letter 'A' + n, so 'Z' is tested with bit 25; the
    // search runs from Z down to D and stops at the first unused letter.
    wchar_t missing = 0;
    for (wchar_t letter = L'Z'; letter >= L'D' && !missing; --letter)
        if (!(drives & (1u << (letter - L'A'))))
            missing = letter;
    ASSERT_NE(missing, 0) << "every drive letter is in use";
    // Two inputs that must record nothing: the bare root of an existing drive, and a two-level
    // path on a drive that is not present.
    for (const std::wstring& root : {std::wstring(L"C:\\"), std::wstring(1, missing) + L":\\A\\B"}) {
        InstallJournal none;
        none.CreateFolderChain(root);
        EXPECT_TRUE(none.current_entries.empty()) << ovtest::Narrow(root);
    }
}

TEST(Journal, FolderChainStopsAtAFolderThatCannotBeCreated) {
    ScratchFolder root(L"chainfail");
    // A file stands where the second level's folder would go.
    ASSERT_TRUE(CreateDirectoryW((root / L"A").c_str(), nullptr));
    // A file named B stands where the second level would be created, so CreateDirectoryW fails for
    // it.
    ASSERT_TRUE(WriteFileWithAttributes(root / L"A\\B", "not a folder"));
    InstallJournal journal;
    // A exists, so B is the first level to create; its failure stops the chain before C and D, and
    // the blocking file keeps its content.
    journal.CreateFolderChain(root / L"A\\B\\C\\D");
    EXPECT_TRUE(journal.current_entries.empty());
    EXPECT_FALSE(PathExists(root / L"A\\B\\C"));
    EXPECT_EQ(ReadWholeFile(root / L"A\\B"), "not a folder");

    // Levels made before the failing one stay recorded; nothing deeper is tried.
    InstallJournal second;
    // The character | is not allowed in a Windows file name, so the third level fails after N and
    // N\B were already created; those two stay recorded.
    second.CreateFolderChain(root / L"N\\B\\bad|name\\D");
    EXPECT_EQ(Entries(second), (std::vector<Recorded>{Folder(root / L"N"), Folder(root / L"N\\B")}));
    EXPECT_FALSE(PathExists(root / L"N\\B\\bad|name"));
}

TEST(Journal, FolderChainCreatesNothingForAPathTooLongForTheShellBuffers) {
    ScratchFolder root(L"chainlong");
    std::wstring folder = root.path();
    // Each step adds 11 characters, so the loop stops at the first length of at least MAX_PATH +
    // 20, that is 280.
    while (folder.size() < MAX_PATH + 20)
        folder += L"\\abcdefghij";
    InstallJournal journal;
    journal.CreateFolderChain(folder);
    EXPECT_TRUE(journal.current_entries.empty());
    // The snapshot is empty, so even the first levels, which would fit on their own, were not
    // created: the length is checked before any folder is made.
    EXPECT_TRUE(ovtest::TakeSnapshot(root.path()).empty());
}

// ---------------------------------------------------------------------------------------------
// MakeBackup

TEST(Journal, BackupNameWithoutAFileIsAFreshUnusedTemporaryName) {
    // With no file, MakeBackup only hands out a name; two calls in a row must still give different
    // names.
    const std::wstring first = InstallJournal::MakeBackup(nullptr, BackupMode::Move);
    const std::wstring second = InstallJournal::MakeBackup(nullptr, BackupMode::Move);
    ASSERT_FALSE(first.empty());
    EXPECT_NE(first, second);
    const std::wstring temp = TempDirectory();
    EXPECT_EQ(first.substr(0, temp.size()), temp);
    const std::wstring name = first.substr(temp.size());
    // The name has the "ov" prefix and the ".tmp" ending that GetTempFileNameW gives.
    EXPECT_EQ(name.substr(0, 2), L"ov");
    EXPECT_EQ(name.substr(name.size() - 4), L".tmp");
    // GetTempFileNameW creates the file it names, so this checks that the reserved file was
    // deleted again.
    EXPECT_FALSE(PathExists(first)); // only the name is used
}

struct BackupCase {
    const char* name;
    BackupMode mode;
    DWORD attributes;
};

void PrintTo(const BackupCase& c, std::ostream* os) { *os << c.name; }

class Backup : public testing::TestWithParam<BackupCase> {};

TEST_P(Backup, KeepsContentAndAttributes) {
    ScratchFolder root(L"backup");
    const std::wstring file = root / L"data.bin";
    // The explicit length of 26 keeps the embedded \0 and the byte \xff; the constructor without a
    // length would stop at the \0 after 18 characters.
    const std::string content("line one\r\nline two\0binary\xff", 26);
    ASSERT_TRUE(WriteFileWithAttributes(file, content, GetParam().attributes));
    // The attributes as read back are compared, not the ones requested, so the test does not
    // depend on how the file system stores them.
    const DWORD attributes = GetFileAttributesW(file.c_str());

    const std::wstring backup = InstallJournal::MakeBackup(file.c_str(), GetParam().mode);
    ASSERT_FALSE(backup.empty());
    EXPECT_EQ(ReadWholeFile(backup), content);
    EXPECT_EQ(GetFileAttributesW(backup.c_str()), attributes);
    // Copy mode must leave the original with its content and attributes; Move mode must take it
    // away.
    if (GetParam().mode == BackupMode::Copy) {
        EXPECT_EQ(ReadWholeFile(file), content);
        EXPECT_EQ(GetFileAttributesW(file.c_str()), attributes);
    } else {
        EXPECT_FALSE(PathExists(file));
    }
    // DeleteFileW fails on a read-only file, so the attribute is cleared first.
    SetFileAttributesW(backup.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(backup.c_str());
}

INSTANTIATE_TEST_SUITE_P(Journal, Backup,
                         testing::Values(BackupCase{"MovePlain", BackupMode::Move, FILE_ATTRIBUTE_ARCHIVE},
                                         BackupCase{"MoveReadOnly", BackupMode::Move,
                                                    FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN},
                                         BackupCase{"CopyPlain", BackupMode::Copy, FILE_ATTRIBUTE_ARCHIVE},
                                         BackupCase{"CopyReadOnly", BackupMode::Copy, FILE_ATTRIBUTE_READONLY}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Journal, BackupOfAMissingFileIsEmptyAndLeavesNoTemporaryFile) {
    ScratchFolder root(L"backupmissing");
    ScratchFolder temp(L"backupmissingtemp");
    // The temporary directory is redirected into its own scratch folder, so the empty snapshot
    // below can only be left by these two calls.
    TempDirectoryOverride own_temp(temp.path());
    // A missing file gives an empty backup name in both modes.
    EXPECT_EQ(InstallJournal::MakeBackup((root / L"absent.txt").c_str(), BackupMode::Move), L"");
    EXPECT_EQ(InstallJournal::MakeBackup((root / L"absent.txt").c_str(), BackupMode::Copy), L"");
    // The temporary names reserved on the way were given back.
    EXPECT_TRUE(ovtest::TakeSnapshot(temp.path()).empty());
}

TEST(Journal, TemporaryDirectoryTooLongMakesEveryBackupEmpty) {
    ScratchFolder root(L"longtemp");
    const std::wstring file = root / L"kept.txt";
    ASSERT_TRUE(WriteFileWithAttributes(file, "earlier content", FILE_ATTRIBUTE_READONLY));
    // 250 characters with the separator GetTempPathW appends: short enough for the call,
    // too long for a temporary file name inside.
    std::wstring long_temp = root.path() + L"\\";
    // 249 characters, to which GetTempPathW adds the separator for 250, which is more than the
    // MAX_PATH - 14 = 246 characters GetTempFileNameW accepts as a folder.
    long_temp.resize(249, L'x');
    InstallJournal journal;
    {
        // The override ends with this block, so the checks below run with the usual temporary
        // directory.
        TempDirectoryOverride temp(long_temp);
        wchar_t buffer[MAX_PATH];
        ASSERT_EQ(GetTempPathW(MAX_PATH, buffer), 250u);
        EXPECT_EQ(InstallJournal::MakeBackup(nullptr, BackupMode::Move), L"");
        EXPECT_EQ(InstallJournal::MakeBackup(file.c_str(), BackupMode::Move), L"");
        // BeginFile still records an entry when its backup fails, and leaves the earlier file
        // where it is instead of writing over it unsaved.
        journal.BeginFile(file, 0, BackupMode::Move);
    }
    // The file was not touched, and the entry has no backup.
    EXPECT_EQ(ReadWholeFile(file), "earlier content");
    EXPECT_EQ(GetFileAttributesW(file.c_str()) & FILE_ATTRIBUTE_READONLY, DWORD(FILE_ATTRIBUTE_READONLY));
    ASSERT_EQ(journal.current_entries.size(), 1u);
    EXPECT_EQ(journal.current_entries.back().backup, L"");
    // A rollback cannot put anything back, so it leaves the earlier file where it is.
    journal.RollBack();
    EXPECT_EQ(ReadWholeFile(file), "earlier content");
}

TEST(Journal, BackupOfALockedFileFailsAndLosesNothing) {
    ScratchFolder root(L"locked");
    const std::wstring file = root / L"locked.dat";
    ASSERT_TRUE(WriteFileWithAttributes(file, "in use", FILE_ATTRIBUTE_READONLY));
    // Opened without FILE_SHARE_DELETE, so on Windows the rename into a backup is refused while
    // this handle is open.
    HANDLE lock = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(lock, INVALID_HANDLE_VALUE);
    InstallJournal journal;
    journal.BeginFile(file, 0, BackupMode::Move);
    // Checked before the handle is closed, because once it is closed nothing holds the file in
    // place any more.
    const bool moved_away = !PathExists(file);
    CloseHandle(lock);
    if (moved_away) {
        // Renaming an open file is allowed where the file system ignores the missing
        // delete sharing: then the backup exists and must put the file back.
        journal.RollBack();
        EXPECT_EQ(ReadWholeFile(file), "in use");
        GTEST_SKIP() << "this file system renamed a file opened without FILE_SHARE_DELETE";
    }
    // The failed attempt still leaves exactly one entry, and it has no backup.
    ASSERT_EQ(journal.current_entries.size(), 1u);
    EXPECT_EQ(journal.current_entries.back().backup, L"");
    // The attributes were given back after the failed attempt.
    EXPECT_EQ(GetFileAttributesW(file.c_str()) & FILE_ATTRIBUTE_READONLY, DWORD(FILE_ATTRIBUTE_READONLY));
    // With no backup, RollBack must leave the locked file and its content alone.
    journal.RollBack();
    EXPECT_EQ(ReadWholeFile(file), "in use");
}

// ---------------------------------------------------------------------------------------------
// Begun and completed actions

TEST(Journal, FileIntoAFolderWhoseParentExistsRecordsOneFolderThenTheFile) {
    ScratchFolder root(L"beginfile");
    ASSERT_TRUE(CreateDirectoryW((root / L"A").c_str(), nullptr));
    InstallJournal journal;
    // A exists, so only A\B is created; its folder entry comes before the file entry, whose ok
    // stays false while the action is pending and whose value carries the kind argument 1.
    journal.BeginFile(root / L"A\\B\\prog.exe", 1, BackupMode::Move);
    EXPECT_TRUE(journal.pending);
    EXPECT_EQ(Entries(journal), (std::vector<Recorded>{Folder(root / L"A\\B"),
                                                       {JournalEntryKind::File, root / L"A\\B\\prog.exe", false, 1}}));
    // No earlier file stood at the path, so there was nothing to back up.
    EXPECT_EQ(journal.current_entries.back().backup, L"");
    EXPECT_TRUE(IsDirectory(root / L"A\\B"));
}

TEST(Journal, FileWhoseFolderCannotBeCreatedFailsOnItsOwnAndRollBackLeavesNothing) {
    ScratchFolder root(L"nofolder");
    // Blocked is a file, so the folder chain below it cannot be created.
    ASSERT_TRUE(WriteFileWithAttributes(root / L"Blocked", "a file where a folder should go"));
    const auto before = ovtest::TakeSnapshot(root.path());
    InstallJournal journal;
    // This file's folder Made is created and recorded, so the rollback below must remove both.
    PlaceFile(journal, root / L"Made\\first.txt", "first");
    // The chain fails, but the file entry is recorded anyway, so that ClosePending can mark it
    // failed.
    journal.BeginFile(root / L"Blocked\\Sub\\file.txt", 0, BackupMode::Move);
    // The placement cannot open the file in a folder that is not there.
    EXPECT_FALSE(WriteFileWithAttributes(root / L"Blocked\\Sub\\file.txt", "never written"));
    // Ends the pending action with ok false; the earlier, completed entries keep their state.
    journal.ClosePending(false);
    EXPECT_EQ(Entries(journal),
              (std::vector<Recorded>{Folder(root / L"Made"),
                                     {JournalEntryKind::File, root / L"Made\\first.txt", true, 0},
                                     {JournalEntryKind::File, root / L"Blocked\\Sub\\file.txt", false, 0}}));
    // Removes first.txt and then Made; the blocking file was never part of the journal and stays.
    journal.RollBack();
    EXPECT_EQ(ovtest::DescribeDifferences(before, ovtest::TakeSnapshot(root.path())), "");
}

TEST(Journal, CopyModeLeavesTheFileAndPutsAnIdenticalCopyInTheTemporaryDirectory) {
    ScratchFolder root(L"copymode");
    const std::wstring file = root / L"shared.cfg";
    ASSERT_TRUE(WriteFileWithAttributes(file, "user settings"));
    InstallJournal journal;
    // Copy mode with value 3; ClosePending(true) below completes the entry as Complete(true)
    // would.
    journal.BeginFile(file, 3, BackupMode::Copy);
    journal.ClosePending(true);
    const JournalEntry& entry = journal.current_entries.back();
    EXPECT_TRUE(entry.ok);
    EXPECT_EQ(entry.value, 3);
    EXPECT_EQ(ReadWholeFile(file), "user settings");
    ASSERT_FALSE(entry.backup.empty());
    EXPECT_EQ(entry.backup.substr(0, TempDirectory().size()), TempDirectory());
    EXPECT_EQ(ReadWholeFile(entry.backup), "user settings");
    // The file was written without attributes here, so a plain DeleteFileW removes the backup.
    DeleteFileW(entry.backup.c_str());
}

TEST(Journal, CompleteActsOnlyOnAPendingAction) {
    InstallJournal journal;
    // With no pending action, Complete neither adds an entry nor records the path.
    journal.Complete(true, L"ignored");
    EXPECT_TRUE(journal.current_entries.empty());

    // A registration entry has no path of its own and value -1.
    journal.BeginRegistration();
    ASSERT_TRUE(journal.pending);
    journal.Complete(true);
    EXPECT_FALSE(journal.pending);
    EXPECT_EQ(Entries(journal), (std::vector<Recorded>{{JournalEntryKind::Registration, L"", true, -1}}));

    // Nothing pending any more: neither ok nor path change.
    journal.Complete(false, L"C:\\elsewhere");
    journal.ClosePending(false);
    EXPECT_EQ(Entries(journal), (std::vector<Recorded>{{JournalEntryKind::Registration, L"", true, -1}}));

    journal.BeginRegistration();
    // A path passed to Complete is stored on the pending entry, even when it is marked failed.
    journal.Complete(false, L"C:\\given\\path.lnk");
    EXPECT_EQ(Entries(journal).back(), (Recorded{JournalEntryKind::Registration, L"C:\\given\\path.lnk", false, -1}));
}

TEST(Journal, AFolderStandingWhereTheFileGoesIsNotMovedAway) {
    ScratchFolder root(L"folderfile");
    ASSERT_TRUE(CreateDirectoryW((root / L"target").c_str(), nullptr));
    ASSERT_TRUE(WriteFileWithAttributes(root / L"target\\inside.txt", "keep"));
    const auto before = ovtest::TakeSnapshot(root.path());
    InstallJournal journal;
    // The target is a folder, so BeginFile makes no backup and leaves the folder and its content
    // in place.
    journal.BeginFile(root / L"target", 0, BackupMode::Move);
    EXPECT_EQ(journal.current_entries.back().backup, L"");
    journal.ClosePending(false);
    // The entry has no backup and its path names a folder that holds a file, so RollBack leaves
    // the tree as it was.
    journal.RollBack();
    EXPECT_EQ(ovtest::DescribeDifferences(before, ovtest::TakeSnapshot(root.path())), "");
}

// ---------------------------------------------------------------------------------------------
// RollBack

TEST(Journal, RollBackRestoresTheTreeExactly) {
    ScratchFolder root(L"rollback");
    const std::wstring install = root / L"Program Files\\Orvane & Drey\\Vestrilo 1";
    ASSERT_TRUE(CreateDirectoryW((root / L"Program Files").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW((root / L"Program Files\\Other").c_str(), nullptr));
    ASSERT_TRUE(WriteFileWithAttributes(root / L"Program Files\\Other\\tool.exe", "other product"));
    // An earlier installation: a read-only program, a hidden data file, a plain one.
    ASSERT_TRUE(CreateDirectoryW((root / L"Program Files\\Orvane & Drey").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW(install.c_str(), nullptr));
    ASSERT_TRUE(WriteFileWithAttributes(install + L"\\Vestrilo.exe", std::string(70000, 'v'),
                                        FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE));
    ASSERT_TRUE(WriteFileWithAttributes(install + L"\\settings.dat", "user data", FILE_ATTRIBUTE_HIDDEN));
    ASSERT_TRUE(WriteFileWithAttributes(install + L"\\readme.txt", "old readme"));
    const ovtest::TreeSnapshot before = ovtest::TakeSnapshot(root.path());
    // Eight entries: Program Files, Other, tool.exe, Orvane & Drey, Vestrilo 1 and its three
    // files; the count shows the setup worked before anything is compared.
    ASSERT_EQ(before.size(), 8u);
    ScratchFolder temp(L"rollbacktemp");
    // Every backup goes into this scratch folder, so an empty snapshot at the end proves each one
    // was moved back.
    TempDirectoryOverride own_temp(temp.path());

    InstallJournal journal;
    std::vector<std::wstring> backups;
    PlaceFile(journal, install + L"\\Vestrilo.exe", "new program");
    // In Move mode the earlier read-only program is now only in this backup.
    backups.push_back(journal.current_entries.back().backup);
    // Shared data adopted in copy mode, then made writable for everyone.
    journal.BeginFile(install + L"\\settings.dat", 3, BackupMode::Copy);
    journal.ClosePending(true);
    backups.push_back(journal.current_entries.back().backup);
    // Creates and records the new folders Plugins and Plugins\Codecs, which the rollback must
    // remove again.
    PlaceFile(journal, install + L"\\Plugins\\Codecs\\codec.dll", "new codec");
    // A file outside the installation folder, value 4, also in newly made folders.
    PlaceFile(journal, root / L"Samples\\Vestrilo Examples\\Example_1.vsx", "sample", 4);
    PlaceFile(journal, install + L"\\readme.txt", "new readme");
    backups.push_back(journal.current_entries.back().backup);
    // The next file breaks off half-written: the placement closes it as failed.
    journal.BeginFile(install + L"\\Plugins\\broken.dll", 0, BackupMode::Move);
    // Plugins already exists, so only the file entry is added for broken.dll.
    ASSERT_TRUE(WriteFileWithAttributes(install + L"\\Plugins\\broken.dll", "hal"));
    journal.ClosePending(false);
    for (const std::wstring& backup : backups) {
        ASSERT_TRUE(PathExists(backup));
        ASSERT_EQ(backup.substr(0, temp.path().size()), temp.path());
    }
    // The tree must differ before the rollback, or the equality after it would prove nothing.
    ASSERT_NE(ovtest::DescribeDifferences(before, ovtest::TakeSnapshot(root.path())), "");

    journal.RollBack();
    EXPECT_EQ(ovtest::DescribeDifferences(before, ovtest::TakeSnapshot(root.path())), "");
    // After the rollback no entries remain.
    EXPECT_TRUE(journal.current_entries.empty());
    // Every backup went back: the temporary directory holds nothing.
    EXPECT_TRUE(ovtest::TakeSnapshot(temp.path()).empty());
}

TEST(Journal, RollBackAfterTheThirdFileOfAFreshInstallationRemovesFilesThenFolders) {
    ScratchFolder root(L"fresh");
    const std::wstring install = root / L"Orvane & Drey\\Vestrilo 1";
    const ovtest::TreeSnapshot before = ovtest::TakeSnapshot(root.path());
    InstallJournal journal;
    // The first file creates both Orvane & Drey and Vestrilo 1; the expected list below shows
    // those folders recorded before the file that needed them.
    PlaceFile(journal, install + L"\\Uninstall.exe", "uninstaller", 2);
    PlaceFile(journal, install + L"\\Vestrilo.exe", "program", 1);
    journal.BeginFile(install + L"\\Data\\big.dat", 0, BackupMode::Move);
    ASSERT_TRUE(WriteFileWithAttributes(install + L"\\Data\\big.dat", "part"));
    journal.ClosePending(false);
    EXPECT_EQ(Entries(journal),
              (std::vector<Recorded>{Folder(root / L"Orvane & Drey"),
                                     Folder(install),
                                     {JournalEntryKind::File, install + L"\\Uninstall.exe", true, 2},
                                     {JournalEntryKind::File, install + L"\\Vestrilo.exe", true, 1},
                                     Folder(install + L"\\Data"),
                                     {JournalEntryKind::File, install + L"\\Data\\big.dat", false, 0}}));
    // Undoes the entries from last to first, so files go before their folders and each folder is
    // empty when its turn comes; the root is left empty.
    journal.RollBack();
    EXPECT_TRUE(ovtest::TakeSnapshot(root.path()).empty())
        << ovtest::DescribeDifferences(before, ovtest::TakeSnapshot(root.path()));
}

struct StuckBackupCase {
    const char* name;
    BackupMode mode;
    // True when new content was written over the path after BeginFile.
    bool written; // the placement wrote new content over the path
};

void PrintTo(const StuckBackupCase& c, std::ostream* os) { *os << c.name; }

class StuckBackup : public testing::TestWithParam<StuckBackupCase> {};

// A backup that cannot be moved back (another program holds it open) must not cost the user's
// file: an adopted file stays in place untouched, and a replaced file's earlier content stays
// in the backup.
TEST_P(StuckBackup, RollBackLosesNoEarlierFile) {
    ScratchFolder root(L"stuck");
    ScratchFolder temp(L"stucktemp");
    TempDirectoryOverride own_temp(temp.path());
    const std::wstring file = root / L"user.cfg";
    ASSERT_TRUE(WriteFileWithAttributes(file, "user settings", FILE_ATTRIBUTE_READONLY));
    InstallJournal journal;
    // Value 3 goes with Copy mode and 0 with Move mode, as in the other tests of this file.
    journal.BeginFile(file, GetParam().mode == BackupMode::Copy ? 3 : 0, GetParam().mode);
    if (GetParam().written) {
        ASSERT_TRUE(WriteFileWithAttributes(file, "new content"));
    }
    journal.ClosePending(true);
    const std::wstring backup = journal.current_entries.back().backup;
    ASSERT_FALSE(backup.empty());

    // Held open without FILE_SHARE_DELETE, so moving the backup back is refused while RollBack
    // runs.
    HANDLE lock = CreateFileW(backup.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(lock, INVALID_HANDLE_VALUE);
    journal.RollBack();
    CloseHandle(lock);
    // The entries are cleared even though one backup could not be moved back.
    EXPECT_TRUE(journal.current_entries.empty());
    // A missing backup means it was moved back despite the handle; then the file must hold the
    // earlier content.
    if (!PathExists(backup)) {
        EXPECT_EQ(ReadWholeFile(file), "user settings");
        GTEST_SKIP() << "this file system moved a file held open without FILE_SHARE_DELETE";
    }
    // The backup keeps the earlier content and its read-only attribute.
    EXPECT_EQ(ReadWholeFile(backup), "user settings");
    EXPECT_EQ(GetFileAttributesW(backup.c_str()) & FILE_ATTRIBUTE_READONLY, DWORD(FILE_ATTRIBUTE_READONLY));
    // In the Copy case nothing was written, so the original also stays with its content and
    // attribute.
    if (!GetParam().written) {
        EXPECT_EQ(ReadWholeFile(file), "user settings");
        EXPECT_EQ(GetFileAttributesW(file.c_str()) & FILE_ATTRIBUTE_READONLY, DWORD(FILE_ATTRIBUTE_READONLY));
    }
    // The read-only attribute is cleared so DeleteFileW can remove the backup.
    SetFileAttributesW(backup.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(backup.c_str());
}

INSTANTIATE_TEST_SUITE_P(Journal, StuckBackup,
                         testing::Values(StuckBackupCase{"AdoptedInCopyMode", BackupMode::Copy, false},
                                         StuckBackupCase{"ReplacedInMoveMode", BackupMode::Move, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Journal, RollBackKeepsACreatedFolderThatSomeoneElseFilled) {
    ScratchFolder root(L"foreign");
    InstallJournal journal;
    PlaceFile(journal, root / L"New\\file.txt", "ours");
    // A file the journal never recorded is put into the folder the journal created.
    ASSERT_TRUE(WriteFileWithAttributes(root / L"New\\theirs.txt", "someone else's"));
    // Removes our file; the folder is not empty, so it stays with the other file in it.
    journal.RollBack();
    EXPECT_FALSE(PathExists(root / L"New\\file.txt"));
    EXPECT_EQ(ReadWholeFile(root / L"New\\theirs.txt"), "someone else's");
}

TEST(Journal, RollBackLeavesThePendingFlagAndIgnoresEntriesWithoutPath) {
    ScratchFolder root(L"pending");
    InstallJournal journal;
    // Menu does not exist, so BeginShortcut creates and records it; the shortcut entry itself has
    // no path.
    journal.BeginShortcut(JournalEntryKind::ProgramShortcut, root / L"Menu");
    // A second action begun while the first is still pending; both entries have empty paths.
    journal.BeginRegistration();
    ASSERT_TRUE(journal.pending);
    // Removes the Menu folder and skips the entries without a path; the pending flag is not reset.
    journal.RollBack();
    EXPECT_TRUE(journal.pending);
    EXPECT_TRUE(journal.current_entries.empty());
    EXPECT_FALSE(PathExists(root / L"Menu"));
    EXPECT_TRUE(PathExists(root.path()));
}

// ---------------------------------------------------------------------------------------------
// Shortcuts of the previous installation

TEST(Journal, ShortcutOfTheSameKindInThePreviousLogIsMovedToABackupAndRestoredByRollBack) {
    ScratchFolder root(L"prevshortcut");
    const std::wstring menu = root / L"Menu";
    ASSERT_TRUE(CreateDirectoryW(menu.c_str(), nullptr));
    ASSERT_TRUE(WriteFileWithAttributes(menu + L"\\Vestrilo 1.21.lnk", "old program link"));
    ASSERT_TRUE(WriteFileWithAttributes(menu + L"\\Uninstall Vestrilo.lnk", "old uninstall link"));
    ASSERT_TRUE(WriteFileWithAttributes(menu + L"\\Later.lnk", "later entry of the same kind"));
    const ovtest::TreeSnapshot before = ovtest::TakeSnapshot(root.path());

    InstallJournal journal;
    // Adds an entry to previous_entries, the list of the earlier installation, marked ok.
    auto previous = [&](JournalEntryKind kind, const std::wstring& path) {
        JournalEntry entry;
        entry.kind = kind;
        entry.path = path;
        entry.ok = true;
        journal.previous_entries.push_back(entry);
    };
    previous(JournalEntryKind::Directory, menu);
    previous(JournalEntryKind::ProgramShortcut, menu + L"\\Vestrilo 1.21.lnk");
    previous(JournalEntryKind::ProgramShortcut, menu + L"\\Later.lnk");
    // A desktop shortcut listed in the previous entries whose file does not exist.
    previous(JournalEntryKind::DesktopShortcut, root / L"Desktop\\Gone.lnk");

    // Moves the first listed shortcut of the same kind into a backup, here Vestrilo 1.21.lnk; Menu
    // exists, so no folder entry is added.
    journal.BeginShortcut(JournalEntryKind::ProgramShortcut, menu);
    const std::wstring program_backup = journal.current_entries.back().backup;
    ASSERT_FALSE(program_backup.empty());
    EXPECT_EQ(ReadWholeFile(program_backup), "old program link");
    EXPECT_FALSE(PathExists(menu + L"\\Vestrilo 1.21.lnk"));
    EXPECT_TRUE(PathExists(menu + L"\\Later.lnk")); // only the oldest of the kind
    ASSERT_TRUE(WriteFileWithAttributes(menu + L"\\Vestrilo 1.22.lnk", "new link"));
    // The new shortcut's file name is given at completion and becomes the entry's path.
    journal.Complete(true, menu + L"\\Vestrilo 1.22.lnk");

    // No previous uninstaller shortcut listed: nothing is moved although a file exists.
    journal.BeginShortcut(JournalEntryKind::UninstallShortcut, menu);
    EXPECT_EQ(journal.current_entries.back().backup, L"");
    journal.ClosePending(false);
    // The previous desktop shortcut no longer exists.
    journal.BeginShortcut(JournalEntryKind::DesktopShortcut, root / L"Desktop");
    EXPECT_EQ(journal.current_entries.back().backup, L"");
    journal.ClosePending(false);
    EXPECT_EQ(Entries(journal),
              (std::vector<Recorded>{{JournalEntryKind::ProgramShortcut, menu + L"\\Vestrilo 1.22.lnk", true, -1},
                                     {JournalEntryKind::UninstallShortcut, L"", false, -1},
                                     Folder(root / L"Desktop"),
                                     {JournalEntryKind::DesktopShortcut, L"", false, -1}}));

    journal.RollBack();
    // The old shortcut is back under its own name, the new one is gone.
    EXPECT_EQ(ovtest::DescribeDifferences(before, ovtest::TakeSnapshot(root.path())), "");
    // The backup was moved back under its old name, so it no longer exists under the backup name.
    EXPECT_FALSE(PathExists(program_backup));
}

// ---- Links and access lists ---------------------------------------------------------------

// A link to a folder on the way to a path is found, whatever lies below it; ordinary folders,
// missing names and paths without a root are not links.
TEST(ReparsePoints, ALinkOnTheWayIsFound) {
    ScratchFolder scratch(L"links");
    const std::wstring real = scratch / L"real";
    const std::wstring link = scratch / L"link";
    ASSERT_TRUE(CreateDirectoryW(real.c_str(), nullptr));
    ASSERT_TRUE(WriteFileWithAttributes(real + L"\\file.txt", "x"));
    // The helper makes a link at link that points to the real folder.
    ASSERT_TRUE(ovtest::MakeFolderLink(link, real));
    // The destructor removes the link even when an ASSERT returns early.
    struct LinkRemoved {
        std::wstring link;
        ~LinkRemoved() { ovtest::RemoveFolderLink(link); }
    } remove_link{link};
    // Any path below the link counts, even one that does not exist or uses a forward slash; the
    // real folder, the drive root and a relative path do not.
    const struct {
        std::wstring path;
        bool through_link;
    } cases[] = {
        {real, false},
        {real + L"\\file.txt", false},
        {real + L"\\missing\\deeper.txt", false},
        {link, true},
        {link + L"\\file.txt", true},
        {link + L"\\missing.txt", true},
        {link + L"/file.txt", true},
        {L"C:\\", false},
        {L"relative\\file.txt", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsReachedThroughLink(c.path), c.through_link) << ovtest::Narrow(c.path);
}

TEST(ReparsePoints, ALinkToAFileIsFound) {
    // Skipped under Wine for the reason given in the message.
    if (ovtest::RunningUnderWine())
        GTEST_SKIP() << "Wine 8 makes no links to files, and shows a Unix link to a file as an ordinary file "
                        "(FILE_ATTRIBUTE_REPARSE_POINT is set for links to folders only)";
    ScratchFolder scratch(L"file-link");
    ASSERT_TRUE(WriteFileWithAttributes(scratch / L"file.txt", "x"));
    // Flags 0 make a symbolic link to a file rather than to a folder.
    ASSERT_TRUE(CreateSymbolicLinkW((scratch / L"link.txt").c_str(), (scratch / L"file.txt").c_str(), 0));
    EXPECT_TRUE(IsReachedThroughLink(scratch / L"link.txt"));
}

// A rollback never follows a link placed on the way since the file was written: the file the
// link leads to stays.
TEST(Journal, RollBackDeletesNothingThroughALink) {
    ScratchFolder scratch(L"rollback-link");
    const std::wstring folder = scratch / L"Product";
    const std::wstring elsewhere = scratch / L"Elsewhere";
    InstallJournal journal;
    // Creates the Product folder and records it before the file entry.
    journal.BeginFile(folder + L"\\data.bin", 0, BackupMode::Move);
    ASSERT_TRUE(WriteFileWithAttributes(folder + L"\\data.bin", "written"));
    journal.Complete(true);
    // Somebody swaps the folder for a link to a folder holding a file of that name.
    ASSERT_TRUE(MoveFileW(folder.c_str(), (scratch / L"Moved away").c_str()));
    ASSERT_TRUE(CreateDirectoryW(elsewhere.c_str(), nullptr));
    ASSERT_TRUE(WriteFileWithAttributes(elsewhere + L"\\data.bin", "somebody else's"));
    ASSERT_TRUE(ovtest::MakeFolderLink(folder, elsewhere));
    struct LinkRemoved {
        std::wstring link;
        ~LinkRemoved() { ovtest::RemoveFolderLink(link); }
    } remove_link{folder};
    // The recorded path now leads through the link to Elsewhere\data.bin, which the rollback must
    // leave as it is.
    journal.RollBack();
    EXPECT_EQ(ReadWholeFile(elsewhere + L"\\data.bin"), "somebody else's");
}

// The folders an installation creates do not take the access of the folder above them: only
// administrators and the system may change them, and everybody else gets no more than read.
TEST(Journal, CreatedFoldersAreChangeableByAdministratorsOnly) {
    ScratchFolder scratch(L"folder-access");
    InstallJournal journal;
    journal.CreateFolderChain(scratch / L"Apps\\Vestrilo");
    // Both levels, Apps and Apps\Vestrilo, were created and recorded.
    ASSERT_EQ(journal.current_entries.size(), 2u);
    for (const JournalEntry& entry : journal.current_entries) {
        // Reads who may read and who may change each created folder.
        const ovtest::AccessHolders holders = ovtest::ReadAccessHolders(entry.path);
        ASSERT_TRUE(holders.read) << ovtest::Narrow(entry.path);
        for (const std::wstring& sid : holders.may_change)
            EXPECT_FALSE(ovtest::IsOrdinaryUsers(sid))
                << ovtest::Narrow(sid) << " may change " << ovtest::Narrow(entry.path);
        // Everyone is not in the list at all (the folder above gives Everyone read under Wine,
        // and the created folder must not take it over).
        for (const std::wstring& sid : holders.allowed)
            EXPECT_NE(sid, L"S-1-1-0") << ovtest::Narrow(entry.path);
    }
    // What the descriptor says, read back from an object that keeps it whole (Wine keeps a
    // file's list only as Unix permission bits).
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    // Turns the descriptor text the journal uses for created folders into a descriptor, to be read
    // back as text below.
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(CreatedFolderSecurityText, SDDL_REVISION_1,
                                                                     &descriptor, nullptr));
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
    // The event object gets the descriptor at creation, so the buffer from the conversion can be
    // freed right after.
    HANDLE event = CreateEventW(&attributes, TRUE, FALSE, nullptr);
    LocalFree(descriptor);
    ASSERT_NE(event, nullptr);
    PSECURITY_DESCRIPTOR kept = nullptr;
    PACL dacl = nullptr;
    // Only the DACL is read back; kept holds it and must be freed with LocalFree.
    ASSERT_EQ(
        GetSecurityInfo(event, SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr, &kept),
        ERROR_SUCCESS);
    wchar_t* text = nullptr;
    ASSERT_TRUE(ConvertSecurityDescriptorToStringSecurityDescriptorW(kept, SDDL_REVISION_1, DACL_SECURITY_INFORMATION,
                                                                     &text, nullptr));
    // The leading D:P marks a protected DACL, which takes no entries from the folder above.
    EXPECT_EQ(std::wstring(text), L"D:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;0x1200a9;;;BU)");
    // Both strings come from the conversion calls and are freed with LocalFree.
    LocalFree(text);
    LocalFree(kept);
    CloseHandle(event);
}

TEST(Journal, BackupsGoIntoTheFolderGiven) {
    ScratchFolder scratch(L"backup-folder");
    const std::wstring folder = scratch / L"Backups";
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    ASSERT_TRUE(WriteFileWithAttributes(scratch / L"old.txt", "old", FILE_ATTRIBUTE_READONLY));
    // The third argument names the folder for the backup instead of the temporary directory.
    const std::wstring backup = InstallJournal::MakeBackup((scratch / L"old.txt").c_str(), BackupMode::Move, folder);
    ASSERT_FALSE(backup.empty());
    // The backup lies directly in the given folder, separator included.
    EXPECT_EQ(backup.substr(0, folder.size() + 1), folder + L"\\");
    EXPECT_EQ(ReadWholeFile(backup), "old");
    // The backup keeps the read-only attribute of the moved file, so it is cleared here.
    SetFileAttributesW(backup.c_str(), FILE_ATTRIBUTE_NORMAL);
}
