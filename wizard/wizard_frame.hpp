// The wizard's frame: a picture panel, the page area in which the six pages are stacked and
// shown one at a time, and the Back, Next and Cancel buttons. It runs the installation when the
// user confirms on the progress page and re-texts itself and its pages when the language changes.
// The frame is sized for every page from their templates; only the start page's window exists
// when the frame first shows, the others are created right after, one a message, each before it
// is first needed.
#pragma once

#include "framework/dialog.hpp"
#include "wizard/page_final.hpp"
#include "wizard/page_progress.hpp"
#include "wizard/page_method.hpp"
#include "wizard/page_folder.hpp"
#include "wizard/page_shortcut.hpp"
#include "wizard/page_start.hpp"
#include "wizard/page_sequence.hpp"

class CInstallDlg : public CDialog {
public:
    explicit CInstallDlg(CWnd* parent = nullptr);
    ~CInstallDlg() override;

    BOOL OnInitDialog() override;
    // Next (and Install on the progress page).
    void OnOK() override;
    // Cancel, Escape and the close box: asks before leaving an unfinished installation.
    void OnCancel() override;

    // Texts of the frame, its system menu, its buttons and every page in the current language.
    void ReTextAll();
    // Leaves the current page (which may refuse) and shows page `index`, skipping the folder and
    // shortcut pages with the quick method.
    void ShowPage(int index);

    int CurrentPage() const { return m_currentPage; }
    // The page object (once OnInitDialog filled the page table); its window exists once the
    // page was created (see EnsurePage).
    CWizardPage* Page(int index) const { return m_pages[index]; }
    bool IsInstalling() const { return m_installing; }

    CDlgStart m_dlgStart;
    CDlgMode m_dlgMode;
    CDlgPath m_dlgPath;
    CDlgShortcut m_dlgShortcut;
    CDlgInstall m_dlgInstall;
    CDlgEnd m_dlgEnd;

protected:
    void UpdateButtons();
    // Sizes the frame for the largest page (the union of the pages' template sizes) and moves
    // the panel, the separator and the buttons along; pages that exist are fitted to the area.
    void LayOutPages();
    // Creates the window of page `index` if it has none yet: placed on the page area, its
    // controls grown to fill it, texted in the current language, hidden.
    void EnsurePage(int index);
    // Creates the next page that has no window yet, and asks for the one after.
    LRESULT OnCreateNextPage(WPARAM wParam, LPARAM lParam);
    // The system menu's About item in the current language.
    static std::wstring AboutItemText();

    void OnBack();
    LRESULT OnSysCommand(WPARAM wParam, LPARAM lParam);
    LRESULT OnPaint(WPARAM wParam, LPARAM lParam);
    LRESULT OnQueryDragIcon(WPARAM wParam, LPARAM lParam);
    LRESULT OnGetMinMaxInfo(WPARAM wParam, LPARAM lParam);
    LRESULT OnInitMenuPopup(WPARAM wParam, LPARAM lParam);
    LRESULT OnReTextAll(WPARAM wParam, LPARAM lParam);

    CWizardPage* m_pages[ov::WizardPageCount] = {};
    // The page area in the frame's client coordinates, once laid out.
    RECT m_pageArea = {};
    int m_currentPage = -1;
    HICON m_hIcon = nullptr;
    // True while the installation runs (its message pump could otherwise start it again).
    bool m_installing = false;

    DECLARE_MESSAGE_MAP()
};
