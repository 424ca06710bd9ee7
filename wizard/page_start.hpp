// Page 0 of the wizard: the interface language, chosen from a list with flags, and what this
// run of the setup program is going to do.
#pragma once

#include "framework/controls.hpp"
#include "wizard/wizard_page.hpp"

class CDlgStart : public CWizardPage {
public:
    CDlgStart();

    BOOL OnInitDialog() override;
    void UpdateTexts() override;
    void GrowControls(int dx, int dy) override;

    // The languages the list offers, in their order.
    static constexpr int ListedLanguages[] = {0, 1, 2, 3};

    CComboBoxEx m_languageList;
    CImageList m_flags;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    void OnLanguageChange();

    DECLARE_MESSAGE_MAP()
};
