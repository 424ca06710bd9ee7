// Placeholder until the frame exists: shows the frame's template without pages.
#include "wizard/install_wizard.hpp"

#include "app/install_app.hpp"
#include "resources/resource_ids.h"

#include <windows.h>

namespace {
INT_PTR CALLBACK PlaceholderProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
        EndDialog(dialog, LOWORD(wParam));
        return TRUE;
    }
    return message == WM_INITDIALOG;
}
} // namespace

void RunInstallWizard(CInstallApp& app) {
    DialogBoxParamW(app.m_hInstance, MAKEINTRESOURCEW(IDD_FRAME), nullptr, PlaceholderProc, 0);
}
