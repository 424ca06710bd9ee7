// The installation journal on disk and the start-up recovery against the real file system and
// registry of the test prefix: a run is cut off at a chosen action (the journal is left as the
// process would leave it when it is ended there), then RecoverInterruptedInstallation must put
// the folder tree back exactly as it was, or keep a journal it cannot trust and touch nothing.
#include "engine/disk_journal.hpp"
#include "engine/folder_security.hpp"
#include "engine/journal.hpp"
#include "engine/run_folder_name.hpp"
#include "tests/common/scratch_folder.hpp"
#include "tests/common/tree_snapshot.hpp"

#include <gtest/gtest.h>

#include <memory>

using namespace ov;
using ovtest::ReadWholeFile;
using ovtest::ScratchFolder;
using ovtest::WriteFileWithAttributes;

namespace {

// A run's backup folder as the installation makes it.
std::wstring MakeRunFolder() {
    wchar_t windows[MAX_PATH] = {};
    GetSystemWindowsDirectoryW(windows, MAX_PATH);
    const std::wstring base = std::wstring(windows) + L"\\Temp";
    CreateDirectoryW(base.c_str(), nullptr);
    const std::wstring folder = base + L"\\" + NewRunFolderName();
    EXPECT_TRUE(CreateDirectoryW(folder.c_str(), BackupFolderSecurity()));
    return folder;
}

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

void Overwrite(const std::wstring& path, const std::string& content) {
    ASSERT_TRUE(WriteFileWithAttributes(path, content, FILE_ATTRIBUTE_NORMAL));
}

// How far the cut run got.
enum class Cut {
    AfterBackup,     // the earlier file moved to its backup, nothing written yet
    WhileWriting,    // the new file half-written
    AfterSecondFile, // a new file in a new folder written too
    CutRecord,       // a record cut off half-way (its action was never begun)
    AfterLinkMoved,  // besides, an earlier shortcut moved away and a new one saved
    SharedData,      // shared data: an existing file adopted, a new one half-written
    NameReserved,    // after the first file, the name of the next backup reserved, not yet recorded
};

struct CutCase {
    Cut cut;
    const char* name;
};

class DiskJournalTest : public ::testing::TestWithParam<CutCase> {
protected:
    void SetUp() override { RemoveJournalLocation(); }
    void TearDown() override {
        RemoveJournalLocation();
        for (const std::wstring& folder : run_folders) {
            WIN32_FIND_DATAW found;
            const HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
            if (search != INVALID_HANDLE_VALUE) {
                do {
                    DeleteFileW((folder + L"\\" + found.cFileName).c_str());
                } while (FindNextFileW(search, &found));
                FindClose(search);
            }
            RemoveDirectoryW(folder.c_str());
        }
    }

    // Opens a journal for a run into `install`; the journal object ends without Finish (as a
    // process that is ended does).
    std::unique_ptr<DiskJournal> Open(const std::wstring& install) {
        auto disk = std::make_unique<DiskJournal>();
        run_folders.push_back(MakeRunFolder());
        EXPECT_TRUE(disk->Open(run_folders.back(), 1));
        disk->Write({L"I", install});
        disk->Write({L"M", L""});
        journal.backup_folder = run_folders.back();
        journal.disk = disk.get();
        return disk;
    }

    ScratchFolder scratch{L"disk-journal"};
    InstallJournal journal;
    std::vector<std::wstring> run_folders;
};

TEST_P(DiskJournalTest, NextStartPutsTheFolderTreeBack) {
    const std::wstring install = scratch.path() + L"\\Vestrilo 1";
    const std::wstring program = install + L"\\Vestrilo.exe";
    ASSERT_TRUE(CreateDirectoryW(install.c_str(), nullptr));
    ASSERT_TRUE(WriteFileWithAttributes(program, "the earlier program", FILE_ATTRIBUTE_READONLY));
    const std::wstring link = install + L"\\Vestrilo.lnk";
    ASSERT_TRUE(WriteFileWithAttributes(link, "the earlier link", FILE_ATTRIBUTE_NORMAL));
    const std::wstring shared = install + L"\\Settings.ovm";
    ASSERT_TRUE(WriteFileWithAttributes(shared, "the user's settings", FILE_ATTRIBUTE_NORMAL));
    const auto before = ovtest::TakeSnapshot(scratch.path());

    std::unique_ptr<DiskJournal> disk = Open(install);
    journal.BeginFile(program, 1, BackupMode::Move);
    ASSERT_FALSE(Exists(program)) << "the earlier file was not moved to its backup";
    const Cut cut = GetParam().cut;
    if (cut != Cut::AfterBackup)
        Overwrite(program, "the new prog");
    if (cut == Cut::AfterSecondFile || cut == Cut::CutRecord || cut == Cut::AfterLinkMoved) {
        journal.Complete(true);
        journal.BeginFile(install + L"\\Lang\\de.dll", 0, BackupMode::Move);
        Overwrite(install + L"\\Lang\\de.dll", "new language");
    }
    if (cut == Cut::AfterLinkMoved) {
        journal.Complete(true);
        JournalEntry earlier;
        earlier.kind = JournalEntryKind::ProgramShortcut;
        earlier.path = link;
        journal.previous_entries.push_back(earlier);
        journal.BeginShortcut(JournalEntryKind::ProgramShortcut, install);
        ASSERT_FALSE(Exists(link));
        journal.NoteShortcutFile(JournalEntryKind::ProgramShortcut, install + L"\\Vestrilo 1.22.lnk");
        Overwrite(install + L"\\Vestrilo 1.22.lnk", "a new link");
    }
    if (cut == Cut::SharedData) {
        journal.Complete(true);
        journal.BeginFile(shared, 3, BackupMode::Copy);
        journal.Complete(true);
        journal.BeginFile(install + L"\\Modules\\Brushes.ovm", 3, BackupMode::Copy);
        Overwrite(install + L"\\Modules\\Brushes.ovm", "new shared data");
    }
    if (cut == Cut::NameReserved) {
        journal.Complete(true);
        wchar_t reserved[MAX_PATH];
        ASSERT_NE(GetTempFileNameW(run_folders.back().c_str(), L"ov", 0, reserved), 0u);
    }
    disk.reset(); // the process ends here
    if (cut == Cut::CutRecord) {
        const HANDLE file = CreateFileW((run_folders.back() + L"\\" + DiskJournalName).c_str(), FILE_APPEND_DATA, 0,
                                        nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        const char partial[] = "F\t0\tM\t-\t-\tC:\\Windows\\win";
        DWORD written = 0;
        WriteFile(file, partial, sizeof partial - 1, &written, nullptr);
        CloseHandle(file);
    }
    ASSERT_EQ(ReadJournalLocation(), run_folders.back());

    const RecoveryReport report = RecoverInterruptedInstallation();
    EXPECT_TRUE(report.found);
    std::string lines;
    for (const std::wstring& line : report.lines)
        lines += ovtest::Narrow(line) + "\n";
    EXPECT_TRUE(report.rolled_back) << lines;
    EXPECT_FALSE(report.lines.empty());
    EXPECT_EQ(ovtest::DescribeDifferences(before, ovtest::TakeSnapshot(scratch.path())), "");
    EXPECT_EQ(ReadWholeFile(program), "the earlier program");
    EXPECT_EQ(GetFileAttributesW(program.c_str()) & FILE_ATTRIBUTE_READONLY, DWORD(FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(ReadJournalLocation(), L"");
    EXPECT_FALSE(Exists(run_folders.back())) << "the journal's folder is left";
}

INSTANTIATE_TEST_SUITE_P(
    Cuts, DiskJournalTest,
    ::testing::Values(CutCase{Cut::AfterBackup, "AfterBackup"}, CutCase{Cut::WhileWriting, "WhileWriting"},
                      CutCase{Cut::AfterSecondFile, "AfterSecondFile"}, CutCase{Cut::CutRecord, "CutRecord"},
                      CutCase{Cut::AfterLinkMoved, "AfterLinkMoved"}, CutCase{Cut::SharedData, "SharedData"},
                      CutCase{Cut::NameReserved, "NameReserved"}),
    [](const auto& info) { return std::string(info.param.name); });

using DiskJournalKept = DiskJournalTest;

// A journal that names a file outside the product's places is not applied at all: the file
// stays, and the journal, its backups and its location are kept for the next start.
TEST_F(DiskJournalKept, KeepsAJournalNamingAnotherPlace) {
    const std::wstring install = scratch.path() + L"\\Vestrilo 1";
    const std::wstring program = install + L"\\Vestrilo.exe";
    ASSERT_TRUE(CreateDirectoryW(install.c_str(), nullptr));
    ASSERT_TRUE(WriteFileWithAttributes(program, "the earlier program", FILE_ATTRIBUTE_NORMAL));
    const std::wstring other = scratch.path() + L"\\elsewhere.txt";
    ASSERT_TRUE(WriteFileWithAttributes(other, "not the product's", FILE_ATTRIBUTE_NORMAL));

    std::unique_ptr<DiskJournal> disk = Open(install);
    journal.BeginFile(program, 1, BackupMode::Move);
    disk->Write({L"F", L"0", L"M", L"-", L"-", other});
    disk.reset();

    const RecoveryReport report = RecoverInterruptedInstallation();
    EXPECT_TRUE(report.found);
    EXPECT_FALSE(report.rolled_back);
    EXPECT_EQ(ReadWholeFile(other), "not the product's");
    EXPECT_FALSE(Exists(program)) << "a refused journal was applied in part";
    EXPECT_EQ(ReadJournalLocation(), run_folders.back());
    EXPECT_TRUE(Exists(run_folders.back() + L"\\" + DiskJournalName));
    ASSERT_FALSE(journal.current_entries.empty());
    EXPECT_TRUE(Exists(journal.current_entries.back().backup)) << "the backup was deleted";
}

// A run that ended normally leaves no journal and no location behind.
TEST_F(DiskJournalKept, FinishedRunLeavesNothing) {
    std::unique_ptr<DiskJournal> disk = Open(scratch.path() + L"\\Vestrilo 1");
    journal.BeginFile(scratch.path() + L"\\Vestrilo 1\\a.txt", 0, BackupMode::Move);
    disk->Finish();
    EXPECT_EQ(ReadJournalLocation(), L"");
    EXPECT_FALSE(Exists(run_folders.back() + L"\\" + DiskJournalName));
    EXPECT_FALSE(RecoverInterruptedInstallation().found);
}

} // namespace
