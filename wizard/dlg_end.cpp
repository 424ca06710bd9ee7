/*
 * The final wizard page. UpdateTexts clears the info text and sets the status line, and
 * DoDataExchange shows the completion text once the installation is done; GrowControls stretches
 * the info box with the page.
 */
#include "wizard/dlg_end.hpp"

#include "app/install_app.hpp"
#include "framework/ddx.hpp"
#include "resources/resource_ids.h"
#include "support/language.hpp"

CDlgEnd::CDlgEnd() : CWizardPage(IDD_END) {}

void CDlgEnd::DoDataExchange(CDataExchange* pDX) {
    CWizardPage::DoDataExchange(pDX);
    if (!pDX->m_bSaveAndValidate && App().m_installDone)
        SetDlgItemText(IDC_INFO, ov::LoadText(ov::TextBaseId + 120).c_str());
}

void CDlgEnd::UpdateTexts() {
    using ov::LoadText;
    using ov::TextBaseId;
    SetDlgItemText(IDC_INFO, L"");
    SetDlgItemText(IDC_STATUS, LoadText(TextBaseId + 107, {LoadText(TextBaseId + 4)}).c_str());
}

void CDlgEnd::GrowControls(int dx, int dy) {
    MoveControlEdges(IDC_INFO, 0, 0, dx, dy);
    GrowStatusLine(dx, dy);
}
