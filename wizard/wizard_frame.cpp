/*
 * Runs the wizard's frame dialog. OnInitDialog fills the page table, sizes the frame for the
 * largest page, shows the start page and posts a message that creates the other page windows, one
 * per message. ShowPage is the single path between pages: the current page validates and hides,
 * ResolvePageIndex picks the target, the page is created if needed and gets its data, and the
 * buttons get their captions, states, focus and default. OnOK either advances or runs the
 * installation with every button disabled and m_installing set; OnCancel and OnBack do nothing
 * while that flag is set.
 */
#include "wizard/wizard_frame.hpp"

#include "app/install_app.hpp"
#include "framework/msgbox.hpp"
#include "resources/art/artwork_ids.h"
#include "resources/resource_ids.h"
#include "support/identity.hpp"
#include "support/language.hpp"
#include "support/text_ids.hpp"
#include "wizard/about_box.hpp"

#include <algorithm>
#include <iterator>

namespace {
// Posted to the frame: create the next page that has no window yet.
constexpr UINT WM_OV_CREATENEXTPAGE = WM_APP + 0x3A2;
} // namespace

// Handlers are mapped by raw message so that each one gets WPARAM and LPARAM and can call
// Default(); WM_OV_CREATENEXTPAGE is posted by the frame to itself.
BEGIN_MESSAGE_MAP(CInstallDlg, CDialog)
ON_MESSAGE(WM_SYSCOMMAND, OnSysCommand)
ON_MESSAGE(WM_PAINT, OnPaint)
ON_MESSAGE(WM_QUERYDRAGICON, OnQueryDragIcon)
ON_MESSAGE(WM_GETMINMAXINFO, OnGetMinMaxInfo)
ON_MESSAGE(WM_INITMENUPOPUP, OnInitMenuPopup)
ON_MESSAGE(ov::WM_OV_RETEXTALL, OnReTextAll)
ON_MESSAGE(WM_OV_CREATENEXTPAGE, OnCreateNextPage)
ON_BN_CLICKED(IDC_BACK, OnBack)
END_MESSAGE_MAP()

namespace {
// Resizes without moving, reordering, repainting or activating, so the frame keeps its top-left
// corner.
constexpr UINT NoMoveFlags = SWP_NOMOVE | SWP_NOZORDER | SWP_NOREDRAW | SWP_NOACTIVATE;

CInstallApp& App() { return *GetInstallApp(); }

int Width(const RECT& r) { return r.right - r.left; }
int Height(const RECT& r) { return r.bottom - r.top; }
} // namespace

// This one icon serves WM_SETICON, the painting of the minimised frame and the drag icon.
CInstallDlg::CInstallDlg(CWnd* parent) : CDialog(IDD_FRAME, parent) {
    CWinApp* app = AfxGetApp();
    m_hIcon = ::LoadIconW(app && app->m_hInstance ? app->m_hInstance : ::GetModuleHandleW(nullptr),
                          MAKEINTRESOURCEW(IDI_SETUP));
}

CInstallDlg::~CInstallDlg() {
    // The frame's window goes first, with its pages' windows, while every page object still lives.
    if (m_hWnd)
        DestroyWindow();
}

// An empty catalogue text gives no About item at all, so OnInitDialog adds neither a separator nor
// the item. Left to right, '&' makes the first letter the access key and the ellipsis follows the
// text; right to left, the ellipsis comes first.
std::wstring CInstallDlg::AboutItemText() {
    std::wstring text = ov::LoadText(ov::TextAboutItem, {ov::GetApplicationTitle(false)});
    if (text.empty())
        return text;
    if (ov::IsLeftToRight())
        return L"&" + text + L"...";
    return L"..." + text;
}

BOOL CInstallDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    SetWindowText(ov::GetApplicationTitle(true).c_str());

    // Maximize and Size are taken out of the system menu so the frame keeps its laid-out size;
    // OnGetMinMaxInfo pins the maximised size as well.
    if (HMENU menu = GetSystemMenu(FALSE)) {
        const std::wstring about = AboutItemText();
        if (!about.empty()) {
            ::AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
            ::AppendMenuW(menu, MF_STRING, IDM_ABOUT, about.c_str());
        }
        ::DeleteMenu(menu, SC_MAXIMIZE, MF_BYCOMMAND);
        ::DeleteMenu(menu, SC_SIZE, MF_BYCOMMAND);
    }
    SendMessage(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
    // Table order is the page order that every index uses: ShowPage(m_currentPage + 1) and
    // ShowPage(m_currentPage - 1) step through it.
    CWizardPage* pages[ov::WizardPageCount] = {&m_dlgStart,    &m_dlgMode,    &m_dlgPath,
                                               &m_dlgShortcut, &m_dlgInstall, &m_dlgEnd};
    std::copy(std::begin(pages), std::end(pages), m_pages);

    // The frame shows with its start page (texted as it is made, the buttons by ShowPage); the
    // other pages follow at once, before any input (posted messages come first) and in any case
    // before they are shown (ShowPage).
    LayOutPages();
    // LayOutPages must come before ShowPage, because EnsurePage places each page on m_pageArea,
    // which is empty until the layout is done.
    ShowPage(ov::PageStart);
    // When a newer version is installed, Next starts disabled, and OnOK ignores Enter while it is.
    if (App().m_installState == InstallState::NewerInstalled)
        ::EnableWindow(GetDlgItem(IDOK), FALSE);
    PostMessage(WM_OV_CREATENEXTPAGE);
    return TRUE;
}

void CInstallDlg::LayOutPages() {
    RECT area{};
    GetClientRect(&area);
    // The page area is the client area to the right of the picture panel and above the separator
    // line.
    area.left = GetChildRect(GetDlgItem(IDC_PANEL_BACKGROUND)).right;
    area.bottom = GetChildRect(GetDlgItem(IDC_PANEL_LINE)).top;

    // Every page as its template makes it, placed at the area's corner (the pages have the
    // frame's font: the frame's dialog units are theirs).
    RECT united = area;
    // A page whose template size cannot be read is left out. Example: an area of 300x200 pixels
    // and a largest mapped template of 320x210 give dx 20 and dy 10, and the frame grows by the
    // same amounts.
    for (const CWizardPage* page : m_pages) {
        SIZE units{};
        if (!CDialog::GetTemplateSize(page->m_nIDTemplate, &units))
            continue;
        RECT rect = {0, 0, units.cx, units.cy};
        ::MapDialogRect(m_hWnd, &rect);
        ::OffsetRect(&rect, area.left, area.top);
        ::UnionRect(&united, &united, &rect);
    }
    const int dx = Width(united) - Width(area);
    const int dy = Height(united) - Height(area);

    RECT frame{};
    GetWindowRect(&frame);
    SetWindowPos(nullptr, 0, 0, Width(frame) + dx, Height(frame) + dy, NoMoveFlags);

    // Since it is a union with the original area, the page area never shrinks.
    m_pageArea = united;

    // moveChild shifts each edge by the given pixels. The panel grows dy taller, the separator
    // moves down by dy and widens by dx, and the buttons move by dx and dy while keeping their
    // size.
    const auto moveChild = [this](int id, int left, int top, int right, int bottom) {
        HWND child = GetDlgItem(id);
        if (!child)
            return;
        const RECT r = GetChildRect(child);
        ::SetWindowPos(child, nullptr, r.left + left, r.top + top, Width(r) + right - left, Height(r) + bottom - top,
                       SWP_NOZORDER | SWP_NOREDRAW | SWP_NOACTIVATE);
    };
    moveChild(IDC_PANEL_BACKGROUND, 0, 0, 0, dy);
    moveChild(IDC_PANEL_LINE, 0, dy, dx, dy);
    for (int button : {IDC_BACK, IDOK, IDCANCEL})
        moveChild(button, dx, dy, dx, dy);
}

// A page that already has a window, or whose Create fails, is left as it is. The size is measured
// before the move, so GrowControls gets the difference; for example, a page 300 wide in a 320-wide
// area gets dx 20.
void CInstallDlg::EnsurePage(int index) {
    CWizardPage* page = m_pages[index];
    if (page->m_hWnd || !page->Create(page->m_nIDTemplate, this))
        return;
    const RECT rect = GetChildRect(page->m_hWnd);
    page->SetWindowPos(nullptr, m_pageArea.left, m_pageArea.top, Width(m_pageArea), Height(m_pageArea),
                       SWP_NOZORDER | SWP_NOREDRAW | SWP_NOACTIVATE);
    page->GrowControls(Width(m_pageArea) - Width(rect), Height(m_pageArea) - Height(rect));
    page->UpdateTexts();
}

// One page is created per message so that input is handled between pages. A new message is posted
// only if this page got its window and others still lack one, so a failing Create ends the chain
// instead of repeating; ShowPage later tries that page again through EnsurePage.
LRESULT CInstallDlg::OnCreateNextPage(WPARAM, LPARAM) {
    const auto missing = [this] {
        return std::find_if(std::begin(m_pages), std::end(m_pages),
                            [](const CWizardPage* page) { return !page->m_hWnd; });
    };
    if (auto next = missing(); next != std::end(m_pages)) {
        EnsurePage(static_cast<int>(next - std::begin(m_pages)));
        if ((*next)->m_hWnd && missing() != std::end(m_pages))
            PostMessage(WM_OV_CREATENEXTPAGE);
    }
    return 0;
}

// Pages without a window are skipped, because EnsurePage texts each page as it creates it.
void CInstallDlg::ReTextAll() {
    SetWindowText(ov::GetApplicationTitle(true).c_str());
    if (HMENU menu = GetSystemMenu(FALSE)) {
        const std::wstring about = AboutItemText();
        ::ModifyMenuW(menu, IDM_ABOUT, MF_BYCOMMAND | MF_STRING, IDM_ABOUT, about.c_str());
    }
    UpdateButtons();
    for (CWizardPage* page : m_pages) {
        if (page && page->m_hWnd)
            page->UpdateTexts();
    }
}

// Sets the captions only; ShowPage sets the enabled states.
void CInstallDlg::UpdateButtons() {
    const CInstallApp& app = App();
    const ov::WizardButtons buttons = ov::ComputeWizardButtons(m_currentPage, app.m_installDone, app.m_installState);
    SetDlgItemText(IDOK, buttons.next_caption.c_str());
    SetDlgItemText(IDC_BACK, buttons.back_caption.c_str());
    SetDlgItemText(IDCANCEL, buttons.cancel_caption.c_str());
}

void CInstallDlg::ShowPage(int index) {
    if (m_currentPage >= 0) {
        CWizardPage* current = m_pages[m_currentPage];
        // UpdateData(TRUE) runs the current page's data exchange; when it fails, that page stays
        // shown and nothing else changes.
        if (!current->UpdateData(TRUE))
            return; // the page says why it refuses
        current->ShowWindow(SW_HIDE);
    }
    const CInstallApp& app = App();
    // When the resolved index is out of range, it falls back to the current page, or to the start
    // page when no page is shown yet.
    index = ov::ResolvePageIndex(index, m_currentPage, app.m_advancedMethod);
    if (index < 0 || index >= ov::WizardPageCount)
        index = m_currentPage < 0 ? ov::PageStart : m_currentPage;
    EnsurePage(index);
    // Data goes into the page only when the page changes, so re-showing the same page, as after
    // the installation, keeps what the page holds.
    if (index != m_currentPage)
        m_pages[index]->UpdateData(FALSE);
    m_currentPage = index;
    m_pages[index]->ShowWindow(SW_SHOW);

    UpdateButtons();
    const ov::WizardButtons buttons = ov::ComputeWizardButtons(m_currentPage, app.m_installDone, app.m_installState);
    ::EnableWindow(GetDlgItem(IDC_BACK), buttons.back_enabled);
    ::EnableWindow(GetDlgItem(IDOK), buttons.next_enabled);
    // With Next disabled, focus and the default button go to Cancel.
    const int defaultId = buttons.next_enabled ? IDOK : IDCANCEL;
    ::SetFocus(GetDlgItem(defaultId));
    SetDefID(defaultId);
}

void CInstallDlg::OnOK() {
    if (m_installing)
        return;
    // Enter reaches here even when Next is disabled (NewerInstalled, the final page).
    if (!::IsWindowEnabled(GetDlgItem(IDOK)))
        return;
    CInstallApp& app = App();
    // Every page except the progress page, and the progress page once the installation is done,
    // simply moves on to the next page.
    if (m_currentPage != ov::PageInstall || app.m_installDone) {
        ShowPage(m_currentPage + 1);
        return;
    }
    // Every button is disabled and m_installing is set before RunInstallation, which may pump
    // messages; the flag keeps OnOK, OnCancel and OnBack from acting in the meantime.
    for (int id : {IDC_BACK, IDOK, IDCANCEL})
        ::EnableWindow(GetDlgItem(id), FALSE);
    m_installing = true;
    bool done = false;
    try {
        done = m_dlgInstall.RunInstallation();
    } catch (...) {
        done = false; // a failure that escaped the sequence is a failed installation
    }
    m_installing = false;
    app.m_installDone = done;
    // Re-showing the progress page sets the buttons for the new m_installDone; Cancel is enabled
    // afterwards in any case, so the wizard can always be left.
    ShowPage(ov::PageInstall);
    ::EnableWindow(GetDlgItem(IDCANCEL), TRUE);
}

void CInstallDlg::OnCancel() {
    if (m_installing)
        return; // the installation cannot be left half done
    const CInstallApp& app = App();
    // No question is asked after a finished installation, when a newer version is installed, or on
    // the start page of a reinstall. The dialog ends with IDOK only when the installation
    // finished.
    const bool confirm = !app.m_installDone && app.m_installState != InstallState::NewerInstalled &&
                         !(app.m_installState == InstallState::Reinstall && m_currentPage == ov::PageStart);
    if (confirm) {
        const std::wstring question = ov::LoadText(ov::TextConfirmExit);
        if (AfxMessageBox(question.c_str(), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
            return;
    }
    EndDialog(app.m_installDone ? IDOK : IDCANCEL);
}

void CInstallDlg::OnBack() {
    // Like OnOK, this acts only while its button is enabled.
    if (m_installing || !::IsWindowEnabled(GetDlgItem(IDC_BACK)))
        return;
    ShowPage(m_currentPage - 1);
}

LRESULT CInstallDlg::OnSysCommand(WPARAM wParam, LPARAM) {
    // The system uses the low four bits of a system command, so they are masked off before the
    // comparison with IDM_ABOUT.
    if ((wParam & 0xFFF0) == IDM_ABOUT) {
        CAboutDlg about(this);
        about.DoModal();
        return 0;
    }
    return Default();
}

// Only the minimised frame is painted here, with the icon centred in the client area. Example: a
// client 36 pixels wide and an icon 32 wide give x = (36 - 32 + 1) / 2 = 2.
LRESULT CInstallDlg::OnPaint(WPARAM, LPARAM) {
    if (!IsIconic())
        return Default();
    PAINTSTRUCT paint{};
    HDC dc = ::BeginPaint(m_hWnd, &paint);
    SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    RECT client{};
    GetClientRect(&client);
    const int x = (Width(client) - ::GetSystemMetrics(SM_CXICON) + 1) / 2;
    const int y = (Height(client) - ::GetSystemMetrics(SM_CYICON) + 1) / 2;
    ::DrawIcon(dc, x, y, m_hIcon);
    ::EndPaint(m_hWnd, &paint);
    return 0;
}

LRESULT CInstallDlg::OnQueryDragIcon(WPARAM, LPARAM) { return reinterpret_cast<LRESULT>(m_hIcon); }

// Sets the maximised size and position to the restored window's rectangle, so maximising leaves
// the frame as it was laid out.
LRESULT CInstallDlg::OnGetMinMaxInfo(WPARAM, LPARAM lParam) {
    const LRESULT result = Default();
    WINDOWPLACEMENT placement{};
    placement.length = sizeof placement;
    if (m_hWnd && ::GetWindowPlacement(m_hWnd, &placement)) {
        auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
        const RECT& normal = placement.rcNormalPosition;
        info->ptMaxSize = {Width(normal), Height(normal)};
        info->ptMaxPosition = {normal.left, normal.top};
    }
    return result;
}

// A nonzero HIWORD(lParam) marks the window menu. Minimize is greyed while the frame is minimised,
// and Restore is greyed while it is not.
LRESULT CInstallDlg::OnInitMenuPopup(WPARAM wParam, LPARAM lParam) {
    const LRESULT result = Default();
    if (HIWORD(lParam)) { // the system menu
        HMENU menu = reinterpret_cast<HMENU>(wParam);
        const bool iconic = IsIconic();
        ::EnableMenuItem(menu, SC_MINIMIZE, MF_BYCOMMAND | (iconic ? MF_GRAYED : MF_ENABLED));
        ::EnableMenuItem(menu, SC_RESTORE, MF_BYCOMMAND | (iconic ? MF_ENABLED : MF_GRAYED));
    }
    return result;
}

LRESULT CInstallDlg::OnReTextAll(WPARAM, LPARAM) {
    ReTextAll();
    return 0;
}
