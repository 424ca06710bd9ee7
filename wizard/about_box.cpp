#include "wizard/about_box.hpp"

#include "resources/resource_ids.h"
#include "support/identity.hpp"
#include "support/language.hpp"
#include "support/text_ids.hpp"

CAboutDlg::CAboutDlg(CWnd* parent) : CDialog(IDD_ABOUT, parent) {}

BOOL CAboutDlg::OnInitDialog() {
    CDialog::OnInitDialog();

    ov::VersionInfo info;
    info.items = ov::VersionItemDisplayText | ov::VersionItemCopyright;
    ov::ReadVersionInfo(info); // what was found is shown, whatever is missing

    std::wstring format = ov::LoadText(ov::TextAboutItem);
    if (format.empty())
        format = GetWindowText();
    SetWindowText(ov::FormatText(format, {ov::GetApplicationTitle(false)}).c_str());

    if (!info.display_text.empty())
        SetDlgItemText(IDC_ABOUT_NAME, info.display_text.c_str());
    if (!info.copyright.empty())
        SetDlgItemText(IDC_ABOUT_COPYRIGHT, info.copyright.c_str());
    SetDlgItemText(IDOK, ov::LoadText(ov::TextOkButton).c_str());
    return TRUE;
}
