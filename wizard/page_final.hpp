// Page 5 of the wizard: the installation is complete.
#pragma once

#include "wizard/wizard_page.hpp"

class CDlgEnd : public CWizardPage {
public:
    CDlgEnd();

    void UpdateTexts() override;
    void GrowControls(int dx, int dy) override;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
};
