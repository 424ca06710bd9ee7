#include "framework/pump.hpp"

#include <commctrl.h>

namespace {
// True for a window of the dialog manager's class.
bool IsDialogWindow(HWND hWnd) {
    wchar_t name[16] = {};
    return ::GetClassNameW(hWnd, name, 16) > 0 && ::lstrcmpW(name, L"#32770") == 0;
}
} // namespace

BOOL AfxPreTranslateMessage(MSG* msg) {
    if (!msg || !msg->hwnd)
        return FALSE;
    // Only keyboard input needs the dialog manager's translation; the top-level dialog's
    // IsDialogMessage also walks into its child pages (DS_CONTROL, WS_EX_CONTROLPARENT).
    if (msg->message < WM_KEYFIRST || msg->message > WM_KEYLAST)
        return FALSE;
    HWND top = ::GetAncestor(msg->hwnd, GA_ROOT);
    if (!top || !IsDialogWindow(top))
        return FALSE;
    return ::IsDialogMessageW(top, msg);
}

BOOL AfxPumpPendingMessages() {
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            // Whoever runs the outer loop must still see it.
            ::PostQuitMessage(static_cast<int>(msg.wParam));
            return FALSE;
        }
        if (!AfxPreTranslateMessage(&msg)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
    }
    return TRUE;
}

void AfxInitCommonControls() {
    static const bool done = [] {
        INITCOMMONCONTROLSEX init = {sizeof init, ICC_STANDARD_CLASSES | ICC_USEREX_CLASSES | ICC_PROGRESS_CLASS |
                                                      ICC_WIN95_CLASSES};
        return ::InitCommonControlsEx(&init) != FALSE;
    }();
    (void)done;
}
