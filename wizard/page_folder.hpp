// Page 2 of the wizard: the installation folder, typed or picked with the folder browser.
// With an earlier installation the folder is shown but cannot be changed.
#pragma once

#include "wizard/wizard_page.hpp"

#include <string>

// Whether `folder` can be the installation folder: a full path on a local drive ("C:\..."),
// its names valid file names. A relative path would put the files wherever the current folder
// happens to be, a network path somewhere the administrator's programs should not run from.
bool IsInstallableFolder(const std::wstring& folder);

class CDlgPath : public CWizardPage {
public:
    CDlgPath();

    BOOL OnInitDialog() override;
    void UpdateTexts() override;
    void GrowControls(int dx, int dy) override;

    // Longest folder text the page accepts.
    static constexpr int MaxFolderChars = MAX_PATH;

    // The folder shown in the edit.
    std::wstring m_folder;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    void OnBrowse();

    DECLARE_MESSAGE_MAP()
};
