// CWnd: a window of the program, owned by a C++ object.
//
// Ownership: an object destroys only a window it created itself (Create of a dialog, for
// example). A window merely bound to an object (Attach, DDX_Control) is let go, not destroyed,
// when the object goes; and when any bound window is destroyed (WM_NCDESTROY), its object is
// unbound, so no object keeps a stale handle.
//
// How: a dialog's own procedure sees its WM_NCDESTROY; any other bound window is subclassed
// (our procedure in front of its own, the object and the previous procedure kept in two window
// properties). Subclassing, rather than the dialog unbinding its members, also covers a control
// destroyed on its own and an attached window that is no control at all, and it gives a
// control's object its own message map.
#pragma once

#include "framework/msgmap.hpp"

#include <windows.h>

#include <string>

class CWnd {
public:
    CWnd() = default;
    virtual ~CWnd();
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    // The window handle; null while the object has no window.
    HWND m_hWnd = nullptr;

    HWND GetSafeHwnd() const { return m_hWnd; }
    // The object bound to `hWnd` by this framework (a dialog it created, or a window subclassed
    // for its object), or null.
    static CWnd* FromHandlePermanent(HWND hWnd);

    // Binds an existing window to this object (which must have none) / lets it go again. An
    // attached window is not owned: the object never destroys it. A window of this thread is
    // subclassed, so that its messages reach the object's message map first and its destruction
    // unbinds the object; a window of another thread is only wrapped.
    BOOL Attach(HWND hWnd);
    HWND Detach();

    // Destroys the window (whether owned or not) and unbinds it.
    BOOL DestroyWindow();

    // Thin wrappers of the user32 calls of the same names, on m_hWnd.
    void SetWindowText(const wchar_t* text);
    std::wstring GetWindowText() const;
    BOOL EnableWindow(BOOL enable = TRUE);
    BOOL IsWindowEnabled() const;
    BOOL ShowWindow(int showCmd);
    BOOL IsWindowVisible() const;
    DWORD GetStyle() const;
    DWORD GetExStyle() const;
    void GetWindowRect(RECT* rect) const;
    void GetClientRect(RECT* rect) const;
    void ScreenToClient(RECT* rect) const;
    void ClientToScreen(RECT* rect) const;
    BOOL SetWindowPos(HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
    void MoveWindow(const RECT& rect, BOOL repaint = TRUE);
    HWND SetFocus();
    HFONT GetFont() const;
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
    HMENU GetSystemMenu(BOOL revert) const;
    BOOL IsIconic() const;

    // The rectangle of child window `child` in this window's client coordinates.
    RECT GetChildRect(HWND child) const;

    // The message map (see msgmap.hpp). CWnd's own map is empty.
    virtual const AFX_MSGMAP* GetMessageMap() const;
    static const AFX_MSGMAP* GetThisMessageMap();

    // The window a modal box shown on behalf of the application should be owned by: start
    // from `parent`, or from the application's main window when `parent` is null; climb from
    // child windows to their parents; with no `parent`, take the last active pop-up of the
    // window found. When `disabledTop` is given and the top-level window above the owner is
    // enabled and is not the owner itself, that window is disabled and returned there (so that
    // the caller can enable it again); otherwise *disabledTop is null. Null when there is no
    // window to start from.
    static HWND GetSafeOwner(HWND parent = nullptr, HWND* disabledTop = nullptr);

protected:
    // Routes one message through the message map; answers whether a handler took it and, if
    // so, its result in `result`.
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    // The default processing of the message being handled (inside a handler): for a dialog,
    // the dialog manager's own.
    LRESULT Default();
    // Called when the window is gone (WM_NCDESTROY), after the object was unbound.
    virtual void PostNcDestroy();
    // What Default() hands a message to: the window's previous procedure for a subclassed window,
    // DefWindowProcW otherwise.
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);

    // Binding of m_hWnd to this object: a window property that FromHandlePermanent reads, and,
    // with `subclass`, this framework's window procedure in front of the window's own.
    void BindHandle(HWND hWnd, bool subclass);
    // Lets the window go (property removed, subclassing undone); m_hWnd becomes null.
    void UnbindHandle();
    // The window was destroyed: unbinds, clears the application's main window when it was this
    // one, and calls PostNcDestroy.
    void WindowDestroyed();

    // True when this object created m_hWnd and so destroys it with itself.
    bool m_ownsWindow = false;
    // The message being dispatched, for Default().
    const MSG* m_currentMsg = nullptr;

private:
    static LRESULT CALLBACK SubclassProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

    // True while this framework's procedure is in front of the window's own.
    bool m_subclassed = false;
};
