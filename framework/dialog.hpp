// CDialog: a dialog from a resource template, either modal (DoModal: the framework's own modal
// loop, in which dialog keys work through AfxPreTranslateMessage) or a modeless child of another
// window (Create: the wizard's pages). Messages reach the object's message map first; what no
// handler takes goes to the dialog manager.
#pragma once

#include "framework/wnd.hpp"

#include <windows.h>

class CDataExchange;

class CDialog : public CWnd {
public:
    // `templateId`: the dialog resource; `parent`: owner of a modal dialog (null: the
    // application's main window or none), parent of a child dialog.
    explicit CDialog(UINT templateId, CWnd* parent = nullptr);
    ~CDialog() override;

    // Runs the dialog modally: disables the owner, runs a modal loop until EndDialog, enables the
    // owner again and destroys the window. Answers the EndDialog result, or -1 when the dialog
    // could not be created.
    virtual INT_PTR DoModal();
    // Creates the dialog as a modeless window (a child when the template says WS_CHILD) of
    // `parent`; the object owns it. FALSE when it could not be created.
    BOOL Create(UINT templateId, CWnd* parent = nullptr);
    // The size (cx, cy) that the dialog resource `templateId` gives its dialog, in dialog units,
    // read from the template without creating a window (MapDialogRect of a window with the
    // template's font turns it into pixels). FALSE when there is no such template.
    static BOOL GetTemplateSize(UINT templateId, SIZE* units);

    // Called once the dialog and its controls exist (WM_INITDIALOG). The base runs the loading
    // data exchange (UpdateData(FALSE)) and answers TRUE.
    virtual BOOL OnInitDialog();
    // IDOK (the default button, Enter): the base stores the data (UpdateData(TRUE)) and, when it
    // was accepted, ends a modal dialog with IDOK.
    virtual void OnOK();
    // IDCANCEL (Escape, the close box): the base ends a modal dialog with IDCANCEL.
    virtual void OnCancel();
    // Ends the modal loop with `result` (the window is destroyed when DoModal returns). A
    // modeless dialog is only hidden: its object still owns the window.
    void EndDialog(int result);

    // Data exchange: TRUE stores and validates (controls to members), FALSE loads (members to
    // controls). Answers FALSE when a validation refused; the focus is then on the control at
    // fault.
    BOOL UpdateData(BOOL saveAndValidate = TRUE);

    HWND GetDlgItem(int id) const;
    LRESULT SendDlgItemMessage(int id, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
    UINT IsDlgButtonChecked(int id) const;
    void CheckDlgButton(int id, UINT check);
    void SetDlgItemText(int id, const wchar_t* text);
    std::wstring GetDlgItemText(int id) const;
    // Sets the default push button (DM_SETDEFID).
    void SetDefID(UINT id);

    UINT m_nIDTemplate;

protected:
    // The data exchange of the dialog's members with its controls; the base does nothing.
    virtual void DoDataExchange(CDataExchange* pDX);

    CWnd* m_pParentWnd;
    // The modal loop runs while this is true.
    bool m_inModalLoop = false;
    INT_PTR m_modalResult = -1;

    static INT_PTR CALLBACK DialogProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

    // Default() of a dialog: the dialog manager's own processing of the message.
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    // The message handed to the dialog manager by DefWindowProc: when the manager calls
    // DialogProc with it, DialogProc must answer FALSE so that the manager does its own work.
    const MSG* m_defaultMsg = nullptr;
};
