#include "wizard/page_progress.hpp"

#include "app/install_app.hpp"
#include "engine/install_sequence.hpp"
#include "framework/ddx.hpp"
#include "framework/pump.hpp"
#include "resources/resource_ids.h"
#include "support/identity.hpp"
#include "support/language.hpp"
#include "support/text_ids.hpp"
#include "wizard/option_summary.hpp"
#include "wizard/separator_line.hpp"

#include <shlwapi.h>

CDlgInstall::CDlgInstall() : CWizardPage(IDD_INSTALL) {}

BOOL CDlgInstall::OnInitDialog() {
    CWizardPage::OnInitDialog();
    // An edit box takes about 30,000 characters unless told otherwise: the log of a large
    // installation is far longer (0: as much as the control can hold).
    m_log.LimitText(0);
    m_progress.SetRange32(0, 100);
    m_progress.ShowWindow(SW_HIDE);
    return TRUE;
}

void CDlgInstall::DoDataExchange(CDataExchange* pDX) {
    CWizardPage::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_LOG, m_log);
    DDX_Control(pDX, IDC_PROGRESS, m_progress);
    if (!pDX->m_bSaveAndValidate && !App().m_installDone)
        WriteOptionSummary();
}

void CDlgInstall::WriteOptionSummary() {
    const CInstallApp& app = App();
    m_log.SetWindowText(L"");
    ov::InstallOptions options;
    options.product_title = ov::GetProductText(false);
    options.install_folder = app.m_installFolder;
    options.start_menu_folder = app.m_startMenuFolder;
    options.start_menu_shortcut = app.m_startMenuShortcut;
    options.desktop_shortcut = app.m_desktopShortcut;
    // What the start-up undid of an interrupted installation comes first.
    for (const std::wstring& line : app.m_recoveryLog)
        AppendLogLine(line + L"\r\n", false);
    if (!app.m_recoveryLog.empty())
        AppendLogLine(std::wstring(), true);
    for (const ov::LogLine& line : ov::BuildOptionSummary(options))
        AppendLogLine(line.text, line.separator);
    while (m_log.GetFirstVisibleLine() != 0) {
        if (!m_log.LineScroll(-1))
            break; // a log that no longer scrolls would loop for ever
    }
}

void CDlgInstall::UpdateTexts() {
    using ov::LoadText;
    // After the installation the page asks for Next, as the installation left it.
    const std::wstring status = App().m_installDone ? LoadText(ov::TextClickToContinue, {LoadText(ov::TextNext)})
                                                    : LoadText(ov::TextClickToStart, {LoadText(ov::TextInstall)});
    SetDlgItemText(IDC_STATUS, status.c_str());
}

void CDlgInstall::GrowControls(int dx, int dy) {
    MoveControlEdges(IDC_LOG, 0, 0, dx, dy);
    MoveControlEdges(IDC_PROGRESS, 0, dy, dx, dy);
    GrowStatusLine(dx, dy);
}

bool CDlgInstall::RunInstallation() {
    CInstallApp& app = App();
    ov::InstallRun run;
    run.install_folder = app.m_installFolder;
    run.start_menu_folder = app.m_startMenuFolder;
    run.start_menu_shortcut = app.m_startMenuShortcut;
    run.desktop_shortcut = app.m_desktopShortcut;
    run.earlier_installation = app.m_installState != InstallState::Fresh;
    run.update = app.m_installState == InstallState::Update;
    run.temp_folder = &app.m_tempFolder;
    run.instance_lock = &app.m_instanceLock;
    run.journal = &app.m_journal;
    run.open_payload = m_openPayload;
    return ov::RunInstallation(*this, run);
}

void CDlgInstall::AppendLogLine(const std::wstring& text, bool separator) {
    if (!m_log.GetSafeHwnd())
        return;
    std::wstring line = text;
    if (separator || text.empty()) {
        RECT client{};
        m_log.GetClientRect(&client);
        const DWORD margins = m_log.GetMargins();
        int room = (client.right - client.left) - 2 - LOWORD(margins) - HIWORD(margins);

        HDC dc = ::GetDC(m_log.m_hWnd);
        HGDIOBJ oldFont = ::SelectObject(dc, GetFont());
        SIZE titleSize{};
        if (!text.empty()) {
            const std::wstring padded = L" " + text + L" ";
            ::GetTextExtentPoint32W(dc, padded.c_str(), int(padded.size()), &titleSize);
        }
        SIZE dashSize{};
        ::GetTextExtentPoint32W(dc, L"-", 1, &dashSize);
        ::SelectObject(dc, oldFont);
        ::ReleaseDC(m_log.m_hWnd, dc);
        line = ov::ComposeSeparatorLine(text, room, titleSize.cx, dashSize.cx);
    }
    if (m_holdLog)
        m_heldLog += line;
    else
        InsertAtEnd(line);
}

void CDlgInstall::InsertAtEnd(const std::wstring& text) {
    // A long log box repaints and scrolls slowly: it is drawn once, after the insertion and
    // the one scroll that brings its last line into view. (Turning drawing back on shows a
    // window, so a hidden box is left as it is.)
    const bool shown = (::GetWindowLongW(m_log.m_hWnd, GWL_STYLE) & WS_VISIBLE) != 0;
    // Wine draws the box's scroll bar at every change even while drawing is turned off, which
    // costs milliseconds per insertion: the box is hidden for it instead, without drawing
    // anything. A box with the focus would lose it when hidden; it is only kept from drawing.
    const bool hide = shown && ::GetFocus() != m_log.m_hWnd;
    constexpr UINT quietly = SWP_NOREDRAW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE;
    if (hide)
        ::SetWindowPos(m_log.m_hWnd, nullptr, 0, 0, 0, 0, quietly | SWP_HIDEWINDOW);
    else if (shown)
        m_log.SendMessage(WM_SETREDRAW, FALSE);
    m_log.SetSel(2147483647, -1);
    m_log.ReplaceSel(text.c_str(), FALSE);
    m_log.SendMessage(EM_SCROLLCARET);
    if (hide)
        ::SetWindowPos(m_log.m_hWnd, nullptr, 0, 0, 0, 0, quietly | SWP_SHOWWINDOW);
    else if (shown)
        m_log.SendMessage(WM_SETREDRAW, TRUE);
    if (shown)
        ::RedrawWindow(m_log.m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME);
}

void CDlgInstall::HoldLog(bool hold) {
    m_holdLog = hold;
    if (!hold)
        FlushLog();
}

void CDlgInstall::FlushLog() {
    ShowHeldStatus();
    if (m_heldLog.empty() || !m_log.GetSafeHwnd())
        return;
    InsertAtEnd(m_heldLog);
    m_heldLog.clear();
}

void CDlgInstall::SetStatusText(const std::wstring& text) {
    m_statusHeld = false;
    SetDlgItemText(IDC_STATUS, text.c_str());
}

void CDlgInstall::SetStatusPathText(const std::wstring& text) {
    // Fitting a path to the line measures its text, and a changed line is painted at the next
    // pump: with a new path for every file, the line follows the log's pace while it is held.
    m_heldStatus = text;
    m_statusHeld = true;
    if (!m_holdLog)
        ShowHeldStatus();
}

void CDlgInstall::ShowHeldStatus() {
    if (!m_statusHeld)
        return;
    m_statusHeld = false;
    // The shell's path functions work in buffers of MAX_PATH characters.
    PathSetDlgItemPathW(m_hWnd, IDC_STATUS, m_heldStatus.substr(0, MAX_PATH - 1).c_str());
}

void CDlgInstall::ShowProgress() { m_progress.ShowWindow(SW_SHOW); }

void CDlgInstall::SetProgress(int percent) { m_progress.SetPos(percent); }

bool CDlgInstall::KeepAlive() { return AfxPumpPendingMessages() != FALSE; }

HWND CDlgInstall::OwnerWindow() const { return m_hWnd ? ::GetAncestor(m_hWnd, GA_ROOT) : nullptr; }
