// The robot against its practice target under Wine: finding the visible page's controls,
// reading and changing them, message boxes, keys, pictures, responsiveness, exit codes, and
// the command line ovrobot.exe as a real process.
#include "tests/common/scratch_folder.hpp"
#include "tests/robot/png_file.hpp"
#include "tests/robot/robot.hpp"
#include "tests/robot/robot_target_ids.h"
#include "tests/tools/run_program.hpp"

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

namespace robot = ov::robot;
using robot::milliseconds;

namespace {

std::wstring target_path() { return ovtest::build_path(ROBOT_TARGET_EXE).native(); }

// One run of the target: started, its frame on screen; ended at the end of the test.
class Target : public ::testing::Test {
protected:
    // Each test starts from a fresh target launched with default options.
    void SetUp() override { Start({}); }
    void TearDown() override {
        // program_ is empty when a test has ended the target itself and reset it.
        if (program_)
            program_->terminate();
    }

    // A previous run is ended first, so a test can restart the target with its own options.
    // wait_for_window then gives the frame of the new process.
    void Start(const robot::start_options& options) {
        if (program_)
            program_->terminate();
        program_.emplace(robot::process::start(target_path(), options));
        frame_ = robot::wait_for_window(program_->id());
    }

    // Throws robot::failure when no control has the id, as the test with 4242 checks.
    HWND Control(int id) const { return robot::control(frame_, id); }
    std::wstring Text(int id) const { return robot::text_of(Control(id)); }
    DWORD Pid() const { return program_->id(); }

    std::optional<robot::process> program_;
    HWND frame_ = nullptr;
};

TEST_F(Target, FindsTheFrameNotAMessageBox) {
    // #32770 is the dialog class that message boxes share too, so the frame is told from a box by
    // is_message_box rather than by class.
    EXPECT_EQ(robot::class_of(frame_), L"#32770");
    EXPECT_EQ(robot::text_of(frame_), L"Robot target");
    EXPECT_EQ(robot::find_message_box(Pid()), nullptr);
    EXPECT_FALSE(robot::is_message_box(frame_));
    EXPECT_EQ(robot::find_window(Pid(), L"NoSuchClass"), nullptr);
}

TEST_F(Target, StatusLineOfTheVisiblePageOnly) {
    EXPECT_EQ(Text(TARGET_STATUS), L"First page: press Next.");
    robot::click(Control(TARGET_BACK));
    robot::wait_for_text(frame_, TARGET_STATUS, L"Second page: press Cancel.");
    // Back hid page one, so its Ask button, though still a window, is not found.
    EXPECT_EQ(robot::find_control(frame_, TARGET_ASK), nullptr) << "a control of the hidden page";
    EXPECT_NE(robot::find_control(frame_, IDOK), nullptr) << "the frame's own buttons stay";
    robot::click(Control(TARGET_BACK));
    robot::wait_for_text(frame_, TARGET_STATUS, L"First page: press Next.");
}

TEST_F(Target, TwoVisiblePagesWithTheSameIdAreAFault) {
    auto visible_pages = [&] {
        int count = 0;
        for (HWND child = GetWindow(frame_, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
            count += robot::class_of(child) == L"#32770" && IsWindowVisible(child);
        return count;
    };
    ASSERT_EQ(visible_pages(), 1);
    robot::click(Control(TARGET_BOTH));
    robot::wait_until([&] { return visible_pages() == 2; }, "both pages on screen", robot::default_timeout);
    // Both visible pages hold 1003, so the lookup throws instead of picking either one.
    EXPECT_THROW(robot::find_control(frame_, TARGET_STATUS), robot::failure);
    EXPECT_NE(robot::find_control(frame_, IDCANCEL), nullptr) << "the frame's own buttons are not in doubt";
}

struct state_case {
    int id;
    const wchar_t* class_name;
    const wchar_t* text;
    bool enabled;
    bool checked;
};

TEST_F(Target, ReadsTextsAndStates) {
    // The name field starts empty and the flavour list has no selection. The Question text comes
    // from the selection fill_page_one makes.
    const state_case cases[] = {
        {IDOK, L"Button", L"Next >", true, false},
        {TARGET_BACK, L"Button", L"< Back", true, false},
        {TARGET_OPTION, L"Button", L"Option", true, true},
        {TARGET_NEVER, L"Button", L"Never", false, false},
        {TARGET_STATUS, L"Static", L"First page: press Next.", true, false},
        {TARGET_NAME, L"Edit", L"", true, false},
        {TARGET_BOX_KIND, L"ComboBox", L"Question", true, false},
        {TARGET_FLAVOUR, L"ComboBoxEx32", L"", true, false},
    };
    for (const state_case& c : cases) {
        SCOPED_TRACE("control " + std::to_string(c.id));
        const robot::control_state state = robot::state_of(Control(c.id));
        EXPECT_EQ(state.class_name, c.class_name);
        EXPECT_EQ(state.text, c.text);
        EXPECT_EQ(state.enabled, c.enabled);
        EXPECT_EQ(state.checked, c.checked);
        EXPECT_TRUE(state.visible);
    }
    // Clicking toggles the option from its starting checked state, and the state is polled until
    // it changes.
    robot::click(Control(TARGET_OPTION));
    robot::wait_until([&] { return !robot::state_of(Control(TARGET_OPTION)).checked; }, "the option to clear",
                      robot::default_timeout);
    // Never is disabled, so click refuses it rather than sending a press that would be ignored.
    EXPECT_THROW(robot::click(Control(TARGET_NEVER)), robot::failure) << "a disabled button cannot be pressed";
    EXPECT_THROW(Control(4242), robot::failure);
}

TEST_F(Target, TypedTextReachesTheProgram) {
    // The text mixes ASCII, a Latin-1 letter and a character beyond Latin-1. The echo must come
    // back identical, apostrophe and spaces included.
    robot::type_text(Control(TARGET_NAME), L"Zo\u00eb d'Arc \u2713");
    robot::wait_for_text(frame_, TARGET_NAME_ECHO, L"Typed: Zo\u00eb d'Arc \u2713");
}

TEST_F(Target, SelectionNotifiesTheParent) {
    struct select_case {
        int combo;
        int index;
        int shown;
        const wchar_t* expected;
    };
    const select_case cases[] = {
        {TARGET_BOX_KIND, 2, TARGET_BOX_KIND_SHOWN, L"Selected 2"},
        {TARGET_BOX_KIND, 0, TARGET_BOX_KIND_SHOWN, L"Selected 0"},
        {TARGET_FLAVOUR, 1, TARGET_FLAVOUR_SHOWN, L"Picked 1"},
        {TARGET_FLAVOUR, 2, TARGET_FLAVOUR_SHOWN, L"Picked 2"},
    };
    for (const select_case& c : cases) {
        SCOPED_TRACE(robot::utf8(c.expected));
        robot::select_entry(Control(c.combo), c.index);
        EXPECT_EQ(robot::selected_entry(Control(c.combo)), c.index);
        robot::wait_for_text(frame_, c.shown, c.expected);
    }
    // The flavour list has three entries, 0 to 2, so 3 is out of range. -1 is refused in any list.
    EXPECT_THROW(robot::select_entry(Control(TARGET_FLAVOUR), 3), robot::failure);
    EXPECT_THROW(robot::select_entry(Control(TARGET_BOX_KIND), -1), robot::failure);
}

struct box_case {
    int kind; // entry of the combo box that chooses the box
    robot::box_icon icon;
    std::set<int> buttons;
    int answer;
};

TEST_F(Target, ReadsAndAnswersMessageBoxes) {
    // Entries 0 to 3 give the four styles in ask's table, and Yes/No is answered both ways.
    const box_case cases[] = {
        {0, robot::box_icon::question, {IDYES, IDNO}, IDNO},
        {0, robot::box_icon::question, {IDYES, IDNO}, IDYES},
        {1, robot::box_icon::exclamation, {IDOK, IDCANCEL}, IDCANCEL},
        {2, robot::box_icon::error, {IDRETRY, IDCANCEL}, IDRETRY},
        {3, robot::box_icon::information, {IDOK}, IDOK},
    };
    for (const box_case& c : cases) {
        SCOPED_TRACE(std::string(robot::name_of(c.icon)) + " answered " + robot::button_name(c.answer));
        robot::select_entry(Control(TARGET_BOX_KIND), c.kind);
        robot::wait_for_text(frame_, TARGET_BOX_KIND_SHOWN, L"Selected " + std::to_wstring(c.kind));
        robot::click(Control(TARGET_ASK));
        HWND box = robot::wait_for_message_box(Pid());
        EXPECT_EQ(robot::find_window(Pid()), frame_) << "the frame stays the frame while a box is up";
        const robot::message_box_info info = robot::read_message_box(box);
        EXPECT_EQ(info.caption, L"Robot target question");
        EXPECT_EQ(info.text, L"Do you want to go on?\r\n\r\nThe robot answers.");
        EXPECT_EQ(robot::name_of(info.icon), std::string(robot::name_of(c.icon)));
        EXPECT_EQ(std::set<int>(info.buttons.begin(), info.buttons.end()), c.buttons);
        // IDIGNORE is not among any case's buttons, so the answer is refused and the box stays up
        // for the real one.
        EXPECT_THROW(robot::answer(box, IDIGNORE), robot::failure);
        robot::answer(box, c.answer);
        // The answer text is read only after the box is gone, when MessageBoxW has returned and
        // the handler has set it.
        robot::wait_for_no_message_box(Pid());
        robot::wait_for_text(frame_, TARGET_ANSWER, L"Answer: " + std::to_wstring(c.answer));
    }
}

TEST_F(Target, TabMovesTheFocus) {
    // The frame puts the focus on Next when it starts.
    robot::wait_until([&] { return robot::focused_control(frame_) == GetDlgItem(frame_, IDOK); }, "the focus on Next",
                      robot::default_timeout);
    robot::press_key(frame_, robot::key::tab);
    robot::wait_until([&] { return robot::focused_control(frame_) != GetDlgItem(frame_, IDOK); },
                      "the focus to leave Next", robot::default_timeout);
    EXPECT_NE(robot::focused_control(frame_), nullptr);
}

// Keys as a keyboard user presses them: Tab into the name and typed characters, Tab on to the
// check box and Space to clear it, an arrow key in the list.
TEST_F(Target, KeyboardAloneTypesTogglesAndMoves) {
    const HWND name = robot::control(frame_, TARGET_NAME), option = robot::control(frame_, TARGET_OPTION);
    const auto tab_to = [&](HWND target) {
        // At most 12 presses. Each one waits for the focus to move before the next is sent, so no
        // press is sent before the target has handled the last.
        for (int presses = 0; presses < 12 && robot::focused_control(frame_) != target; ++presses) {
            const HWND before = robot::focused_control(frame_);
            robot::press_key(frame_, robot::key::tab);
            robot::wait_until([&] { return robot::focused_control(frame_) != before; }, "the focus to move",
                              robot::default_timeout);
        }
        ASSERT_EQ(robot::focused_control(frame_), target);
    };
    tab_to(name);
    robot::type_characters(frame_, L"key");
    robot::wait_for_text(frame_, TARGET_NAME_ECHO, L"Typed: key");
    tab_to(option);
    ASSERT_TRUE(robot::state_of(option).checked);
    robot::press_key(frame_, robot::key::space);
    robot::wait_until([&] { return !robot::state_of(option).checked; }, "the option cleared by Space",
                      robot::default_timeout);
    const HWND kind = robot::control(frame_, TARGET_BOX_KIND);
    tab_to(kind);
    // The wait expects exactly one step down from wherever the selection starts.
    const int first = robot::selected_entry(kind);
    robot::press_key(frame_, robot::key::down);
    robot::wait_until([&] { return robot::selected_entry(kind) == first + 1; }, "the next entry chosen by Down",
                      robot::default_timeout);
}

TEST_F(Target, ExitCodeOfTheWayOut) {
    struct way_out {
        const char* name;
        std::function<void(HWND)> act;
        DWORD exit_code;
    };
    const way_out cases[] = {
        {"Enter", [](HWND frame) { robot::press_key(frame, robot::key::enter); }, TARGET_EXIT_NEXT},
        {"Escape", [](HWND frame) { robot::press_key(frame, robot::key::escape); }, TARGET_EXIT_CANCEL},
        {"Next", [](HWND frame) { robot::click(robot::control(frame, IDOK)); }, TARGET_EXIT_NEXT},
        {"Cancel", [](HWND frame) { robot::click(robot::control(frame, IDCANCEL)); }, TARGET_EXIT_CANCEL},
    };
    for (const way_out& c : cases) {
        SCOPED_TRACE(c.name);
        // The first case uses the run from SetUp; each later one starts a new target after the
        // previous one ended.
        if (!program_)
            Start({});
        // Checked before the action, so the exit code read afterwards is the one the action
        // caused.
        EXPECT_FALSE(program_->exit_code().has_value());
        c.act(frame_);
        EXPECT_EQ(program_->wait_exit(), c.exit_code);
        // Emptied so the next case starts a fresh target and TearDown has nothing to end.
        program_.reset();
    }
}

TEST_F(Target, EnvironmentAndWorkingFolder) {
    const ovtest::ScratchFolder scratch(L"robot-working");
    const boost::filesystem::path folder = scratch.path();
    robot::start_options options;
    // Lower-case path meets the existing Path variable, which the case-insensitive map replaces
    // instead of adding a second entry.
    options.environment = {{L"ROBOT_TARGET_GREETING", L"Hello \u00e9t\u00e9"}, {L"path", L"C:\\windows\\system32"}};
    options.working_folder = folder.native();
    Start(options);
    EXPECT_EQ(Text(TARGET_GREETING), L"Greeting: Hello \u00e9t\u00e9");
    EXPECT_EQ(Text(TARGET_FOLDER), L"Folder: " + folder.native());
    robot::start_options bad;
    // A name holding '=' is refused before any process is started.
    bad.environment = {{L"A=B", L"c"}};
    EXPECT_THROW(robot::process::start(target_path(), bad), robot::failure);
    EXPECT_THROW(robot::process::start(target_path() + L".missing"), robot::failure);
}

TEST_F(Target, WaitsSayWhatTheyWaitedFor) {
    try {
        // The timeout's message names what was waited for, including the process id.
        robot::wait_for_message_box(Pid(), milliseconds(100));
        FAIL() << "no message box is up";
    } catch (const robot::timeout_failure& e) {
        EXPECT_NE(std::string(e.what()).find("a message box of process " + std::to_string(Pid())), std::string::npos)
            << e.what();
    }
    // The target is still running, so waiting 100 ms for its end times out.
    EXPECT_THROW(program_->wait_exit(milliseconds(100)), robot::timeout_failure);
}

TEST_F(Target, PictureIsABmpOfTheWindow) {
    const ovtest::ScratchFolder scratch(L"robot-picture");
    const std::wstring file = scratch / L"frame.bmp";
    robot::save_picture(frame_, file);
    RECT area{};
    GetWindowRect(frame_, &area);
    std::ifstream in(file.c_str(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // 54 bytes are the 14-byte file header plus the 40-byte info header.
    ASSERT_GT(bytes.size(), 54u);
    auto u32 = [&](std::size_t at) {
        std::uint32_t v = 0;
        std::memcpy(&v, bytes.data() + at, 4);
        return v;
    };
    auto u16 = [&](std::size_t at) {
        std::uint16_t v = 0;
        std::memcpy(&v, bytes.data() + at, 2);
        return v;
    };
    EXPECT_EQ(bytes.substr(0, 2), "BM");
    // Fields are read at their BMP header offsets: file size at 2, pixel offset at 10, width at
    // 18, height at 22 and bits per pixel at 28.
    EXPECT_EQ(u32(2), bytes.size());
    const auto width = static_cast<std::int32_t>(u32(18)), height = static_cast<std::int32_t>(u32(22));
    EXPECT_EQ(width, area.right - area.left);
    EXPECT_EQ(height, area.bottom - area.top);
    EXPECT_EQ(u16(28), 24);
    const std::size_t stride = (width * 3 + 3) & ~3;
    // Rows are padded to four bytes as save_picture writes them, and nothing follows the last row.
    ASSERT_EQ(bytes.size(), u32(10) + stride * height);
    std::set<std::uint32_t> colours;
    // Row order does not matter here, only how many colours the picture holds.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const auto* p = reinterpret_cast<const unsigned char*>(bytes.data()) + u32(10) + y * stride + x * 3;
            colours.insert(p[0] | p[1] << 8 | p[2] << 16);
        }
    EXPECT_GT(colours.size(), 1u) << "a picture of one colour shows nothing";
}

TEST_F(Target, SystemMenuItems) {
    std::vector<robot::menu_item> items;
    try {
        items = robot::system_menu_items(frame_);
    } catch (const robot::failure& e) {
        // system_menu_items can fail where menus stay inside the owning process, and then the test
        // is skipped rather than failed.
        GTEST_SKIP() << "Wine keeps a window's menus inside its own process: " << e.what();
    }
    ASSERT_GE(items.size(), 2u);
    // The separator and the About item appended in WM_INITDIALOG are the last two items.
    EXPECT_TRUE(items[items.size() - 2].separator);
    EXPECT_EQ(items.back().command, TARGET_ABOUT_COMMAND);
    EXPECT_EQ(items.back().text, L"&About Robot target...");
}

TEST_F(Target, ResponsivenessSeesABlockedPump) {
    const robot::responsiveness idle = robot::measure_responsiveness(frame_, milliseconds(200));
    // An idle target answers; only the probe count is checked.
    EXPECT_GT(idle.probes, 0);
    robot::click(Control(TARGET_BUSY)); // the handler keeps the pump away for 600 ms
    const robot::responsiveness busy = robot::measure_responsiveness(frame_, milliseconds(1500));
    // Busy sleeps 600 ms in its handler, so a probe sent during the sleep waits for the rest of
    // it. The 300 ms bound leaves room for the handler having started before the first probe.
    EXPECT_GE(busy.longest.count(), 300) << "the probe waits for the blocked handler to return";
}

TEST_F(Target, ReadsWaitForAStalledWindowThatComesBack) {
    robot::click(Control(TARGET_STALL)); // the handler keeps the pump away for 6.5 s
    Sleep(5500);                         // by now the system counts the window as hung: a read that gives up on hung
                                         // windows fails here, one that waits gets the answer once the handler returns
    EXPECT_EQ(Text(TARGET_STATUS), L"First page: press Next.");
    EXPECT_TRUE(robot::state_of(Control(TARGET_OPTION)).checked); // as the target starts
}

// The PNG writer: the stored blocks hold the rows, each with its filter byte, in RGB order.
TEST(PngFile, StoresTheRowsAsRgb) {
    // Two rows of two pixels, three bytes each, giving 12 bytes in B, G, R order.
    const std::vector<std::uint8_t> bgr = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const std::string png = robot::encode_png(2, 2, bgr);
    ASSERT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    EXPECT_EQ(png.substr(12, 4), "IHDR");
    // Width and height, 2 and 2, as big-endian 32-bit numbers right after the chunk type.
    EXPECT_EQ(png.substr(16, 8), std::string("\0\0\0\2\0\0\0\2", 8));
    const size_t idat = png.find("IDAT");
    ASSERT_NE(idat, std::string::npos);
    // zlib header (2), stored block header (5), then the raw rows.
    EXPECT_EQ(png.substr(idat + 4 + 7, 14), std::string("\0\3\2\1\6\5\4\0\11\10\7\14\13\12", 14));
    EXPECT_EQ(png.substr(png.size() - 8, 4), "IEND");
    // A 3 x 2 picture needs 18 bytes, and only 12 are given.
    EXPECT_THROW(robot::encode_png(3, 2, bgr), std::runtime_error);
}

// ---- The command line, each call a process of its own ----

std::vector<std::string> lines(const std::string& text) {
    // Splits on newlines and drops them; a last line without a newline is still kept.
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        result.push_back(line);
    return result;
}

TEST(OvRobotCommandLine, DrivesTheTargetToItsEnd) {
    const ovtest::ScratchFolder scratch_folder(L"robot-cli");
    const boost::filesystem::path scratch = scratch_folder.path();
    const boost::filesystem::path ovrobot = ovtest::build_path(OVROBOT_EXE);
    // Each call runs ovrobot.exe as a separate process in the scratch folder and returns its exit
    // code and output.
    auto call = [&](std::vector<std::string> args) { return ovtest::run_program(ovrobot, args, scratch); };

    const auto started = call({"start", ovtest::u8(target_path()), "--env", "ROBOT_TARGET_GREETING=from the cli"});
    ASSERT_EQ(started.exit_code, 0) << started.err;
    // start prints the program's id on its first line.
    const std::string pid = lines(started.out).at(0);
    // Opened here so the test can wait on the program and end it without going through ovrobot.
    std::optional<robot::process> watched = robot::process::open(std::stoul(pid));
    struct ender { // ends the target should the test fail half-way
        std::optional<robot::process>& p;
        ~ender() {
            if (p)
                p->terminate();
        }
    } end_it{watched};

    EXPECT_EQ(call({"wait-window", pid}).out, "Robot target\n");
    EXPECT_EQ(call({"text", pid, "1018"}).out, "Greeting: from the cli\n");
    // state prints text, enabled, checked, visible and class, separated by tabs.
    EXPECT_EQ(call({"state", pid, "1015"}).out, "Option\tenabled\tchecked\tvisible\tButton\n");
    EXPECT_EQ(call({"state", pid, "1016"}).out, "Never\tdisabled\tunchecked\tvisible\tButton\n");
    EXPECT_EQ(call({"type", pid, "1014", "abc"}).exit_code, 0);
    EXPECT_EQ(call({"select", pid, "1010", "0"}).exit_code, 0);
    EXPECT_EQ(call({"click", pid, "1012"}).exit_code, 0);
    // msgbox prints carriage returns and line feeds as escapes, so the text stays on one line.
    EXPECT_EQ(call({"msgbox", pid}).out, "caption: Robot target question\n"
                                         "text: Do you want to go on?\\r\\n\\r\\nThe robot answers.\n"
                                         "icon: question\n"
                                         "buttons: yes no\n");
    EXPECT_EQ(call({"answer", pid, "no"}).exit_code, 0);
    // Answering no presses button id 7, IDNO, which the target writes once the box has closed.
    robot::wait_for_text(robot::wait_for_window(watched->id()), TARGET_ANSWER, L"Answer: 7");
    EXPECT_EQ(call({"text", pid, "1017"}).out, "Typed: abc\n");

    const auto missing = call({"text", pid, "4242"});
    EXPECT_EQ(missing.exit_code, 1);
    EXPECT_NE(missing.err.find("no control 4242"), std::string::npos) << missing.err;
    EXPECT_EQ(call({"answer", pid, "yes"}).exit_code, 1) << "no message box is up";
    // Each of these calls is malformed. A usage error gives exit code 2, against 1 for an action
    // that failed.
    for (const std::vector<std::string>& usage : std::vector<std::vector<std::string>>{
             {}, {"text", "abc", "1003"}, {"fly", pid}, {"key", pid, "pageup"}, {"start"}, {"responsiveness", pid}})
        EXPECT_EQ(call(usage).exit_code, 2) << (usage.empty() ? "" : usage[0]);

    // Escape cancels the frame, so the program ends with TARGET_EXIT_CANCEL, 20.
    const auto escape = call({"key", pid, "escape"});
    EXPECT_EQ(escape.exit_code, 0) << escape.err;
    EXPECT_EQ(call({"wait-exit", pid}).out, "20\n");
    // Later too, once nothing holds the program open any more but the keeper's record.
    watched->wait_exit();
    watched.reset();
    const auto again = call({"wait-exit", pid});
    EXPECT_EQ(again.out, "20\n") << again.err;
}

} // namespace
