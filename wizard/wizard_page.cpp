/*
 * Shared behaviour of the wizard pages. Enter and Escape inside a page are sent to the parent
 * frame as clicks on Next and Cancel. Control edges are moved in pixels for GrowControls, and
 * App() returns the application object or throws std::logic_error when there is none.
 */
#include "wizard/wizard_page.hpp"

#include "app/install_app.hpp"
#include "resources/resource_ids.h"

#include <stdexcept>

void CWizardPage::OnOK() {
    if (HWND frame = ::GetParent(m_hWnd))
        ::SendMessageW(frame, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
}

void CWizardPage::OnCancel() {
    if (HWND frame = ::GetParent(m_hWnd))
        ::SendMessageW(frame, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
}

// Each edge moves on its own: equal left and right shifts move the control, while a right shift
// alone widens it.
void CWizardPage::MoveControlEdges(int id, int left, int top, int right, int bottom) {
    HWND control = GetDlgItem(id);
    if (!control)
        return;
    RECT rect = GetChildRect(control);
    ::SetWindowPos(control, nullptr, rect.left + left, rect.top + top, (rect.right + right) - (rect.left + left),
                   (rect.bottom + bottom) - (rect.top + top), SWP_NOZORDER | SWP_NOREDRAW | SWP_NOACTIVATE);
}

void CWizardPage::GrowStatusLine(int dx, int dy) { MoveControlEdges(IDC_STATUS, 0, dy, dx, dy); }

CInstallApp& CWizardPage::App() {
    CInstallApp* app = GetInstallApp();
    if (!app)
        throw std::logic_error("the wizard runs without its application object");
    return *app;
}
