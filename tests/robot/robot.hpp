// The robot: drives a Windows program from outside, from its own process, as a user would.
// It starts the program, finds its windows and the visible page's controls by their ids,
// reads and changes them the way the controls themselves would, answers message boxes,
// takes pictures and measures how quickly the program answers.
//
// Every failure is an ov::robot::failure with a message that says what was looked for; every
// wait polls with a time limit and, when it gives up, says what it waited for.
#pragma once

#include <windows.h>

#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace ov::robot {

using std::chrono::milliseconds;

inline constexpr milliseconds default_timeout{10000};
// How long one read of a window (its text, a button's state) waits for a busy program.
inline constexpr milliseconds read_deadline{30000};

// What went wrong, in UTF-8.
class failure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A wait that gave up: the message names the condition it waited for.
class timeout_failure : public failure {
public:
    using failure::failure;
};

std::string utf8(const std::wstring& text);
std::wstring wide(const std::string& utf8_text);

// Polls `condition` every 25 ms until it holds; throws timeout_failure naming `what` after
// `timeout`.
void wait_until(const std::function<bool()>& condition, const std::string& what, milliseconds timeout);

// ---- Processes ---------------------------------------------------------------------------

struct start_options {
    std::vector<std::wstring> arguments;
    // Added to (or replacing) the robot's own environment, names compared without case.
    std::vector<std::pair<std::wstring, std::wstring>> environment;
    std::wstring working_folder; // empty: the robot's own
    bool suspended = false;      // the main thread waits for resume()
    bool detached = false;       // no console (for console programs the robot leaves behind)
    // The program and every process it starts (a job object) belong to the process object:
    // its destruction ends whatever of them still runs, on every path of a test. False for a
    // program that must outlive the robot call that started it.
    bool owned = true;
    // When set, the program runs with this primary token (CreateProcessAsUserW) instead of the
    // robot's own, for instance one with the administrators' group disabled.
    HANDLE token = nullptr;
};

// A started or opened program; the handle keeps its exit code readable. An owned program ends
// with the object: at once while its main process runs, and otherwise after its remaining
// processes (a helper it left behind) had `settle_time` to end by themselves. An opened or
// not-owned program keeps running.
class process {
public:
    static process start(const std::wstring& path, const start_options& options = {});
    // A running program of another robot call (its exit code stays readable while this lives).
    static process open(DWORD id);

    process(process&& other) noexcept;
    process& operator=(process&& other) noexcept;
    process(const process&) = delete;
    process& operator=(const process&) = delete;
    ~process();

    DWORD id() const { return id_; }
    HANDLE handle() const { return handle_; }
    // The completion port of an owned program's job (null otherwise): it reports the processes
    // the program starts. The robot reads it only once the program has ended.
    HANDLE job_port() const { return job_port_; }
    void resume();
    // Empty while it runs.
    std::optional<DWORD> exit_code() const;
    DWORD wait_exit(milliseconds timeout = default_timeout) const;
    // For clean-up after a failed test: ends the program if it still runs (an owned program
    // with every process it started).
    void terminate(UINT code = 99) const;

    static constexpr milliseconds settle_time{15000};

private:
    process(DWORD id, HANDLE handle, HANDLE thread) : id_(id), handle_(handle), thread_(thread) {}
    void end_group();
    DWORD id_ = 0;
    HANDLE handle_ = nullptr;
    HANDLE thread_ = nullptr;   // only while suspended
    HANDLE job_ = nullptr;      // owned programs: the job that holds them
    HANDLE job_port_ = nullptr; // its completion port: tells when the job's last process ended
};

// ---- Windows -----------------------------------------------------------------------------

inline constexpr wchar_t dialog_class[] = L"#32770";
inline constexpr int message_box_text_id = 0xFFFF;

std::wstring class_of(HWND window);
std::wstring text_of(HWND window); // WM_GETTEXT, with a time limit
DWORD process_of(HWND window);
bool is_message_box(HWND window);

// The program's visible top-level window of that class that is not a message box; a window
// without an owner comes before an owned one (the frame before its About box). Null if none.
HWND find_window(DWORD process_id, const std::wstring& class_name = dialog_class);
HWND wait_for_window(DWORD process_id, const std::wstring& class_name = dialog_class,
                     milliseconds timeout = default_timeout);

// The program's visible message box: a "#32770" with the static text 0xFFFF and buttons.
HWND find_message_box(DWORD process_id);
HWND wait_for_message_box(DWORD process_id, milliseconds timeout = default_timeout);
void wait_for_no_message_box(DWORD process_id, milliseconds timeout = default_timeout);

// Every visible top-level window of the session, one line each: process id and program file,
// class, title, and a message box's text; for the record of a failed test.
std::string describe_windows();

// ---- Controls ----------------------------------------------------------------------------

// The control with that id: a direct child of the frame (its own buttons) or a control of one
// of its visible child dialogs (the page on screen; hidden pages sharing the id do not count).
// Null if none; throws when visible pages disagree (two of them hold the id).
HWND find_control(HWND frame, int id);
HWND control(HWND frame, int id); // throws when there is none

struct control_state {
    std::wstring class_name;
    std::wstring text;
    bool enabled = false;
    bool checked = false; // BM_GETCHECK of buttons; false for every other control
    bool visible = false;
};
control_state state_of(HWND control);

// Waits until the control's text is `expected`.
void wait_for_text(HWND frame, int id, const std::wstring& expected, milliseconds timeout = default_timeout);

// A click, posted: a message box that the click opens does not block the robot.
void click(HWND button);
// Replaces the text of an edit, as WM_SETTEXT does (the edit notifies its parent).
void type_text(HWND edit, const std::wstring& text);
// Picks entry `index` of a combo box or ComboBoxEx and posts CBN_SELCHANGE to its parent as
// the control would.
void select_entry(HWND combo, int index);
int selected_entry(HWND combo);

enum class key { enter, escape, tab, space, up, down, left, right };
std::optional<key> key_named(const std::wstring& name);
// The control with the keyboard focus in the window's thread (null if none).
HWND focused_control(HWND window);
// A key press and release, posted to the focused control of the window's thread (or to the
// window when nothing has the focus): the dialog's own keyboard handling answers it.
void press_key(HWND window, key which);
// Types `text` as the keyboard would, one WM_CHAR per character posted to the focused control
// of the window's thread (the edit replaces its selection with them).
void type_characters(HWND window, const std::wstring& text);

// ---- Message boxes -----------------------------------------------------------------------

enum class box_icon { none, question, exclamation, error, information, unknown };
const char* name_of(box_icon icon);

struct message_box_info {
    std::wstring caption;
    std::wstring text;
    box_icon icon = box_icon::none;
    std::vector<int> buttons; // IDOK, IDCANCEL..., in window order
};
message_box_info read_message_box(HWND box);
// Posts a click on the box's button `button_id` (IDYES, IDNO, IDOK, IDCANCEL, IDRETRY...).
void answer(HWND box, int button_id);
// IDYES for "yes" and so on; empty for an unknown name.
std::optional<int> button_named(const std::wstring& name);
const char* button_name(int button_id);

// ---- System menu -------------------------------------------------------------------------

struct menu_item {
    UINT command = 0; // 0 for a separator
    std::wstring text;
    bool separator = false;
    bool grayed = false;
};
// The items of the window's system menu. Windows hands out another process's menu; where the
// system does not (Wine keeps menus inside their process), this throws a failure saying so.
std::vector<menu_item> system_menu_items(HWND window);

// ---- Pictures and responsiveness ---------------------------------------------------------

// The window's rectangle as the screen shows it, saved as a 24-bit bottom-up BMP file.
void save_picture(HWND window, const std::wstring& bmp_path);

struct responsiveness {
    milliseconds longest{0}; // the longest answer to WM_NULL seen
    int probes = 0;
    int unanswered = 0; // probes still unanswered when the period ended
};
// Sends WM_NULL to the window again and again for `period` and reports the longest time one
// took to be answered: the longest gap between two passes of its message pump.
responsiveness measure_responsiveness(HWND window, milliseconds period);

} // namespace ov::robot
