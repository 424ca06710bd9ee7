// The start-time baseline of the installer benchmark: the smallest program that shows a dialog
// the way Setup.exe shows its first page (a dialog from a resource template, the common controls
// of version 6 through its manifest), built with the same toolchain, static runtime and link
// options. It does nothing else; Cancel or Escape ends it.
#include <windows.h>

#include <commctrl.h>

namespace {

INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wparam, LPARAM) {
    if (message == WM_INITDIALOG)
        return TRUE;
    if (message == WM_COMMAND && (LOWORD(wparam) == IDCANCEL || LOWORD(wparam) == IDOK)) {
        EndDialog(dialog, LOWORD(wparam));
        return TRUE;
    }
    return FALSE;
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int) {
    const INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&controls);
    return int(DialogBoxParamW(instance, MAKEINTRESOURCEW(100), nullptr, &DialogProc, 0));
}
