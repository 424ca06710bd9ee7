#include "tests/setup_languages/control_fit.hpp"

#include "tests/robot/robot.hpp"

#include <commctrl.h>

namespace langtest {

namespace {

namespace robot = ov::robot;

enum class Room { Wrapped, OneLine };

struct Measure {
    RECT room{}; // where the control draws its text, in its client area
    Room layout = Room::OneLine;
    bool prefix = true; // '&' marks an accelerator and takes no room
};

// How the control lays out its text; false for controls that are not measured.
bool MeasureOf(HWND control, HDC dc, Measure& m) {
    const std::wstring kind = robot::class_of(control);
    const LONG style = GetWindowLongW(control, GWL_STYLE);
    GetClientRect(control, &m.room);
    const int dpi = GetDeviceCaps(dc, LOGPIXELSX);
    if (lstrcmpiW(kind.c_str(), L"Static") == 0) {
        const LONG type = style & SS_TYPEMASK;
        m.prefix = !(style & SS_NOPREFIX);
        if (type == SS_LEFT || type == SS_CENTER || type == SS_RIGHT)
            m.layout = Room::Wrapped;
        else if (type == SS_LEFTNOWORDWRAP || type == SS_SIMPLE)
            m.layout = Room::OneLine;
        else
            return false; // rectangles, frames, pictures, lines
        return true;
    }
    if (lstrcmpiW(kind.c_str(), L"Button") != 0)
        return false;
    const LONG type = style & BS_TYPEMASK;
    m.layout = (style & BS_MULTILINE) ? Room::Wrapped : Room::OneLine;
    switch (type) {
    case BS_PUSHBUTTON:
    case BS_DEFPUSHBUTTON:
        // The 3-D edge and the focus rectangle, with a pixel to spare on each side.
        InflateRect(&m.room, -4 * dpi / 96, -2 * dpi / 96);
        return true;
    case BS_CHECKBOX:
    case BS_AUTOCHECKBOX:
    case BS_3STATE:
    case BS_AUTO3STATE:
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON: {
        // The glyph (12 points square and its outline) and the gap of half a digit's width.
        INT digit = 0;
        GetCharWidth32W(dc, L'0', L'0', &digit);
        const int glyph = 12 * dpi / 96 + 1 + digit / 2;
        if (style & BS_LEFTTEXT)
            m.room.right -= glyph;
        else
            m.room.left += glyph;
        return true;
    }
    case BS_GROUPBOX:
        // The caption sits on the etched frame, inset from its corners; always one line.
        InflateRect(&m.room, -7 * dpi / 96, 0);
        m.layout = Room::OneLine;
        return true;
    default:
        return false;
    }
}

SIZE Extent(HDC dc, const std::wstring& text, const Measure& m) {
    UINT flags = DT_CALCRECT | DT_NOCLIP | DT_EXPANDTABS | (m.prefix ? 0 : DT_NOPREFIX);
    RECT r{0, 0, m.room.right - m.room.left, 0};
    if (m.layout == Room::Wrapped)
        flags |= DT_WORDBREAK;
    else
        flags |= DT_SINGLELINE;
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, flags);
    return SIZE{r.right - r.left, r.bottom - r.top};
}

INT_PTR CALLBACK QuietDialog(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

} // namespace

std::vector<ControlFit> MeasureControls(HWND parent, HFONT font) {
    std::vector<HWND> children;
    for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        children.push_back(child);

    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    ReleaseDC(nullptr, screen);
    const HGDIOBJ old = SelectObject(dc, font);
    std::vector<ControlFit> result;
    for (HWND child : children) {
        Measure m;
        // Shown by its own style: the parent may be hidden (a page on its way to the screen).
        if (!(GetWindowLongW(child, GWL_STYLE) & WS_VISIBLE) || !MeasureOf(child, dc, m))
            continue;
        ControlFit fit;
        fit.id = GetDlgCtrlID(child);
        fit.class_name = robot::class_of(child);
        fit.text = robot::text_of(child);
        if (fit.text.empty())
            continue;
        fit.needs = Extent(dc, fit.text, m);
        fit.has = SIZE{m.room.right - m.room.left, m.room.bottom - m.room.top};
        result.push_back(fit);
    }
    SelectObject(dc, old);
    DeleteDC(dc);
    return result;
}

ControlFit MeasureText(HWND control, HFONT font, const std::wstring& text) {
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    ReleaseDC(nullptr, screen);
    const HGDIOBJ old = SelectObject(dc, font);
    ControlFit fit;
    Measure m;
    if (MeasureOf(control, dc, m)) {
        fit.id = GetDlgCtrlID(control);
        fit.class_name = robot::class_of(control);
        fit.text = text;
        fit.needs = Extent(dc, text, m);
        fit.has = SIZE{m.room.right - m.room.left, m.room.bottom - m.room.top};
    }
    SelectObject(dc, old);
    DeleteDC(dc);
    return fit;
}

HFONT TemplateFont(HMODULE module, int template_id) {
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(template_id), MAKEINTRESOURCEW(5)); // RT_DIALOG
    if (!found)
        return nullptr;
    const auto* dialog_template = static_cast<const DLGTEMPLATE*>(LockResource(LoadResource(module, found)));
    if (!dialog_template)
        return nullptr;
    INITCOMMONCONTROLSEX classes{sizeof classes, ICC_STANDARD_CLASSES | ICC_USEREX_CLASSES | ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&classes);
    // A child template needs a parent: a hidden pop-up of the dialog class.
    HWND host = CreateWindowExW(0, L"#32770", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    HWND copy = CreateDialogIndirectParamW(GetModuleHandleW(nullptr), dialog_template, host, QuietDialog, 0);
    HFONT font = nullptr;
    if (copy) {
        LOGFONTW face{};
        const auto dialog_font = reinterpret_cast<HFONT>(SendMessageW(copy, WM_GETFONT, 0, 0));
        if (dialog_font && GetObjectW(dialog_font, sizeof face, &face) == sizeof face)
            font = CreateFontIndirectW(&face);
        DestroyWindow(copy);
    }
    if (host)
        DestroyWindow(host);
    return font;
}

std::wstring Describe(const ControlFit& fit) {
    std::wstring shown;
    for (const wchar_t c : fit.text) {
        if (c == L'\r')
            shown += L"\\r";
        else if (c == L'\n')
            shown += L"\\n";
        else
            shown += c;
    }
    return L"text '" + shown + L"' needs " + std::to_wstring(fit.needs.cx) + L"x" + std::to_wstring(fit.needs.cy) +
           L", has " + std::to_wstring(fit.has.cx) + L"x" + std::to_wstring(fit.has.cy);
}

} // namespace langtest
