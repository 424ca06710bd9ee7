/*
 * Registers a window class, creates one window and runs its message loop. The window procedure
 * paints the text that RunTextWindow stores in a file-level pointer before the window exists. Each
 * call replaces that pointer, so it names the text of the latest call.
 */
#include "demo/common/text_window.hpp"

namespace demo {

namespace {

// The text of the one window a demo program shows.
const std::wstring* g_text = nullptr;

LRESULT CALLBACK TextWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        RECT area;
        GetClientRect(window, &area);
        // A 16-pixel margin on each side; DT_WORDBREAK wraps the text to the remaining width and
        // DT_NOPREFIX shows ampersands as they are.
        InflateRect(&area, -16, -16);
        SetBkMode(dc, TRANSPARENT);
        DrawTextW(dc, g_text->c_str(), -1, &area, DT_LEFT | DT_TOP | DT_WORDBREAK | DT_NOPREFIX);
        EndPaint(window, &paint);
        return 0;
    }
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

} // namespace

int RunTextWindow(HINSTANCE instance, int show, const text_window& shown) {
    // Set before the window is created, because WM_PAINT dereferences g_text; `shown` must outlive
    // the message loop.
    g_text = &shown.text;
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = TextWindowProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = shown.class_name;
    if (!RegisterClassExW(&wc))
        return 1;
    HWND window = CreateWindowExW(0, wc.lpszClassName, shown.title, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                                  shown.width, shown.height, nullptr, nullptr, instance, nullptr);
    if (!window)
        return 1;
    ShowWindow(window, show);
    UpdateWindow(window);
    MSG msg;
    // The loop ends when GetMessageW answers 0 for WM_QUIT, posted on WM_DESTROY, or -1 on error.
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return static_cast<int>(msg.wParam);
}

} // namespace demo
