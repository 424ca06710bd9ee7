/*
 * The page that chooses between quick and advanced installation. The radio group's index is loaded
 * from the application's advanced flag and written back on saving; texts and layout follow the
 * language and the frame's size.
 */
#include "wizard/page_method.hpp"

#include "app/install_app.hpp"
#include "framework/ddx.hpp"
#include "resources/resource_ids.h"
#include "support/language.hpp"
#include "support/text_ids.hpp"

CDlgMode::CDlgMode() : CWizardPage(IDD_MODE) {}

void CDlgMode::DoDataExchange(CDataExchange* pDX) {
    CWizardPage::DoDataExchange(pDX);
    if (!pDX->m_bSaveAndValidate)
        m_choice = App().m_advancedMethod ? 1 : 0;
    // The index counts from IDC_QUICK as the first button of the group.
    DDX_Radio(pDX, IDC_QUICK, m_choice);
    if (pDX->m_bSaveAndValidate)
        App().m_advancedMethod = m_choice == 1;
}

void CDlgMode::UpdateTexts() {
    using ov::LoadText;
    SetDlgItemText(IDC_METHOD_GROUP, LoadText(ov::TextInstallationMethod).c_str());
    SetDlgItemText(IDC_QUICK, LoadText(ov::TextQuickInstallation).c_str());
    SetDlgItemText(IDC_ADVANCED, LoadText(ov::TextAdvancedInstallation).c_str());
    SetDlgItemText(IDC_STATUS, LoadText(ov::TextClickToContinue, {LoadText(ov::TextNext)}).c_str());
}

void CDlgMode::GrowControls(int dx, int dy) {
    MoveControlEdges(IDC_METHOD_GROUP, 0, 0, dx, 0);
    MoveControlEdges(IDC_QUICK, 0, 0, dx, 0);
    MoveControlEdges(IDC_ADVANCED, 0, 0, dx, 0);
    GrowStatusLine(dx, dy);
}
