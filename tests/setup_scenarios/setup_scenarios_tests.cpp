// The life of an installation on the real Setup.exe under Wine: each scenario starts from a
// machine without the product and ends with a check of the whole machine (machine_snapshot).
#include "tests/common/run_process.hpp"
#include "tests/common/tree_snapshot.hpp"
#include "tests/robot/robot.hpp"
#include "tests/setup_e2e/setup_machine.hpp"
#include "tests/setup_e2e/setup_session.hpp"
#include "tests/setup_e2e/machine_snapshot.hpp"
#include "tests/setup_scenarios/scenario_steps.hpp"

#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>
#include <shlobj.h>

#include <cstdio>

#include <algorithm>
#include <map>
#include <set>

using namespace scen;
using e2e::Describe;
using e2e::Differences;
using e2e::Lines;
using e2e::MachineSnapshot;
using e2e::Page;
using e2e::SetupSession;
using e2e::SnapshotRoots;
using e2e::TakeMachineSnapshot;
using e2e::UnexpectedDifferences;
namespace robot = ov::robot;

namespace {

constexpr int Next = IDOK, Cancel = IDCANCEL, Back = 3;
constexpr int StatusLine = 1003, InfoBox = 1016, LogBox = 1015, Advanced = 1019, Browse = 1006, FolderEdit = 1007,
              FolderPrompt = 1009, MenuShortcut = 1011, DesktopShortcut = 1010;
const std::wstring Uninstall = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

bool ReadOnlyEdit(const SetupSession& setup, int id) {
    return (GetWindowLongW(robot::control(setup.frame(), id), GWL_STYLE) & ES_READONLY) != 0;
}

std::string U8(const std::wstring& text) { return robot::utf8(text); }

// Each scenario starts from a machine without the product and leaves none behind; the programs
// it starts use a temporary folder of its own.
class Scenario : public ::testing::Test {
protected:
    void SetUp() override { e2e::ResetMachine(); }
    void TearDown() override {
        e2e::ResetMachine();
        for (const std::wstring& folder : extra_cleanup)
            ovtest::RemoveTree(folder);
    }
    std::vector<std::wstring> Roots(const std::vector<std::wstring>& extra = {}) const {
        return SnapshotRoots(temp.path(), extra);
    }
    // Every file of the payload (but those of kinds in `skip`) where the installation puts it,
    // with the maker's CRC.
    void ExpectPayloadInstalled(const e2e::MachineFolders& where, std::set<int> skip = {}) {
        for (const e2e::PayloadFile& file : e2e::ReadPayloadListing(where)) {
            if (skip.count(file.kind))
                continue;
            std::uint32_t crc = 0;
            ASSERT_TRUE(e2e::FileCrc32(file.installed_path, crc)) << U8(file.installed_path);
            EXPECT_EQ(crc, file.crc) << U8(file.installed_path);
        }
    }

    const e2e::MachineFolders folders = e2e::Folders();
    ProgramTemp temp;
    std::vector<std::wstring> extra_cleanup;
};

// Fresh, advanced: a typed folder with a blank and letters outside ASCII, a start-menu folder
// chosen in the browser, no desktop link.
TEST_F(Scenario, AdvancedInstallationIntoTypedAndChosenFolders) {
    const std::wstring apps = L"C:\\Apps";
    const std::wstring typed = apps + L"\\Vestrilo \u00c9t\u00e9 \u00fc";
    const std::wstring chosen = folders.common_programs + L"\\Vestrilo Tools";
    extra_cleanup = {apps, chosen};
    ovtest::RemoveTree(apps);
    ASSERT_TRUE(CreateDirectoryW(chosen.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
    const std::vector<std::wstring> roots = Roots({apps});
    const MachineSnapshot before = TakeMachineSnapshot(roots);

    SetupSession setup(temp.environment());
    setup.WaitForPage(Page::Start);
    setup.Click(Next);
    setup.WaitForPage(Page::Method);
    setup.Click(Advanced);
    setup.Click(Next);
    setup.WaitForPage(Page::Folder);
    setup.Type(FolderEdit, typed);
    setup.Click(Next);
    setup.WaitForPage(Page::Shortcut);
    setup.Click(Browse);
    HWND browser = nullptr;
    robot::wait_until([&] { return (browser = FindFolderBrowser(setup)) != nullptr; }, "the folder browser",
                      robot::default_timeout);
    // The program shows the chosen folder with the product's folder appended in the browser's
    // edit box, relative to the start menu as on the page: that is the folder it means to answer.
    const std::wstring programs = folders.common_programs.substr(folders.common_programs.find_last_of(L'\\') + 1);
    SelectInBrowser(setup, browser, chosen);
    const HWND browser_edit = BrowserEdit(browser);
    ASSERT_NE(browser_edit, nullptr) << "the browser has no edit box";
    const std::wstring meant = programs + L"\\Vestrilo Tools\\Vestrilo 1";
    try {
        robot::wait_until([&] { return robot::text_of(browser_edit) == meant; },
                          "the chosen folder with the product's folder appended in the browser's edit box",
                          robot::default_timeout);
    } catch (const robot::timeout_failure&) {
    }
    EXPECT_EQ(robot::text_of(browser_edit), meant);
    robot::click(GetDlgItem(browser, IDOK));
    robot::wait_until([&] { return !IsWindow(browser) || !IsWindowVisible(browser); }, "the folder browser closed",
                      robot::default_timeout);
    // Windows' dialog hands back the edit box's text (it names no existing folder, so the
    // program's check of typed paths takes it). Wine's dialog (a gap of Wine 8) hands back the
    // tree's selection instead, without the appended folder: the links then go to the chosen
    // folder itself.
    const bool wine = RunningOnWine();
    const std::wstring shown = wine ? programs + L"\\Vestrilo Tools" : meant;
    robot::wait_until([&] { return setup.Text(FolderEdit) == shown; }, "the chosen folder on the page",
                      robot::default_timeout);
    if (wine)
        std::printf("Wine gap: the browse dialog answered the tree's selection, not its edit box\n");
    const std::wstring menu = wine ? chosen : chosen + L"\\Vestrilo 1";
    setup.Click(DesktopShortcut);
    robot::wait_until([&] { return !setup.State(DesktopShortcut).checked; }, "the desktop box cleared",
                      robot::default_timeout);
    EXPECT_TRUE(setup.State(MenuShortcut).checked);
    setup.Click(Next);
    setup.WaitForPage(Page::Progress);
    const std::vector<std::wstring> summary = Lines(setup.Text(LogBox));
    ASSERT_EQ(summary.size(), 4u) << U8(setup.Text(LogBox));
    EXPECT_EQ(summary[2], L"Installation Folder: \"" + typed + L"\".");
    InstallFromProgressPage(setup);

    // Files in the typed folder, links in the chosen one, nothing on the desktop but the samples.
    e2e::MachineFolders where = folders;
    where.install_folder = typed;
    ExpectPayloadInstalled(where);
    EXPECT_EQ(e2e::LinkTarget(menu + L"\\Vestrilo 1.22.lnk"), typed + L"\\Vestrilo.exe");
    EXPECT_EQ(e2e::LinkTarget(menu + L"\\Uninstall Vestrilo.lnk"), typed + L"\\Uninstall.exe");
    EXPECT_FALSE(ovtest::PathExists(folders.common_desktop + L"\\Vestrilo 1.22.lnk"));
    auto values = e2e::KeyValues(e2e::ProductKey);
    EXPECT_EQ(values[L"UninstallString"], typed + L"\\Uninstall.exe");
    EXPECT_EQ(values[L"DisplayIcon"], typed + L"\\Vestrilo.exe,0");
    const std::vector<std::wstring> log = ReadLogLines(typed + L"\\Uninstall.ulog");
    ASSERT_GE(log.size(), 6u);
    EXPECT_EQ(log[3], L"// Install Path : " + typed);
    EXPECT_EQ(log[4], L"// Shortcut Path : " + menu);
    for (const LogEntry& entry : ReadLogEntries(typed + L"\\Uninstall.ulog"))
        EXPECT_TRUE(entry.ok) << U8(entry.path);

    // And nothing else on the machine.
    const std::vector<std::wstring> unexpected =
        UnexpectedDifferences(Differences(before, TakeMachineSnapshot(roots)),
                              {typed, folders.common_appdata + L"\\Orvane & Drey", folders.sample_folder, menu,
                               L"HKLM\\" + std::wstring(e2e::ProductKey), L"HKLM\\Software\\Classes\\.vestrilo",
                               L"HKLM\\Software\\Classes\\Vestrilo.Document"});
    EXPECT_TRUE(unexpected.empty()) << Describe(unexpected);
}

// A second run over a first installation: the reinstallation's texts, Cancel at once on the
// first page, the earlier folder fixed, the user's shared data kept, each file logged once.
TEST_F(Scenario, ReinstallationKeepsTheUsersSharedDataAndLogsEachFileOnce) {
    InstallQuick(temp.environment());
    const std::vector<e2e::PayloadFile> payload = e2e::ReadPayloadListing(folders);
    const auto shared = std::find_if(payload.begin(), payload.end(), [](const auto& f) { return f.kind == 3; });
    ASSERT_NE(shared, payload.end());
    const std::string changed = ovtest::ReadWholeFile(shared->installed_path) + "the user's own settings";
    ASSERT_TRUE(ovtest::WriteFileWithAttributes(shared->installed_path, changed));

    {
        SetupSession setup(temp.environment());
        setup.WaitForPage(Page::Start);
        EXPECT_EQ(setup.Text(InfoBox), L"'Vestrilo 1.22' is already installed.\r\nDo you confirm Reinstallation ?");
        EXPECT_EQ(setup.Text(StatusLine), L"Click on 'Next' to continue or on 'Cancel' to exit Installation.");
        setup.Click(Cancel);
        EXPECT_EQ(setup.WaitExit(), 0u);
    }
    const std::vector<std::wstring> roots = Roots();
    const MachineSnapshot before = TakeMachineSnapshot(roots);

    SetupSession setup(temp.environment());
    setup.WaitForPage(Page::Start);
    setup.Click(Next);
    setup.WaitForPage(Page::Method);
    setup.Click(Advanced);
    setup.Click(Next);
    setup.WaitForPage(Page::Folder);
    EXPECT_EQ(setup.Text(FolderEdit), folders.install_folder);
    EXPECT_TRUE(ReadOnlyEdit(setup, FolderEdit));
    EXPECT_FALSE(setup.State(FolderPrompt).enabled);
    EXPECT_FALSE(setup.State(Browse).enabled);
    setup.Click(Next);
    setup.WaitForPage(Page::Shortcut);
    setup.Click(Next);
    InstallFromProgressPage(setup);

    EXPECT_EQ(ovtest::ReadWholeFile(shared->installed_path), changed);
    std::map<std::wstring, int> logged;
    for (const LogEntry& entry : ReadLogEntries(folders.install_folder + L"\\Uninstall.ulog"))
        if (entry.kind == 1)
            ++logged[entry.path];
    EXPECT_EQ(logged.size(), payload.size());
    for (const e2e::PayloadFile& file : payload)
        EXPECT_EQ(logged[file.installed_path], 1) << U8(file.installed_path);

    // The machine: the same files (the user's change kept); only the log and the registration
    // may differ from the first installation's.
    std::vector<std::wstring> differences = Differences(before, TakeMachineSnapshot(roots));
    // The links are written again and carry their target's file times, which changed.
    for (const std::wstring& file :
         {folders.install_folder + L"\\Uninstall.ulog", folders.start_menu_folder + L"\\Vestrilo 1.22.lnk",
          folders.start_menu_folder + L"\\Uninstall Vestrilo.lnk", folders.common_desktop + L"\\Vestrilo 1.22.lnk"})
        std::erase(differences, L"changed: " + file);
    EXPECT_TRUE(differences.empty()) << Describe(differences);
}

// An update from Vestrilo 1.21, installed by its own setup program into a typed folder.
TEST_F(Scenario, UpdateFromTheOlderVersionSkipsSamplesAndNamesTheOldTitle) {
    const std::wstring older_folder = folders.program_files + L"\\Orvane & Drey\\Vestrilo Older";
    {
        SetupSession older(temp.environment(), OLDER_SETUP_EXE);
        EXPECT_EQ(robot::text_of(older.frame()), L"Installer \u2013 Vestrilo 1.21");
        older.WaitForPage(Page::Start);
        older.Click(Next);
        older.WaitForPage(Page::Method);
        older.Click(Advanced);
        older.Click(Next);
        older.WaitForPage(Page::Folder);
        older.Type(FolderEdit, older_folder);
        older.Click(Next);
        older.WaitForPage(Page::Shortcut);
        older.Click(Next);
        InstallFromProgressPage(older);
    }
    EXPECT_EQ(e2e::KeyValues(e2e::ProductKey)[L"DisplayVersion"], L"1.21.0.0");
    e2e::MachineFolders where = folders;
    where.install_folder = older_folder;
    const std::vector<e2e::PayloadFile> payload = e2e::ReadPayloadListing(where);
    const auto sample = std::find_if(payload.begin(), payload.end(), [](const auto& f) { return f.kind == 4; });
    ASSERT_NE(sample, payload.end());
    const std::string own_sample = ovtest::ReadWholeFile(sample->installed_path) + "<!-- the user's own -->";
    ASSERT_TRUE(ovtest::WriteFileWithAttributes(sample->installed_path, own_sample));

    SetupSession setup(temp.environment());
    setup.WaitForPage(Page::Start);
    EXPECT_EQ(setup.Text(InfoBox), L"Update from 'Vestrilo 1.21' to 'Vestrilo 1.22'.");
    setup.Click(Next);
    setup.WaitForPage(Page::Method);
    setup.Click(Advanced);
    setup.Click(Next);
    setup.WaitForPage(Page::Folder);
    EXPECT_EQ(setup.Text(FolderEdit), older_folder);
    EXPECT_TRUE(ReadOnlyEdit(setup, FolderEdit));
    setup.Click(Next);
    setup.WaitForPage(Page::Shortcut);
    const std::wstring programs = folders.common_programs.substr(folders.common_programs.find_last_of(L'\\') + 1);
    EXPECT_EQ(setup.Text(FolderEdit), programs + L"\\Orvane & Drey\\Vestrilo 1");
    setup.Click(Next);
    setup.WaitForPage(Page::Progress);
    setup.Click(Next);
    ASSERT_EQ(setup.WaitForInstallationEnd(), e2e::InstallationComplete);
    const std::wstring progress = setup.Text(LogBox);
    // No line for the samples; the shared data the earlier log lists is skipped silently too.
    for (const e2e::PayloadFile& file : payload)
        EXPECT_EQ(progress.find(file.installed_path) != std::wstring::npos, file.kind < 3) << U8(file.installed_path);
    setup.Click(Next);
    setup.WaitForPage(Page::Final);
    setup.Click(Cancel);
    EXPECT_EQ(setup.WaitExit(), 0u);

    ExpectPayloadInstalled(where, {4});
    EXPECT_EQ(ovtest::ReadWholeFile(sample->installed_path), own_sample);
    const std::vector<std::wstring> log = ReadLogLines(older_folder + L"\\Uninstall.ulog");
    ASSERT_GE(log.size(), 4u);
    EXPECT_EQ(log[2], L"// Install Vestrilo 1.22 -- Update (Vestrilo 1.21)");
    EXPECT_EQ(log[3], L"// Install Path : " + older_folder);
    auto values = e2e::KeyValues(e2e::ProductKey);
    EXPECT_EQ(values[L"DisplayName"], L"Vestrilo 1.22");
    EXPECT_EQ(values[L"DisplayVersion"], L"1.22.0.1");
}

// The files of the programs' temporary folder (what an installation left there).
std::vector<std::wstring> FolderContents(const std::wstring& folder) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..")
            names.push_back(name);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

// A reinstallation and an update from 1.21 that fail (a file of the earlier installation held
// open by another program, late in the archive) give back the earlier installation byte for
// byte: its files and their attributes, the user's shared data, its samples, its log, the
// Uninstall key's values and its links; nothing is left in the temporary folder.
struct EarlierCase {
    const char* name;
    bool older; // the earlier installation is Vestrilo 1.21's
};

class FailedRunOverAnEarlierInstallation : public Scenario, public ::testing::WithParamInterface<EarlierCase> {};

TEST_P(FailedRunOverAnEarlierInstallation, GivesBackTheEarlierInstallationByteForByte) {
    const EarlierCase& c = GetParam();
    InstallQuick(temp.environment(), c.older ? OLDER_SETUP_EXE : SETUP_EXE);
    const std::vector<e2e::PayloadFile> payload = e2e::ReadPayloadListing(folders);
    const auto shared = std::find_if(payload.begin(), payload.end(), [](const auto& f) { return f.kind == 3; });
    ASSERT_NE(shared, payload.end());
    ASSERT_TRUE(ovtest::WriteFileWithAttributes(shared->installed_path,
                                                ovtest::ReadWholeFile(shared->installed_path) + "the user's own"));
    const std::vector<std::wstring> roots = Roots();
    const MachineSnapshot before = TakeMachineSnapshot(roots);
    const std::wstring held_path = folders.install_folder + L"\\Lang\\VestriloDEU.dll";
    HANDLE held = CreateFileW(held_path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    {
        SetupSession setup(temp.environment());
        setup.GoToProgressQuick();
        setup.Click(Next);
        const std::wstring status = setup.WaitForInstallationEnd();
        CloseHandle(held);
        held = INVALID_HANDLE_VALUE;
        EXPECT_EQ(status, L"Installation failed (Error Code 1:00000020).");
        EXPECT_EQ(Lines(setup.Text(LogBox)).back(), L"Copying File  " + e2e::Quoted(held_path) + L"...Failed");
        setup.Click(Cancel);
        setup.Answer(IDYES);
        EXPECT_EQ(setup.WaitExit(), 0u);
    }
    if (held != INVALID_HANDLE_VALUE)
        CloseHandle(held);
    const std::vector<std::wstring> differences = Differences(before, TakeMachineSnapshot(roots));
    EXPECT_TRUE(differences.empty()) << Describe(differences);
    EXPECT_EQ(FolderContents(temp.path()), std::vector<std::wstring>{});
    EXPECT_EQ(e2e::KeyValues(e2e::ProductKey)[L"DisplayVersion"], c.older ? L"1.21.0.0" : L"1.22.0.1");
}

INSTANTIATE_TEST_SUITE_P(Earlier, FailedRunOverAnEarlierInstallation,
                         ::testing::Values(EarlierCase{"Reinstallation", false}, EarlierCase{"Update", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The update from 1.21 as a whole: its links are replaced by 1.22's, the merged log keeps 1.21's
// sample entries (the update installs no samples), and the uninstaller then gives back the
// machine as it was before 1.21 was installed, but for the shared data it keeps by design.
TEST_F(Scenario, UpdateReplacesTheOlderLinksAndUninstallsToTheMachineBefore) {
    const std::vector<std::wstring> roots = Roots();
    const MachineSnapshot before = TakeMachineSnapshot(roots);
    InstallQuick(temp.environment(), OLDER_SETUP_EXE);
    const std::wstring older_link = L"\\Vestrilo 1.21.lnk", link = L"\\Vestrilo 1.22.lnk";
    ASSERT_TRUE(e2e::FileExists(folders.start_menu_folder + older_link));
    ASSERT_TRUE(e2e::FileExists(folders.common_desktop + older_link));
    std::vector<LogEntry> older_samples;
    for (const LogEntry& entry : ReadLogEntries(folders.install_folder + L"\\Uninstall.ulog"))
        if (entry.kind == 1 && entry.value == 4)
            older_samples.push_back(entry);
    ASSERT_FALSE(older_samples.empty());

    InstallQuick(temp.environment());
    const std::wstring program = folders.install_folder + L"\\Vestrilo.exe";
    EXPECT_FALSE(e2e::FileExists(folders.start_menu_folder + older_link));
    EXPECT_FALSE(e2e::FileExists(folders.common_desktop + older_link));
    EXPECT_EQ(e2e::LinkTarget(folders.start_menu_folder + link), program);
    EXPECT_EQ(e2e::LinkTarget(folders.common_desktop + link), program);
    const std::vector<LogEntry> merged = ReadLogEntries(folders.install_folder + L"\\Uninstall.ulog");
    for (const LogEntry& sample : older_samples) {
        const auto found = std::find_if(merged.begin(), merged.end(), [&](const LogEntry& e) {
            return e.kind == 1 && e.value == 4 && e.ok && e.path == sample.path;
        });
        EXPECT_NE(found, merged.end()) << U8(sample.path);
        EXPECT_TRUE(e2e::FileExists(sample.path)) << U8(sample.path);
    }

    const std::wstring uninstall_string = e2e::KeyValues(e2e::ProductKey)[L"UninstallString"];
    ASSERT_FALSE(uninstall_string.empty());
    EXPECT_EQ(RunUninstaller(uninstall_string, temp.environment(), IDYES, temp.path()), 0u);
    std::vector<std::wstring> kept;
    const std::wstring maker = folders.common_appdata + L"\\Orvane & Drey";
    for (const std::wstring& folder : {maker, maker + L"\\Modules", maker + L"\\Modules\\Vestrilo"})
        kept.push_back(L"added: " + folder);
    for (const e2e::PayloadFile& file : e2e::ReadPayloadListing(folders))
        if (file.kind == 3)
            kept.push_back(L"added: " + file.installed_path);
    std::sort(kept.begin(), kept.end());
    const std::vector<std::wstring> differences = Differences(before, TakeMachineSnapshot(roots));
    EXPECT_EQ(differences, kept) << Describe(differences);
}

// An installation over a log that cannot be read to its end (cut inside a character): the copy
// kept of it is recorded in the new log, so the uninstaller leaves no product folder behind.
TEST_F(Scenario, DamagedLogKeptByAReinstallationIsRemovedByTheUninstaller) {
    InstallQuick(temp.environment());
    const std::wstring log = folders.install_folder + L"\\Uninstall.ulog";
    std::string bytes = ovtest::ReadWholeFile(log);
    ASSERT_GT(bytes.size(), 100u);
    bytes.pop_back(); // the last line ends inside a UTF-16 code unit
    ASSERT_TRUE(ovtest::WriteFileWithAttributes(log, bytes, FILE_ATTRIBUTE_READONLY));

    InstallQuick(temp.environment());
    const std::wstring kept = log + L".damaged";
    ASSERT_TRUE(e2e::FileExists(kept));
    EXPECT_EQ(ovtest::ReadWholeFile(kept), bytes);
    const std::vector<LogEntry> entries = ReadLogEntries(log);
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries.back().kind, 1);
    EXPECT_EQ(entries.back().path, kept);

    const std::wstring uninstall_string = e2e::KeyValues(e2e::ProductKey)[L"UninstallString"];
    EXPECT_EQ(RunUninstaller(uninstall_string, temp.environment(), IDYES, temp.path()), 0u);
    EXPECT_FALSE(e2e::FileExists(kept));
    EXPECT_FALSE(e2e::FolderExists(folders.install_folder));
    EXPECT_FALSE(e2e::FolderExists(folders.program_files + L"\\Orvane & Drey"));
}

// Browse on the folder page starts from the folder typed there (the browser's edit box shows it
// with the product's folder appended), Cancel in the browser keeps the typed text, and Back
// from the folder page keeps an edited folder.
TEST_F(Scenario, BrowseStartsFromTheTypedFolderAndBackKeepsTheEditedOne) {
    const std::wstring base = L"C:\\Browse Start";
    const std::wstring typed = base + L"\\Typed Here";
    extra_cleanup = {base};
    ASSERT_EQ(SHCreateDirectoryExW(nullptr, typed.c_str(), nullptr), ERROR_SUCCESS);

    SetupSession setup(temp.environment());
    setup.WaitForPage(Page::Start);
    setup.Click(Next);
    setup.WaitForPage(Page::Method);
    setup.Click(Advanced);
    setup.Click(Next);
    setup.WaitForPage(Page::Folder);
    setup.Type(FolderEdit, typed);
    setup.Click(Browse);
    HWND browser = nullptr;
    robot::wait_until([&] { return (browser = FindFolderBrowser(setup)) != nullptr; }, "the folder browser",
                      robot::default_timeout);
    const HWND edit = BrowserEdit(browser);
    ASSERT_NE(edit, nullptr) << "the browser has no edit box";
    robot::wait_until([&] { return robot::text_of(edit) == typed + L"\\Vestrilo 1"; },
                      "the browser to start from the typed folder", robot::default_timeout);
    robot::click(GetDlgItem(browser, IDCANCEL));
    robot::wait_until([&] { return !IsWindow(browser) || !IsWindowVisible(browser); }, "the folder browser closed",
                      robot::default_timeout);
    EXPECT_EQ(setup.Text(FolderEdit), typed);

    // An edited folder survives Back and Next.
    const std::wstring edited = typed + L"\\Edited";
    setup.Type(FolderEdit, edited);
    setup.Click(Back);
    setup.WaitForPage(Page::Method);
    setup.Click(Next);
    setup.WaitForPage(Page::Folder);
    EXPECT_EQ(setup.Text(FolderEdit), edited);
    setup.Click(Cancel);
    setup.Answer(IDYES);
    EXPECT_EQ(setup.WaitExit(), 0u);
}

// The product running: Setup.exe asks to close it, again on Retry while it runs, and opens the
// wizard once it has ended; Cancel in that box ends Setup.exe.
TEST_F(Scenario, RunningProductMustBeClosedFirst) {
    InstallQuick(temp.environment());
    const std::wstring program = folders.install_folder + L"\\Vestrilo.exe";
    const auto start_product = [&] {
        robot::process product = robot::process::start(program);
        robot::wait_for_window(product.id(), L"VestriloMainWindow");
        return product;
    };
    const auto close_product = [](const robot::process& product) {
        PostMessageW(robot::wait_for_window(product.id(), L"VestriloMainWindow"), WM_CLOSE, 0, 0);
        product.wait_exit();
    };
    const std::wstring close_text = L"You should close 'Vestrilo' before continuing Installation.";

    robot::process product = start_product();
    {
        robot::process setup = robot::process::start(SETUP_EXE);
        const HWND box = robot::wait_for_message_box(setup.id());
        const robot::message_box_info info = robot::read_message_box(box);
        EXPECT_EQ(info.text, close_text);
        EXPECT_EQ(info.caption, L"Installer \u2013 Vestrilo 1.22");
        EXPECT_EQ(info.icon, robot::box_icon::exclamation);
        EXPECT_EQ(info.buttons, (std::vector<int>{IDRETRY, IDCANCEL}));
        robot::answer(box, IDCANCEL);
        EXPECT_EQ(setup.wait_exit(), 0u);
        EXPECT_EQ(robot::find_window(setup.id()), nullptr);
    }
    {
        robot::process setup = robot::process::start(SETUP_EXE);
        const HWND first = robot::wait_for_message_box(setup.id());
        robot::answer(first, IDRETRY);
        HWND again = nullptr;
        robot::wait_until(
            [&] {
                again = robot::find_message_box(setup.id());
                return again && again != first;
            },
            "the box again after Retry", robot::default_timeout);
        EXPECT_EQ(robot::read_message_box(again).text, close_text);
        close_product(product);
        robot::answer(again, IDRETRY);
        const HWND frame = robot::wait_for_window(setup.id());
        EXPECT_EQ(robot::find_message_box(setup.id()), nullptr);
        robot::wait_until([&] { return robot::find_control(frame, 1023) != nullptr; }, "the start page",
                          robot::default_timeout);
        // A reinstallation: Cancel on the first page leaves at once.
        robot::click(robot::control(frame, Cancel));
        EXPECT_EQ(setup.wait_exit(), 0u);
    }
}

// The language of the earlier installation ("OvLanguage") over a French user locale: German
// for 2; 11 is no language the program offers at start, so the user's French stands.
TEST_F(Scenario, UserLocaleFrenchWithLanguageOfTheEarlierInstallation) {
    struct Case {
        DWORD language;
        const wchar_t* title;
    };
    const Case cases[] = {{2, L"Installationsprogramm \u2013 Vestrilo 1.22"}, {11, L"Installeur \u2013 Vestrilo 1.22"}};
    bool french_user = true;
    for (const Case& c : cases) {
        HKEY key = nullptr;
        ASSERT_EQ(
            RegCreateKeyExW(HKEY_LOCAL_MACHINE, e2e::ProductKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
        RegSetValueExW(key, L"OvLanguage", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&c.language), sizeof(DWORD));
        RegCloseKey(key);
        SetupSession setup(temp.environment());
        setup.WaitForPage(Page::Start);
        const std::wstring title = robot::text_of(setup.frame());
        if (c.language == 11 && title == L"Installer \u2013 Vestrilo 1.22")
            french_user = false; // the program did not get a French user locale at all
        else
            EXPECT_EQ(title, c.title) << "OvLanguage " << c.language;
        setup.Click(Cancel);
        EXPECT_EQ(setup.WaitExit(), 0u);
    }
    if (!french_user)
        GTEST_SKIP() << "the program got no French user locale: Wine takes it from the Unix locale of the test "
                        "process (its ctest entry sets LC_ALL=fr_FR.UTF-8); only OvLanguage 2 was checked";
}

// Installed, then removed by the product's uninstaller: the machine is as before, but for the
// shared data the uninstaller keeps by design.
TEST_F(Scenario, UninstallerLeavesTheMachineAsBeforeButTheSharedData) {
    const std::vector<std::wstring> roots = Roots();
    const MachineSnapshot before = TakeMachineSnapshot(roots);
    InstallQuick(temp.environment());
    const std::wstring uninstall_string = e2e::KeyValues(e2e::ProductKey)[L"UninstallString"];
    ASSERT_FALSE(uninstall_string.empty());
    EXPECT_EQ(RunUninstaller(uninstall_string, temp.environment(), IDYES, temp.path()), 0u);

    std::vector<std::wstring> kept;
    const std::wstring maker = folders.common_appdata + L"\\Orvane & Drey";
    for (const std::wstring& folder : {maker, maker + L"\\Modules", maker + L"\\Modules\\Vestrilo"})
        kept.push_back(L"added: " + folder);
    for (const e2e::PayloadFile& file : e2e::ReadPayloadListing(folders))
        if (file.kind == 3)
            kept.push_back(L"added: " + file.installed_path);
    std::sort(kept.begin(), kept.end());
    const std::vector<std::wstring> differences = Differences(before, TakeMachineSnapshot(roots));
    EXPECT_EQ(differences, kept) << Describe(differences);
}

// DLLs planted beside the programs under the names of system DLLs that Windows takes from a
// program's own folder first (those that are not among its known DLLs). Wine takes a DLL from
// the program's folder first only when WINEDLLOVERRIDES names it "n,b", which is Windows' order
// for these names; Wine reads the variable from the Unix environment of the whole process tree,
// so the test's ctest entry sets it (OV_WINEDLLOVERRIDES, see wine-env.sh).
class PlantedDlls {
public:
    PlantedDlls() {
        const std::wstring list = PLANTED_DLL_NAMES;
        for (std::size_t begin = 0; begin < list.size();) {
            const std::size_t end = std::min(list.find(L',', begin), list.size());
            names_.push_back(list.substr(begin, end - begin));
            begin = end + 1;
        }
    }
    const std::vector<std::wstring>& names() const { return names_; }

    // Puts every planted DLL into `folder`.
    void PlantInto(const std::wstring& folder) {
        for (const std::wstring& name : names_) {
            const std::wstring source = std::wstring(PLANTED_DLLS_DIR) + L"\\" + name + L".dll";
            const std::wstring target = folder + L"\\" + name + L".dll";
            if (!CopyFileW(source.c_str(), target.c_str(), FALSE))
                throw std::runtime_error("cannot plant " + U8(target));
        }
        folders_.push_back(folder);
    }

    // The marks the planted DLLs left ("uxtheme.dll loaded by C:\...\Setup.exe"), and removes them.
    std::vector<std::string> TakeMarks() const {
        std::vector<std::string> marks;
        for (const std::wstring& folder : folders_)
            for (const std::wstring& name : names_) {
                const std::wstring mark = folder + L"\\" + name + L".dll.loaded";
                if (!ovtest::PathExists(mark))
                    continue;
                const std::string text = ovtest::ReadWholeFile(mark);
                std::wstring by(reinterpret_cast<const wchar_t*>(text.data()), text.size() / sizeof(wchar_t));
                std::replace(by.begin(), by.end(), L'\n', L' ');
                marks.push_back(U8(folder + L"\\" + name) + ".dll loaded by " + U8(by));
                DeleteFileW(mark.c_str());
            }
        return marks;
    }

    // Whether `folder` holds nothing but the planted DLLs and their marks.
    bool OnlyPlantedIn(const std::wstring& folder) const {
        WIN32_FIND_DATAW found;
        HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
        if (search == INVALID_HANDLE_VALUE)
            return true;
        bool only = true;
        do {
            const std::wstring name = found.cFileName;
            if (name == L"." || name == L"..")
                continue;
            only = only && std::any_of(names_.begin(), names_.end(), [&](const std::wstring& dll) {
                       return _wcsicmp(name.c_str(), (dll + L".dll").c_str()) == 0 ||
                              _wcsicmp(name.c_str(), (dll + L".dll.loaded").c_str()) == 0;
                   });
        } while (FindNextFileW(search, &found));
        FindClose(search);
        return only;
    }

private:
    std::vector<std::wstring> names_;
    std::vector<std::wstring> folders_;
};

// Fails with the marks found when it goes, also when a step of the run failed before (a planted
// DLL may well make the program fail).
class NoMarksAtTheEnd {
public:
    NoMarksAtTheEnd(const PlantedDlls& planted, const char* run) : planted_(planted), run_(run) {}
    ~NoMarksAtTheEnd() {
        std::string found;
        for (const std::string& mark : planted_.TakeMarks())
            found += "\n  " + mark;
        if (!found.empty())
            ADD_FAILURE() << run_ << " loaded planted DLLs:" << found;
    }
    NoMarksAtTheEnd(const NoMarksAtTheEnd&) = delete;
    NoMarksAtTheEnd& operator=(const NoMarksAtTheEnd&) = delete;

private:
    const PlantedDlls& planted_;
    const char* run_;
};

// Setup.exe started from a download folder full of planted DLLs, through the folder browser and a
// whole installation; then the uninstaller with planted DLLs beside it and beside its copy in the
// temporary folder; then ovpack.exe among them. None is ever loaded.
TEST_F(Scenario, PlantedDllsBesideTheProgramsAreNeverLoaded) {
    PlantedDlls planted;
    ovtest::ScratchFolder download(L"download");
    const std::wstring folder = download.path();
    const std::wstring setup_copy = folder + L"\\Setup.exe";
    ASSERT_TRUE(CopyFileW(SETUP_EXE, setup_copy.c_str(), FALSE));
    planted.PlantInto(folder);
    planted.PlantInto(temp.path());

    // Windows' order is in force for the programs this test starts: Wine reads the overrides from
    // the environment that this process shares with them.
    wchar_t overrides[4096] = {};
    GetEnvironmentVariableW(L"WINEDLLOVERRIDES", overrides, 4096);
    for (const std::wstring& name : planted.names())
        ASSERT_NE(std::wstring(overrides).find(name), std::wstring::npos)
            << "WINEDLLOVERRIDES does not name " << U8(name) << " \"n,b\": run the ctest entry "
            << "setup_scenarios_planted_dlls, which sets it through OV_WINEDLLOVERRIDES";
    // The marks work: a planted DLL (of a name this process has not loaded yet) loaded from its
    // folder is the planted one, not Wine's own, and leaves its mark.
    {
        const auto unloaded =
            std::find_if(planted.names().begin(), planted.names().end(), [](const std::wstring& name) {
                return name != L"textshaping" && name != L"comres" && !GetModuleHandleW((name + L".dll").c_str());
            });
        ASSERT_NE(unloaded, planted.names().end());
        ovtest::ScratchFolder probe(L"planted-probe");
        const std::wstring dll = probe.path() + L"\\" + *unloaded + L".dll";
        ASSERT_TRUE(
            CopyFileW((std::wstring(PLANTED_DLLS_DIR) + L"\\" + *unloaded + L".dll").c_str(), dll.c_str(), FALSE));
        HMODULE module = LoadLibraryW(dll.c_str());
        ASSERT_NE(module, nullptr);
        FreeLibrary(module);
        ASSERT_TRUE(ovtest::PathExists(dll + L".loaded")) << U8(dll) << " left no mark";
    }

    const Environment environment = temp.environment();
    // The start menu's programs folder itself is chosen in the browser: a folder its tree always
    // shows (the page then names it, with the product's folder appended where Windows' dialog
    // hands back its edit box).
    const std::wstring chosen = folders.common_programs;
    const std::wstring programs = chosen.substr(chosen.find_last_of(L'\\') + 1);
    // The links go where the page says; they are removed there whatever happens.
    struct LinksRemoved {
        std::wstring folder;
        ~LinksRemoved() {
            for (const wchar_t* link : {L"\\Vestrilo 1.22.lnk", L"\\Uninstall Vestrilo.lnk"})
                DeleteFileW((folder + link).c_str());
        }
    } links;
    {
        const NoMarksAtTheEnd check(planted, "Setup.exe");
        SetupSession setup(environment, setup_copy);
        setup.WaitForPage(Page::Start);
        setup.Click(Next);
        setup.WaitForPage(Page::Method);
        setup.Click(Advanced);
        setup.Click(Next);
        setup.WaitForPage(Page::Folder);
        setup.Click(Next);
        setup.WaitForPage(Page::Shortcut);
        const std::wstring before_browsing = setup.Text(FolderEdit);
        setup.Click(Browse);
        HWND browser = nullptr;
        robot::wait_until([&] { return (browser = FindFolderBrowser(setup)) != nullptr; }, "the folder browser",
                          robot::default_timeout);
        ChooseInBrowser(setup, browser, chosen);
        const bool shown = [&] {
            try {
                robot::wait_until(
                    [&] {
                        // Wine's dialog may hand back a folder below the one selected.
                        const std::wstring text = setup.Text(FolderEdit);
                        return text != before_browsing && text.rfind(programs, 0) == 0;
                    },
                    "the chosen folder on the page", robot::default_timeout);
                return true;
            } catch (const std::exception&) {
                return false;
            }
        }();
        ASSERT_TRUE(shown) << "the page shows \"" << U8(setup.Text(FolderEdit)) << "\" after the browser";
        links.folder = chosen.substr(0, chosen.size() - programs.size()) + setup.Text(FolderEdit);
        if (links.folder.size() > chosen.size() + 12 &&
            links.folder.substr(links.folder.size() - 11) == L"\\Vestrilo 1")
            extra_cleanup = {links.folder};
        setup.Click(Next);
        InstallFromProgressPage(setup);
    }
    ExpectPayloadInstalled(folders);

    // The uninstaller, with planted DLLs beside it; its copy runs from the temporary folder.
    const std::wstring uninstall_string = e2e::KeyValues(e2e::ProductKey)[L"UninstallString"];
    ASSERT_FALSE(uninstall_string.empty());
    const std::wstring installed = uninstall_string.substr(0, uninstall_string.find_last_of(L'\\'));
    planted.PlantInto(installed);
    {
        const NoMarksAtTheEnd check(planted, "the uninstaller and its copy");
        robot::start_options options;
        options.environment = environment;
        robot::process uninstaller = robot::process::start(uninstall_string, options);
        robot::answer(robot::wait_for_message_box(uninstaller.id()), IDYES);
        EXPECT_EQ(uninstaller.wait_exit(robot::milliseconds(60000)), 0u);
        robot::wait_until([&] { return !ovtest::PathExists(uninstall_string) && planted.OnlyPlantedIn(temp.path()); },
                          "the uninstaller and its copy in the temporary folder gone", robot::milliseconds(30000));
    }

    // The maker's tool among planted DLLs.
    const NoMarksAtTheEnd check(planted, "ovpack.exe");
    const std::wstring ovpack_copy = folder + L"\\ovpack.exe";
    ASSERT_TRUE(CopyFileW(OVPACK_EXE, ovpack_copy.c_str(), FALSE));
    const auto verified =
        ovtest::RunAndCapture(L"\"" + ovpack_copy + L"\" verify \"" + robot::wide(OV_SETUP_PAYLOAD_FILE) + L"\"");
    ASSERT_TRUE(verified.has_value());
    EXPECT_EQ(verified->exit_code, 0u) << verified->output;
}

} // namespace
