// One run of the real Setup.exe, driven through the robot as a user drives it: the wizard's
// frame, the page on screen, its controls and message boxes, and the program's exit code.
#pragma once

#include "tests/robot/robot.hpp"

#include <windows.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace e2e {

// The wizard's pages, in order, as the user meets them.
enum class Page { Start = 0, Method, Folder, Shortcut, Progress, Final, None = -1 };

class SetupSession {
public:
    // Starts Setup.exe (or the program at `program`) with these variables added to its
    // environment and waits for its frame. A message box instead of the frame, or the
    // program's end, fails at once with what was shown.
    explicit SetupSession(std::vector<std::pair<std::wstring, std::wstring>> environment = {},
                          const std::wstring& program = SETUP_EXE);
    // The program and whatever it started are ended if a failed test left them running (the
    // process object owns them, so this holds for a constructor that throws too).
    ~SetupSession() = default;
    SetupSession(const SetupSession&) = delete;
    SetupSession& operator=(const SetupSession&) = delete;

    HWND frame() const { return frame_; }
    DWORD id() const { return program_.id(); }
    HANDLE job_port() const { return program_.job_port(); }

    // The page on screen, told by the control only that page has.
    Page CurrentPage() const;
    void WaitForPage(Page page, ov::robot::milliseconds timeout = ov::robot::default_timeout) const;
    // From the start page through the method page (quick installation) to the progress page.
    void GoToProgressQuick() const;

    std::wstring Text(int id) const;
    ov::robot::control_state State(int id) const;
    void Click(int id) const;
    void Type(int id, const std::wstring& text) const;
    void Select(int id, int index) const;
    void Key(ov::robot::key which) const;

    ov::robot::message_box_info WaitForBox() const;
    void Answer(int button) const;
    // True when no message box is up for a while.
    bool NoBox() const;

    // The process's exit code once it ended (waits up to `timeout`).
    DWORD WaitExit(ov::robot::milliseconds timeout = ov::robot::default_timeout) const;
    bool Running() const { return !program_.exit_code().has_value(); }

    // Waits for the end of an installation started on the progress page: the status line says
    // it is complete or has failed (English texts) and the frame has given the buttons back.
    // Answers the status line, read again then (read while the program is busy it may come back
    // cut).
    std::wstring WaitForInstallationEnd(ov::robot::milliseconds timeout = ov::robot::milliseconds(180000)) const;

    // A picture of the frame (or of the message box that is up), as <folder>\<name>.bmp, when
    // the environment names a folder for pictures (OV_SCREENS_DIR).
    void Picture(const std::wstring& name) const;

private:
    // Waits until `condition` holds, like robot::wait_until, but fails at once when the
    // program shows a message box nobody expects (its caption and text in the failure) or ends.
    void Await(const std::function<bool()>& condition, const std::string& what, ov::robot::milliseconds timeout) const;
    void WaitWatchingBoxes(const std::function<bool()>& condition, const std::string& what,
                           ov::robot::milliseconds timeout) const;

    ov::robot::process program_;
    HWND frame_ = nullptr;
};

// The status line after a complete installation, and the start of the one after a failure.
inline constexpr wchar_t InstallationComplete[] = L"Click on 'Next' to continue.";
inline constexpr wchar_t InstallationFailedPrefix[] = L"Installation failed (Error Code ";

// The log box's text in lines (CR LF removed).
std::vector<std::wstring> Lines(const std::wstring& text);
// A path as the log shows it: in double quotes when it holds a blank.
std::wstring Quoted(const std::wstring& path);

} // namespace e2e
