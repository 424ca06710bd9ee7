// Page 3 of the wizard: a shortcut in a Start-menu folder, one on the desktop, and the folder,
// shown relative to the Start menu and changed only through the folder browser.
#pragma once

#include "wizard/wizard_page.hpp"

#include <string>

class CDlgShortcut : public CWizardPage {
public:
    CDlgShortcut();

    BOOL OnInitDialog() override;
    void UpdateTexts() override;
    void GrowControls(int dx, int dy) override;

    int m_desktopChoice = 0;
    int m_menuChoice = 0;
    // The start-menu folder relative to the Start-menu root (empty: the root itself).
    std::wstring m_relativeFolder;
    // The all-users Start Menu folder, else the user's own.
    std::wstring m_startMenuRoot;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    void OnMenuShortcutClicked();
    void OnBrowse();

    DECLARE_MESSAGE_MAP()
};

namespace ov {
// `folder` relative to `root` as the shortcut page shows it: empty for the root itself, a
// canonical relative path below it, and `folder` unchanged when it has no relative path from
// the root (another drive, no root).
std::wstring RelativeMenuFolder(const std::wstring& root, const std::wstring& folder);
// The absolute folder for a relative one shown on the page; empty when it cannot be formed.
std::wstring AbsoluteMenuFolder(const std::wstring& root, const std::wstring& relative);
} // namespace ov
