/*
 * Drives one run of the setup program through the robot library. The constructor starts the
 * process and waits for its dialog frame. After that, every action on a control goes through
 * Recorded and every wait goes through Await, so a failure records the scene while the program is
 * still up. Pages are recognised by a control unique to each. Waits fail early when the program
 * shows an unexpected message box or exits. Lines and Quoted shape text for comparison with the
 * installer's log.
 */
#include "tests/setup_e2e/setup_session.hpp"

#include "tests/setup_e2e/failure_scene.hpp"

#include <chrono>
#include <sstream>
#include <thread>

namespace e2e {
namespace robot = ov::robot;

namespace {
// The control only each page has (the final page is told by its information box without the
// start page's language list).
constexpr int StartMark = 1023, MethodMark = 1018, FolderMark = 1009, ShortcutMark = 1011, ProgressMark = 1015,
              FinalMark = 1016;

// Runs `action`; a failure it throws first records the scene, while the program that shows it
// still runs (unwinding ends it).
template <typename Action> auto Recorded(Action&& action) -> decltype(action()) {
    // Only std::exception and types derived from it are recorded; anything else passes through
    // unrecorded.
    try {
        return action();
    } catch (const std::exception&) {
        RecordSceneNow();
        throw;
    }
}

robot::process StartSetup(const std::vector<std::pair<std::wstring, std::wstring>>& environment,
                          const std::wstring& program) {
    robot::start_options options;
    options.environment = environment;
    return robot::process::start(program, options);
}
} // namespace

// The comma operator runs RecordFailureScenes before the process starts, inside program_'s
// initialiser. The frame search stores its result in frame_ as a side effect, and the frame gets
// 30 seconds instead of the default timeout.
SetupSession::SetupSession(std::vector<std::pair<std::wstring, std::wstring>> environment, const std::wstring& program)
    : program_((RecordFailureScenes(), StartSetup(environment, program))) {
    Await([&] { return (frame_ = robot::find_window(program_.id(), robot::dialog_class)) != nullptr; },
          "the wizard's frame", robot::milliseconds(30000));
}

void SetupSession::Await(const std::function<bool()>& condition, const std::string& what,
                         robot::milliseconds timeout) const {
    Recorded([&] { WaitWatchingBoxes(condition, what, timeout); });
}

void SetupSession::WaitWatchingBoxes(const std::function<bool()>& condition, const std::string& what,
                                     robot::milliseconds timeout) const {
    // Each poll checks the condition first, so a met condition wins over a box shown at the same
    // moment. Only after that does a box or an exit code fail the wait.
    robot::wait_until(
        [&] {
            if (condition())
                return true;
            if (HWND box = robot::find_message_box(program_.id())) {
                const robot::message_box_info info = robot::read_message_box(box);
                throw robot::failure("waiting for " + what + ", the program showed a message box: '" +
                                     robot::utf8(info.caption) + "': '" + robot::utf8(info.text) + "'");
            }
            if (const auto code = program_.exit_code())
                throw robot::failure("waiting for " + what + ", the program ended with exit code " +
                                     std::to_string(static_cast<int>(*code)));
            return false;
        },
        what, timeout);
}

// The order, Start before Final, matters: the start page also carries the information box that
// marks the final page, so testing FinalMark first would read the start page as Final.
Page SetupSession::CurrentPage() const {
    if (robot::find_control(frame_, StartMark))
        return Page::Start;
    if (robot::find_control(frame_, MethodMark))
        return Page::Method;
    if (robot::find_control(frame_, FolderMark))
        return Page::Folder;
    if (robot::find_control(frame_, ShortcutMark))
        return Page::Shortcut;
    if (robot::find_control(frame_, ProgressMark))
        return Page::Progress;
    if (robot::find_control(frame_, FinalMark))
        return Page::Final;
    return Page::None;
}

void SetupSession::WaitForPage(Page page, robot::milliseconds timeout) const {
    // The description names the page by its number, so a failed wait for Page::Progress reads
    // "wizard page 4".
    Await([&] { return CurrentPage() == page; }, "wizard page " + std::to_string(static_cast<int>(page)), timeout);
}

// IDOK moves the wizard forward on both the start and the method page. Waiting for each page
// before clicking keeps a click from landing on the previous page.
void SetupSession::GoToProgressQuick() const {
    WaitForPage(Page::Start);
    Click(IDOK);
    WaitForPage(Page::Method);
    Click(IDOK);
    WaitForPage(Page::Progress);
}

std::wstring SetupSession::Text(int id) const {
    // Each control action is wrapped so that a missing control or a failed action records the
    // scene before the exception leaves.
    return Recorded([&] { return robot::text_of(robot::control(frame_, id)); });
}
robot::control_state SetupSession::State(int id) const {
    return Recorded([&] { return robot::state_of(robot::control(frame_, id)); });
}
void SetupSession::Click(int id) const {
    Recorded([&] { robot::click(robot::control(frame_, id)); });
}
void SetupSession::Type(int id, const std::wstring& text) const {
    Recorded([&] { robot::type_text(robot::control(frame_, id), text); });
}
void SetupSession::Select(int id, int index) const {
    Recorded([&] { robot::select_entry(robot::control(frame_, id), index); });
}
void SetupSession::Key(robot::key which) const {
    Recorded([&] { robot::press_key(frame_, which); });
}

robot::message_box_info SetupSession::WaitForBox() const {
    return Recorded([&] { return robot::read_message_box(robot::wait_for_message_box(program_.id())); });
}

// Waiting for the box to disappear keeps the next step from finding the same box still up.
void SetupSession::Answer(int button) const {
    Recorded([&] {
        robot::answer(robot::wait_for_message_box(program_.id()), button);
        robot::wait_for_no_message_box(program_.id());
    });
}

bool SetupSession::NoBox() const {
    // A box the program opens in answer to a posted click shows within a moment; give it one.
    for (int i = 0; i < 20; ++i) {
        if (robot::find_message_box(program_.id()))
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return true;
}

std::wstring SetupSession::WaitForInstallationEnd(robot::milliseconds timeout) const {
    Await(
        [&] {
            // The progress page must be on screen and Cancel enabled again, the sign that the
            // frame gave the buttons back. Control 1003 is the status line.
            if (!robot::find_control(frame_, ProgressMark) || !State(IDCANCEL).enabled)
                return false;
            const std::wstring status = Text(1003);
            // rfind starting at position 0 matches only at the start, so it tests for the failure
            // prefix.
            return status == InstallationComplete || status.rfind(InstallationFailedPrefix, 0) == 0;
        },
        "the installation's end", timeout);
    return Text(1003);
}

DWORD SetupSession::WaitExit(robot::milliseconds timeout) const {
    return Recorded([&] { return program_.wait_exit(timeout); });
}

void SetupSession::Picture(const std::wstring& name) const {
    wchar_t folder[MAX_PATH] = {};
    // Without OV_SCREENS_DIR no picture is taken; when a message box is up, it is pictured instead
    // of the frame.
    if (!GetEnvironmentVariableW(L"OV_SCREENS_DIR", folder, MAX_PATH))
        return;
    HWND box = robot::find_message_box(program_.id());
    robot::save_picture(box ? box : frame_, std::wstring(folder) + L"\\" + name + L".bmp");
}

std::vector<std::wstring> Lines(const std::wstring& text) {
    std::vector<std::wstring> lines;
    std::wistringstream in(text);
    // getline splits on LF and the trailing CR is then dropped: L"a\r\nb\r\n" gives {"a", "b"},
    // with no empty last line.
    for (std::wstring line; std::getline(in, line);) {
        if (!line.empty() && line.back() == L'\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

std::wstring Quoted(const std::wstring& path) {
    // Only a space triggers quoting: C:\Program Files\x gets double quotes, while C:\tools stays
    // bare.
    return path.find(L' ') == std::wstring::npos ? path : L"\"" + path + L"\"";
}

} // namespace e2e
