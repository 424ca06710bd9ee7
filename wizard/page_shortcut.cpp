/*
 * The shortcut page: a desktop checkbox, and a Start menu checkbox with a folder edit and Browse
 * that are enabled only while it is checked. The application stores the menu folder as an absolute
 * path. The edit shows it relative to the Start menu root, found before the first exchange, and
 * saving combines it back with that root. Browse saves first, opens the browser confined to the
 * common Programs folder, and reloads the page from the absolute choice.
 */
#include "wizard/page_shortcut.hpp"

#include "app/install_app.hpp"
#include "framework/ddx.hpp"
#include "resources/resource_ids.h"
#include "support/identity.hpp"
#include "support/language.hpp"
#include "support/text_ids.hpp"
#include "wizard/folder_browser.hpp"

#include <shlobj.h>
#include <shlwapi.h>

BEGIN_MESSAGE_MAP(CDlgShortcut, CWizardPage)
ON_BN_CLICKED(IDC_MENU_SHORTCUT, OnMenuShortcutClicked)
ON_BN_CLICKED(IDC_BROWSE, OnBrowse)
END_MESSAGE_MAP()

namespace ov {

std::wstring RelativeMenuFolder(const std::wstring& root, const std::wstring& folder) {
    wchar_t relative[MAX_PATH] = {};
    // An empty root or an over-long text would not fit the MAX_PATH buffers, so such a folder is
    // shown as it is.
    if (root.empty() || root.size() >= MAX_PATH || folder.size() >= MAX_PATH ||
        !PathRelativePathToW(relative, root.c_str(), FILE_ATTRIBUTE_DIRECTORY, folder.c_str(),
                             FILE_ATTRIBUTE_DIRECTORY)) {
        // Shown as it is, the folder still comes back unchanged: combining the root with an
        // absolute path gives that path.
        return folder;
    }
    // The folder is the root itself and is shown as an empty edit.
    if (lstrcmpW(relative, L".") == 0)
        return {};
    wchar_t canonical[MAX_PATH] = {};
    if (!PathCanonicalizeW(canonical, relative))
        return relative;
    return canonical;
}

std::wstring AbsoluteMenuFolder(const std::wstring& root, const std::wstring& relative) {
    wchar_t combined[MAX_PATH] = {};
    // An empty result tells the caller that no folder could be formed; PathCombineW expects inputs
    // shorter than MAX_PATH.
    if (root.size() >= MAX_PATH || relative.size() >= MAX_PATH ||
        !PathCombineW(combined, root.c_str(), relative.c_str()))
        return {};
    return combined;
}

} // namespace ov

CDlgShortcut::CDlgShortcut() : CWizardPage(IDD_SHORTCUT) {}

BOOL CDlgShortcut::OnInitDialog() {
    // The loading data exchange of the initialisation needs the root.
    wchar_t root[MAX_PATH] = {};
    // The common Start menu is tried first and the user's own is the fallback. If neither is found
    // the root stays empty, and folders are then shown absolute.
    if (!SHGetSpecialFolderPathW(nullptr, root, CSIDL_COMMON_STARTMENU, FALSE) &&
        !SHGetSpecialFolderPathW(nullptr, root, CSIDL_STARTMENU, FALSE))
        root[0] = L'\0';
    m_startMenuRoot = root;
    // The base initialisation runs the loading exchange, which reads m_startMenuRoot, so the root
    // is set before it.
    CWizardPage::OnInitDialog();
    // Called after that exchange so that the loaded checkbox decides whether the edit and Browse
    // start enabled.
    OnMenuShortcutClicked();
    return TRUE;
}

void CDlgShortcut::DoDataExchange(CDataExchange* pDX) {
    CWizardPage::DoDataExchange(pDX);
    CInstallApp& app = App();
    if (!pDX->m_bSaveAndValidate) {
        m_desktopChoice = app.m_desktopShortcut ? 1 : 0;
        m_menuChoice = app.m_startMenuShortcut ? 1 : 0;
        // An edit left empty combines back to the root itself.
        m_relativeFolder = ov::RelativeMenuFolder(m_startMenuRoot, app.m_startMenuFolder);
    }
    DDX_Check(pDX, IDC_DESKTOP_SHORTCUT, m_desktopChoice);
    DDX_Check(pDX, IDC_MENU_SHORTCUT, m_menuChoice);
    DDX_Text(pDX, IDC_FOLDER, m_relativeFolder);
    // Over-long relative text is refused as well, not just folders that fail to combine.
    DDV_MaxChars(pDX, m_relativeFolder, MAX_PATH);
    if (pDX->m_bSaveAndValidate) {
        app.m_desktopShortcut = m_desktopChoice != 0;
        app.m_startMenuShortcut = m_menuChoice != 0;
        // A folder that cannot be formed leaves the one stored before.
        const std::wstring folder = ov::AbsoluteMenuFolder(m_startMenuRoot, m_relativeFolder);
        if (!folder.empty())
            app.m_startMenuFolder = folder;
    }
}

void CDlgShortcut::UpdateTexts() {
    using ov::LoadText;
    SetDlgItemText(IDC_MENU_GROUP, LoadText(ov::TextStartMenu).c_str());
    SetDlgItemText(IDC_MENU_SHORTCUT, LoadText(ov::TextMenuShortcut).c_str());
    SetDlgItemText(IDC_BROWSE, LoadText(ov::TextBrowse).c_str());
    SetDlgItemText(IDC_DESKTOP_SHORTCUT, LoadText(ov::TextDesktopShortcut).c_str());
    SetDlgItemText(IDC_STATUS, LoadText(ov::TextClickToContinue, {LoadText(ov::TextNext)}).c_str());
}

void CDlgShortcut::GrowControls(int dx, int dy) {
    MoveControlEdges(IDC_MENU_GROUP, 0, 0, dx, 0);
    MoveControlEdges(IDC_MENU_SHORTCUT, 0, 0, dx, 0);
    MoveControlEdges(IDC_FOLDER, 0, 0, dx, 0);
    MoveControlEdges(IDC_BROWSE, dx, 0, dx, 0);
    MoveControlEdges(IDC_DESKTOP_SHORTCUT, 0, 0, dx, 0);
    GrowStatusLine(dx, dy);
}

void CDlgShortcut::OnMenuShortcutClicked() {
    // Also run on each click of the checkbox, so the edit and Browse follow its state.
    const BOOL enable = IsDlgButtonChecked(IDC_MENU_SHORTCUT) != 0;
    ::EnableWindow(GetDlgItem(IDC_FOLDER), enable);
    ::EnableWindow(GetDlgItem(IDC_BROWSE), enable);
}

void CDlgShortcut::OnBrowse() {
    // Saves what was typed first, so the browser starts at it; if saving is refused, it starts at
    // the stored folder.
    UpdateData(TRUE);
    // The browser appends the uninstall key name to the selection unless it already ends with it,
    // and returns an absolute path or empty on cancel.
    const std::wstring chosen = ov::browse_program_folder(App().m_startMenuFolder, ov::GetUninstallKeyName(),
                                                          ov::LoadText(ov::TextMenuShortcut));
    if (chosen.empty())
        return;
    App().m_startMenuFolder = chosen;
    // Shows the absolute choice relative to the Start menu root again.
    UpdateData(FALSE);
}
