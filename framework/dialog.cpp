#include "framework/dialog.hpp"

#include "framework/ddx.hpp"
#include "framework/pump.hpp"
#include "framework/strings.hpp"
#include "framework/winapp.hpp"

namespace {
// Messages whose answer the dialog manager takes from the dialog procedure's return value
// rather than from DWLP_MSGRESULT.
bool AnswersDirectly(UINT message) {
    switch (message) {
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
    case WM_COMPAREITEM:
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM:
    case WM_QUERYDRAGICON:
    case WM_INITDIALOG:
        return true;
    default:
        return false;
    }
}
} // namespace

CDialog::CDialog(UINT templateId, CWnd* parent) : m_nIDTemplate(templateId), m_pParentWnd(parent) {}

CDialog::~CDialog() {
    // Destroyed here rather than in ~CWnd, so that the window's last messages still find a
    // dialog object.
    if (m_hWnd && m_ownsWindow && ::IsWindow(m_hWnd))
        ::DestroyWindow(m_hWnd);
    if (m_hWnd)
        UnbindHandle();
}

INT_PTR CALLBACK CDialog::DialogProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    CDialog* dlg = nullptr;
    if (message == WM_INITDIALOG) {
        // DoModal and Create pass the object as the creation parameter; the messages before this
        // one (WM_SETFONT) get the dialog manager's processing.
        dlg = reinterpret_cast<CDialog*>(lParam);
        if (!dlg)
            return TRUE;
        dlg->BindHandle(hWnd, false);
        dlg->m_ownsWindow = true;
    } else {
        dlg = static_cast<CDialog*>(FromHandlePermanent(hWnd));
        if (!dlg || dlg->m_hWnd != hWnd)
            return FALSE;
    }

    // Default() of a handler: the dialog manager asks us first; this time it must do its own.
    if (const MSG* pending = dlg->m_defaultMsg;
        pending && pending->message == message && pending->wParam == wParam && pending->lParam == lParam) {
        dlg->m_defaultMsg = nullptr;
        return FALSE;
    }

    if (message == WM_NCDESTROY) {
        dlg->WindowDestroyed();
        return FALSE;
    }
    if (message == WM_INITDIALOG)
        return dlg->OnInitDialog();

    LRESULT result = 0;
    if (dlg->OnWndMsg(message, wParam, lParam, &result)) {
        if (AnswersDirectly(message))
            return static_cast<INT_PTR>(result);
        ::SetWindowLongPtrW(hWnd, DWLP_MSGRESULT, result);
        return TRUE;
    }

    // The default button (Enter) and Escape or the close box, when no map entry took them.
    if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
        if (LOWORD(wParam) == IDOK) {
            dlg->OnOK();
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            dlg->OnCancel();
            return TRUE;
        }
    }
    return FALSE;
}

LRESULT CDialog::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (!m_hWnd)
        return 0;
    MSG pending = {};
    pending.hwnd = m_hWnd;
    pending.message = message;
    pending.wParam = wParam;
    pending.lParam = lParam;
    const MSG* outer = m_defaultMsg;
    m_defaultMsg = &pending;
    LRESULT result = ::DefDlgProcW(m_hWnd, message, wParam, lParam);
    m_defaultMsg = outer;
    return result;
}

INT_PTR CDialog::DoModal() {
    if (m_hWnd)
        return -1; // already has a window
    AfxInitCommonControls();

    // The owner: the given window's top-level window, or the application's main window (or
    // the pop-up it has open); it takes no input while the dialog runs.
    HWND owner = CWnd::GetSafeOwner(m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr);
    bool enableOwner = false;
    if (owner && ::IsWindowEnabled(owner)) {
        ::EnableWindow(owner, FALSE);
        enableOwner = true;
    }
    CWinApp* app = AfxGetApp();
    if (app)
        app->EnableModeless(FALSE);

    m_modalResult = -1;
    m_inModalLoop = true; // before creation: OnInitDialog may already end the dialog
    HWND hWnd = ::CreateDialogParamW(AfxGetResourceHandle(), MAKEINTRESOURCEW(m_nIDTemplate), owner,
                                     &CDialog::DialogProc, reinterpret_cast<LPARAM>(this));
    if (!hWnd) {
        m_inModalLoop = false;
        m_modalResult = -1;
    } else if (m_inModalLoop && m_hWnd) {
        ::ShowWindow(m_hWnd, SW_SHOWNORMAL);
        ::UpdateWindow(m_hWnd);
    }

    // The modal loop: dialog keys go to the dialog manager through the application's
    // pre-translation, everything else is dispatched. It ends with EndDialog, with the window's
    // destruction, or with WM_QUIT (posted again for the loop outside).
    while (m_inModalLoop && m_hWnd) {
        MSG msg;
        BOOL got = ::GetMessageW(&msg, nullptr, 0, 0);
        if (got == 0) {
            ::PostQuitMessage(static_cast<int>(msg.wParam));
            m_modalResult = IDCANCEL;
            break;
        }
        if (got == -1)
            break;
        if (!AfxPreTranslateMessage(&msg)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
    }
    m_inModalLoop = false;

    // The owner comes back before the dialog goes, so that the activation returns to it.
    if (enableOwner && ::IsWindow(owner))
        ::EnableWindow(owner, TRUE);
    if (app)
        app->EnableModeless(TRUE);
    if (owner && ::IsWindow(owner))
        ::SetActiveWindow(owner);
    if (m_hWnd)
        DestroyWindow();
    return m_modalResult;
}

BOOL CDialog::Create(UINT templateId, CWnd* parent) {
    if (m_hWnd)
        return FALSE;
    AfxInitCommonControls();
    m_nIDTemplate = templateId;
    m_pParentWnd = parent;
    HWND hWnd =
        ::CreateDialogParamW(AfxGetResourceHandle(), MAKEINTRESOURCEW(templateId), parent ? parent->m_hWnd : nullptr,
                             &CDialog::DialogProc, reinterpret_cast<LPARAM>(this));
    return hWnd != nullptr && m_hWnd == hWnd;
}

BOOL CDialog::GetTemplateSize(UINT templateId, SIZE* units) {
    HINSTANCE module = AfxGetResourceHandle();
    HRSRC found = ::FindResourceW(module, MAKEINTRESOURCEW(templateId), RT_DIALOG);
    HGLOBAL loaded = found ? ::LoadResource(module, found) : nullptr;
    const auto* words = loaded ? static_cast<const WORD*>(::LockResource(loaded)) : nullptr;
    const DWORD bytes = found ? ::SizeofResource(module, found) : 0;
    // An extended template (DLGTEMPLATEEX: version 1, signature 0xFFFF) has cx and cy after
    // version, signature, help id, extended style, style, item count, x and y; a plain one
    // (DLGTEMPLATE) after style, extended style, item count, x and y.
    const bool extended = words && bytes >= 4 && words[0] == 1 && words[1] == 0xFFFF;
    const DWORD offset = extended ? 22 : 14; // bytes before cx
    if (!units || !words || bytes < offset + 4)
        return FALSE;
    short size[2] = {};
    ::CopyMemory(size, reinterpret_cast<const BYTE*>(words) + offset, sizeof size);
    units->cx = size[0];
    units->cy = size[1];
    return TRUE;
}

BOOL CDialog::OnInitDialog() {
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK() {
    if (!UpdateData(TRUE))
        return;
    EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

void CDialog::EndDialog(int result) {
    m_modalResult = result;
    if (m_inModalLoop) {
        m_inModalLoop = false;
        // Wakes the modal loop when this runs outside of one of its own dispatches.
        if (m_hWnd)
            ::PostMessageW(m_hWnd, WM_NULL, 0, 0);
    } else if (m_hWnd) {
        // A modeless dialog is only hidden; its object still owns it.
        ::ShowWindow(m_hWnd, SW_HIDE);
    }
}

BOOL CDialog::UpdateData(BOOL saveAndValidate) {
    if (!m_hWnd)
        return FALSE;
    CDataExchange dx(this, saveAndValidate);
    try {
        DoDataExchange(&dx);
    } catch (const CDataExchangeFailure&) {
        return FALSE;
    }
    return TRUE;
}

void CDialog::DoDataExchange(CDataExchange*) {}

HWND CDialog::GetDlgItem(int id) const { return ::GetDlgItem(m_hWnd, id); }

LRESULT CDialog::SendDlgItemMessage(int id, UINT message, WPARAM wParam, LPARAM lParam) const {
    return ::SendDlgItemMessageW(m_hWnd, id, message, wParam, lParam);
}

UINT CDialog::IsDlgButtonChecked(int id) const { return ::IsDlgButtonChecked(m_hWnd, id); }

void CDialog::CheckDlgButton(int id, UINT check) { ::CheckDlgButton(m_hWnd, id, check); }

void CDialog::SetDlgItemText(int id, const wchar_t* text) { ::SetDlgItemTextW(m_hWnd, id, text ? text : L""); }

std::wstring CDialog::GetDlgItemText(int id) const {
    HWND item = GetDlgItem(id);
    if (!item)
        return {};
    int length = ::GetWindowTextLengthW(item);
    if (length <= 0)
        return {};
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    int copied = ::GetWindowTextW(item, text.data(), length + 1);
    text.resize(copied > 0 ? static_cast<size_t>(copied) : 0);
    return text;
}

void CDialog::SetDefID(UINT id) { SendMessage(DM_SETDEFID, id, 0); }
