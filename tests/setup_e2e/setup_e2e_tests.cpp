// The real Setup.exe under Wine, driven through its windows as a user drives it, and the machine
// checked afterwards.
#include "tests/common/run_process.hpp"
#include "tests/common/tree_snapshot.hpp"
#include "tests/robot/robot.hpp"
#include "tests/setup_e2e/setup_machine.hpp"
#include "tests/setup_e2e/setup_session.hpp"
#include "tests/setup_e2e/setup_variant.hpp"

#include <gtest/gtest.h>

#include <boost/crc.hpp>
#include <boost/iostreams/filter/bzip2.hpp>
#include <boost/iostreams/filtering_stream.hpp>
#include <boost/iostreams/device/back_inserter.hpp>

#include <algorithm>
#include <set>
#include <sstream>

using namespace e2e;
namespace robot = ov::robot;

namespace {

constexpr int Next = IDOK, Cancel = IDCANCEL, Back = 3;
constexpr int StatusLine = 1003, InfoBox = 1016, LogBox = 1015, LanguageList = 1023, Quick = 1018, Advanced = 1019,
              FolderEdit = 1007, MenuShortcut = 1011, DesktopShortcut = 1010, Copyright = 1020, Browse = 1006;

const std::wstring NoComplete = L"Installation is not complete.\r\n\r\nDo you still confirm exit Installation ?";

bool AllDashes(const std::wstring& line) {
    return line.size() > 10 && std::all_of(line.begin(), line.end(), [](wchar_t c) { return c == L'-'; });
}

// The record of an installed version 2.0: the Uninstall key naming a main program of that version.
void InstallNewerVersion() {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, ProductKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const std::wstring icon = std::wstring(NEWER_PROGRAM) + L",0";
    RegSetValueExW(key, L"DisplayIcon", 0, REG_SZ, reinterpret_cast<const BYTE*>(icon.c_str()),
                   DWORD((icon.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
}

// Each scenario starts from a machine without the product and leaves none behind.
class SetupTest : public ::testing::Test {
protected:
    void SetUp() override { ResetMachine(); }
    void TearDown() override { ResetMachine(); }
    const MachineFolders folders = Folders();
};

// The quick installation of a first-time user, in English, from the first page to the exit, and
// everything it leaves on the machine.
TEST_F(SetupTest, FreshQuickInstallationInstallsTheWholeProduct) {
    SetupSession setup;
    EXPECT_EQ(robot::text_of(setup.frame()), L"Installer \u2013 Vestrilo 1.22");
    setup.WaitForPage(Page::Start);
    setup.Picture(L"1-start");
    EXPECT_EQ(setup.Text(InfoBox), L"'Vestrilo 1.22' Installation.");
    EXPECT_EQ(setup.Text(Copyright), L"'Vestrilo 1.22' is protected by copyright law.");
    EXPECT_EQ(setup.Text(StatusLine), L"Click on 'Next' to continue.");
    EXPECT_FALSE(setup.State(Back).enabled);

    setup.Click(Next);
    setup.WaitForPage(Page::Method);
    setup.Picture(L"2-method");
    EXPECT_TRUE(setup.State(Quick).checked);
    EXPECT_FALSE(setup.State(Advanced).checked);
    EXPECT_TRUE(setup.State(Back).enabled);

    setup.Click(Next);
    setup.WaitForPage(Page::Progress);
    setup.Picture(L"3-progress");
    EXPECT_EQ(setup.Text(Next), L"Install");
    EXPECT_EQ(setup.Text(StatusLine), L"Click on 'Install' to start Installation.");
    const std::vector<std::wstring> summary = Lines(setup.Text(LogBox));
    ASSERT_EQ(summary.size(), 5u) << robot::utf8(setup.Text(LogBox));
    EXPECT_EQ(summary[0], L"'Vestrilo 1.22' Installation.");
    EXPECT_NE(summary[1].find(L" Installation Options "), std::wstring::npos);
    EXPECT_EQ(summary[1].front(), L'-');
    EXPECT_EQ(summary[2], L"Installation Folder: \"" + folders.install_folder + L"\".");
    EXPECT_EQ(summary[3], L"Creating a Shortcut in the Start Menu (Folder \"" + folders.start_menu_folder + L"\").");
    EXPECT_EQ(summary[4], L"Creating a Shortcut on the Desktop.");

    setup.Click(Next);
    ASSERT_EQ(setup.WaitForInstallationEnd(), InstallationComplete);
    setup.Picture(L"4-installed");
    EXPECT_FALSE(setup.State(Back).enabled);
    EXPECT_EQ(setup.Text(Next), L"Next  >");
    EXPECT_EQ(setup.Text(Cancel), L"Exit");

    // The log: the summary, a separator, then one line per step, each ending in OK.
    const std::vector<PayloadFile> payload = ReadPayloadListing(folders);
    ASSERT_EQ(payload.size(), 54u);
    std::vector<std::wstring> expected(summary.begin(), summary.end());
    expected.push_back(L"<dashes>");
    expected.push_back(L"Preparing Installation...OK");
    for (const PayloadFile& file : payload)
        expected.push_back(L"Copying File  " + Quoted(file.installed_path) + L"...OK");
    expected.push_back(L"Shortcuts Creation...OK");
    expected.push_back(L"Registry Data Writing...OK");
    expected.push_back(L"Installation Data Writing...OK");
    std::vector<std::wstring> log = Lines(setup.Text(LogBox));
    ASSERT_EQ(log.size(), expected.size()) << robot::utf8(setup.Text(LogBox));
    EXPECT_TRUE(AllDashes(log[5])) << robot::utf8(log[5]);
    log[5] = L"<dashes>";
    for (size_t i = 0; i < log.size(); ++i)
        EXPECT_EQ(log[i], expected[i]) << "log line " << i;

    setup.Click(Next);
    setup.WaitForPage(Page::Final);
    setup.Picture(L"5-final");
    EXPECT_EQ(setup.Text(InfoBox), L"Installation is complete.");
    EXPECT_EQ(setup.Text(StatusLine), L"Click on 'Exit' to exit Installation.");
    EXPECT_TRUE(setup.State(Back).enabled);
    EXPECT_FALSE(setup.State(Next).enabled);
    setup.Click(Cancel);
    EXPECT_EQ(setup.WaitExit(), 0u);

    // Every file of the payload, with the CRC the maker's tool lists.
    for (const PayloadFile& file : payload) {
        std::uint32_t crc = 0;
        ASSERT_TRUE(FileCrc32(file.installed_path, crc)) << robot::utf8(file.installed_path);
        EXPECT_EQ(crc, file.crc) << robot::utf8(file.installed_path);
    }
    const std::wstring program = folders.install_folder + L"\\Vestrilo.exe";
    const std::wstring uninstaller = folders.install_folder + L"\\Uninstall.exe";
    EXPECT_TRUE(GetFileAttributesW(program.c_str()) & FILE_ATTRIBUTE_READONLY);
    EXPECT_TRUE(GetFileAttributesW(uninstaller.c_str()) & FILE_ATTRIBUTE_READONLY);

    // The Uninstall entry's twelve values.
    std::map<std::wstring, std::wstring> values = KeyValues(ProductKey);
    EXPECT_EQ(values.size(), 12u);
    EXPECT_EQ(values[L"DisplayName"], L"Vestrilo 1.22");
    EXPECT_EQ(values[L"UninstallString"], uninstaller);
    EXPECT_EQ(values[L"DisplayIcon"], program + L",0");
    EXPECT_EQ(values[L"DisplayVersion"], L"1.22.0.1");
    EXPECT_EQ(values[L"Publisher"], L"Orvane & Drey");
    for (const wchar_t* name : {L"URLInfoAbout", L"HelpLink", L"URLUpdateInfo", L"HelpTelephone"})
        EXPECT_FALSE(values[name].empty()) << robot::utf8(name);
    EXPECT_EQ(values[L"NoModify"], L"1");
    EXPECT_EQ(values[L"NoRepair"], L"1");
    EXPECT_EQ(values[L"OvLanguage"], L"1"); // English

    // The three shortcuts.
    EXPECT_EQ(LinkTarget(folders.start_menu_folder + L"\\Vestrilo 1.22.lnk"), program);
    EXPECT_EQ(LinkTarget(folders.start_menu_folder + L"\\Uninstall Vestrilo.lnk"), uninstaller);
    EXPECT_EQ(LinkTarget(folders.common_desktop + L"\\Vestrilo 1.22.lnk"), program);

    // The product registered itself in its registration run.
    EXPECT_EQ(KeyValues(L"Software\\Classes\\.vestrilo")[L""], L"Vestrilo.Document");
    EXPECT_TRUE(KeyExists(L"Software\\Classes\\Vestrilo.Document"));

    // The uninstall log, read back by the maker's tool: every file and the other actions, ok.
    const std::wstring ulog = folders.install_folder + L"\\Uninstall.ulog";
    auto read = ovtest::RunAndCapture(std::wstring(L"\"") + OVPACK_EXE + L"\" log \"" + ulog + L"\"");
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->exit_code, 0u) << read->output;
    std::set<std::string> logged_files;
    int failed = 0;
    std::istringstream lines(read->output);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> fields;
        std::istringstream split(line);
        for (std::string field; std::getline(split, field, '\t');)
            fields.push_back(field);
        if (fields.size() == 5 && fields[1] == "1")
            logged_files.insert(fields[4]);
        if (fields.size() == 5 && fields[3] != "1")
            ++failed;
    }
    EXPECT_EQ(failed, 0) << read->output;
    for (const PayloadFile& file : payload)
        EXPECT_EQ(logged_files.count(robot::utf8(file.installed_path)), 1u) << robot::utf8(file.installed_path);
    EXPECT_NE(read->output.find("title\tVestrilo 1.22"), std::string::npos) << read->output;
}

// The quick and advanced paths through the pages, Back, and Cancel with its question.
TEST_F(SetupTest, PagesFollowTheMethodAndCancelAsksBeforeLeaving) {
    SetupSession setup;
    setup.WaitForPage(Page::Start);

    // Cancel on the first page of a first installation asks; No keeps everything.
    setup.Click(Cancel);
    robot::message_box_info box = setup.WaitForBox();
    EXPECT_EQ(box.text, NoComplete);
    EXPECT_EQ(box.caption, L"Installer \u2013 Vestrilo 1.22");
    EXPECT_EQ(box.icon, robot::box_icon::question);
    EXPECT_EQ(box.buttons, (std::vector<int>{IDYES, IDNO}));
    setup.Answer(IDNO);
    EXPECT_TRUE(setup.Running());
    EXPECT_EQ(setup.CurrentPage(), Page::Start);

    // Advanced: every page in turn, with the default folders.
    setup.Click(Next);
    setup.WaitForPage(Page::Method);
    setup.Click(Advanced);
    setup.Click(Next);
    setup.WaitForPage(Page::Folder);
    EXPECT_EQ(setup.Text(FolderEdit), folders.install_folder);
    EXPECT_TRUE(setup.State(FolderEdit).enabled);
    setup.Click(Next);
    setup.WaitForPage(Page::Shortcut);
    EXPECT_TRUE(setup.State(MenuShortcut).checked);
    EXPECT_TRUE(setup.State(DesktopShortcut).checked);
    // The start-menu folder, shown relative to the start menu: the programs folder's own name first.
    const std::wstring relative = setup.Text(FolderEdit);
    const std::wstring programs = folders.common_programs.substr(folders.common_programs.find_last_of(L'\\') + 1);
    EXPECT_EQ(relative, programs + L"\\Orvane & Drey\\Vestrilo 1");
    // Unchecking the start-menu box greys the folder and leaves it out of the summary.
    setup.Click(MenuShortcut);
    robot::wait_until([&] { return !setup.State(FolderEdit).enabled; }, "the folder greyed", robot::default_timeout);
    setup.Click(Next);
    setup.WaitForPage(Page::Progress);
    const std::vector<std::wstring> summary = Lines(setup.Text(LogBox));
    ASSERT_EQ(summary.size(), 4u);
    EXPECT_EQ(summary[3], L"Creating a Shortcut on the Desktop.");

    // Back walks the same pages; switching to quick then skips the folder and shortcut pages.
    setup.Click(Back);
    setup.WaitForPage(Page::Shortcut);
    setup.Click(Back);
    setup.WaitForPage(Page::Folder);
    setup.Click(Back);
    setup.WaitForPage(Page::Method);
    setup.Click(Quick);
    setup.Click(Next);
    setup.WaitForPage(Page::Progress);
    setup.Click(Back);
    setup.WaitForPage(Page::Method);

    // Cancel on a later page asks too; Yes ends the program without installing anything.
    setup.Click(Cancel);
    EXPECT_EQ(setup.WaitForBox().text, NoComplete);
    setup.Answer(IDYES);
    EXPECT_EQ(setup.WaitExit(), 0u);
    EXPECT_FALSE(FolderExists(folders.install_folder));
    EXPECT_FALSE(KeyExists(ProductKey));
}

// Presses Tab until the control `id` of the frame or the page on screen has the keyboard focus;
// fails, naming what had it, when a whole round of the frame's controls does not reach it.
void TabTo(const SetupSession& setup, int id) {
    const HWND target = robot::control(setup.frame(), id);
    for (int presses = 0; presses < 12; ++presses) {
        const HWND before = robot::focused_control(setup.frame());
        if (before == target)
            return;
        setup.Key(robot::key::tab);
        robot::wait_until([&] { return robot::focused_control(setup.frame()) != before; }, "the focus to move on Tab",
                          robot::default_timeout);
    }
    const HWND focus = robot::focused_control(setup.frame());
    throw robot::failure("Tab never reached control " + std::to_string(id) + "; the focus is on control " +
                         std::to_string(focus ? GetDlgCtrlID(focus) : 0) + " \"" +
                         robot::utf8(focus ? robot::text_of(focus) : L"") + "\"");
}

// An advanced installation done with the keyboard alone: the exit question answered by Enter,
// the advanced method chosen with Tab and an arrow key, a typed folder, the desktop link
// switched off with Space, every page left with Enter, the program left with Escape.
TEST_F(SetupTest, KeyboardAloneInstallsIntoATypedFolderWithoutTheDesktopLink) {
    const std::wstring base = L"C:\\Keyboard Only";
    const std::wstring typed = base + L"\\Vestrilo Typed";
    ovtest::RemoveTree(base);
    struct Cleanup {
        std::wstring folder;
        ~Cleanup() { ovtest::RemoveTree(folder); }
    } cleanup{base};

    SetupSession setup;
    setup.WaitForPage(Page::Start);
    // Escape asks; Enter takes the question's default answer, No.
    setup.Key(robot::key::escape);
    EXPECT_EQ(setup.WaitForBox().text, NoComplete);
    robot::press_key(robot::wait_for_message_box(setup.id()), robot::key::enter);
    robot::wait_for_no_message_box(setup.id());
    ASSERT_TRUE(setup.Running());
    EXPECT_EQ(setup.CurrentPage(), Page::Start);

    setup.Key(robot::key::enter);
    setup.WaitForPage(Page::Method);
    TabTo(setup, Quick);
    EXPECT_TRUE(setup.State(Quick).checked);
    setup.Key(robot::key::down);
    robot::wait_until([&] { return setup.State(Advanced).checked; }, "the advanced method chosen with the arrow key",
                      robot::default_timeout);
    EXPECT_FALSE(setup.State(Quick).checked);

    setup.Key(robot::key::enter);
    setup.WaitForPage(Page::Folder);
    // Tabbing into the folder selects its whole text, which the typed characters replace.
    TabTo(setup, Browse);
    TabTo(setup, FolderEdit);
    robot::type_characters(setup.frame(), typed);
    robot::wait_for_text(setup.frame(), FolderEdit, typed);

    setup.Key(robot::key::enter);
    setup.WaitForPage(Page::Shortcut);
    TabTo(setup, DesktopShortcut);
    EXPECT_TRUE(setup.State(DesktopShortcut).checked);
    setup.Key(robot::key::space);
    robot::wait_until([&] { return !setup.State(DesktopShortcut).checked; }, "the desktop box cleared with Space",
                      robot::default_timeout);
    EXPECT_TRUE(setup.State(MenuShortcut).checked);

    setup.Key(robot::key::enter);
    setup.WaitForPage(Page::Progress);
    const std::vector<std::wstring> summary = Lines(setup.Text(LogBox));
    ASSERT_EQ(summary.size(), 4u) << robot::utf8(setup.Text(LogBox));
    EXPECT_EQ(summary[2], L"Installation Folder: \"" + typed + L"\".");
    EXPECT_EQ(summary[3], L"Creating a Shortcut in the Start Menu (Folder \"" + folders.start_menu_folder + L"\").");
    setup.Key(robot::key::enter);
    ASSERT_EQ(setup.WaitForInstallationEnd(), InstallationComplete);
    setup.Key(robot::key::enter);
    setup.WaitForPage(Page::Final);
    setup.Key(robot::key::escape); // installed: leaving asks nothing
    EXPECT_EQ(setup.WaitExit(), 0u);

    MachineFolders where = folders;
    where.install_folder = typed;
    for (const PayloadFile& file : ReadPayloadListing(where)) {
        std::uint32_t crc = 0;
        ASSERT_TRUE(FileCrc32(file.installed_path, crc)) << robot::utf8(file.installed_path);
        EXPECT_EQ(crc, file.crc) << robot::utf8(file.installed_path);
    }
    EXPECT_FALSE(FolderExists(folders.install_folder));
    EXPECT_FALSE(FileExists(folders.common_desktop + L"\\Vestrilo 1.22.lnk"));
    EXPECT_EQ(LinkTarget(folders.start_menu_folder + L"\\Vestrilo 1.22.lnk"), typed + L"\\Vestrilo.exe");
    EXPECT_EQ(KeyValues(ProductKey)[L"UninstallString"], typed + L"\\Uninstall.exe");
}

// While the installation runs, Escape and the close box do nothing: the installation completes
// and the program stays. Back from the final page shows the progress page with its log as the
// installation left it.
TEST_F(SetupTest, EscapeAndTheCloseBoxDuringTheInstallationDoNothing) {
    SetupSession setup;
    setup.GoToProgressQuick();
    // Posted behind the click on Install, so the program meets them while it installs.
    setup.Click(Next);
    setup.Key(robot::key::escape);
    ASSERT_TRUE(PostMessageW(setup.frame(), WM_SYSCOMMAND, SC_CLOSE, 0));
    setup.Key(robot::key::escape);
    ASSERT_EQ(setup.WaitForInstallationEnd(), InstallationComplete);
    EXPECT_TRUE(setup.NoBox());
    ASSERT_TRUE(setup.Running());
    EXPECT_EQ(setup.CurrentPage(), Page::Progress);
    const std::wstring log = setup.Text(LogBox);
    EXPECT_EQ(Lines(log).back(), L"Installation Data Writing...OK");

    setup.Click(Next);
    setup.WaitForPage(Page::Final);
    robot::wait_until([&] { return setup.State(Back).enabled; }, "Back enabled on the final page",
                      robot::default_timeout);
    setup.Click(Back);
    setup.WaitForPage(Page::Progress);
    EXPECT_EQ(setup.Text(LogBox), log);
    EXPECT_EQ(setup.Text(Next), L"Next  >");
    EXPECT_FALSE(setup.State(Back).enabled);
    setup.Click(Next);
    setup.WaitForPage(Page::Final);
    setup.Click(Cancel);
    EXPECT_EQ(setup.WaitExit(), 0u);
    EXPECT_TRUE(FileExists(folders.install_folder + L"\\Vestrilo.exe"));
}

// A newer version on the machine: only Cancel works and leaving asks nothing. Cancel is then the
// focused default button, so Enter does not move on: it leaves, as Cancel does.
TEST_F(SetupTest, NewerVersionInstalledOffersOnlyToLeave) {
    InstallNewerVersion();
    SetupSession setup;
    setup.WaitForPage(Page::Start);
    const std::wstring info = setup.Text(InfoBox);
    EXPECT_EQ(info.rfind(L"'Vestrilo 1.22' Installation.\r\nA more recent Version (", 0), 0u) << robot::utf8(info);
    EXPECT_NE(info.find(L"2.0) is already installed."), std::wstring::npos) << robot::utf8(info);
    EXPECT_EQ(setup.Text(StatusLine), L"Click on 'Cancel' to exit Installation.");
    EXPECT_FALSE(setup.State(Next).enabled);
    EXPECT_FALSE(setup.State(Back).enabled);

    EXPECT_EQ(robot::focused_control(setup.frame()), robot::control(setup.frame(), Cancel));

    setup.Key(robot::key::enter);
    EXPECT_EQ(setup.WaitExit(), 0u);
    EXPECT_FALSE(FolderExists(folders.install_folder));
}

// The same machine, left with the Cancel button: no question either.
TEST_F(SetupTest, NewerVersionInstalledCancelLeavesWithoutAQuestion) {
    InstallNewerVersion();
    SetupSession setup;
    setup.WaitForPage(Page::Start);
    setup.Click(Cancel);
    EXPECT_EQ(setup.WaitExit(), 0u);
}

// Choosing German on the start page re-texts the frame and every page at once.
TEST_F(SetupTest, LanguageChangeRetextsTheWholeWizard) {
    SetupSession setup;
    setup.WaitForPage(Page::Start);
    HWND list = robot::control(setup.frame(), LanguageList);
    EXPECT_EQ(robot::selected_entry(list), 1); // English, the user's language here
    setup.Select(LanguageList, 2);
    robot::wait_for_text(setup.frame(), StatusLine, L"Klicken Sie auf 'Weiter', um fortzufahren.");
    setup.Picture(L"german-start");
    EXPECT_EQ(robot::text_of(setup.frame()), L"Installationsprogramm \u2013 Vestrilo 1.22");
    EXPECT_EQ(setup.Text(Next), L"Weiter  >");
    EXPECT_EQ(setup.Text(Back), L"<  Zur\u00fcck");
    EXPECT_EQ(setup.Text(Cancel), L"Abbrechen");
    EXPECT_EQ(setup.Text(1022), L"Installationssprache ausw\u00e4hlen");

    // The other pages were re-texted too: the method page and, on the advanced path, the rest.
    setup.Click(Next);
    setup.WaitForPage(Page::Method);
    EXPECT_EQ(setup.Text(1021), L"Installationsart");
    EXPECT_EQ(setup.Text(Quick), L"Schnellinstallation (empfohlen)");
    EXPECT_EQ(setup.Text(Advanced), L"Benutzerdefinierte Installation");
    setup.Click(Advanced);
    setup.Click(Next);
    setup.WaitForPage(Page::Folder);
    EXPECT_EQ(setup.Text(1008), L"Auswahl des Installationsordners");
    EXPECT_EQ(setup.Text(1006), L"Durchsuchen...");
    setup.Click(Next);
    setup.WaitForPage(Page::Shortcut);
    EXPECT_EQ(setup.Text(1012), L"Startmen\u00fc");
    setup.Click(Next);
    setup.WaitForPage(Page::Progress);
    EXPECT_EQ(setup.Text(Next), L"Installieren");

    // The question on leaving, in German with the German caption.
    setup.Click(Cancel);
    const robot::message_box_info box = setup.WaitForBox();
    EXPECT_EQ(box.caption, L"Installationsprogramm \u2013 Vestrilo 1.22");
    EXPECT_NE(box.text, NoComplete);
    setup.Answer(IDYES);
    EXPECT_EQ(setup.WaitExit(), 0u);
}

// The About item of the system menu follows the language (Wine lends no menu to another process).
TEST_F(SetupTest, AboutItemOfTheSystemMenu) {
    SetupSession setup;
    setup.WaitForPage(Page::Start);
    std::vector<robot::menu_item> items;
    try {
        items = robot::system_menu_items(setup.frame());
    } catch (const robot::failure& x) {
        setup.Click(Cancel);
        setup.Answer(IDYES);
        setup.WaitExit();
        GTEST_SKIP() << "the system menu of another process cannot be read here: " << x.what();
    }
    const auto about =
        std::find_if(items.begin(), items.end(), [](const robot::menu_item& i) { return i.command == 16; });
    ASSERT_NE(about, items.end());
    EXPECT_EQ(about->text, L"&About 'Installer'...");
    setup.Click(Cancel);
    setup.Answer(IDYES);
    setup.WaitExit();
}

// A second Setup.exe while the first runs: the system's text for "busy", then it ends.
TEST_F(SetupTest, SecondSetupWhileTheFirstRunsIsRefused) {
    SetupSession first;
    first.WaitForPage(Page::Start);

    robot::process second = robot::process::start(SETUP_EXE);
    const robot::message_box_info box = robot::read_message_box(robot::wait_for_message_box(second.id()));
    wchar_t busy[512] = {};
    FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, ERROR_BUSY, 0, busy, 512,
                   nullptr);
    std::wstring expected = busy;
    while (!expected.empty() && (expected.back() == L'\n' || expected.back() == L'\r'))
        expected.pop_back();
    EXPECT_EQ(box.text, expected);
    EXPECT_EQ(box.icon, robot::box_icon::exclamation);
    robot::answer(robot::wait_for_message_box(second.id()), IDOK);
    second.wait_exit();
    EXPECT_EQ(robot::find_window(second.id()), nullptr);

    // The first goes on undisturbed.
    EXPECT_TRUE(first.Running());
    EXPECT_EQ(first.CurrentPage(), Page::Start);
    first.Click(Cancel);
    first.Answer(IDYES);
    EXPECT_EQ(first.WaitExit(), 0u);
}

// A Setup.exe whose archive is damaged: the archive test at the start fails with code 4 before
// any file is written, and the wizard stays on the progress page for another try.
TEST_F(SetupTest, DamagedPayloadFailsBeforeAnyFileIsWritten) {
    std::string payload = ovtest::ReadWholeFile(robot::wide(OV_SETUP_PAYLOAD_FILE));
    ASSERT_GT(payload.size(), 100000u);
    for (size_t at = payload.size() / 2; at < payload.size() / 2 + 64; ++at)
        payload[at] = char(payload[at] ^ 0x5A);
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    const std::wstring copy = std::wstring(temp) + L"SetupDamaged.exe";
    MakeSetupWithPayload(copy, payload);

    {
        SetupSession setup({}, copy);
        setup.GoToProgressQuick();
        setup.Click(Next);
        ASSERT_EQ(setup.WaitForInstallationEnd(), L"Installation failed (Error Code 4).");
        const std::vector<std::wstring> log = Lines(setup.Text(LogBox));
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.back(), L"Preparing Installation...Failed");
        EXPECT_EQ(setup.Text(Next), L"Install");
        EXPECT_TRUE(setup.State(Back).enabled);
        EXPECT_TRUE(setup.State(Cancel).enabled);
        setup.Click(Cancel);
        setup.Answer(IDYES);
        EXPECT_EQ(setup.WaitExit(), 0u);
    }
    DeleteFileW(copy.c_str());
    EXPECT_FALSE(FolderExists(folders.program_files + L"\\Orvane & Drey"));
    EXPECT_FALSE(FolderExists(folders.common_appdata + L"\\Orvane & Drey"));
    EXPECT_FALSE(KeyExists(ProductKey));
}

// One archive entry as a maker's tool other than ovpack might write it.
struct RawEntry {
    std::u16string source, destination;
    std::string data;
};

void Put(std::string& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// The compressed payload of `entries`, all of kind 0, with their true CRCs.
std::string Payload(const std::vector<RawEntry>& entries) {
    std::string table;
    for (const RawEntry& e : entries) {
        Put(table, e.source.size(), 4);
        for (char16_t c : e.source)
            Put(table, c, 2);
        Put(table, e.destination.size(), 4);
        for (char16_t c : e.destination)
            Put(table, c, 2);
        Put(table, 0, 4);
        Put(table, e.data.size(), 8);
        boost::crc_32_type crc;
        crc.process_bytes(e.data.data(), e.data.size());
        Put(table, crc.checksum(), 4);
    }
    std::string archive;
    Put(archive, 12 + table.size(), 8);
    Put(archive, entries.size(), 4);
    archive += table;
    for (const RawEntry& e : entries)
        archive += e.data;
    std::string compressed;
    {
        boost::iostreams::filtering_ostream out;
        out.push(boost::iostreams::bzip2_compressor());
        out.push(boost::iostreams::back_inserter(compressed));
        out.write(archive.data(), static_cast<std::streamsize>(archive.size()));
    }
    return compressed;
}

// Archives whose second entry names a device or a name Windows would cut (a dot or blank at its
// end): the installation fails with code 7 while the archive's header is read, before any file
// (not even the sound first entry's) is written, and leaves nothing behind.
TEST_F(SetupTest, DeviceAndCutNamesInThePayloadFailBeforeAnyFileIsWritten) {
    const std::pair<const char*, RawEntry> cases[] = {
        {"device", {u"CON", u"<InstallPath>", "b"}},
        {"trailing dot", {u"notes.txt.", u"<InstallPath>", "b"}},
        {"device folder", {u"notes.txt", u"<InstallPath>\\Lang\\nul", "b"}},
        {"folder with a trailing blank", {u"notes.txt", u"<CommonData>\\Orvane & Drey ", "b"}},
    };
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    const std::wstring copy = std::wstring(temp) + L"SetupReservedName.exe";
    for (const auto& [what, bad] : cases) {
        SCOPED_TRACE(what);
        MakeSetupWithPayload(copy, Payload({{u"first.txt", u"<InstallPath>", "sound"}, bad}));
        {
            SetupSession setup({}, copy);
            setup.GoToProgressQuick();
            setup.Click(Next);
            EXPECT_EQ(setup.WaitForInstallationEnd(), L"Installation failed (Error Code 7).");
            const std::vector<std::wstring> log = Lines(setup.Text(LogBox));
            ASSERT_FALSE(log.empty());
            EXPECT_EQ(log.back().substr(log.back().size() - 6), L"Failed") << robot::utf8(log.back());
            setup.Click(Cancel);
            setup.Answer(IDYES);
            EXPECT_EQ(setup.WaitExit(), 0u);
        }
        EXPECT_FALSE(FolderExists(folders.program_files + L"\\Orvane & Drey"));
        EXPECT_FALSE(FolderExists(folders.common_appdata + L"\\Orvane & Drey"));
        EXPECT_FALSE(KeyExists(ProductKey));
    }
    DeleteFileW(copy.c_str());
}

} // namespace
