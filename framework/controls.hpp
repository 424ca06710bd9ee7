// Thin wrappers of the common controls the wizard's pages bind with DDX_Control, and the image
// list. Each is a CWnd over an existing control; none owns its window.
#pragma once

#include "framework/wnd.hpp"

#include <commctrl.h>
#include <windows.h>

#include <string>

class CEdit : public CWnd {
public:
    void SetSel(int start, int end, BOOL noScroll = FALSE);
    void ReplaceSel(const wchar_t* text, BOOL canUndo = FALSE);
    void LimitText(int chars);
    BOOL SetReadOnly(BOOL readOnly = TRUE);
    int GetFirstVisibleLine() const;
    BOOL LineScroll(int lines, int chars = 0);
    DWORD GetMargins() const; // left margin in the low word, right in the high word
};

class CProgressCtrl : public CWnd {
public:
    void SetRange32(int lower, int upper);
    int SetPos(int pos);
    int GetPos() const;
};

class CImageList {
public:
    CImageList() = default;
    ~CImageList(); // destroys the list it created
    CImageList(const CImageList&) = delete;
    CImageList& operator=(const CImageList&) = delete;

    BOOL Create(int cx, int cy, UINT flags, int initial, int grow);
    // Appends an icon (ImageList_ReplaceIcon with -1); answers its index, or -1.
    int Add(HICON icon);
    int GetImageCount() const;
    HIMAGELIST GetSafeHandle() const { return m_hImageList; }

    HIMAGELIST m_hImageList = nullptr;
};

class CComboBoxEx : public CWnd {
public:
    HIMAGELIST SetImageList(CImageList* list);
    int InsertItem(const COMBOBOXEXITEMW* item);
    BOOL GetItem(COMBOBOXEXITEMW* item) const;
    HWND GetComboBoxCtrl() const;
    int GetCurSel() const;
    int SetCurSel(int index);
    int GetCount() const;
    int SetDroppedWidth(int width);
};
