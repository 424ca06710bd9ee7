/*
 * The installation folder page. Loading fills the edit from the application's folder; saving
 * checks it with IsInstallableFolder and stores it back. Browse first saves what was typed, so the
 * browser opens there, then stores the choice and reloads the edit. With an earlier installation
 * the prompt and Browse are disabled and the edit is read-only, so the stored folder is only
 * shown.
 */
#include "wizard/page_folder.hpp"

#include "app/install_app.hpp"
#include "engine/product_places.hpp"
#include "framework/msgbox.hpp"
#include "framework/ddx.hpp"
#include "resources/resource_ids.h"
#include "support/errors.hpp"
#include "support/identity.hpp"
#include "support/language.hpp"
#include "support/text_ids.hpp"
#include "wizard/folder_browser.hpp"

bool IsInstallableFolder(const std::wstring& folder) {
    if (!ov::IsPlainFullPath(std::u16string(folder.begin(), folder.end())))
        return false;
    const wchar_t root[] = {folder[0], L':', L'\\', L'\0'};
    const UINT type = GetDriveTypeW(root);
    // Network drives and roots that are missing or cannot be classified are refused; fixed,
    // removable, optical and RAM drives pass.
    return type != DRIVE_REMOTE && type != DRIVE_NO_ROOT_DIR && type != DRIVE_UNKNOWN;
}

BEGIN_MESSAGE_MAP(CDlgPath, CWizardPage)
ON_BN_CLICKED(IDC_BROWSE, OnBrowse)
END_MESSAGE_MAP()

CDlgPath::CDlgPath() : CWizardPage(IDD_PATH) {}

BOOL CDlgPath::OnInitDialog() {
    CWizardPage::OnInitDialog();
    // An earlier installation fixes the folder: it is shown, not changed.
    if (App().m_installState != InstallState::Fresh) {
        ::EnableWindow(GetDlgItem(IDC_FOLDER_PROMPT), FALSE);
        ::EnableWindow(GetDlgItem(IDC_BROWSE), FALSE);
        SendDlgItemMessage(IDC_FOLDER, EM_SETREADONLY, TRUE);
    }
    return TRUE;
}

void CDlgPath::DoDataExchange(CDataExchange* pDX) {
    CWizardPage::DoDataExchange(pDX);
    // A loading exchange always shows the application's folder, never a stale edit text.
    if (!pDX->m_bSaveAndValidate)
        m_folder = App().m_installFolder;
    DDX_Text(pDX, IDC_FOLDER, m_folder);
    DDV_MaxChars(pDX, m_folder, MaxFolderChars);
    if (!pDX->m_bSaveAndValidate)
        return;
    // Refused with the system's own sentence for a bad path, in the interface's language
    // where the system has it.
    if (!IsInstallableFolder(m_folder)) {
        AfxMessageBox(ov::SystemErrorText(ERROR_BAD_PATHNAME, ov::GetLanguageId()).c_str(), MB_ICONEXCLAMATION);
        // Fail leaves the exchange by throwing, so the refused folder is never written to the
        // application and the page stays.
        pDX->Fail();
    }
    App().m_installFolder = m_folder;
}

void CDlgPath::UpdateTexts() {
    using ov::LoadText;
    SetDlgItemText(IDC_FOLDER_GROUP, LoadText(ov::TextFolderSelection).c_str());
    SetDlgItemText(IDC_FOLDER_PROMPT, LoadText(ov::TextSelectFolder, {ov::GetProductText(true)}).c_str());
    SetDlgItemText(IDC_BROWSE, LoadText(ov::TextBrowse).c_str());
    SetDlgItemText(IDC_STATUS, LoadText(ov::TextClickToContinue, {LoadText(ov::TextNext)}).c_str());
}

void CDlgPath::GrowControls(int dx, int dy) {
    MoveControlEdges(IDC_FOLDER_GROUP, 0, 0, dx, 0);
    MoveControlEdges(IDC_FOLDER_PROMPT, 0, 0, dx, 0);
    MoveControlEdges(IDC_FOLDER, 0, 0, dx, 0);
    MoveControlEdges(IDC_BROWSE, dx, 0, dx, 0);
    GrowStatusLine(dx, dy);
}

void CDlgPath::OnBrowse() {
    UpdateData(TRUE); // a typed folder is the browser's start; a refused one leaves the stored one
    const std::wstring title = ov::LoadText(ov::TextSelectFolder, {ov::GetProductText(true)});
    // The uninstall key name is the sub-folder: if the user picks D:\Apps, the browser returns
    // D:\Apps with that name appended, unless the selection already ends with it.
    const std::wstring chosen = ov::browse_folder(App().m_installFolder, ov::GetUninstallKeyName(), title);
    // Empty means the dialog was cancelled; the stored folder and the edit stay as they were.
    if (chosen.empty())
        return;
    App().m_installFolder = chosen;
    // Reloads the edit from the application's folder through DoDataExchange.
    UpdateData(FALSE);
}
