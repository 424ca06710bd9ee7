// Installations cut off half-way: a quick installation (fresh, a reinstallation, an update from
// the older version) is ended with TerminateProcess when its log shows a chosen line, Setup.exe
// is started again and left, and the whole machine must be as it was before the cut run. While
// the cut run is not undone yet, the product's uninstaller refuses to run.
#include "tests/robot/robot.hpp"
#include "tests/setup_e2e/machine_snapshot.hpp"
#include "tests/setup_e2e/setup_machine.hpp"
#include "tests/setup_e2e/setup_session.hpp"
#include "tests/setup_scenarios/scenario_steps.hpp"

#include <gtest/gtest.h>

#include <shlwapi.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace scen;
using e2e::Page;
using e2e::SetupSession;
namespace robot = ov::robot;

namespace {

constexpr int Next = IDOK, Cancel = IDCANCEL, LogBox = 1015;
const wchar_t CopyingFile[] = L"Copying File  ";

// Where a run is cut: when the log box shows the `count`-th line starting with `line` (0:
// Setup.exe is ended as soon as the installation starts, during the archive test).
struct CutPoint {
    const wchar_t* line;
    int count;
    const char* name;
};

// Spread over the whole run (an update places 41 files: the shared data an earlier installation
// placed and the samples are skipped): the archive test, files early, in the middle and late (each cut
// lands somewhere inside the placement of that file: its backup, its writing or its CRC
// read-back), between the placement and the links, during the registry step and the
// registration run. (Once the uninstall log is written the installation stands: a cut after
// that point leaves it complete, and the next start only deletes the backups left.)
const std::vector<CutPoint>& AllCutPoints() {
    static const std::vector<CutPoint> points = {
        {L"Preparing Installation...", 1, "archive test"},
        {CopyingFile, 1, "1st file"},
        {CopyingFile, 2, "2nd file"},
        {CopyingFile, 3, "3rd file"},
        {CopyingFile, 4, "4th file"},
        {CopyingFile, 5, "5th file"},
        {CopyingFile, 6, "6th file"},
        {CopyingFile, 8, "8th file"},
        {CopyingFile, 10, "10th file"},
        {CopyingFile, 13, "13th file"},
        {CopyingFile, 16, "16th file"},
        {CopyingFile, 20, "20th file"},
        {CopyingFile, 24, "24th file"},
        {CopyingFile, 28, "28th file"},
        {CopyingFile, 30, "30th file"},
        {CopyingFile, 32, "32nd file"},
        {CopyingFile, 36, "36th file"},
        {CopyingFile, 40, "40th file"},
        {L"Shortcuts Creation...", 1, "links"},
        {L"Registry Data Writing...", 1, "registry and registration run"},
    };
    return points;
}

// CI runs a spread subset; OV_ALL_CUTS=1 runs every point (see the README's longer runs).
std::vector<CutPoint> ChosenCutPoints() {
    const std::vector<CutPoint>& all = AllCutPoints();
    if (const char* every = std::getenv("OV_ALL_CUTS"); every && std::string(every) == "1")
        return all;
    std::vector<CutPoint> chosen;
    for (const char* name :
         {"archive test", "1st file", "20th file", "40th file", "links", "registry and registration run"}) {
        for (const CutPoint& point : all) {
            if (std::string(point.name) == name)
                chosen.push_back(point);
        }
    }
    return chosen;
}

int CountLines(const std::wstring& log, const std::wstring& start) {
    int count = 0;
    for (const std::wstring& line : e2e::Lines(log)) {
        if (line.rfind(start, 0) == 0)
            ++count;
    }
    return count;
}

// The run folders the installations make below <Windows>\Temp.
int RunFoldersInSystemTemp() {
    wchar_t windows[MAX_PATH] = {};
    GetSystemWindowsDirectoryW(windows, MAX_PATH);
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW((std::wstring(windows) + L"\\Temp\\orvane_{*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return 0;
    int count = 0;
    do
        ++count;
    while (FindNextFileW(search, &found));
    FindClose(search);
    return count;
}

// The run folders in <Windows>\Temp and what each holds, for a failure message.
std::string RunFolderListing() {
    wchar_t windows[MAX_PATH] = {};
    GetSystemWindowsDirectoryW(windows, MAX_PATH);
    const std::wstring temp = std::wstring(windows) + L"\\Temp\\";
    std::string listing;
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW((temp + L"orvane_{*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return listing;
    do {
        listing += "\n  " + robot::utf8(found.cFileName) + ":";
        WIN32_FIND_DATAW inner;
        const HANDLE files = FindFirstFileW((temp + found.cFileName + L"\\*").c_str(), &inner);
        if (files == INVALID_HANDLE_VALUE)
            continue;
        do {
            if (inner.cFileName[0] != L'.')
                listing += " " + robot::utf8(inner.cFileName) + " (" + std::to_string(inner.nFileSizeLow) + " bytes)";
        } while (FindNextFileW(files, &inner));
        FindClose(files);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return listing;
}

const wchar_t JournalKey[] = L"Software\\Orvane & Drey\\Vestrilo";

bool JournalNamed() {
    DWORD type = 0, bytes = 0;
    return SHGetValueW(HKEY_LOCAL_MACHINE, JournalKey, L"InterruptedInstallation", &type, nullptr, &bytes) ==
           ERROR_SUCCESS;
}

class InterruptedInstallation : public ::testing::Test {
protected:
    void SetUp() override { e2e::ResetMachine(); }
    void TearDown() override { e2e::ResetMachine(); }

    // Starts a quick installation and ends Setup.exe when its log reaches `point`. False when
    // the installation ended before (the point lies beyond its last line).
    bool CutAt(const CutPoint& point) {
        SetupSession setup(temp.environment());
        setup.GoToProgressQuick();
        setup.Click(Next);
        bool reached = false;
        robot::wait_until(
            [&] {
                const std::wstring log = robot::text_of(robot::control(setup.frame(), LogBox));
                reached = CountLines(log, point.line) >= point.count;
                return reached || !setup.Running() ||
                       robot::text_of(robot::control(setup.frame(), 1003)) == e2e::InstallationComplete;
            },
            std::string("the log line of the cut point ") + point.name, robot::milliseconds(120000));
        if (!reached)
            return false;
        const HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, setup.id());
        EXPECT_NE(process, nullptr);
        if (process) {
            TerminateProcess(process, 77);
            CloseHandle(process);
        }
        setup.WaitExit();
        return true;
    }

    // Starts Setup.exe again (it undoes the cut run before its wizard opens) and leaves it on the
    // first page. Answers the log the progress page shows when `read_log` is set.
    std::wstring StartAgainAndLeave(bool read_log = false) {
        SetupSession setup(temp.environment());
        setup.WaitForPage(Page::Start);
        std::wstring log;
        if (read_log) {
            setup.Click(Next);
            setup.WaitForPage(Page::Method);
            setup.Click(Next);
            setup.WaitForPage(Page::Progress);
            log = setup.Text(LogBox);
        }
        setup.Click(Cancel);
        if (!robot::find_message_box(setup.id()))
            robot::wait_until([&] { return !setup.Running() || robot::find_message_box(setup.id()); },
                              "Setup.exe ends or asks", robot::default_timeout);
        if (setup.Running())
            setup.Answer(IDYES);
        EXPECT_EQ(setup.WaitExit(), 0u);
        return log;
    }

    // Every chosen point: cut, start again, compare with the machine before.
    void CutEverywhere(const char* scenario) {
        const std::vector<std::wstring> roots = e2e::SnapshotRoots(temp.path());
        const e2e::MachineSnapshot before = e2e::TakeMachineSnapshot(roots);
        const int run_folders = RunFoldersInSystemTemp();
        for (const CutPoint& point : ChosenCutPoints()) {
            SCOPED_TRACE(std::string(scenario) + ", cut at " + point.name);
            if (!CutAt(point)) {
                ADD_FAILURE() << "the installation ended before " << point.name;
                return;
            }
            EXPECT_TRUE(JournalNamed()) << "no journal named after the cut at " << point.name;
            StartAgainAndLeave();
            const std::vector<std::wstring> differences = e2e::Differences(before, e2e::TakeMachineSnapshot(roots));
            EXPECT_TRUE(differences.empty()) << "after the cut at " << point.name << " the machine changed:\n"
                                             << e2e::Describe(differences);
            EXPECT_FALSE(JournalNamed()) << point.name;
            EXPECT_EQ(RunFoldersInSystemTemp(), run_folders)
                << "a run folder left in <Windows>\\Temp:" << RunFolderListing();
            std::printf("cut at %s: %s\n", point.name, differences.empty() ? "machine as before" : "DIFFERENT");
            if (!differences.empty())
                return; // the next cut would start from another machine
        }
    }

    ProgramTemp temp;
};

TEST_F(InterruptedInstallation, FreshInstallationCutAnywhereLeavesNoProduct) { CutEverywhere("fresh"); }

TEST_F(InterruptedInstallation, ReinstallationCutAnywhereLeavesTheEarlierInstallation) {
    InstallQuick(temp.environment());
    CutEverywhere("reinstallation");
}

TEST_F(InterruptedInstallation, UpdateCutAnywhereLeavesTheOlderVersion) {
    InstallQuick(temp.environment(), OLDER_SETUP_EXE);
    CutEverywhere("update");
}

// After a cut, the uninstaller refuses to run and removes nothing; Setup.exe then undoes the
// run and its progress page tells what it did.
TEST_F(InterruptedInstallation, UninstallerRefusesUntilSetupUndidTheCutRun) {
    InstallQuick(temp.environment());
    const std::wstring uninstall_string = e2e::KeyValues(e2e::ProductKey).at(L"UninstallString");
    const std::vector<std::wstring> roots = e2e::SnapshotRoots(temp.path());
    const e2e::MachineSnapshot before = e2e::TakeMachineSnapshot(roots);
    // Cut once every file is placed: the uninstaller is there to be started.
    ASSERT_TRUE(CutAt({L"Shortcuts Creation...", 1, "links"}));
    ASSERT_TRUE(JournalNamed());
    const e2e::MachineSnapshot cut = e2e::TakeMachineSnapshot(roots);

    robot::start_options options;
    options.environment = temp.environment();
    robot::process uninstaller = robot::process::start(uninstall_string, options);
    const HWND box = robot::wait_for_message_box(uninstaller.id());
    const robot::message_box_info info = robot::read_message_box(box);
    EXPECT_NE(info.text.find(L"interrupted"), std::wstring::npos) << robot::utf8(info.text);
    robot::answer(box, IDOK);
    EXPECT_EQ(uninstaller.wait_exit(robot::milliseconds(30000)), 4u);
    EXPECT_TRUE(e2e::Differences(cut, e2e::TakeMachineSnapshot(roots)).empty()) << "the uninstaller removed something";

    const std::wstring log = StartAgainAndLeave(true);
    EXPECT_NE(log.find(L"An interrupted installation was rolled back before this one"), std::wstring::npos)
        << robot::utf8(log);
    const std::vector<std::wstring> differences = e2e::Differences(before, e2e::TakeMachineSnapshot(roots));
    EXPECT_TRUE(differences.empty()) << e2e::Describe(differences);
}

} // namespace
