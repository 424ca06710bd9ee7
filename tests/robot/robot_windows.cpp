// Finding the program's windows and the visible page's controls, reading them and acting on
// them as the controls themselves would.
#include "tests/robot/robot.hpp"

#include <algorithm>
#include <cstdint>

namespace ov::robot {

namespace {

// A window that is busy is waited for: a cross-process message fails only when its window is
// gone or has not answered within the read deadline.
LRESULT send(HWND window, UINT message, WPARAM wparam, LPARAM lparam, const char* what) {
    DWORD_PTR result = 0;
    // The read deadline is passed in milliseconds; the error text carries the window handle as a
    // number and the last error code, so a log shows whether the window was gone or slow to
    // answer.
    if (!SendMessageTimeoutW(window, message, wparam, lparam, SMTO_NORMAL, static_cast<UINT>(read_deadline.count()),
                             &result))
        throw failure(std::string("no answer to ") + what + " (window " +
                      std::to_string(reinterpret_cast<std::uintptr_t>(window)) + ", error " +
                      std::to_string(GetLastError()) + ")");
    return static_cast<LRESULT>(result);
}

// Posting queues the message and returns at once, without waiting for the window to act on it; it
// throws only when the message cannot be queued, for instance when the window no longer exists.
void post(HWND window, UINT message, WPARAM wparam, LPARAM lparam, const char* what) {
    if (!PostMessageW(window, message, wparam, lparam))
        throw failure(std::string("cannot post ") + what + ": error " + std::to_string(GetLastError()));
}

struct window_search {
    DWORD process_id;
    std::vector<HWND> found;
};

// Returning TRUE for every window keeps the enumeration going, so all visible top-level windows of
// the process are gathered, not just the first.
BOOL CALLBACK collect_visible(HWND window, LPARAM data) {
    auto& search = *reinterpret_cast<window_search*>(data);
    if (process_of(window) == search.process_id && IsWindowVisible(window))
        search.found.push_back(window);
    return TRUE;
}

BOOL CALLBACK collect_all_visible(HWND window, LPARAM data) {
    if (IsWindowVisible(window))
        reinterpret_cast<std::vector<HWND>*>(data)->push_back(window);
    return TRUE;
}

std::vector<HWND> top_level_windows(DWORD process_id) {
    window_search search{process_id, {}};
    EnumWindows(collect_visible, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Only direct children are returned, hidden ones included, in the order GetWindow walks them;
// deeper levels are reached by the callers' own recursion.
std::vector<HWND> children(HWND parent) {
    std::vector<HWND> found;
    for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        found.push_back(child);
    return found;
}

std::string describe(HWND window) { return "window " + std::to_string(reinterpret_cast<std::uintptr_t>(window)); }

// The controls with `id` inside a visible child dialog, and inside the visible dialogs it holds.
void collect_in_page(HWND page, int id, std::vector<HWND>& found) {
    for (HWND child : children(page)) {
        // A hidden nested dialog is skipped with all it holds, while a control that is not a
        // dialog is matched by id and never descended into.
        if (class_of(child) == dialog_class) {
            if (IsWindowVisible(child))
                collect_in_page(child, id, found);
        } else if (GetDlgCtrlID(child) == id) {
            found.push_back(child);
        }
    }
}

} // namespace

// The name is read into a fixed 256-character buffer; because the buffer is zeroed, a failed read
// yields an empty name.
std::wstring class_of(HWND window) {
    wchar_t name[256] = {};
    GetClassNameW(window, name, 256);
    return name;
}

// This takes two round trips: the length sizes a buffer with one extra slot for the terminator,
// then WM_GETTEXT fills it and returns the count copied.
std::wstring text_of(HWND window) {
    const auto length = static_cast<std::size_t>(send(window, WM_GETTEXTLENGTH, 0, 0, "WM_GETTEXTLENGTH"));
    std::wstring text(length + 1, L'\0');
    const auto copied = static_cast<std::size_t>(
        send(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()), "WM_GETTEXT"));
    // The text can change between the two messages, so clamping to both counts keeps the result
    // within what was read: length 5 with a text grown to 8 still gives 5 characters, and a text
    // shrunk to 3 gives 3.
    text.resize(std::min(copied, length));
    return text;
}

DWORD process_of(HWND window) {
    DWORD id = 0;
    GetWindowThreadProcessId(window, &id);
    return id;
}

// A message box is recognized by its shape rather than its title: a dialog-class window with a
// Static control at message_box_text_id and at least one Button among its direct children.
bool is_message_box(HWND window) {
    if (class_of(window) != dialog_class)
        return false;
    HWND text = GetDlgItem(window, message_box_text_id);
    if (!text || class_of(text) != L"Static")
        return false;
    for (HWND child : children(window))
        if (class_of(child) == L"Button")
            return true;
    return false;
}

// Among visible windows of the class that are not message boxes, an unowned one is returned at
// once; otherwise the first owned one is returned, or null when none matches.
HWND find_window(DWORD process_id, const std::wstring& class_name) {
    HWND owned = nullptr;
    for (HWND window : top_level_windows(process_id)) {
        if (class_of(window) != class_name || is_message_box(window))
            continue;
        // A message box that closed while it was looked at has lost its controls and looks like
        // any dialog; it was hidden before that, so a window still visible is what it seemed.
        if (!IsWindowVisible(window))
            continue;
        if (!GetWindow(window, GW_OWNER))
            return window;
        if (!owned)
            owned = window;
    }
    return owned;
}

HWND wait_for_window(DWORD process_id, const std::wstring& class_name, milliseconds timeout) {
    HWND found = nullptr;
    // The lambda keeps the window of the latest poll, so the handle returned is the one that made
    // the condition true.
    wait_until([&] { return (found = find_window(process_id, class_name)) != nullptr; },
               "a visible window of class '" + utf8(class_name) + "' of process " + std::to_string(process_id),
               timeout);
    return found;
}

HWND find_message_box(DWORD process_id) {
    for (HWND window : top_level_windows(process_id))
        if (is_message_box(window))
            return window;
    return nullptr;
}

HWND wait_for_message_box(DWORD process_id, milliseconds timeout) {
    HWND found = nullptr;
    wait_until([&] { return (found = find_message_box(process_id)) != nullptr; },
               "a message box of process " + std::to_string(process_id), timeout);
    return found;
}

void wait_for_no_message_box(DWORD process_id, milliseconds timeout) {
    wait_until([&] { return find_message_box(process_id) == nullptr; },
               "the message box of process " + std::to_string(process_id) + " to close", timeout);
}

// Every process is covered, not only the one under test; a process that cannot be opened, or whose
// image name cannot be read, is shown as '?'.
std::string describe_windows() {
    std::vector<HWND> visible;
    EnumWindows(collect_all_visible, reinterpret_cast<LPARAM>(&visible));
    std::string lines;
    for (HWND window : visible) {
        const DWORD id = process_of(window);
        std::wstring program = L"?";
        if (HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id)) {
            wchar_t path[MAX_PATH] = {};
            DWORD size = MAX_PATH;
            if (QueryFullProcessImageNameW(process, 0, path, &size))
                program = path;
            CloseHandle(process);
        }
        // Only the part after the last slash or backslash is kept; with none, find_last_of gives
        // npos and npos + 1 wraps to 0, so '?' stays whole.
        program = program.substr(program.find_last_of(L"\\/") + 1);
        // GetWindowTextW reads the text the system keeps for another process's window without
        // asking it: a hung program is described too.
        const auto stored_text = [](HWND of) {
            wchar_t text[512] = {};
            GetWindowTextW(of, text, 512);
            return utf8(text);
        };
        std::string line = "  process " + std::to_string(id) + " " + utf8(program) + ": " + utf8(class_of(window)) +
                           " '" + stored_text(window) + "'";
        if (is_message_box(window))
            line += ", saying '" + stored_text(GetDlgItem(window, message_box_text_id)) + "'";
        lines += line + "\n";
    }
    return lines;
}

HWND find_control(HWND frame, int id) {
    // The scan reads one page after the other while the program may be switching pages (hiding
    // one, showing the next): two pages seen at once are a fault only when a fresh scan still
    // sees them.
    for (int attempt = 0;; ++attempt) {
        std::vector<HWND> direct;
        std::vector<HWND> on_pages;
        for (HWND child : children(frame)) {
            if (class_of(child) == dialog_class) {
                if (IsWindowVisible(child))
                    collect_in_page(child, id, on_pages);
            } else if (GetDlgCtrlID(child) == id) {
                direct.push_back(child);
            }
        }
        // A control that is a direct child of the frame wins over any match on the pages.
        if (!direct.empty())
            return direct.front();
        if (on_pages.size() <= 1)
            return on_pages.empty() ? nullptr : on_pages.front();
        // There are five scans in all, 20 ms apart, so a page switch has about 80 ms to finish
        // before two visible matches count as a failure.
        if (attempt == 4)
            throw failure("control " + std::to_string(id) + " is on more than one visible page of " + describe(frame));
        Sleep(20);
    }
}

HWND control(HWND frame, int id) {
    if (HWND found = find_control(frame, id))
        return found;
    throw failure("no control " + std::to_string(id) + " on the frame or its visible page (" + describe(frame) + ")");
}

control_state state_of(HWND control) {
    control_state state;
    state.class_name = class_of(control);
    state.text = text_of(control);
    state.enabled = IsWindowEnabled(control) != FALSE;
    state.visible = IsWindowVisible(control) != FALSE;
    // The checked field is set only for Button controls; for other classes it keeps the value
    // control_state starts with.
    if (state.class_name == L"Button")
        state.checked = send(control, BM_GETCHECK, 0, 0, "BM_GETCHECK") == BST_CHECKED;
    return state;
}

void wait_for_text(HWND frame, int id, const std::wstring& expected, milliseconds timeout) {
    // This holds the text from the most recent poll that found the control; it stays empty if the
    // control never appeared.
    std::wstring last;
    try {
        wait_until(
            [&] {
                HWND found = find_control(frame, id);
                return found && (last = text_of(found)) == expected;
            },
            "control " + std::to_string(id) + " to read '" + utf8(expected) + "'", timeout);
    } catch (const timeout_failure& e) {
        // The timeout is rethrown with the last text read, so the report shows what the control
        // said instead.
        throw timeout_failure(std::string(e.what()) + " (it reads '" + utf8(last) + "')");
    }
}

void click(HWND button) {
    if (!IsWindowEnabled(button))
        throw failure("the button '" + utf8(text_of(button)) + "' (" + describe(button) + ") is disabled");
    // Posting lets the click return before the button's handler runs, so a handler that opens a
    // modal dialog does not hold the robot until that dialog closes.
    post(button, BM_CLICK, 0, 0, "BM_CLICK");
}

void type_text(HWND edit, const std::wstring& text) {
    // WM_SETTEXT replaces the whole text in one message and returns zero when the control does not
    // take it.
    if (!send(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()), "WM_SETTEXT"))
        throw failure("the control " + describe(edit) + " refused the text '" + utf8(text) + "'");
}

// This returns CB_ERR, which is -1, when nothing is selected.
int selected_entry(HWND combo) { return static_cast<int>(send(combo, CB_GETCURSEL, 0, 0, "CB_GETCURSEL")); }

void select_entry(HWND combo, int index) {
    const auto count = static_cast<int>(send(combo, CB_GETCOUNT, 0, 0, "CB_GETCOUNT"));
    // The error reports a 1-based entry number: with 3 entries, index 3 fails as 'has 3 entries,
    // not 4'.
    if (index < 0 || index >= count)
        throw failure("the combo box " + describe(combo) + " has " + std::to_string(count) + " entries, not " +
                      std::to_string(index + 1));
    // CB_SETCURSEL returns the index it selected but does not notify the parent, which is why
    // CBN_SELCHANGE is posted below.
    if (static_cast<int>(send(combo, CB_SETCURSEL, index, 0, "CB_SETCURSEL")) != index)
        throw failure("the combo box " + describe(combo) + " did not select entry " + std::to_string(index));
    // A ComboBoxEx tells its parent under its own id, as it does for the user's choice.
    const int id = GetDlgCtrlID(combo);
    post(GetParent(combo), WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo), "CBN_SELCHANGE");
}

// Names must match exactly and in lower case; any other name, such as 'Enter', gives no key.
std::optional<key> key_named(const std::wstring& name) {
    if (name == L"enter")
        return key::enter;
    if (name == L"escape")
        return key::escape;
    if (name == L"tab")
        return key::tab;
    if (name == L"space")
        return key::space;
    if (name == L"up")
        return key::up;
    if (name == L"down")
        return key::down;
    if (name == L"left")
        return key::left;
    if (name == L"right")
        return key::right;
    return std::nullopt;
}

// The focus is read from the GUI thread that owns the window, so it may be any window of that
// thread; hwndFocus is null when that thread has no focus window.
HWND focused_control(HWND window) {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    if (!GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info))
        throw failure("cannot read the focus of " + describe(window) + ": error " + std::to_string(GetLastError()));
    return info.hwndFocus;
}

namespace {
UINT VirtualKeyOf(key which) {
    switch (which) {
    case key::enter:
        return VK_RETURN;
    case key::escape:
        return VK_ESCAPE;
    case key::tab:
        return VK_TAB;
    case key::space:
        return VK_SPACE;
    case key::up:
        return VK_UP;
    case key::down:
        return VK_DOWN;
    case key::left:
        return VK_LEFT;
    case key::right:
        return VK_RIGHT;
    }
    return 0;
}
} // namespace

// One WM_CHAR is posted per UTF-16 unit, with a repeat count of 1, straight to the focused
// control; no key-down or key-up is sent, and a character outside the basic plane goes as its two
// surrogate units.
void type_characters(HWND window, const std::wstring& text) {
    HWND target = focused_control(window);
    if (!target)
        throw failure("no control has the keyboard focus to type into");
    for (wchar_t c : text)
        post(target, WM_CHAR, c, 1, "WM_CHAR");
}

void press_key(HWND window, key which) {
    const UINT code = VirtualKeyOf(which);
    // When no control has the focus, the keys go to the window itself.
    HWND target = focused_control(window);
    if (!target)
        target = window;
    const UINT scan = MapVirtualKeyW(code, MAPVK_VK_TO_VSC);
    // The arrows are keys of the extended block.
    const bool extended = which == key::up || which == key::down || which == key::left || which == key::right;
    // The lParam bits hold a repeat count of 1 in bits 0 to 15, the scan code in bits 16 to 23 and
    // the extended flag in bit 24; for scan code s, a non-arrow key gives 1 + s * 65536.
    const LPARAM down = 1 | (static_cast<LPARAM>(scan) << 16) | (extended ? (1 << 24) : 0);
    // The release adds bit 30, meaning the key was down, and bit 31, meaning it is being released.
    const LPARAM up = down | (1 << 30) | (1u << 31);
    post(target, WM_KEYDOWN, code, down, "WM_KEYDOWN");
    // The key-down may close the window (Enter and Escape end a dialog) before the key-up is
    // posted: a release that finds no window has nothing left to do.
    if (!PostMessageW(target, WM_KEYUP, code, up) && GetLastError() != ERROR_INVALID_WINDOW_HANDLE)
        throw failure("cannot post WM_KEYUP: error " + std::to_string(GetLastError()));
}

} // namespace ov::robot
