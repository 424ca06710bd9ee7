// Whether the texts of another program's controls fit them: each static, push button, check
// box, radio button and group box is measured with the dialog's font, wrapped where the control
// wraps, against the room the control gives its text. Edits, lists and progress bars scroll or
// hold no text of their own and are left out.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace langtest {

struct ControlFit {
    int id = 0;
    std::wstring class_name;
    std::wstring text;
    SIZE needs{}; // the text's extent (wrapped at the room's width where the control wraps)
    SIZE has{};   // the room the control gives its text
    bool fits() const { return needs.cx <= has.cx && needs.cy <= has.cy; }
};

// The measurable direct children of `parent` (a window of any process) that are shown (their
// own visible style) and hold a text.
std::vector<ControlFit> MeasureControls(HWND parent, HFONT font);

// Another text in the room of `control` (a control MeasureControls measures): what a state of
// the program that is not on screen would put there. Empty class name when the control is not
// measured.
ControlFit MeasureText(HWND control, HFONT font, const std::wstring& text);

// The font the dialog manager gives a dialog template, made in this process: a hidden copy of
// the dialog is created from the template in `module`, its font read and copied. The caller
// deletes the font. Null when the template cannot be found or the dialog not created.
HFONT TemplateFont(HMODULE module, int template_id);

// "'<text>' needs WxH, has WxH", the text with its line ends shown as \r\n.
std::wstring Describe(const ControlFit& fit);

} // namespace langtest
