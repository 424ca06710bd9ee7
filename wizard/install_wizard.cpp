/*
 * Runs the wizard frame modally as the application's main window, then clears that pointer.
 */
#include "wizard/install_wizard.hpp"

#include "app/install_app.hpp"
#include "wizard/wizard_frame.hpp"

void RunInstallWizard(CInstallApp& app) {
    CInstallDlg frame;
    app.m_pMainWnd = &frame;
    frame.DoModal();
    // The frame is a local that is destroyed on return, so the application must not keep pointing
    // at it.
    app.m_pMainWnd = nullptr;
}
