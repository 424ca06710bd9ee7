// Faults during an installation with the real Setup.exe under Wine: a file held open by another
// process, a read-only file of an earlier installation, a full drive, a damaged archive and an
// unusable temporary folder each end with "Installation failed" and the machine exactly as it
// was before the run; a refused registration and a start-menu folder that cannot be made only
// mark their log line "Failed" and the installation completes.
#include "tests/common/run_process.hpp"
#include "tests/robot/robot.hpp"
#include "tests/setup_e2e/setup_machine.hpp"
#include "tests/setup_e2e/setup_session.hpp"
#include "tests/setup_e2e/setup_variant.hpp"
#include "tests/common/folder_link.hpp"
#include "tests/common/tree_snapshot.hpp"
#include "tests/setup_e2e/machine_snapshot.hpp"

#include <gtest/gtest.h>

#include <shlobj.h>
#include <sddl.h>
#include <shlwapi.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>

using namespace e2e;
namespace robot = ov::robot;

namespace {

constexpr int Next = IDOK, Cancel = IDCANCEL;
constexpr int StatusLine = 1003, InfoBox = 1016, LogBox = 1015, Advanced = 1019, FolderEdit = 1007;

std::wstring TempFolder() {
    wchar_t path[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, path);
    std::wstring folder = path;
    if (!folder.empty() && folder.back() == L'\\')
        folder.pop_back();
    return folder;
}

// The machine where an installation writes: Program Files, ProgramData, the all-users desktop
// and start menus, the temporary folder, and the product's registry keys.
e2e::MachineSnapshot MachineNow() { return e2e::TakeMachineSnapshot(e2e::SnapshotRoots(TempFolder())); }

// What the installation may leave in the temporary folder and must not: its run folder and
// the journal's backups.
std::vector<std::wstring> InstallationLeftovers() {
    std::vector<std::wstring> left;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((TempFolder() + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return left;
    do {
        const std::wstring name = found.cFileName;
        const bool run_folder = name.rfind(L"orvane_{", 0) == 0;
        const bool backup = name.size() > 6 && _wcsnicmp(name.c_str(), L"ov", 2) == 0 &&
                            _wcsicmp(name.c_str() + name.size() - 4, L".tmp") == 0;
        if (run_folder || backup)
            left.push_back(name);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return left;
}

void WriteFileBytes(const std::wstring& path, const std::string& bytes, DWORD attributes = FILE_ATTRIBUTE_NORMAL) {
    SHCreateDirectoryExW(nullptr, path.substr(0, path.find_last_of(L'\\')).c_str(), nullptr);
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << robot::utf8(path);
    DWORD written = 0;
    WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr);
    CloseHandle(file);
    ASSERT_EQ(written, bytes.size());
    ASSERT_TRUE(SetFileAttributesW(path.c_str(), attributes));
}

// From the start page through the quick method to the installation's end: the status line
// once the frame has given the buttons back.
std::wstring InstallQuickly(const SetupSession& setup) {
    setup.GoToProgressQuick();
    setup.Click(Next);
    return setup.WaitForInstallationEnd();
}

// Leaves a failed installation: the wizard stays on the progress page ready for another try;
// Exit asks, Yes ends the program.
void LeaveAfterFailure(const SetupSession& setup) {
    EXPECT_EQ(setup.CurrentPage(), Page::Progress);
    EXPECT_EQ(setup.Text(Next), L"Install");
    setup.Click(Cancel);
    setup.Answer(IDYES);
    EXPECT_EQ(setup.WaitExit(), 0u);
}

// Each scenario starts from a machine without the product and leaves none behind; the snapshot
// of the machine before the run is taken by the scenario once its own preparations are done.
class SetupFaultTest : public ::testing::Test {
protected:
    void SetUp() override { ResetMachine(); }
    void TearDown() override { ResetMachine(); }

    // The machine is as `before`, and the temporary folder holds nothing of the installation.
    void ExpectMachineAsBefore(const e2e::MachineSnapshot& before) {
        const std::vector<std::wstring> differences = e2e::Differences(before, MachineNow());
        EXPECT_TRUE(differences.empty()) << "the machine changed:\n" << e2e::Describe(differences);
        for (const std::wstring& name : InstallationLeftovers())
            ADD_FAILURE() << "left in the temporary folder: " << robot::utf8(name);
    }

    const MachineFolders folders = Folders();
};

// ---- The snapshot itself -------------------------------------------------------------------

// The comparison sees every kind of change a faulty rollback could leave.
TEST(MachineSnapshotTest, SeesFilesAttributesAndRegistryChanges) {
    const MachineFolders folders = Folders();
    const std::wstring folder = folders.common_appdata + L"\\Orvane & Drey";
    const std::wstring changed = folder + L"\\changed.txt", locked = folder + L"\\read-only.txt",
                       added = folder + L"\\added.txt";
    const std::wstring key = L"Software\\Classes\\.ovfaultsnapshot";
    RemoveProduct();
    WriteFileBytes(changed, "before");
    WriteFileBytes(locked, "same");
    const e2e::MachineSnapshot before = MachineNow();
    EXPECT_TRUE(e2e::Differences(before, MachineNow()).empty());

    WriteFileBytes(changed, "after!");
    SetFileAttributesW(locked.c_str(), FILE_ATTRIBUTE_READONLY);
    WriteFileBytes(added, "new");
    HKEY handle = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &handle, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(handle);
    const std::vector<std::wstring> differences = e2e::Differences(before, MachineNow());
    SHDeleteKeyW(HKEY_LOCAL_MACHINE, key.c_str());
    SetFileAttributesW(locked.c_str(), FILE_ATTRIBUTE_NORMAL);
    RemoveProduct();
    EXPECT_EQ(differences, (std::vector<std::wstring>{L"added: " + added, L"added: HKLM\\" + key,
                                                      L"changed: " + changed, L"changed: " + locked}))
        << e2e::Describe(differences);
}

// ---- Files of an earlier installation in the way ------------------------------------------

struct EarlierFile {
    const wchar_t* relative; // below the installation folder, or the samples' folder for "samples\"
    DWORD attributes;
};

struct InUseCase {
    const char* name;
    std::vector<EarlierFile> earlier;
    const wchar_t* locked; // one of the earlier files, held open without sharing during the run
};

std::ostream& operator<<(std::ostream& out, const InUseCase& c) { return out << c.name; }

class FileInUseTest : public SetupFaultTest, public ::testing::WithParamInterface<InUseCase> {
protected:
    std::wstring PathOf(const std::wstring& relative) const {
        if (relative.rfind(L"samples\\", 0) == 0)
            return folders.sample_folder + relative.substr(7);
        if (relative.rfind(L"modules\\", 0) == 0)
            return folders.common_appdata + L"\\Orvane & Drey\\Modules\\Vestrilo" + relative.substr(7);
        return folders.install_folder + L"\\" + relative;
    }
};

// The earlier files are put in place as an earlier installation leaves them; one of them is
// held open by this process without sharing, so that Setup.exe cannot rewrite it. The
// placement fails there with the sharing violation, and the rollback gives back every earlier
// file (moved away into the journal's backups before being overwritten) with its bytes and
// attributes, and removes everything the run wrote.
TEST_P(FileInUseTest, FailsWithTheSharingViolationAndRestoresTheEarlierFiles) {
    const InUseCase& c = GetParam();
    for (const EarlierFile& file : c.earlier)
        WriteFileBytes(PathOf(file.relative), "earlier " + robot::utf8(file.relative) + std::string(3000, 'e'),
                       file.attributes);
    const e2e::MachineSnapshot before = MachineNow();

    const std::wstring locked_path = PathOf(c.locked);
    HANDLE lock = CreateFileW(locked_path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(lock, INVALID_HANDLE_VALUE);
    {
        SetupSession setup;
        const std::wstring status = InstallQuickly(setup);
        setup.Picture(std::wstring(L"in-use-") + robot::wide(c.name));
        EXPECT_EQ(status, L"Installation failed (Error Code 1:00000020).");
        const std::vector<std::wstring> log = Lines(setup.Text(LogBox));
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.back(), L"Copying File  " + Quoted(locked_path) + L"...Failed");
        // The earlier main program was moved away and written anew before the failure.
        const std::wstring program_line = L"Copying File  " + Quoted(PathOf(L"Vestrilo.exe")) + L"...OK";
        EXPECT_NE(std::find(log.begin(), log.end(), program_line), log.end()) << robot::utf8(setup.Text(LogBox));
        LeaveAfterFailure(setup);
    }
    CloseHandle(lock);
    ExpectMachineAsBefore(before);
    for (const EarlierFile& file : c.earlier)
        EXPECT_EQ(GetFileAttributesW(PathOf(file.relative).c_str()) & FILE_ATTRIBUTE_READONLY,
                  file.attributes & FILE_ATTRIBUTE_READONLY)
            << robot::utf8(file.relative);
}

INSTANTIATE_TEST_SUITE_P(EarlierInstallation, FileInUseTest,
                         ::testing::Values(
                             // A language file in use: the files before it in the archive (the programs, the two
                             // first language files) were moved away and written anew, and go back.
                             InUseCase{"language_file",
                                       {{L"Vestrilo.exe", FILE_ATTRIBUTE_ARCHIVE},
                                        {L"Uninstall.exe", FILE_ATTRIBUTE_ARCHIVE},
                                        {L"Lang\\VestriloENU.dll", FILE_ATTRIBUTE_ARCHIVE},
                                        {L"Lang\\VestriloDEU.dll", FILE_ATTRIBUTE_ARCHIVE}},
                                       L"Lang\\VestriloDEU.dll"},
                             // Read-only files (the programs as the installation protects them, a language file, a
                             // shared module, which is adopted with a copy as its backup) and a sample in use, the
                             // last kind of file in the archive: everything else was written before the failure.
                             InUseCase{"read_only_files",
                                       {{L"Vestrilo.exe", FILE_ATTRIBUTE_READONLY},
                                        {L"Uninstall.exe", FILE_ATTRIBUTE_READONLY},
                                        {L"Lang\\VestriloFRA.dll", FILE_ATTRIBUTE_READONLY},
                                        {L"modules\\Filters.ovm", FILE_ATTRIBUTE_READONLY},
                                        {L"samples\\Harbour.vestrilo", FILE_ATTRIBUTE_ARCHIVE}},
                                       L"samples\\Harbour.vestrilo"}),
                         [](const ::testing::TestParamInfo<InUseCase>& info) { return std::string(info.param.name); });

// ---- A link placed in a folder everybody may write ------------------------------------------

// The access list of a file as text ("D:..."), or empty.
std::wstring AccessListText(const std::wstring& path) {
    DWORD size = 0;
    GetFileSecurityW(path.c_str(), DACL_SECURITY_INFORMATION, nullptr, 0, &size);
    std::vector<BYTE> descriptor(size ? size : 1);
    wchar_t* text = nullptr;
    if (!GetFileSecurityW(path.c_str(), DACL_SECURITY_INFORMATION, descriptor.data(), size, &size) ||
        !ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor.data(), SDDL_REVISION_1,
                                                              DACL_SECURITY_INFORMATION, &text, nullptr))
        return {};
    std::wstring result = text;
    LocalFree(text);
    return result;
}

// A standard user may create folders below the machine's application data. One made the
// product's modules folder a link to a folder of somebody else's, holding a file of the name
// the installation writes. The installation fails at the first file it would write through
// the link, rolls back, and the link's target keeps its bytes, attributes and access list.
TEST_F(SetupFaultTest, ALinkOnTheWayFailsTheInstallationAndLeavesItsTargetAlone) {
    const std::wstring maker = folders.common_appdata + L"\\Orvane & Drey";
    const std::wstring link = maker + L"\\Modules";
    const std::wstring target =
        folders.common_appdata.substr(0, 3) + L"link target " + std::to_wstring(GetCurrentProcessId());
    const std::wstring victim = target + L"\\Vestrilo\\Filters.ovm";
    ASSERT_EQ(SHCreateDirectoryExW(nullptr, maker.c_str(), nullptr), ERROR_SUCCESS);
    WriteFileBytes(victim, "somebody else's module", FILE_ATTRIBUTE_READONLY);
    SetFileAttributesW(victim.c_str(), FILE_ATTRIBUTE_READONLY);
    // The link goes before the product is removed at the end (the removal must not follow it).
    struct LinkRemoved {
        std::wstring link, target;
        ~LinkRemoved() {
            ovtest::RemoveFolderLink(link);
            std::error_code ignored;
            SetFileAttributesW((target + L"\\Vestrilo\\Filters.ovm").c_str(), FILE_ATTRIBUTE_NORMAL);
            std::filesystem::remove_all(target, ignored);
        }
    } remove_link{link, target};
    ASSERT_TRUE(ovtest::MakeFolderLink(link, target)) << robot::utf8(link);
    ASSERT_NE(GetFileAttributesW(link.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT, 0u) << "the link is no reparse point";
    const std::wstring access_before = AccessListText(victim);
    const e2e::MachineSnapshot before = MachineNow();
    {
        SetupSession setup;
        const std::wstring status = InstallQuickly(setup);
        setup.Picture(L"link-on-the-way");
        // 4395: "The object manager encountered a reparse point while retrieving an object."
        EXPECT_EQ(status, L"Installation failed (Error Code 1:0000112B).");
        const std::vector<std::wstring> log = Lines(setup.Text(LogBox));
        ASSERT_FALSE(log.empty());
        const std::wstring first_module = L"Copying File  \"" + link + L"\\Vestrilo\\";
        EXPECT_EQ(log.back().rfind(first_module, 0), 0u) << robot::utf8(log.back());
        EXPECT_EQ(log.back().substr(log.back().size() - 9), L"...Failed") << robot::utf8(log.back());
        LeaveAfterFailure(setup);
    }
    ExpectMachineAsBefore(before);
    EXPECT_EQ(ovtest::ReadWholeFile(victim), "somebody else's module");
    EXPECT_EQ(GetFileAttributesW(victim.c_str()) & FILE_ATTRIBUTE_READONLY, DWORD(FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(AccessListText(victim), access_before);
}

// ---- Install again after a failure ---------------------------------------------------------

// The uninstall log's entry lines as the maker's tool reads them.
std::vector<std::string> LoggedEntries(const std::wstring& log) {
    const auto read = ovtest::RunAndCapture(std::wstring(L"\"") + OVPACK_EXE + L"\" log \"" + log + L"\"");
    std::vector<std::string> lines;
    if (!read || read->exit_code != 0)
        return lines;
    std::istringstream text(read->output);
    for (std::string line; std::getline(text, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty())
            lines.push_back(line);
    }
    return lines;
}

// A first run fails on a file held open by another program; once it is let go, Install again
// in the same process succeeds, the log lists each file once, and the machine is the one a
// clean installation leaves on the same machine (the same stranger's file in the way, not held).
TEST_F(SetupFaultTest, InstallAgainAfterAFailedRunGivesACleanInstallation) {
    const std::wstring ulog = folders.install_folder + L"\\Uninstall.ulog";
    // A sample, the last kind of file in the archive, is in the way.
    const std::wstring held_path = folders.sample_folder + L"\\Harbour.vestrilo";
    std::vector<std::string> clean_log;
    e2e::MachineSnapshot clean;
    {
        WriteFileBytes(held_path, "someone else's harbour");
        SetupSession setup;
        ASSERT_EQ(InstallQuickly(setup), InstallationComplete);
        setup.Click(Next);
        setup.WaitForPage(Page::Final);
        setup.Click(Cancel);
        ASSERT_EQ(setup.WaitExit(), 0u);
        clean = MachineNow();
        clean_log = LoggedEntries(ulog);
        ASSERT_FALSE(clean_log.empty());
    }
    ResetMachine();

    // The same file, held open this time.
    WriteFileBytes(held_path, "someone else's harbour");
    HANDLE held = CreateFileW(held_path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    SetupSession setup;
    const std::wstring first = InstallQuickly(setup);
    CloseHandle(held);
    ASSERT_EQ(first, L"Installation failed (Error Code 1:00000020).");
    EXPECT_EQ(ovtest::ReadWholeFile(held_path), "someone else's harbour");
    EXPECT_EQ(setup.Text(Next), L"Install");

    setup.Click(Next);
    ASSERT_EQ(setup.WaitForInstallationEnd(), InstallationComplete);
    const std::vector<std::wstring> shown = Lines(setup.Text(LogBox));
    setup.Click(Next);
    setup.WaitForPage(Page::Final);
    setup.Click(Cancel);
    EXPECT_EQ(setup.WaitExit(), 0u);

    // The second run's lines follow the first's in the log box; each file once in the second.
    const auto second = std::find(shown.begin(), shown.end(), L"Preparing Installation...OK");
    ASSERT_NE(second, shown.end());
    const auto second_start = std::find(second + 1, shown.end(), L"Preparing Installation...OK");
    ASSERT_NE(second_start, shown.end()) << robot::utf8(setup.Text(LogBox));
    for (const PayloadFile& file : ReadPayloadListing(folders))
        EXPECT_EQ(std::count(second_start, shown.end(), L"Copying File  " + Quoted(file.installed_path) + L"...OK"), 1)
            << robot::utf8(file.installed_path);
    EXPECT_EQ(LoggedEntries(ulog), clean_log);

    // The links carry their target's file times, which differ from the clean run's.
    std::vector<std::wstring> differences = e2e::Differences(clean, MachineNow());
    for (const std::wstring& link :
         {folders.start_menu_folder + L"\\Vestrilo 1.22.lnk", folders.start_menu_folder + L"\\Uninstall Vestrilo.lnk",
          folders.common_desktop + L"\\Vestrilo 1.22.lnk"})
        std::erase(differences, L"changed: " + link);
    EXPECT_TRUE(differences.empty()) << e2e::Describe(differences);
    for (const std::wstring& name : InstallationLeftovers())
        ADD_FAILURE() << "left in the temporary folder: " << robot::utf8(name);
}

// ---- A full drive ---------------------------------------------------------------------------

// The installation folder on a drive of 1 MiB (a small file system the test script mounts and
// maps as Q:): the programs and language files do not fit. The write fails with the drive's
// "disk full", the rollback removes what was written there and elsewhere, and the drive is
// empty again.
TEST_F(SetupFaultTest, FullDriveFailsAndLeavesTheDriveEmpty) {
    const char* drive = std::getenv("OV_SMALL_DRIVE");
    if (!drive || !*drive) {
        const char* reason = std::getenv("OV_SMALL_DRIVE_SKIP");
        GTEST_SKIP() << "no small drive: "
                     << (reason ? reason : "the test runs without its script (run_with_small_drive.sh)");
    }
    const std::wstring root = robot::wide(drive) + L"\\";
    ASSERT_TRUE(ovtest::TakeSnapshot(robot::wide(drive)).empty()) << "the small drive is not empty";
    const std::wstring install_folder = root + L"Vestrilo 1";
    const e2e::MachineSnapshot before = MachineNow();
    {
        SetupSession setup;
        setup.WaitForPage(Page::Start);
        setup.Click(Next);
        setup.WaitForPage(Page::Method);
        setup.Click(Advanced);
        setup.Click(Next);
        setup.WaitForPage(Page::Folder);
        setup.Type(FolderEdit, install_folder);
        setup.Click(Next);
        setup.WaitForPage(Page::Shortcut);
        setup.Click(Next);
        setup.WaitForPage(Page::Progress);
        const std::vector<std::wstring> summary = Lines(setup.Text(LogBox));
        ASSERT_GE(summary.size(), 3u);
        EXPECT_EQ(summary[2], L"Installation Folder: \"" + install_folder + L"\".");
        setup.Click(Next);
        const std::wstring status = setup.WaitForInstallationEnd();
        setup.Picture(L"full-drive");
        EXPECT_EQ(status, L"Installation failed (Error Code 1:00000070).") << "ERROR_DISK_FULL expected";
        const std::vector<std::wstring> log = Lines(setup.Text(LogBox));
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.back().rfind(L"Copying File  \"" + install_folder + L"\\", 0), 0u) << robot::utf8(log.back());
        EXPECT_EQ(log.back().substr(log.back().size() - 9), L"...Failed") << robot::utf8(log.back());
        LeaveAfterFailure(setup);
    }
    for (const auto& [path, item] : ovtest::TakeSnapshot(robot::wide(drive)))
        ADD_FAILURE() << "left on the small drive: " << robot::utf8(path);
    ExpectMachineAsBefore(before);
}

// ---- A damaged archive ----------------------------------------------------------------------

// The archive test at the start fails with code 4 before anything is written.
TEST_F(SetupFaultTest, DamagedPayloadChangesNothing) {
    std::string payload = ovtest::ReadWholeFile(robot::wide(OV_SETUP_PAYLOAD_FILE));
    ASSERT_GT(payload.size(), 100000u);
    for (size_t at = payload.size() / 3; at < payload.size() / 3 + 64; ++at)
        payload[at] = char(payload[at] ^ 0xA5);
    const std::wstring copy = TempFolder() + L"\\SetupDamagedArchive.exe";
    MakeSetupWithPayload(copy, payload);
    const e2e::MachineSnapshot before = MachineNow();
    {
        SetupSession setup({}, copy);
        EXPECT_EQ(InstallQuickly(setup), L"Installation failed (Error Code 4).");
        const std::vector<std::wstring> log = Lines(setup.Text(LogBox));
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.back(), L"Preparing Installation...Failed");
        LeaveAfterFailure(setup);
    }
    ExpectMachineAsBefore(before);
    DeleteFileW(copy.c_str());
}

// ---- A temporary folder that cannot be used ------------------------------------------------

// TMP and TEMP of the Setup process longer than the installation accepts (246 characters): it
// fails before anything is touched with the system's error number and the word GetTempPath,
// shown in the status line and as the last log line. 250 characters still come back from
// GetTempPathW; 300 do not fit its buffer at all.
TEST_F(SetupFaultTest, TooLongTemporaryFolderFailsBeforeAnythingIsWritten) {
    const std::wregex expected(L"Installation failed \\(Error Code [0-9a-f]{8} \\(GetTempPath\\)\\)\\.");
    for (size_t length : {250u, 300u}) {
        SCOPED_TRACE(length);
        std::wstring temp = L"C:\\users\\Public\\";
        temp += std::wstring(length - temp.size(), L't');
        const e2e::MachineSnapshot before = MachineNow();
        {
            SetupSession setup({{L"TMP", temp}, {L"TEMP", temp}});
            const std::wstring status = InstallQuickly(setup);
            EXPECT_TRUE(std::regex_match(status, expected)) << robot::utf8(status);
            const std::vector<std::wstring> log = Lines(setup.Text(LogBox));
            ASSERT_FALSE(log.empty());
            EXPECT_EQ(log.back(), status);
            EXPECT_TRUE(std::all_of(
                log.end() - 2, log.end() - 1,
                [](const std::wstring& line) { return line.find_first_not_of(L'-') == std::wstring::npos; }))
                << "only the separator comes before the message: " << robot::utf8(log[log.size() - 2]);
            LeaveAfterFailure(setup);
        }
        ExpectMachineAsBefore(before);
    }
}

// ---- Steps that may fail without undoing the installation ----------------------------------

struct SecondaryCase {
    const char* name;
    const char* payload;             // a two-file archive: the main program and the uninstaller
    bool block_start_menu;           // a file stands where the maker's start-menu folder goes
    std::vector<std::wstring> steps; // the last three log lines
};

std::ostream& operator<<(std::ostream& out, const SecondaryCase& c) { return out << c.name; }

class SecondaryFailureTest : public SetupFaultTest, public ::testing::WithParamInterface<SecondaryCase> {};

TEST_P(SecondaryFailureTest, MarksTheLineFailedAndCompletesTheInstallation) {
    const SecondaryCase& c = GetParam();
    const std::wstring copy = TempFolder() + L"\\SetupTwoFiles.exe";
    MakeSetupWithPayload(copy, ovtest::ReadWholeFile(robot::wide(c.payload)));
    const std::wstring blocker = folders.common_programs + L"\\Orvane & Drey";
    if (c.block_start_menu)
        WriteFileBytes(blocker, "not a folder");
    {
        SetupSession setup({}, copy);
        EXPECT_EQ(InstallQuickly(setup), InstallationComplete);
        setup.Picture(std::wstring(L"secondary-") + robot::wide(c.name));
        const std::vector<std::wstring> log = Lines(setup.Text(LogBox));
        ASSERT_GE(log.size(), 6u);
        const std::vector<std::wstring> steps(log.end() - 6, log.end());
        std::vector<std::wstring> expected = {
            L"Preparing Installation...OK",
            L"Copying File  " + Quoted(folders.install_folder + L"\\Vestrilo.exe") + L"...OK",
            L"Copying File  " + Quoted(folders.install_folder + L"\\Uninstall.exe") + L"...OK"};
        expected.insert(expected.end(), c.steps.begin(), c.steps.end());
        EXPECT_EQ(steps, expected) << robot::utf8(setup.Text(LogBox));

        setup.Click(Next);
        setup.WaitForPage(Page::Final);
        EXPECT_EQ(setup.Text(InfoBox), L"Installation is complete.");
        setup.Click(Cancel);
        EXPECT_EQ(setup.WaitExit(), 0u);
    }
    // The installation stays: its files, its Uninstall entry and the log beside the uninstaller.
    EXPECT_TRUE(FileExists(folders.install_folder + L"\\Vestrilo.exe"));
    EXPECT_TRUE(FileExists(folders.install_folder + L"\\Uninstall.ulog"));
    EXPECT_EQ(KeyValues(ProductKey)[L"DisplayName"], L"Vestrilo 1.22");
    EXPECT_EQ(LinkTarget(folders.common_desktop + L"\\Vestrilo 1.22.lnk"), folders.install_folder + L"\\Vestrilo.exe");
    if (c.block_start_menu) {
        EXPECT_TRUE(FileExists(blocker)) << "the file in the start menu's place is left alone";
    }
    for (const std::wstring& name : InstallationLeftovers())
        ADD_FAILURE() << "left in the temporary folder: " << robot::utf8(name);
    DeleteFileW(copy.c_str());
}

INSTANTIATE_TEST_SUITE_P(CompletedInstallation, SecondaryFailureTest,
                         ::testing::Values(
                             // The main program ends its registration run with 0 instead of -10.
                             SecondaryCase{"registration_exits_0",
                                           REFUSED_REGISTRATION_PAYLOAD,
                                           false,
                                           {L"Shortcuts Creation...OK", L"Registry Data Writing...Failed",
                                            L"Installation Data Writing...OK"}},
                             // The start-menu folder would lie below a file: neither start-menu shortcut can be made
                             // (the desktop one is).
                             SecondaryCase{"start_menu_folder_below_a_file",
                                           TWO_FILES_PAYLOAD,
                                           true,
                                           {L"Shortcuts Creation...Failed", L"Registry Data Writing...OK",
                                            L"Installation Data Writing...OK"}}),
                         [](const ::testing::TestParamInfo<SecondaryCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
