/*
 * The last page. On loading after a finished installation its information box says the
 * installation is complete, and the status line tells the user to click Exit.
 */
#include "wizard/page_final.hpp"

#include "app/install_app.hpp"
#include "framework/ddx.hpp"
#include "resources/resource_ids.h"
#include "support/language.hpp"
#include "support/text_ids.hpp"

CDlgEnd::CDlgEnd() : CWizardPage(IDD_END) {}

void CDlgEnd::DoDataExchange(CDataExchange* pDX) {
    CWizardPage::DoDataExchange(pDX);
    if (!pDX->m_bSaveAndValidate && App().m_installDone)
        SetDlgItemText(IDC_INFO, ov::LoadText(ov::TextInstallationComplete).c_str());
}

void CDlgEnd::UpdateTexts() {
    using ov::LoadText;
    // Blanks the information box; only a loading exchange with the installation done fills it
    // again.
    SetDlgItemText(IDC_INFO, L"");
    SetDlgItemText(IDC_STATUS, LoadText(ov::TextClickToExit, {LoadText(ov::TextExit)}).c_str());
}

void CDlgEnd::GrowControls(int dx, int dy) {
    // The information box takes the whole extra width and height.
    MoveControlEdges(IDC_INFO, 0, 0, dx, dy);
    GrowStatusLine(dx, dy);
}
