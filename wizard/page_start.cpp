/*
 * Fills the start page's language list and writes what this run of the setup program will do.
 * OnInitDialog loads a flag icon for each listed language into the image list, inserts one item
 * per language with the language number in its lParam, sizes the opened list to the widest name
 * and selects the current language. UpdateTexts picks the info and status texts from the install
 * state that the application reports. Choosing an item passes that item's lParam to
 * ApplyLanguageChoice.
 */
#include "wizard/page_start.hpp"

#include "app/install_app.hpp"
#include "framework/ddx.hpp"
#include "resources/resource_ids.h"
#include "support/identity.hpp"
#include "support/language.hpp"
#include "support/text_ids.hpp"

#include <algorithm>

BEGIN_MESSAGE_MAP(CDlgStart, CWizardPage)
ON_CBN_SELCHANGE(IDC_LANGUAGE, OnLanguageChange)
END_MESSAGE_MAP()

namespace {
// Extra width of the opened list beyond its widest name (room for the flag and the margins).
constexpr int DroppedWidthExtra = 30;

// The module the flag icons are loaded from: the application's instance handle, or the
// executable's own module when there is no application object or it has no instance.
HINSTANCE ProgramModule() {
    CWinApp* app = AfxGetApp();
    return app && app->m_hInstance ? app->m_hInstance : ::GetModuleHandleW(nullptr);
}
} // namespace

CDlgStart::CDlgStart() : CWizardPage(IDD_START) {}

void CDlgStart::DoDataExchange(CDataExchange* pDX) {
    CWizardPage::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_LANGUAGE, m_languageList);
}

BOOL CDlgStart::OnInitDialog() {
    CWizardPage::OnInitDialog();

    // Image slots are 18 by 12 pixels with 24-bit colour, with room for 8 images at first and
    // growth by 1.
    m_flags.Create(18, 12, ILC_COLOR24, 8, 1);
    m_languageList.SetImageList(&m_flags);

    int insertAt = 0;
    int selectAt = -1;
    for (int language : ListedLanguages) {
        std::wstring name = ov::NativeLanguageName(language);
        int image = -1;
        // When no icon loads, the item is inserted with image index -1.
        HANDLE icon = ::LoadImageW(ProgramModule(), MAKEINTRESOURCEW(ov::FlagIconOf(language)), IMAGE_ICON, 16, 12,
                                   LR_DEFAULTCOLOR);
        if (icon) {
            image = m_flags.Add(static_cast<HICON>(icon)); // the list keeps its own copy
            ::DestroyIcon(static_cast<HICON>(icon));
        }
        COMBOBOXEXITEMW item{};
        item.mask = CBEIF_TEXT | CBEIF_IMAGE | CBEIF_SELECTEDIMAGE | CBEIF_LPARAM;
        // Items are appended in ListedLanguages order, and lParam carries the language number that
        // OnLanguageChange reads back.
        item.iItem = insertAt++;
        item.pszText = name.data();
        item.iImage = image;
        item.iSelectedImage = image;
        item.lParam = language;
        // If no listed language equals the current one, selectAt stays -1 and SetCurSel(-1) leaves
        // the list with no selection.
        const int position = m_languageList.InsertItem(&item);
        if (language == ov::GetLanguage())
            selectAt = position;
    }

    // The opened list is wide enough for the widest name.
    int widest = 0;
    // Names are measured with the dialog's font selected into the inner combo box's DC, so the
    // widths match what the list draws; the old font is put back before the DC is released.
    if (HWND combo = m_languageList.GetComboBoxCtrl()) {
        HDC dc = ::GetDC(combo);
        HGDIOBJ oldFont = ::SelectObject(dc, GetFont());
        const int count = m_languageList.GetCount();
        for (int i = 0; i < count; ++i) {
            wchar_t text[256] = {};
            COMBOBOXEXITEMW item{};
            item.mask = CBEIF_TEXT;
            item.iItem = i;
            item.pszText = text;
            item.cchTextMax = 256;
            if (!m_languageList.GetItem(&item))
                continue;
            SIZE size{};
            ::GetTextExtentPoint32W(dc, text, lstrlenW(text), &size);
            // For example, a name 112 pixels wide gives 142; if no item can be read, widest stays
            // 0.
            widest = std::max(widest, int(size.cx) + DroppedWidthExtra);
        }
        ::SelectObject(dc, oldFont);
        ::ReleaseDC(combo, dc);
    }
    m_languageList.SetDroppedWidth(widest);
    m_languageList.SetCurSel(selectAt);
    return TRUE;
}

void CDlgStart::UpdateTexts() {
    using ov::LoadText;
    const std::wstring title = ov::GetProductText(false);
    std::wstring versionText;
    std::wstring info;
    std::wstring status;
    // QueryInstallState also fills versionText, which the Update and NewerInstalled texts use.
    switch (App().QueryInstallState(&versionText)) {
    case InstallState::Fresh:
        info = LoadText(ov::TextProductInstallation, {title});
        status = LoadText(ov::TextClickToContinue, {LoadText(ov::TextNext)});
        break;
    case InstallState::Reinstall:
        info = LoadText(ov::TextAlreadyInstalled, {title}) + L"\r\n" + LoadText(ov::TextConfirmReinstallation);
        status = LoadText(ov::TextClickToContinueOrExit, {LoadText(ov::TextNext), LoadText(ov::TextCancel)});
        break;
    case InstallState::Update:
        info = LoadText(ov::TextUpdateFromTo, {versionText, title});
        status = LoadText(ov::TextClickToContinue, {LoadText(ov::TextNext)});
        break;
    // Only leaving is offered here; the frame disables Next in this state.
    case InstallState::NewerInstalled:
        info =
            LoadText(ov::TextProductInstallation, {title}) + L"\r\n" + LoadText(ov::TextNewerInstalled, {versionText});
        status = LoadText(ov::TextClickToExit, {LoadText(ov::TextCancel)});
        break;
    }
    // The list's label and the copyright notice follow the language too.
    SetDlgItemText(IDC_LANGUAGE_LABEL, LoadText(ov::TextSelectLanguage).c_str());
    SetDlgItemText(IDC_COPYRIGHT, LoadText(ov::TextCopyright, {title}).c_str());
    SetDlgItemText(IDC_INFO, info.c_str());
    SetDlgItemText(IDC_STATUS, status.c_str());
}

void CDlgStart::GrowControls(int dx, int dy) {
    MoveControlEdges(IDC_LANGUAGE, 0, 0, dx, 0);
    MoveControlEdges(IDC_COPYRIGHT, 0, 0, dx, 0);
    MoveControlEdges(IDC_INFO, 0, 0, dx, dy);
    GrowStatusLine(dx, dy);
}

// No selection (-1), or an item that cannot be read, leaves the language unchanged.
void CDlgStart::OnLanguageChange() {
    const int position = m_languageList.GetCurSel();
    if (position < 0)
        return;
    COMBOBOXEXITEMW item{};
    item.mask = CBEIF_LPARAM;
    item.iItem = position;
    if (!m_languageList.GetItem(&item))
        return;
    ov::ApplyLanguageChoice(static_cast<int>(item.lParam));
}
