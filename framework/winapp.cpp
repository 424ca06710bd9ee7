/*
 * Holds the running application. Constructing a CWinApp makes it current, stacked on any previous
 * one. AfxWinMain then calls InitInstance and either runs the message loop or, on failure,
 * destroys the main window and calls ExitInstance. The application also tracks the modeless
 * windows that modal boxes and dialogs disable through nested
 * EnableModeless(FALSE)/EnableModeless(TRUE) pairs. Its message boxes take the application name as
 * their caption.
 */
#include "framework/winapp.hpp"

#include "framework/msgbox.hpp"
#include "framework/wnd.hpp"

#include <algorithm>
#include <cwchar>
#include <string>

namespace {
CWinApp* g_currentApp = nullptr;

// A null text stays null. Otherwise the copy includes the terminator and must be freed with
// delete[].
wchar_t* CopyText(const wchar_t* text) {
    if (!text)
        return nullptr;
    size_t length = std::wcslen(text);
    wchar_t* copy = new wchar_t[length + 1];
    std::wmemcpy(copy, text, length + 1);
    return copy;
}
} // namespace

std::wstring AfxGetModuleBaseName() {
    wchar_t path[MAX_PATH] = {};
    DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    // GetModuleFileNameW answers MAX_PATH when it truncated the path, so the name is then empty
    // rather than cut. A path ending in "\app.exe" gives "app".
    std::wstring name(path, length < MAX_PATH ? length : 0);
    size_t slash = name.find_last_of(L"\\/");
    if (slash != std::wstring::npos)
        name.erase(0, slash + 1);
    size_t dot = name.rfind(L'.');
    // A dot at position 0 is kept, so ".cfg" stays whole.
    if (dot != std::wstring::npos && dot > 0)
        name.erase(dot);
    return name;
}

CWinApp::CWinApp(const wchar_t* appName) {
    m_pszAppName = CopyText(appName);
    m_hInstance = ::GetModuleHandleW(nullptr);
    // The previous application becomes current again when this one is destroyed.
    m_previousApp = g_currentApp;
    g_currentApp = this;
}

CWinApp::~CWinApp() {
    // When a later application is still current, it stays current.
    if (g_currentApp == this)
        g_currentApp = m_previousApp;
    delete[] const_cast<wchar_t*>(m_pszAppName);
    m_pszAppName = nullptr;
}

void CWinApp::SetAppName(const wchar_t* name) {
    // Copy first: `name` may point into the current copy.
    wchar_t* copy = CopyText(name);
    delete[] const_cast<wchar_t*>(m_pszAppName);
    m_pszAppName = copy;
}

BOOL CWinApp::InitInstance() { return TRUE; }

int CWinApp::ExitInstance() { return m_nExitCode; }

int CWinApp::Run() {
    MSG msg;
    for (;;) {
        BOOL got = ::GetMessageW(&msg, nullptr, 0, 0);
        if (got == 0) {
            // The wParam of WM_QUIT becomes the exit code that ExitInstance answers. A GetMessageW
            // error leaves m_nExitCode unchanged.
            m_nExitCode = static_cast<int>(msg.wParam);
            break;
        }
        if (got == -1)
            break;
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
    return ExitInstance();
}

int CWinApp::DoMessageBox(const wchar_t* prompt, UINT type, UINT /*promptId*/) {
    CModalBoxScope scope;
    // A null or empty application name falls back to the executable's base name.
    std::wstring caption = m_pszAppName && *m_pszAppName ? std::wstring(m_pszAppName) : AfxGetModuleBaseName();
    return ::MessageBoxW(scope.Owner(), prompt ? prompt : L"", caption.c_str(), AfxAddDefaultIcon(type));
}

void CWinApp::AddModelessWindow(HWND hWnd) {
    // Null handles and duplicates are ignored, so the list holds each window at most once.
    if (hWnd && std::find(m_modeless.begin(), m_modeless.end(), hWnd) == m_modeless.end())
        m_modeless.push_back(hWnd);
}

void CWinApp::RemoveModelessWindow(HWND hWnd) {
    // The window is dropped from both lists, so a later re-enable never touches it.
    m_modeless.erase(std::remove(m_modeless.begin(), m_modeless.end(), hWnd), m_modeless.end());
    m_modelessDisabled.erase(std::remove(m_modelessDisabled.begin(), m_modelessDisabled.end(), hWnd),
                             m_modelessDisabled.end());
}

void CWinApp::EnableModeless(BOOL enable) {
    if (!enable) {
        // Only the outermost disable does any work. For example, a modal dialog that opens a
        // message box raises the depth to 2. The box's re-enable lowers it to 1 without enabling
        // anything, and the dialog's re-enable brings it to 0 and restores the windows.
        if (m_modelessDepth++ > 0)
            return;
        // Remember only the windows this call disables: a window the program disabled on its own
        // stays disabled afterwards.
        m_modelessDisabled.clear();
        for (HWND hWnd : m_modeless) {
            if (::IsWindow(hWnd) && ::IsWindowEnabled(hWnd)) {
                ::EnableWindow(hWnd, FALSE);
                m_modelessDisabled.push_back(hWnd);
            }
        }
        return;
    }
    if (m_modelessDepth == 0)
        return; // unbalanced: nothing to undo
    if (--m_modelessDepth > 0)
        return;
    for (HWND hWnd : m_modelessDisabled) {
        if (::IsWindow(hWnd))
            ::EnableWindow(hWnd, TRUE);
    }
    m_modelessDisabled.clear();
}

CWinApp* AfxGetApp() { return g_currentApp; }

CWnd* AfxGetMainWnd() { return g_currentApp ? g_currentApp->m_pMainWnd : nullptr; }

const wchar_t* AfxGetAppName() { return g_currentApp ? g_currentApp->m_pszAppName : nullptr; }

int AfxWinMain(HINSTANCE hInstance, HINSTANCE, LPWSTR, int) {
    CWinApp* app = AfxGetApp();
    if (!app)
        return -1;
    // The handle from the entry point replaces the one the constructor read from GetModuleHandleW.
    if (hInstance)
        app->m_hInstance = hInstance;
    if (!app->InitInstance()) {
        // m_pMainWnd is cleared when its window or its object goes (a main dialog that was a
        // local of InitInstance is gone by now), so what is left here is alive.
        CWnd* main = app->m_pMainWnd;
        // The main window may already be destroyed, so its handle is checked before DestroyWindow.
        if (main && main->m_hWnd && ::IsWindow(main->m_hWnd))
            main->DestroyWindow();
        return app->ExitInstance();
    }
    return app->Run();
}
