// The robot's practice target: what the robot meets in the installer, in small. A modal frame
// with Back/Next/Cancel stacks two pages that share the status line 1003 and shows one;
// its controls answer the robot's actions in texts the tests read back, and the button that
// ends it chooses the exit code.
#include "tests/robot/robot_target_ids.h"

#include <windows.h>
#include <commctrl.h>

#include <string>

namespace {

// The one frame's state, filled in WM_INITDIALOG. box_kind indexes the styles table in ask and
// starts at 0, matching the entry that CB_SETCURSEL selects in fill_page_one, which sends no
// CBN_SELCHANGE.
struct frame_state {
    HWND pages[2] = {};
    // Index of the visible page, toggled by Back.
    int current = 0;
    int box_kind = 0; // set by the combo box's CBN_SELCHANGE only
};
frame_state state;

void set_text(HWND page, int id, const std::wstring& text) { SetDlgItemTextW(page, id, text.c_str()); }

// GetEnvironmentVariableW returns 0 when the variable is unset and the size needed when the buffer
// is too small, and both give (none). A 600-character value returns 601 and is not read.
std::wstring environment_value(const wchar_t* name) {
    wchar_t value[512] = {};
    const DWORD length = GetEnvironmentVariableW(name, value, 512);
    return length && length < 512 ? value : L"(none)";
}

// Only page one is filled; page two shows what its template holds. The flavour list gets entries
// but no selection, so its text stays empty.
void fill_page_one(HWND page) {
    HWND kinds = GetDlgItem(page, TARGET_BOX_KIND);
    for (const wchar_t* kind : {L"Question", L"Exclamation", L"Error", L"Information"})
        SendMessageW(kinds, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(kind));
    SendMessageW(kinds, CB_SETCURSEL, 0, 0);
    HWND flavours = GetDlgItem(page, TARGET_FLAVOUR);
    int index = 0;
    for (const wchar_t* flavour : {L"Alpha", L"Beta", L"Gamma"}) {
        COMBOBOXEXITEMW item{};
        item.mask = CBEIF_TEXT;
        item.iItem = index++;
        item.pszText = const_cast<wchar_t*>(flavour);
        SendMessageW(flavours, CBEM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    }
    CheckDlgButton(page, TARGET_OPTION, BST_CHECKED);
    set_text(page, TARGET_GREETING, L"Greeting: " + environment_value(L"ROBOT_TARGET_GREETING"));
    wchar_t folder[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, folder);
    set_text(page, TARGET_FOLDER, std::wstring(L"Folder: ") + folder);
}

// The message box that button Ask opens, by the kind chosen in the combo box.
void ask(HWND page) {
    // The order matches the combo box's entries: Question, Exclamation, Error, Information.
    static const UINT styles[] = {MB_YESNO | MB_ICONQUESTION, MB_OKCANCEL | MB_ICONEXCLAMATION,
                                  MB_RETRYCANCEL | MB_ICONERROR, MB_OK | MB_ICONINFORMATION};
    // The frame owns the box, so the box is modal to the whole frame, not only the page.
    const int answer = MessageBoxW(GetParent(page), L"Do you want to go on?\r\n\r\nThe robot answers.",
                                   L"Robot target question", styles[state.box_kind]);
    // The text shows the pressed button's id, such as 7 for IDNO.
    set_text(page, TARGET_ANSWER, L"Answer: " + std::to_wstring(answer));
}

INT_PTR CALLBACK page_procedure(HWND page, UINT message, WPARAM wparam, LPARAM) {
    // TRUE lets the dialog manager set the default focus. Unhandled messages return FALSE for
    // default processing.
    if (message == WM_INITDIALOG)
        return TRUE;
    if (message != WM_COMMAND)
        return FALSE;
    const int id = LOWORD(wparam);
    const int code = HIWORD(wparam);
    if (id == TARGET_BOX_KIND && code == CBN_SELCHANGE) {
        state.box_kind = static_cast<int>(SendDlgItemMessageW(page, id, CB_GETCURSEL, 0, 0));
        set_text(page, TARGET_BOX_KIND_SHOWN, L"Selected " + std::to_wstring(state.box_kind));
    } else if (id == TARGET_FLAVOUR && code == CBN_SELCHANGE) {
        const auto picked = SendDlgItemMessageW(page, id, CB_GETCURSEL, 0, 0);
        set_text(page, TARGET_FLAVOUR_SHOWN, L"Picked " + std::to_wstring(picked));
    } else if (id == TARGET_NAME && code == EN_CHANGE) {
        wchar_t name[256] = {};
        GetDlgItemTextW(page, id, name, 256);
        set_text(page, TARGET_NAME_ECHO, std::wstring(L"Typed: ") + name);
    } else if (id == TARGET_ASK && code == BN_CLICKED) {
        ask(page);
    } else if (id == TARGET_BUSY && code == BN_CLICKED) {
        Sleep(600); // a handler that keeps the message pump away, for the responsiveness probe
    } else if (id == TARGET_STALL && code == BN_CLICKED) {
        Sleep(6500); // longer than the system waits before it calls a window hung
    } else if (id == TARGET_BOTH && code == BN_CLICKED) {
        ShowWindow(state.pages[1], SW_SHOW);
    } else {
        return FALSE;
    }
    return TRUE;
}

INT_PTR CALLBACK frame_procedure(HWND frame, UINT message, WPARAM wparam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG: {
        // Both pages are children of the frame and are created hidden; only page one is shown.
        const int templates[] = {TARGET_PAGE_ONE, TARGET_PAGE_TWO};
        for (int i = 0; i < 2; ++i) {
            state.pages[i] =
                CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(templates[i]), frame, page_procedure, 0);
        }
        fill_page_one(state.pages[0]);
        ShowWindow(state.pages[0], SW_SHOW);
        // Adds a separator and an About item to the window's own copy of the system menu. The
        // tests read them as the last two items, and the command is not handled here.
        HMENU menu = GetSystemMenu(frame, FALSE);
        AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        AppendMenuW(menu, MF_STRING, TARGET_ABOUT_COMMAND, L"&About Robot target...");
        SetFocus(GetDlgItem(frame, IDOK));
        // FALSE because the focus was set here; TRUE would let the system move it to the first tab
        // stop.
        return FALSE;
    }
    case WM_COMMAND:
        switch (LOWORD(wparam)) {
        case IDOK:
            // Enter reaches IDOK, and Escape or closing reaches IDCANCEL, so every way out gives
            // one of the two exit codes.
            EndDialog(frame, TARGET_EXIT_NEXT);
            return TRUE;
        case IDCANCEL:
            EndDialog(frame, TARGET_EXIT_CANCEL);
            return TRUE;
        case TARGET_BACK:
            ShowWindow(state.pages[state.current], SW_HIDE);
            // 1 - current swaps 0 and 1, so Back toggles between the two pages.
            state.current = 1 - state.current;
            ShowWindow(state.pages[state.current], SW_SHOW);
            return TRUE;
        }
        return FALSE;
    }
    return FALSE;
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    // ICC_USEREX_CLASSES registers ComboBoxEx32, which the flavour list uses.
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_USEREX_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    const INT_PTR result = DialogBoxParamW(instance, MAKEINTRESOURCEW(TARGET_FRAME), nullptr, frame_procedure, 0);
    // DialogBoxParamW returns -1 when the dialog cannot be made, which becomes exit code 1.
    // Otherwise the result is the EndDialog value, 10 or 20.
    return result < 0 ? 1 : static_cast<int>(result);
}
