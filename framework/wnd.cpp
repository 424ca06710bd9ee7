#include "framework/wnd.hpp"

#include "framework/winapp.hpp"

// How a window finds its object, and a subclassed window its own procedure: two window
// properties, so that no table outlives or misses a window.
namespace {
const wchar_t kObjectProp[] = L"OvFrameworkWnd";
const wchar_t kPreviousProcProp[] = L"OvFrameworkPrevProc";

WNDPROC PreviousProc(HWND hWnd) { return reinterpret_cast<WNDPROC>(::GetPropW(hWnd, kPreviousProcProp)); }
} // namespace

CWnd::~CWnd() {
    if (CWinApp* app = AfxGetApp(); app && app->m_pMainWnd == this)
        app->m_pMainWnd = nullptr;
    if (!m_hWnd)
        return;
    // Only a window this object created goes with it; its WM_NCDESTROY unbinds the object.
    if (m_ownsWindow && ::IsWindow(m_hWnd))
        ::DestroyWindow(m_hWnd);
    // Anything else (an attached control, a window another thread owns) is let go.
    if (m_hWnd)
        UnbindHandle();
}

CWnd* CWnd::FromHandlePermanent(HWND hWnd) {
    return hWnd ? static_cast<CWnd*>(::GetPropW(hWnd, kObjectProp)) : nullptr;
}

void CWnd::BindHandle(HWND hWnd, bool subclass) {
    m_hWnd = hWnd;
    ::SetPropW(hWnd, kObjectProp, this);
    if (!subclass)
        return;
    // A window whose earlier object was let go while another procedure sat in front of ours
    // still runs ours: it only needs the object again.
    if (!PreviousProc(hWnd)) {
        WNDPROC previous = reinterpret_cast<WNDPROC>(::GetWindowLongPtrW(hWnd, GWLP_WNDPROC));
        ::SetPropW(hWnd, kPreviousProcProp, reinterpret_cast<HANDLE>(previous));
        ::SetWindowLongPtrW(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CWnd::SubclassProc));
    }
    m_subclassed = true;
}

void CWnd::UnbindHandle() {
    if (!m_hWnd)
        return;
    if (FromHandlePermanent(m_hWnd) == this)
        ::RemovePropW(m_hWnd, kObjectProp);
    if (m_subclassed) {
        // Our procedure leaves the chain only when it is in front; otherwise whoever subclassed
        // after us still calls it, and it goes on passing everything to the previous procedure.
        WNDPROC previous = PreviousProc(m_hWnd);
        if (previous && ::GetWindowLongPtrW(m_hWnd, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&CWnd::SubclassProc)) {
            ::SetWindowLongPtrW(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
            ::RemovePropW(m_hWnd, kPreviousProcProp);
        }
        m_subclassed = false;
    }
    m_hWnd = nullptr;
    m_ownsWindow = false;
}

void CWnd::WindowDestroyed() {
    UnbindHandle();
    if (CWinApp* app = AfxGetApp(); app && app->m_pMainWnd == this)
        app->m_pMainWnd = nullptr;
    PostNcDestroy();
}

LRESULT CALLBACK CWnd::SubclassProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    WNDPROC previous = PreviousProc(hWnd);
    CWnd* wnd = FromHandlePermanent(hWnd);
    auto callPrevious = [&] {
        return previous ? ::CallWindowProcW(previous, hWnd, message, wParam, lParam)
                        : ::DefWindowProcW(hWnd, message, wParam, lParam);
    };
    if (message == WM_NCDESTROY) {
        LRESULT result = callPrevious();
        if (wnd)
            wnd->WindowDestroyed();
        ::RemovePropW(hWnd, kObjectProp);
        ::RemovePropW(hWnd, kPreviousProcProp);
        return result;
    }
    LRESULT result = 0;
    if (wnd && wnd->OnWndMsg(message, wParam, lParam, &result))
        return result;
    return callPrevious();
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (m_subclassed) {
        if (WNDPROC previous = PreviousProc(m_hWnd))
            return ::CallWindowProcW(previous, m_hWnd, message, wParam, lParam);
    }
    return ::DefWindowProcW(m_hWnd, message, wParam, lParam);
}

LRESULT CWnd::Default() {
    if (!m_currentMsg || !m_hWnd)
        return 0;
    return DefWindowProc(m_currentMsg->message, m_currentMsg->wParam, m_currentMsg->lParam);
}

void CWnd::PostNcDestroy() {}

BOOL CWnd::Attach(HWND hWnd) {
    if (m_hWnd || !hWnd || !::IsWindow(hWnd))
        return FALSE;
    // Another object's window stays with that object.
    if (FromHandlePermanent(hWnd))
        return FALSE;
    // A procedure runs on its window's thread: a window of another thread is only wrapped.
    if (::GetWindowThreadProcessId(hWnd, nullptr) == ::GetCurrentThreadId()) {
        BindHandle(hWnd, true);
    } else {
        m_hWnd = hWnd;
    }
    m_ownsWindow = false;
    return TRUE;
}

HWND CWnd::Detach() {
    HWND hWnd = m_hWnd;
    UnbindHandle();
    return hWnd;
}

BOOL CWnd::DestroyWindow() {
    if (!m_hWnd)
        return FALSE;
    HWND hWnd = m_hWnd;
    BOOL done = ::DestroyWindow(hWnd);
    // A bound window unbinds itself on WM_NCDESTROY; a merely wrapped one is let go here.
    if (done && m_hWnd == hWnd)
        WindowDestroyed();
    return done;
}

void CWnd::SetWindowText(const wchar_t* text) { ::SetWindowTextW(m_hWnd, text ? text : L""); }

std::wstring CWnd::GetWindowText() const {
    int length = ::GetWindowTextLengthW(m_hWnd);
    if (length <= 0)
        return {};
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    int copied = ::GetWindowTextW(m_hWnd, text.data(), length + 1);
    text.resize(copied > 0 ? static_cast<size_t>(copied) : 0);
    return text;
}

BOOL CWnd::EnableWindow(BOOL enable) { return ::EnableWindow(m_hWnd, enable); }
BOOL CWnd::IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
DWORD CWnd::GetStyle() const { return static_cast<DWORD>(::GetWindowLongW(m_hWnd, GWL_STYLE)); }
DWORD CWnd::GetExStyle() const { return static_cast<DWORD>(::GetWindowLongW(m_hWnd, GWL_EXSTYLE)); }

HWND CWnd::GetSafeOwner(HWND parent, HWND* disabledTop) {
    if (disabledTop)
        *disabledTop = nullptr;

    HWND hWnd = parent;
    if (!hWnd) {
        CWnd* main = AfxGetMainWnd();
        hWnd = main ? main->m_hWnd : nullptr;
    }
    if (hWnd && !::IsWindow(hWnd))
        hWnd = nullptr;

    // A child window cannot own a box: its top-level parent does.
    while (hWnd && (::GetWindowLongW(hWnd, GWL_STYLE) & WS_CHILD))
        hWnd = ::GetParent(hWnd);

    // The top-level window above it, following owners up to the root.
    HWND top = hWnd;
    while (top) {
        HWND up = ::GetParent(top);
        if (!up)
            break;
        top = up;
    }

    // Starting from the main window, a pop-up it has open (a modal dialog) is the owner.
    if (!parent && hWnd)
        hWnd = ::GetLastActivePopup(hWnd);

    if (disabledTop && top && top != hWnd && ::IsWindowEnabled(top)) {
        *disabledTop = top;
        ::EnableWindow(top, FALSE);
    }
    return hWnd;
}

BOOL CWnd::ShowWindow(int showCmd) { return ::ShowWindow(m_hWnd, showCmd); }
BOOL CWnd::IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
void CWnd::GetWindowRect(RECT* rect) const { ::GetWindowRect(m_hWnd, rect); }
void CWnd::GetClientRect(RECT* rect) const { ::GetClientRect(m_hWnd, rect); }
void CWnd::ScreenToClient(RECT* rect) const { ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(rect), 2); }
void CWnd::ClientToScreen(RECT* rect) const { ::MapWindowPoints(m_hWnd, nullptr, reinterpret_cast<POINT*>(rect), 2); }
BOOL CWnd::SetWindowPos(HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
    return ::SetWindowPos(m_hWnd, insertAfter, x, y, cx, cy, flags);
}
void CWnd::MoveWindow(const RECT& rect, BOOL repaint) {
    ::MoveWindow(m_hWnd, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, repaint);
}
HWND CWnd::SetFocus() { return ::SetFocus(m_hWnd); }
HFONT CWnd::GetFont() const { return reinterpret_cast<HFONT>(::SendMessageW(m_hWnd, WM_GETFONT, 0, 0)); }
LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) const {
    return ::SendMessageW(m_hWnd, message, wParam, lParam);
}
BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) const {
    return ::PostMessageW(m_hWnd, message, wParam, lParam);
}
HMENU CWnd::GetSystemMenu(BOOL revert) const { return ::GetSystemMenu(m_hWnd, revert); }
BOOL CWnd::IsIconic() const { return ::IsIconic(m_hWnd); }

RECT CWnd::GetChildRect(HWND child) const {
    RECT rect = {};
    ::GetWindowRect(child, &rect);
    ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

const AFX_MSGMAP* CWnd::GetThisMessageMap() {
    static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, nullptr, nullptr}};
    static const AFX_MSGMAP map = {nullptr, entries};
    return &map;
}
const AFX_MSGMAP* CWnd::GetMessageMap() const { return GetThisMessageMap(); }
