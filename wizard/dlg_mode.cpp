/*
 * The wizard page choosing between the quick and advanced methods. When loading, DoDataExchange
 * maps the application's m_advancedMethod flag to the radio index (0 quick, 1 advanced), and when
 * saving it maps the index back. The choice therefore lives in the application rather than the
 * page; UpdateTexts sets the captions, and GrowControls widens the three controls only
 * horizontally.
 */
#include "wizard/dlg_mode.hpp"

#include "app/install_app.hpp"
#include "framework/ddx.hpp"
#include "resources/resource_ids.h"
#include "support/language.hpp"

CDlgMode::CDlgMode() : CWizardPage(IDD_MODE) {}

void CDlgMode::DoDataExchange(CDataExchange* pDX) {
    CWizardPage::DoDataExchange(pDX);
    if (!pDX->m_bSaveAndValidate)
        m_choice = App().m_advancedMethod ? 1 : 0;
    DDX_Radio(pDX, IDC_QUICK, m_choice);
    if (pDX->m_bSaveAndValidate)
        App().m_advancedMethod = m_choice == 1;
}

void CDlgMode::UpdateTexts() {
    using ov::LoadText;
    using ov::TextBaseId;
    SetDlgItemText(IDC_METHOD_GROUP, LoadText(TextBaseId + 15).c_str());
    SetDlgItemText(IDC_QUICK, LoadText(TextBaseId + 16).c_str());
    SetDlgItemText(IDC_ADVANCED, LoadText(TextBaseId + 17).c_str());
    SetDlgItemText(IDC_STATUS, LoadText(TextBaseId + 106, {LoadText(TextBaseId + 6)}).c_str());
}

void CDlgMode::GrowControls(int dx, int dy) {
    MoveControlEdges(IDC_METHOD_GROUP, 0, 0, dx, 0);
    MoveControlEdges(IDC_QUICK, 0, 0, dx, 0);
    MoveControlEdges(IDC_ADVANCED, 0, 0, dx, 0);
    GrowStatusLine(dx, dy);
}
