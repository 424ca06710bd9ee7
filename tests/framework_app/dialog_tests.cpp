// The framework's dialog layer on real windows under Wine: message maps, modal and child
// dialogs driven by posted key messages, data exchange, bound controls and window ownership.
#include "dialog_test_ids.h"
#include "framework/controls.hpp"
#include "framework/ddx.hpp"
#include "framework/dialog.hpp"
#include "framework/msgmap.hpp"
#include "framework/winapp.hpp"
#include "framework/wnd.hpp"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <thread>
#include <vector>

namespace {

constexpr UINT WM_TEST_STEP = WM_APP + 10;
constexpr UINT WM_TEST_SUM = WM_APP + 11;
constexpr UINT_PTR kGuardTimer = 77;

// Creates a visible top-level STATIC window with no parent, used as an owner; on failure it
// records a non-fatal failure and still returns the null handle, so callers carry on with it.
HWND MakeTopWindow(DWORD style = WS_POPUP | WS_CAPTION | WS_VISIBLE) {
    HWND hWnd = ::CreateWindowExW(0, L"STATIC", L"owner", style, 10, 10, 200, 100, nullptr, nullptr,
                                  ::GetModuleHandleW(nullptr), nullptr);
    EXPECT_NE(hWnd, nullptr) << "CreateWindowExW failed, error " << ::GetLastError();
    return hWnd;
}

// A modal test dialog that runs a script of posted steps. Should the script never end it, a
// guard timer ends it with -2 and fails the test instead of leaving the loop running.
class CScriptedDialog : public CDialog {
public:
    using CDialog::CDialog;

protected:
    // The base runs first so the controls and bound members exist before the script starts. Step 0
    // is posted rather than run here, so the script runs from the modal loop once the dialog is
    // up. The base's result is returned so the default focus rule stays in effect.
    BOOL OnInitDialog() override {
        BOOL result = CDialog::OnInitDialog();
        ::SetTimer(m_hWnd, kGuardTimer, 20000, nullptr);
        Next(0);
        return result;
    }
    // Each subclass reacts to one step index; it continues by calling Next or finishes by ending
    // the dialog.
    virtual void Step(int step) = 0;
    // Posted to the dialog's own queue, so the step runs only after messages already queued,
    // including a key posted just before it.
    void Next(int step) { PostMessage(WM_TEST_STEP, static_cast<WPARAM>(step)); }

private:
    LRESULT OnStep(WPARAM step, LPARAM) {
        Step(static_cast<int>(step));
        return 0;
    }
    // Only the guard timer is handled here; other timers go to the default handling. The timer is
    // killed first so it fires once, and -2 is a result no test case expects, so the comparison
    // with DoModal's result fails as well.
    LRESULT OnTimer(WPARAM id, LPARAM) {
        if (id != kGuardTimer)
            return Default();
        ::KillTimer(m_hWnd, kGuardTimer);
        ADD_FAILURE() << "the dialog's script did not end it";
        EndDialog(-2);
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CScriptedDialog, CDialog)
ON_MESSAGE(WM_TEST_STEP, OnStep)
ON_MESSAGE(WM_TIMER, OnTimer)
END_MESSAGE_MAP()

// One edit (bound and exchanged), OK and Cancel. The script types a text and posts `key` to
// the control that has the focus.
class CKeysDialog : public CScriptedDialog {
public:
    // `key` is the virtual-key code that Step posts to the focused control.
    explicit CKeysDialog(UINT key, CWnd* parent = nullptr) : CScriptedDialog(IDD_TEST_KEYS, parent), m_key(key) {}

    UINT m_key;
    std::wstring m_text = L"initial";
    CEdit m_edit;
    // Copy of the edit's handle taken during the script; m_edit's own handle is cleared once the
    // dialog is gone, so the test needs this copy.
    HWND m_boundEdit = nullptr;
    HWND m_focusAtKey = nullptr;
    HWND m_ownerSeen = nullptr;
    // Starts at TRUE so that a dialog without an owner reads as "not disabled".
    BOOL m_ownerEnabledDuring = TRUE;
    int m_okCalls = 0;
    int m_cancelCalls = 0;

protected:
    // The edit is bound before its text is exchanged. When loading, the edit shows "initial"; when
    // storing through OK, m_text takes the edit's text.
    void DoDataExchange(CDataExchange* pDX) override {
        DDX_Control(pDX, IDC_TEST_EDIT, m_edit);
        DDX_Text(pDX, IDC_TEST_EDIT, m_text);
    }
    void Step(int step) override {
        // A user presses the key once the dialog has the keyboard focus, which the system may give
        // it a moment after it opened (the owner has it until then): wait for it, within 5 s.
        HWND focus = ::GetFocus();
        // At most 500 retries of 10 ms each, about 5 s; after that the script goes on even without
        // the focus, and the focus assertion in the test reports it.
        if ((!focus || (focus != m_hWnd && !::IsChild(m_hWnd, focus))) && step < 500) {
            ::Sleep(10);
            Next(step + 1);
            return;
        }
        m_boundEdit = m_edit.m_hWnd;
        m_ownerSeen = ::GetWindow(m_hWnd, GW_OWNER);
        // Sampled while the modal loop runs, so the test can check that the owner is disabled at
        // this point and enabled again after DoModal.
        m_ownerEnabledDuring = m_ownerSeen ? ::IsWindowEnabled(m_ownerSeen) : TRUE;
        // Changes the edit's text, so OK must store "typed" while Cancel leaves m_text at
        // "initial".
        m_edit.SetWindowText(L"typed");
        m_focusAtKey = ::GetFocus();
        ::PostMessageW(m_focusAtKey ? m_focusAtKey : m_edit.m_hWnd, WM_KEYDOWN, m_key, 1);
    }
    // Counts the call, then lets the base store the data and end the dialog with IDOK, as the test
    // expects.
    void OnOK() override {
        ++m_okCalls;
        CScriptedDialog::OnOK();
    }
    // Counts the call, then lets the base end the dialog with IDCANCEL without storing.
    void OnCancel() override {
        ++m_cancelCalls;
        CScriptedDialog::OnCancel();
    }
};

TEST(CDialogModal, EnterAndEscapeEndTheDialogThroughTheModalLoop) {
    struct Case {
        UINT key;
        INT_PTR result;
        int okCalls;
        int cancelCalls;
        const wchar_t* stored; // OK stores the edit's text, Cancel does not
    };
    // Return is expected to go through OnOK once and store the typed text. Escape is expected to
    // go through OnCancel once and keep the loaded text.
    const Case cases[] = {
        {VK_RETURN, IDOK, 1, 0, L"typed"},
        {VK_ESCAPE, IDCANCEL, 0, 1, L"initial"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // A fresh dialog for each case, so the counters and m_text start over.
        CKeysDialog dlg(c.key);
        EXPECT_EQ(dlg.DoModal(), c.result);
        EXPECT_EQ(dlg.m_okCalls, c.okCalls);
        EXPECT_EQ(dlg.m_cancelCalls, c.cancelCalls);
        EXPECT_EQ(dlg.m_text, c.stored);
        // An ASSERT leaves the whole test function, not just this iteration.
        ASSERT_NE(dlg.m_boundEdit, nullptr) << "DDX_Control bound the edit during OnInitDialog";
        EXPECT_EQ(dlg.m_focusAtKey, dlg.m_boundEdit) << "the first tab stop has the focus";
        // Everything is gone and nothing points at it.
        EXPECT_EQ(dlg.m_hWnd, nullptr);
        EXPECT_EQ(dlg.m_edit.m_hWnd, nullptr);
        // The saved handle names a destroyed window: the bound edit went with its dialog.
        EXPECT_FALSE(::IsWindow(dlg.m_boundEdit));
    }
}

TEST(CDialogModal, OwnerIsDisabledWhileTheDialogRunsThenEnabledAndActive) {
    HWND ownerWindow = MakeTopWindow();
    CWnd owner;
    // Attach binds the window without taking ownership; the window is destroyed explicitly at the
    // end of the test.
    ASSERT_TRUE(owner.Attach(ownerWindow));
    {
        CKeysDialog dlg(VK_ESCAPE, &owner);
        EXPECT_EQ(dlg.DoModal(), IDCANCEL);
        EXPECT_EQ(dlg.m_ownerSeen, ownerWindow);
        EXPECT_FALSE(dlg.m_ownerEnabledDuring);
        EXPECT_TRUE(::IsWindowEnabled(ownerWindow));
        // When the dialog ends, the owner is enabled again and activated.
        EXPECT_EQ(::GetActiveWindow(), ownerWindow);
    }
    {
        // A window the program disabled itself stays disabled afterwards.
        ::EnableWindow(ownerWindow, FALSE);
        CKeysDialog dlg(VK_RETURN, &owner);
        EXPECT_EQ(dlg.DoModal(), IDOK);
        // DoModal only re-enables an owner that it disabled itself.
        EXPECT_FALSE(::IsWindowEnabled(ownerWindow));
        ::EnableWindow(ownerWindow, TRUE);
    }
    {
        // Without a parent the application's main window owns the dialog.
        CWinApp app;
        app.m_pMainWnd = &owner;
        CKeysDialog dlg(VK_ESCAPE);
        EXPECT_EQ(dlg.DoModal(), IDCANCEL);
        EXPECT_EQ(dlg.m_ownerSeen, ownerWindow);
        EXPECT_FALSE(dlg.m_ownerEnabledDuring);
        EXPECT_TRUE(::IsWindowEnabled(ownerWindow));
        // Running the dialog leaves the application's main-window pointer as it was.
        EXPECT_EQ(app.m_pMainWnd, &owner);
        app.m_pMainWnd = nullptr;
    }
    // The window was attached, not owned, so it is destroyed here and not by the object's
    // destructor.
    owner.DestroyWindow();
}

class CEndsAtOnce : public CDialog {
public:
    CEndsAtOnce() : CDialog(IDD_TEST_KEYS) {}
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        // EndDialog before the modal loop has started: DoModal must still return this code and
        // tear the window down.
        EndDialog(42);
        return TRUE;
    }
};

TEST(CDialogModal, EndedInOnInitDialogOrNeverCreated) {
    CEndsAtOnce quick;
    EXPECT_EQ(quick.DoModal(), 42) << "no loop is needed";
    EXPECT_EQ(quick.m_hWnd, nullptr);

    HWND ownerWindow = MakeTopWindow();
    CWnd owner;
    owner.Attach(ownerWindow);
    // 4242 names no template in the resources, so creation fails and DoModal returns -1.
    CDialog missing(4242, &owner);
    EXPECT_EQ(missing.DoModal(), -1) << "no such template";
    EXPECT_EQ(missing.m_hWnd, nullptr);
    // Even when creation fails, DoModal leaves the owner enabled.
    EXPECT_TRUE(::IsWindowEnabled(ownerWindow)) << "the owner is given back";
    owner.DestroyWindow();
}

// A template's size without a window: extended and plain templates, in dialog units, which are
// the size the dialog manager gives a child dialog made from it (a child has no frame).
TEST(CDialogTemplate, SizeIsReadFromTheTemplateAndIsTheChildDialogsSize) {
    struct Case {
        UINT id;
        SIZE units;
    };
    // Expected sizes in dialog units for each template; the plain (non-extended) template uses a
    // different header layout from the others.
    for (const Case& c : {Case{IDD_TEST_KEYS, {180, 60}}, Case{IDD_TEST_HOST, {200, 110}},
                          Case{IDD_TEST_PAGE, {180, 60}}, Case{IDD_TEST_PLAIN, {150, 45}}}) {
        SCOPED_TRACE(c.id);
        // Starts at -1 so that a size left unfilled cannot pass the check.
        SIZE units{-1, -1};
        ASSERT_TRUE(CDialog::GetTemplateSize(c.id, &units));
        EXPECT_EQ(units.cx, c.units.cx);
        EXPECT_EQ(units.cy, c.units.cy);
    }
    SIZE untouched{7, 7};
    // On failure the output is left untouched: the 7 survives.
    EXPECT_FALSE(CDialog::GetTemplateSize(4242, &untouched)) << "no such template";
    EXPECT_EQ(untouched.cx, 7);

    CDialog host(IDD_TEST_HOST);
    ASSERT_TRUE(host.Create(IDD_TEST_HOST));
    for (UINT id : {UINT(IDD_TEST_PAGE), UINT(IDD_TEST_PLAIN)}) {
        SCOPED_TRACE(id);
        CDialog page(id);
        ASSERT_TRUE(page.Create(id, &host));
        SIZE units{};
        ASSERT_TRUE(CDialog::GetTemplateSize(id, &units));
        // MapDialogRect converts dialog units to pixels with the page's own font. With no frame on
        // a child, the window rectangle must be exactly that size.
        RECT expected = {0, 0, units.cx, units.cy};
        ::MapDialogRect(page.m_hWnd, &expected);
        RECT actual{};
        page.GetWindowRect(&actual);
        EXPECT_EQ(actual.right - actual.left, expected.right);
        EXPECT_EQ(actual.bottom - actual.top, expected.bottom);
        // Destroyed in each iteration, before the page object leaves scope.
        page.DestroyWindow();
    }
    host.DestroyWindow();
}

// A modal dialog hosting a child page: Tab moves from the page's first edit to its second,
// then out of the page to the host's first tab stop.
class CPage : public CDialog {
public:
    CPage() : CDialog(IDD_TEST_PAGE) {}
};

class CHostDialog : public CScriptedDialog {
public:
    CHostDialog() : CScriptedDialog(IDD_TEST_HOST) {}

    CPage m_page;
    HWND m_pageWindow = nullptr;
    HWND m_focus[3] = {};
    int m_focusId[3] = {};
    bool m_focusInPage[3] = {};

protected:
    BOOL OnInitDialog() override {
        CScriptedDialog::OnInitDialog();
        // A failed page still lets the dialog run; the script then finds no focus and ends at
        // once.
        if (!m_page.Create(IDD_TEST_PAGE, this)) {
            ADD_FAILURE() << "the page was not created";
            return TRUE;
        }
        // Saved because m_page's handle is cleared when the host goes.
        m_pageWindow = m_page.m_hWnd;
        RECT ok = GetChildRect(GetDlgItem(IDOK));
        // Moves the page to x = 0, four pixels below the OK button; SWP_NOSIZE keeps the size from
        // the template.
        m_page.SetWindowPos(nullptr, 0, ok.bottom + 4, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        m_page.ShowWindow(SW_SHOW);
        return TRUE;
    }
    // Step 0 puts the focus on the page's first edit. Each step records where the focus is, then
    // posts Tab to that control and posts the next step behind it. Posted messages come out in
    // order, so the Tab is handled before the next step reads the focus.
    void Step(int step) override {
        if (step == 0)
            ::SetFocus(m_page.GetDlgItem(IDC_TEST_PAGE_FIRST));
        m_focus[step] = ::GetFocus();
        // Read now: the windows are gone once DoModal returns.
        m_focusId[step] = ::GetDlgCtrlID(m_focus[step]);
        m_focusInPage[step] = ::GetParent(m_focus[step]) == m_page.m_hWnd;
        // Ends after the third reading or as soon as nothing has the focus, so the index never
        // passes the three-element arrays.
        if (step == 2 || !m_focus[step]) {
            EndDialog(IDOK);
            return;
        }
        ::PostMessageW(m_focus[step], WM_KEYDOWN, VK_TAB, 1);
        Next(step + 1);
    }
};

TEST(CDialogModal, TabMovesThroughTheControlsOfAChildPage) {
    CHostDialog host;
    EXPECT_EQ(host.DoModal(), IDOK);
    ASSERT_NE(host.m_pageWindow, nullptr);
    EXPECT_EQ(host.m_focusId[0], IDC_TEST_PAGE_FIRST);
    EXPECT_TRUE(host.m_focusInPage[0]);
    EXPECT_EQ(host.m_focusId[1], IDC_TEST_PAGE_SECOND) << "Tab inside the page";
    EXPECT_TRUE(host.m_focusInPage[1]);
    EXPECT_EQ(host.m_focusId[2], IDOK) << "Tab from the page's last control to the host's first";
    EXPECT_FALSE(host.m_focusInPage[2]);
    // The page was a child of the host, so destroying the host destroyed the page and unbound its
    // object.
    EXPECT_EQ(host.m_page.m_hWnd, nullptr) << "the page went with its host";
}

// Message maps: a base class and a derived class that inherits one entry, overrides another
// and adds its own.
class CMapBase : public CDialog {
public:
    CMapBase() : CDialog(IDD_TEST_KEYS) {}
    std::vector<std::wstring> calls;

protected:
    void OnFirst() { calls.push_back(L"base first"); }
    void OnSecond() { calls.push_back(L"base second"); }
    // Returns wParam plus lParam: 3 and 4 give 7 here, and 30 and 12 give 42 through the derived
    // class.
    LRESULT OnSum(WPARAM a, LPARAM b) {
        calls.push_back(L"base sum");
        return static_cast<LRESULT>(a) + b;
    }
    DECLARE_MESSAGE_MAP()
};

// Button ids 2001 and 2002 are matched only with the BN_CLICKED code; other notification codes
// from the same ids find no entry.
BEGIN_MESSAGE_MAP(CMapBase, CDialog)
ON_BN_CLICKED(2001, OnFirst)
ON_BN_CLICKED(2002, OnSecond)
ON_MESSAGE(WM_TEST_SUM, OnSum)
END_MESSAGE_MAP()

class CMapDerived : public CMapBase {
protected:
    void OnSecondHere() { calls.push_back(L"derived second"); }
    void OnEditChange() { calls.push_back(L"derived edit change"); }
    // lParam of WM_SETTEXT is the new text. Passing the message to Default lets the dialog's own
    // procedure actually change the caption.
    LRESULT OnSetText(WPARAM, LPARAM text) {
        calls.push_back(L"derived caption " + std::wstring(reinterpret_cast<const wchar_t*>(text)));
        return Default(); // the dialog manager sets the caption
    }
    DECLARE_MESSAGE_MAP()
};

// Looking up an entry tries this map first, then CMapBase's, so the 2002 entry here hides the
// base's.
BEGIN_MESSAGE_MAP(CMapDerived, CMapBase)
ON_BN_CLICKED(2002, OnSecondHere)
ON_COMMAND_CODE(EN_CHANGE, IDC_TEST_EDIT, OnEditChange)
ON_MESSAGE(WM_SETTEXT, OnSetText)
END_MESSAGE_MAP()

TEST(MessageMap, DerivedEntriesFirstThenTheBaseClasses) {
    CMapBase base;
    CMapDerived derived;
    ASSERT_TRUE(base.Create(IDD_TEST_KEYS));
    ASSERT_TRUE(derived.Create(IDD_TEST_KEYS));
    EXPECT_EQ(CWnd::FromHandlePermanent(derived.m_hWnd), &derived);

    struct Case {
        CMapBase* target;
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        std::vector<std::wstring> calls;
        LRESULT result;
    };
    // On the derived class, 2001 falls through to the base's entry and 2002 meets the override. A
    // double click, or id 2003, matches nothing, and the sender gets 0.
    const Case cases[] = {
        {&base, WM_COMMAND, MAKEWPARAM(2001, BN_CLICKED), 0, {L"base first"}, 0},
        {&base, WM_COMMAND, MAKEWPARAM(2002, BN_CLICKED), 0, {L"base second"}, 0},
        {&derived, WM_COMMAND, MAKEWPARAM(2001, BN_CLICKED), 0, {L"base first"}, 0},
        {&derived, WM_COMMAND, MAKEWPARAM(2002, BN_CLICKED), 0, {L"derived second"}, 0},
        {&derived, WM_COMMAND, MAKEWPARAM(2001, BN_DOUBLECLICKED), 0, {}, 0},
        {&derived, WM_COMMAND, MAKEWPARAM(2003, BN_CLICKED), 0, {}, 0},
        {&base, WM_TEST_SUM, 3, 4, {L"base sum"}, 7},
        {&derived, WM_TEST_SUM, 30, 12, {L"base sum"}, 42},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.message << " " << c.wParam
                                        << (c.target == &base ? " base" : " derived"));
        c.target->calls.clear();
        // SendMessage is synchronous, so the calls vector is complete and the result is the
        // handler's return value.
        LRESULT result = ::SendMessageW(c.target->m_hWnd, c.message, c.wParam, c.lParam);
        EXPECT_EQ(c.target->calls, c.calls);
        EXPECT_EQ(result, c.result) << "the handler's answer reaches the sender";
    }

    // A real notification of a control, and a handler that passes the message on.
    derived.calls.clear();
    // Changing the edit's text makes the edit send EN_CHANGE to the dialog in a WM_COMMAND, which
    // the entry keyed by code and id catches.
    derived.SetDlgItemText(IDC_TEST_EDIT, L"x");
    EXPECT_EQ(derived.calls, std::vector<std::wstring>{L"derived edit change"});
    derived.calls.clear();
    // SetWindowText sends WM_SETTEXT to the dialog itself, which reaches the derived map's entry.
    derived.SetWindowText(L"Renamed");
    EXPECT_EQ(derived.calls, std::vector<std::wstring>{L"derived caption Renamed"});
    EXPECT_EQ(derived.GetWindowText(), L"Renamed") << "Default() gave the message to the dialog manager";
    base.calls.clear();
    base.SetWindowText(L"Plain");
    EXPECT_TRUE(base.calls.empty()) << "the derived class's entry is not the base's";
    EXPECT_EQ(base.GetWindowText(), L"Plain");
}

// An edit subclassed through DDX_Control, with a map of its own.
class CWatchedEdit : public CEdit {
public:
    int setTexts = 0;

protected:
    // Counts each WM_SETTEXT, then hands it to the edit's own procedure, so the text still
    // changes.
    LRESULT OnSetText(WPARAM, LPARAM) {
        ++setTexts;
        return Default(); // the edit's own procedure
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CWatchedEdit, CEdit)
ON_MESSAGE(WM_SETTEXT, OnSetText)
END_MESSAGE_MAP()

class CExchangeDialog : public CDialog {
public:
    CExchangeDialog() : CDialog(IDD_TEST_EXCHANGE) {}

    std::wstring m_text;
    int m_radio = -1;
    int m_check = 0;
    int m_short = -1;
    CWatchedEdit m_edit;

protected:
    // DDV_MaxChars checks the m_text just exchanged. The test shows that loading limits the edit
    // to 5 characters. When storing a longer text, it makes UpdateData fail with a message box.
    // DDX_Radio takes the first button of a group and exchanges the index of the checked button.
    void DoDataExchange(CDataExchange* pDX) override {
        DDX_Control(pDX, IDC_TEST_EDIT, m_edit);
        DDX_Text(pDX, IDC_TEST_EDIT, m_text);
        DDV_MaxChars(pDX, m_text, 5);
        DDX_Radio(pDX, IDC_TEST_RADIO_A, m_radio);
        DDX_Check(pDX, IDC_TEST_CHECK, m_check);
        DDX_Radio(pDX, IDC_TEST_SHORT_A, m_short);
    }
};

// Finds the message box of `thread` (a dialog with the box's text control 0xFFFF), reads its
// caption and text, and presses `button`. Gives up after a minute.
std::thread AnswerMessageBox(DWORD thread, int button, std::wstring& caption, std::wstring& text) {
    // Runs on its own thread because the box is modal on the calling thread and blocks it. The
    // strings are captured by reference, so the caller must join before reading them. If no box is
    // found, they are left as they were.
    return std::thread([=, &caption, &text] {
        HWND box = nullptr;
        // Up to 3000 tries of 20 ms each, about a minute. EnumThreadWindows visits only the
        // thread's top-level windows; "#32770" is the system dialog class.
        for (int attempt = 0; attempt < 3000 && !box; ++attempt) {
            ::EnumThreadWindows(
                thread,
                [](HWND hWnd, LPARAM param) -> BOOL CALLBACK {
                    wchar_t name[16] = {};
                    if (::GetClassNameW(hWnd, name, 16) && std::wstring(name) == L"#32770" && ::IsWindowVisible(hWnd) &&
                        ::GetDlgItem(hWnd, 0xFFFF)) {
                        *reinterpret_cast<HWND*>(param) = hWnd;
                        // FALSE stops the enumeration at the first match.
                        return FALSE;
                    }
                    return TRUE;
                },
                reinterpret_cast<LPARAM>(&box));
            if (!box)
                ::Sleep(20);
        }
        if (!box)
            return;
        wchar_t buffer[512] = {};
        ::GetWindowTextW(box, buffer, 512);
        caption = buffer;
        // Cleared so that a failed text read cannot leave the caption in `text`.
        buffer[0] = 0;
        ::GetDlgItemTextW(box, 0xFFFF, buffer, 512);
        text = buffer;
        ::PostMessageW(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
    });
}

TEST(DataExchange, MaxCharsRefusesALongerTextAndPutsTheFocusBack) {
    // The application's name becomes the caption of the validation box.
    CWinApp app(L"Exchange");
    CExchangeDialog dlg;
    ASSERT_TRUE(dlg.Create(IDD_TEST_EXCHANGE));
    app.m_pMainWnd = &dlg;
    dlg.ShowWindow(SW_SHOW);
    HWND edit = dlg.GetDlgItem(IDC_TEST_EDIT);
    EXPECT_EQ(::SendMessageW(edit, EM_GETLIMITTEXT, 0, 0), 5) << "loading limits the edit";

    // Six characters, one over the limit. The focus is then moved away so the test can see that
    // validation puts it back on the edit.
    dlg.SetDlgItemText(IDC_TEST_EDIT, L"123456");
    ::SetFocus(dlg.GetDlgItem(IDC_TEST_CHECK));
    std::wstring caption, text;
    // Started before UpdateData, which blocks inside the box until the watcher presses OK.
    std::thread answer = AnswerMessageBox(::GetCurrentThreadId(), IDOK, caption, text);
    EXPECT_FALSE(dlg.UpdateData(TRUE));
    answer.join();
    EXPECT_EQ(text, L"Enter no more than 5 characters.");
    EXPECT_EQ(caption, L"Exchange");
    EXPECT_EQ(::GetFocus(), edit);
    // Starts with values that EM_GETSEL must overwrite.
    DWORD start = 1, end = 0;
    ::SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(end, 6u) << "the whole text is selected";

    // Exactly five characters passes.
    dlg.SetDlgItemText(IDC_TEST_EDIT, L"12345");
    EXPECT_TRUE(dlg.UpdateData(TRUE));
    EXPECT_EQ(dlg.m_text, L"12345");

    // Loading direction: the member's value goes into the edit.
    dlg.m_text = L"abc";
    EXPECT_TRUE(dlg.UpdateData(FALSE));
    EXPECT_EQ(dlg.GetDlgItemText(IDC_TEST_EDIT), L"abc");

    dlg.DestroyWindow();
    // Destroying the main window cleared the application's pointer to it.
    EXPECT_EQ(app.m_pMainWnd, nullptr);
}

TEST(DataExchange, RadioGroupsAndCheckBoxInBothDirections) {
    CExchangeDialog dlg;
    ASSERT_TRUE(dlg.Create(IDD_TEST_EXCHANGE));
    // A button's position in this array is the index that DDX_Radio exchanges.
    const int group[] = {IDC_TEST_RADIO_A, IDC_TEST_RADIO_B, IDC_TEST_RADIO_C};

    // Loading: the index checks one button of the group and clears the others.
    struct Load {
        int value;
        UINT checked[3];
    };
    const Load loads[] = {
        {0, {1, 0, 0}}, {1, {0, 1, 0}}, {2, {0, 0, 1}}, {-1, {0, 0, 0}}, {3, {0, 0, 0}},
    };
    for (const Load& load : loads) {
        SCOPED_TRACE(load.value);
        // Every button is checked first, so loading must clear the ones it does not select.
        for (int id : group)
            dlg.CheckDlgButton(id, BST_CHECKED);
        // The check box follows the group; keeping it checked proves that a radio load does not
        // reach past the group.
        dlg.CheckDlgButton(IDC_TEST_CHECK, BST_CHECKED);
        dlg.m_radio = load.value;
        dlg.m_check = 1;
        ASSERT_TRUE(dlg.UpdateData(FALSE));
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(dlg.IsDlgButtonChecked(group[i]), load.checked[i]) << group[i];
        EXPECT_EQ(dlg.IsDlgButtonChecked(IDC_TEST_CHECK), 1u) << "the next group is not the radio group's";
    }

    // Storing: the index of the checked button, -1 when none is.
    struct Store {
        UINT checked[3];
        int value;
    };
    const Store stores[] = {{{1, 0, 0}, 0}, {{0, 1, 0}, 1}, {{0, 0, 1}, 2}, {{0, 0, 0}, -1}};
    for (const Store& store : stores) {
        SCOPED_TRACE(store.value);
        for (int i = 0; i < 3; ++i)
            dlg.CheckDlgButton(group[i], store.checked[i]);
        // 99 is not a valid index, so a store that wrote nothing would show.
        dlg.m_radio = 99;
        ASSERT_TRUE(dlg.UpdateData(TRUE));
        EXPECT_EQ(dlg.m_radio, store.value);
    }

    // The check box, both ways, with its third state.
    for (int state : {BST_UNCHECKED, BST_CHECKED, BST_INDETERMINATE}) {
        SCOPED_TRACE(state);
        dlg.m_check = state;
        ASSERT_TRUE(dlg.UpdateData(FALSE));
        EXPECT_EQ(dlg.IsDlgButtonChecked(IDC_TEST_CHECK), static_cast<UINT>(state));
        // Set by hand, going through unchecked first, so the store reads the state the control
        // holds now.
        dlg.CheckDlgButton(IDC_TEST_CHECK, BST_UNCHECKED);
        dlg.CheckDlgButton(IDC_TEST_CHECK, static_cast<UINT>(state));
        dlg.m_check = 99;
        ASSERT_TRUE(dlg.UpdateData(TRUE));
        EXPECT_EQ(dlg.m_check, state);
    }

    // A group ends at a control that is no radio button, even without WS_GROUP: the button
    // after the label is not part of it, either way.
    for (int id : {IDC_TEST_SHORT_A, IDC_TEST_SHORT_B})
        dlg.CheckDlgButton(id, BST_UNCHECKED);
    // With the group's own two buttons cleared, only the button after the label is checked, and
    // the store must still give -1.
    dlg.CheckDlgButton(IDC_TEST_SHORT_AFTER, BST_CHECKED);
    ASSERT_TRUE(dlg.UpdateData(TRUE));
    EXPECT_EQ(dlg.m_short, -1);
    dlg.CheckDlgButton(IDC_TEST_SHORT_B, BST_CHECKED);
    ASSERT_TRUE(dlg.UpdateData(TRUE));
    EXPECT_EQ(dlg.m_short, 1);
    // Loading index 0 checks A and clears B, but leaves the button after the label as it was.
    dlg.m_short = 0;
    ASSERT_TRUE(dlg.UpdateData(FALSE));
    EXPECT_EQ(dlg.IsDlgButtonChecked(IDC_TEST_SHORT_A), 1u);
    EXPECT_EQ(dlg.IsDlgButtonChecked(IDC_TEST_SHORT_B), 0u);
    EXPECT_EQ(dlg.IsDlgButtonChecked(IDC_TEST_SHORT_AFTER), 1u) << "outside the group: untouched";

    // An exchange with a control the dialog does not have fails.
    CDataExchange dx(&dlg, TRUE);
    std::wstring value;
    EXPECT_THROW(DDX_Text(&dx, 4242, value), CDataExchangeFailure);
}

TEST(DataExchange, BoundControlsAreLetGoAndNeverDestroyedByTheirObjects) {
    CExchangeDialog dlg;
    ASSERT_TRUE(dlg.Create(IDD_TEST_EXCHANGE));
    HWND edit = dlg.GetDlgItem(IDC_TEST_EDIT);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(dlg.m_edit.m_hWnd, edit);
    EXPECT_EQ(CWnd::FromHandlePermanent(edit), &dlg.m_edit);
    EXPECT_EQ(CWnd::FromHandlePermanent(dlg.m_hWnd), &dlg);

    // The control's messages reach its object's map first, then the edit itself.
    const int before = dlg.m_edit.setTexts;
    ::SetWindowTextW(edit, L"abc");
    EXPECT_EQ(dlg.m_edit.setTexts, before + 1);
    EXPECT_EQ(dlg.m_edit.GetWindowText(), L"abc");
    // A new exchange runs DDX_Control again on an edit that is already bound; the binding and the
    // handle stay the same.
    ASSERT_TRUE(dlg.UpdateData(FALSE));
    EXPECT_EQ(dlg.m_edit.m_hWnd, edit) << "a bound control stays bound";

    // An object that goes before its control lets the control go and leaves it working.
    HWND check = dlg.GetDlgItem(IDC_TEST_CHECK);
    {
        CWnd temporary;
        // A load-direction exchange used only to bind `temporary` to the check box for this block.
        CDataExchange dx(&dlg, FALSE);
        DDX_Control(&dx, IDC_TEST_CHECK, temporary);
        EXPECT_EQ(temporary.m_hWnd, check);
        EXPECT_EQ(CWnd::FromHandlePermanent(check), &temporary);
    }
    EXPECT_TRUE(::IsWindow(check));
    // The object's destructor removed the mapping but left the window alone, and the check box
    // still responds.
    EXPECT_EQ(CWnd::FromHandlePermanent(check), nullptr);
    dlg.CheckDlgButton(IDC_TEST_CHECK, BST_CHECKED);
    EXPECT_EQ(dlg.IsDlgButtonChecked(IDC_TEST_CHECK), 1u);

    // A control destroyed on its own unbinds its object.
    {
        CWnd radio;
        CDataExchange dx(&dlg, FALSE);
        DDX_Control(&dx, IDC_TEST_RADIO_C, radio);
        HWND hWnd = radio.m_hWnd;
        ASSERT_NE(hWnd, nullptr);
        ::DestroyWindow(hWnd);
        // Destroying the control directly clears the object's handle at once.
        EXPECT_EQ(radio.m_hWnd, nullptr);
    }

    // The dialog goes: every bound object is unbound, nothing stale is left to destroy.
    HWND dialog = dlg.m_hWnd;
    EXPECT_TRUE(dlg.DestroyWindow());
    EXPECT_FALSE(::IsWindow(dialog));
    EXPECT_EQ(dlg.m_hWnd, nullptr);
    EXPECT_EQ(dlg.m_edit.m_hWnd, nullptr);
    EXPECT_FALSE(::IsWindow(edit));
}

TEST(CWndOwnership, AnAttachedWindowOutlivesItsObject) {
    HWND window = MakeTopWindow(WS_OVERLAPPEDWINDOW);
    {
        CWnd holder;
        ASSERT_TRUE(holder.Attach(window));
        EXPECT_EQ(CWnd::FromHandlePermanent(window), &holder);
        CWnd second;
        // A window can be bound to only one object at a time.
        EXPECT_FALSE(second.Attach(window)) << "bound to another object already";
    }
    EXPECT_TRUE(::IsWindow(window)) << "not owned, so not destroyed";
    EXPECT_EQ(CWnd::FromHandlePermanent(window), nullptr);
    ::SetWindowTextW(window, L"still works");
    CWnd reader;
    // Once the first object has let go, the same window can be attached again.
    ASSERT_TRUE(reader.Attach(window));
    EXPECT_EQ(reader.GetWindowText(), L"still works");
    ::DestroyWindow(window);
    EXPECT_EQ(reader.m_hWnd, nullptr) << "unbound when its window is destroyed";
}

TEST(CWinAppMainWindow, ClearedWhenTheMainWindowOrItsObjectGoes) {
    CWinApp app;
    {
        CExchangeDialog dlg;
        ASSERT_TRUE(dlg.Create(IDD_TEST_EXCHANGE));
        // Each block shows one way the main window or its object can end; in each of them the
        // application's pointer must be cleared.
        app.m_pMainWnd = &dlg;
        dlg.DestroyWindow();
        EXPECT_EQ(app.m_pMainWnd, nullptr) << "destroyed through its object";
    }
    {
        CDialog dlg(IDD_TEST_KEYS);
        ASSERT_TRUE(dlg.Create(IDD_TEST_KEYS));
        app.m_pMainWnd = &dlg;
        ::DestroyWindow(dlg.m_hWnd);
        EXPECT_EQ(app.m_pMainWnd, nullptr) << "destroyed behind its object's back";
    }
    {
        CWnd main;
        ASSERT_TRUE(main.Attach(MakeTopWindow()));
        app.m_pMainWnd = &main;
        ::DestroyWindow(main.m_hWnd);
        EXPECT_EQ(app.m_pMainWnd, nullptr) << "an attached window";
    }
    {
        CWnd main;
        // An object that never had a window still clears the pointer when it is destroyed.
        app.m_pMainWnd = &main;
    }
    EXPECT_EQ(app.m_pMainWnd, nullptr) << "the object went";
    {
        CWnd main;
        app.m_pMainWnd = &main;
        CDialog other(IDD_TEST_KEYS);
        ASSERT_TRUE(other.Create(IDD_TEST_KEYS));
        other.DestroyWindow();
        // Only the end of the main window itself clears the pointer.
        EXPECT_EQ(app.m_pMainWnd, &main) << "another window's end changes nothing";
        app.m_pMainWnd = nullptr;
    }
}

class CDialogApp : public CWinApp {
public:
    INT_PTR dialogResult = 0;
    // The dialog is local, so m_pMainWnd points at a dead object once this returns. Returning
    // FALSE skips the message loop; AfxWinMain must then not use that pointer, and the test
    // expects it cleared.
    BOOL InitInstance() override {
        CKeysDialog dlg(VK_RETURN);
        m_pMainWnd = &dlg;
        dialogResult = dlg.DoModal();
        return FALSE; // the dialog was the program
    }
};

TEST(CWinAppMainWindow, WinMainAfterAModalMainDialogTouchesNothingGone) {
    CDialogApp app;
    // On the FALSE path AfxWinMain returns ExitInstance's code, which is 0 for the base class.
    EXPECT_EQ(AfxWinMain(::GetModuleHandleW(nullptr), nullptr, nullptr, SW_SHOW), 0);
    EXPECT_EQ(app.dialogResult, IDOK);
    EXPECT_EQ(app.m_pMainWnd, nullptr);
}

class CControlsDialog : public CDialog {
public:
    CControlsDialog() : CDialog(IDD_TEST_CONTROLS) {}
    CEdit m_log;
    CProgressCtrl m_progress;
    CComboBoxEx m_combo;

protected:
    void DoDataExchange(CDataExchange* pDX) override {
        DDX_Control(pDX, IDC_TEST_LOG, m_log);
        DDX_Control(pDX, IDC_TEST_PROGRESS, m_progress);
        DDX_Control(pDX, IDC_TEST_COMBO, m_combo);
    }
};

TEST(Controls, EditProgressImageListAndComboBoxExOnRealControls) {
    CControlsDialog dlg;
    ASSERT_TRUE(dlg.Create(IDD_TEST_CONTROLS));
    ASSERT_NE(dlg.m_log.m_hWnd, nullptr);
    ASSERT_NE(dlg.m_progress.m_hWnd, nullptr);
    ASSERT_NE(dlg.m_combo.m_hWnd, nullptr);

    // The multi-line log: appending at the end, selection, scrolling, limits, margins.
    CEdit& log = dlg.m_log;
    // The template makes the log read-only; SetReadOnly returns nonzero when the change succeeds.
    EXPECT_TRUE(log.GetStyle() & ES_READONLY);
    EXPECT_TRUE(log.SetReadOnly(FALSE));
    EXPECT_FALSE(log.GetStyle() & ES_READONLY);
    log.SetReadOnly();
    EXPECT_TRUE(log.GetStyle() & ES_READONLY);
    log.SetWindowText(L"one\r\ntwo");
    // "one\r\ntwo" is 8 characters long, so 8,8 puts the caret at the end and ReplaceSel appends
    // there.
    log.SetSel(8, 8);
    log.ReplaceSel(L"\r\nthree");
    EXPECT_EQ(log.GetWindowText(), L"one\r\ntwo\r\nthree");
    // 5 to 8 selects "two", just after the first "\r\n".
    log.SetSel(5, 8, TRUE);
    DWORD start = 0, end = 0;
    log.SendMessage(EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 5u);
    EXPECT_EQ(end, 8u);
    std::wstring lines;
    // Thirty lines, more than the box shows, so the view can scroll 5 lines down.
    for (int i = 0; i < 30; ++i)
        lines += L"line\r\n";
    log.SetWindowText(lines.c_str());
    EXPECT_EQ(log.GetFirstVisibleLine(), 0);
    EXPECT_TRUE(log.LineScroll(5));
    EXPECT_EQ(log.GetFirstVisibleLine(), 5);
    log.LimitText(7);
    EXPECT_EQ(log.SendMessage(EM_GETLIMITTEXT), 7);
    // Left margin 3 in the low word, right margin 5 in the high word; GetMargins answers in the
    // same layout.
    log.SendMessage(EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELONG(3, 5));
    EXPECT_EQ(log.GetMargins(), static_cast<DWORD>(MAKELONG(3, 5)));

    // The progress bar.
    dlg.m_progress.SetRange32(10, 110);
    PBRANGE range = {};
    // Fills both ends of the range into the PBRANGE.
    dlg.m_progress.SendMessage(PBM_GETRANGE, FALSE, reinterpret_cast<LPARAM>(&range));
    EXPECT_EQ(range.iLow, 10);
    EXPECT_EQ(range.iHigh, 110);
    dlg.m_progress.SetPos(40);
    EXPECT_EQ(dlg.m_progress.SetPos(60), 40) << "answers the previous position";
    EXPECT_EQ(dlg.m_progress.GetPos(), 60);

    // The image list and the extended combo box that shows it.
    CImageList flags;
    // Adding before Create has no list to add to and gives -1.
    EXPECT_EQ(flags.Add(::LoadIconW(nullptr, IDI_APPLICATION)), -1) << "no list yet";
    // Images of 18 by 12 pixels, room for 8 at first, growing by 1.
    ASSERT_TRUE(flags.Create(18, 12, ILC_COLOR24 | ILC_MASK, 8, 1));
    EXPECT_FALSE(flags.Create(18, 12, ILC_COLOR24, 8, 1)) << "one list per object";
    EXPECT_EQ(flags.Add(::LoadIconW(nullptr, IDI_APPLICATION)), 0);
    EXPECT_EQ(flags.Add(::LoadIconW(nullptr, IDI_WARNING)), 1);
    EXPECT_EQ(flags.GetImageCount(), 2);

    CComboBoxEx& combo = dlg.m_combo;
    // Returns the combo box's previous list, which is none here.
    EXPECT_EQ(combo.SetImageList(&flags), nullptr);
    EXPECT_EQ(reinterpret_cast<HIMAGELIST>(combo.SendMessage(CBEM_GETIMAGELIST)), flags.GetSafeHandle());
    struct Entry {
        const wchar_t* text;
        int image;
        LPARAM data;
    };
    const Entry entries[] = {{L"English", 0, 2000}, {L"Fran\u00E7ais", 1, 1000}};
    for (const Entry& entry : entries) {
        COMBOBOXEXITEMW item = {};
        item.mask = CBEIF_TEXT | CBEIF_IMAGE | CBEIF_SELECTEDIMAGE | CBEIF_LPARAM;
        // -1 appends at the end, so InsertItem is expected to return the entry's position in the
        // array, 0 then 1.
        item.iItem = -1;
        item.pszText = const_cast<wchar_t*>(entry.text);
        item.iImage = item.iSelectedImage = entry.image;
        item.lParam = entry.data;
        EXPECT_EQ(combo.InsertItem(&item), static_cast<int>(&entry - entries));
    }
    EXPECT_EQ(combo.GetCount(), 2);
    // Nothing is selected after the inserts.
    EXPECT_EQ(combo.GetCurSel(), CB_ERR);
    EXPECT_EQ(combo.SetCurSel(1), 1);
    EXPECT_EQ(combo.GetCurSel(), 1);
    wchar_t buffer[64] = {};
    COMBOBOXEXITEMW read = {};
    read.mask = CBEIF_TEXT | CBEIF_IMAGE | CBEIF_LPARAM;
    read.iItem = 1;
    read.pszText = buffer;
    read.cchTextMax = 64;
    ASSERT_TRUE(combo.GetItem(&read));
    EXPECT_EQ(std::wstring(buffer), L"Fran\u00E7ais");
    EXPECT_EQ(read.iImage, 1);
    EXPECT_EQ(read.lParam, 1000);
    // The inner combo box is a child of the ComboBoxEx, and the dropped width set on the outer
    // control reaches it.
    HWND inner = combo.GetComboBoxCtrl();
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(::GetParent(inner), combo.m_hWnd);
    combo.SetDroppedWidth(400);
    EXPECT_EQ(::SendMessageW(inner, CB_GETDROPPEDWIDTH, 0, 0), 400);

    combo.SetImageList(nullptr); // the list goes before the dialog here
    dlg.DestroyWindow();
    EXPECT_EQ(dlg.m_log.m_hWnd, nullptr);
    EXPECT_EQ(dlg.m_progress.m_hWnd, nullptr);
    EXPECT_EQ(dlg.m_combo.m_hWnd, nullptr);
}

} // namespace
