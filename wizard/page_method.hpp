// Page 1 of the wizard: the quick installation, which takes every default, or the advanced
// one, which also shows the folder and shortcut pages.
#pragma once

#include "wizard/wizard_page.hpp"

class CDlgMode : public CWizardPage {
public:
    CDlgMode();

    void UpdateTexts() override;
    void GrowControls(int dx, int dy) override;

    // The checked button of the group: 0 quick, 1 advanced, -1 none (counts as quick).
    int m_choice = 0;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
};
