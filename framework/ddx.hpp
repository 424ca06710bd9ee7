// Data exchange between a dialog's members and its controls (DoDataExchange).
#pragma once

#include <windows.h>

#include <string>

class CDialog;
class CWnd;

// Thrown by CDataExchange::Fail (and by an exchange with a control the dialog does not have);
// UpdateData catches it and answers FALSE.
struct CDataExchangeFailure {};

class CDataExchange {
public:
    CDataExchange(CDialog* dlg, BOOL saveAndValidate) : m_pDlgWnd(dlg), m_bSaveAndValidate(saveAndValidate) {}

    // Remembers the control being exchanged, so that Fail can give it the focus.
    HWND PrepareCtrl(int id);
    HWND PrepareEditCtrl(int id);
    // Validation failed: focus (and, for an edit, selection of its text) back to the last
    // prepared control, then the exchange ends (throws; UpdateData catches it and answers FALSE).
    [[noreturn]] void Fail();

    CDialog* m_pDlgWnd;
    BOOL m_bSaveAndValidate; // TRUE: controls to members
    HWND m_lastControl = nullptr;
    bool m_lastIsEdit = false;
};

// Binds control `id` to `control` (loading and storing alike; a control already bound stays).
void DDX_Control(CDataExchange* pDX, int id, CWnd& control);
// The text of control `id`.
void DDX_Text(CDataExchange* pDX, int id, std::wstring& value);
// Storing: refuses a text longer than `count` characters with the framework's message "Enter no
// more than %1 characters." (%1 = count) and fails. Loading: sets the edit's text limit.
void DDV_MaxChars(CDataExchange* pDX, const std::wstring& value, int count);
// The index of the checked radio button of the group that starts at `id` (-1: none).
void DDX_Radio(CDataExchange* pDX, int id, int& value);
// The check state of check box `id` (0, 1, 2).
void DDX_Check(CDataExchange* pDX, int id, int& value);
