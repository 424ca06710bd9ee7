/*
 * Moves values between a dialog's members and its controls, and checks them. Every DDX_ and DDV_
 * call runs inside one CDataExchange, whose m_bSaveAndValidate picks the direction. PrepareCtrl
 * and PrepareEditCtrl look up a control by id and record it as the last control, so a following
 * DDV_MaxChars works on that control and Fail can focus it. Any failure ends the whole exchange by
 * throwing CDataExchangeFailure.
 */
#include "framework/ddx.hpp"

#include "framework/dialog.hpp"
#include "framework/msgbox.hpp"

namespace {
bool HasClass(HWND hWnd, const wchar_t* className) {
    wchar_t name[32] = {};
    return ::GetClassNameW(hWnd, name, 32) > 0 && ::lstrcmpiW(name, className) == 0;
}

// Asks the control itself through WM_GETDLGCODE instead of reading its styles, so any control that
// reports DLGC_RADIOBUTTON counts as a radio button.
bool IsRadioButton(HWND hWnd) { return (::SendMessageW(hWnd, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON) != 0; }
} // namespace

HWND CDataExchange::PrepareCtrl(int id) {
    HWND control = m_pDlgWnd && m_pDlgWnd->m_hWnd ? ::GetDlgItem(m_pDlgWnd->m_hWnd, id) : nullptr;
    // An exchange with a control the dialog does not have cannot be done: it fails rather than
    // passing for a success.
    if (!control)
        throw CDataExchangeFailure{};
    m_lastControl = control;
    m_lastIsEdit = false;
    return control;
}

HWND CDataExchange::PrepareEditCtrl(int id) {
    HWND control = PrepareCtrl(id);
    // This flag decides whether Fail selects the text and whether DDV_MaxChars sends EM_LIMITTEXT.
    m_lastIsEdit = HasClass(control, L"Edit");
    return control;
}

void CDataExchange::Fail() {
    // The last control may have been destroyed since it was prepared.
    if (m_lastControl && ::IsWindow(m_lastControl)) {
        ::SetFocus(m_lastControl);
        if (m_lastIsEdit)
            ::SendMessageW(m_lastControl, EM_SETSEL, 0, -1);
    }
    throw CDataExchangeFailure{};
}

void DDX_Control(CDataExchange* pDX, int id, CWnd& control) {
    // An attached control is left alone, so this can run on every UpdateData. Only the first call
    // looks up the id.
    if (control.m_hWnd)
        return;
    HWND hWnd = pDX->PrepareCtrl(id);
    if (!control.Attach(hWnd))
        throw CDataExchangeFailure{};
}

void DDX_Text(CDataExchange* pDX, int id, std::wstring& value) {
    HWND control = pDX->PrepareEditCtrl(id);
    if (pDX->m_bSaveAndValidate) {
        int length = ::GetWindowTextLengthW(control);
        // The buffer has one extra slot for the terminator that GetWindowTextW writes. The resize
        // then keeps only what was copied. For example, a length of 5 gives a buffer of 6, and a
        // copy of 5 gives a 5-character string.
        std::wstring text(static_cast<size_t>(length > 0 ? length : 0) + 1, L'\0');
        int copied = ::GetWindowTextW(control, text.data(), static_cast<int>(text.size()));
        text.resize(copied > 0 ? static_cast<size_t>(copied) : 0);
        value = std::move(text);
    } else {
        ::SetWindowTextW(control, value.c_str());
    }
}

void DDV_MaxChars(CDataExchange* pDX, const std::wstring& value, int count) {
    // Works on the control prepared by the preceding DDX call, so this must follow that call
    // directly.
    HWND control = pDX->m_lastControl;
    if (!pDX->m_bSaveAndValidate) {
        // Loading: the control itself refuses longer input from now on.
        if (control && pDX->m_lastIsEdit)
            ::SendMessageW(control, EM_LIMITTEXT, static_cast<WPARAM>(count), 0);
        else if (control && HasClass(control, L"ComboBox"))
            ::SendMessageW(control, CB_LIMITTEXT, static_cast<WPARAM>(count), 0);
        return;
    }
    // A negative count acts as 0, so any non-empty text then fails. With a count of 10, an
    // 11-character value goes on to the message box.
    if (value.size() <= static_cast<size_t>(count < 0 ? 0 : count))
        return;
    std::wstring prompt = L"Enter no more than %1 characters.";
    // For example, a count of 10 gives "Enter no more than 10 characters."
    prompt.replace(prompt.find(L"%1"), 2, std::to_wstring(count));
    AfxMessageBox(prompt.c_str(), MB_ICONEXCLAMATION);
    // Runs after the box closes, so the focus lands on the control once the user has dismissed the
    // message.
    pDX->Fail();
}

void DDX_Radio(CDataExchange* pDX, int id, int& value) {
    HWND first = pDX->PrepareCtrl(id);
    // The group: the button `id` and the radio buttons that follow it, up to the next control
    // that starts a group.
    if (pDX->m_bSaveAndValidate)
        value = -1;
    int index = 0;
    // The index counts windows in z-order from `first`. For buttons A (WS_GROUP), B and C followed
    // by a group-starting control, a checked C stores 2. Loading 1 checks B and unchecks A and C,
    // and an out-of-range value unchecks them all.
    for (HWND button = first; button; button = ::GetWindow(button, GW_HWNDNEXT), ++index) {
        if (button != first && (::GetWindowLongW(button, GWL_STYLE) & WS_GROUP))
            break;
        if (!IsRadioButton(button))
            break;
        if (pDX->m_bSaveAndValidate) {
            if (::SendMessageW(button, BM_GETCHECK, 0, 0) == BST_CHECKED)
                value = index;
        } else {
            ::SendMessageW(button, BM_SETCHECK, index == value ? BST_CHECKED : BST_UNCHECKED, 0);
        }
    }
}

void DDX_Check(CDataExchange* pDX, int id, int& value) {
    HWND control = pDX->PrepareCtrl(id);
    if (pDX->m_bSaveAndValidate) {
        value = static_cast<int>(::SendMessageW(control, BM_GETCHECK, 0, 0));
    } else {
        // A value outside 0 to 2, such as 5 or -1, loads as unchecked.
        int state = value >= BST_UNCHECKED && value <= BST_INDETERMINATE ? value : BST_UNCHECKED;
        ::SendMessageW(control, BM_SETCHECK, static_cast<WPARAM>(state), 0);
    }
}
