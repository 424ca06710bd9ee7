// The real frame, its pages and the About box on windows under Wine: layout, page moves,
// re-texting on a language change, the start page's list, the folder page's limits, the exit
// question and the log display.
#include "app/install_app.hpp"
#include "framework/pump.hpp"
#include "framework/strings.hpp"
#include "resources/resource_ids.h"
#include "support/errors.hpp"
#include "support/identity.hpp"
#include "support/language.hpp"
#include "wizard/about_box.hpp"
#include "wizard/wizard_frame.hpp"

#include <gtest/gtest.h>

#include <shlobj.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

// The application object of the tests: message boxes are answered here, not shown.
class TestApp : public CInstallApp {
public:
    // The language is set before the title is read, so the title and every expected text start in
    // English. The folders are fixed values that the tests compare against.
    TestApp() {
        ov::SetLanguage(ov::LanguageEnglish);
        SetAppName(ov::GetApplicationTitle(true).c_str());
        m_installFolder = L"C:\\Program Files\\Orvane & Drey\\Vestrilo 1";
        wchar_t programs[MAX_PATH] = {};
        // The Start menu folder lies below the common programs folder, so the shortcut page can
        // show it as a path relative to that folder.
        SHGetSpecialFolderPathW(nullptr, programs, CSIDL_COMMON_PROGRAMS, FALSE);
        m_startMenuFolder = std::wstring(programs) + L"\\Orvane & Drey\\Vestrilo 1";
        m_startMenuShortcut = true;
        m_desktopShortcut = true;
    }
    // The language is global. Resetting it stops a test that switched to German from changing the
    // next test's texts.
    ~TestApp() override { ov::SetLanguage(ov::LanguageEnglish); }

    // Records each prompt and box type and returns the preset answer without showing anything. A
    // null prompt is recorded as empty text.
    int DoMessageBox(const wchar_t* prompt, UINT type, UINT) override {
        prompts.push_back(prompt ? prompt : L"");
        types.push_back(type);
        return answer;
    }

    std::vector<std::wstring> prompts;
    std::vector<UINT> types;
    // IDNO by default, so any question leaves the wizard as it was.
    int answer = IDNO;
};

// Catalogue entry n of a language block, the block base coming from ov::BlockBaseOf.
std::wstring Text(UINT block, UINT n) { return ov::LoadResourceString(block + n); }
std::wstring Format(std::wstring_view pattern, std::initializer_list<std::wstring_view> inserts) {
    return ov::FormatText(pattern, inserts);
}

// Takes at most 1023 characters; longer text is cut.
std::wstring WindowText(HWND window) {
    wchar_t text[1024] = {};
    GetWindowTextW(window, text, 1024);
    return text;
}

// The dialog manager's behaviour alone.
INT_PTR CALLBACK PlainDialogProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

// Shown by its own style (the frame of these tests is itself never shown on screen).
bool Shown(HWND window) { return (GetWindowLongW(window, GWL_STYLE) & WS_VISIBLE) != 0; }

// Maps the two corners of the screen rectangle into the parent's client coordinates.
RECT ChildRect(HWND parent, HWND child) {
    RECT r{};
    GetWindowRect(child, &r);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

class FrameTest : public ::testing::Test {
protected:
    // Registers the common control classes that the pages use, such as the extended combo box and
    // the progress bar.
    static void SetUpTestSuite() { AfxInitCommonControls(); }

    // Clears the application's pointer before the frame is freed, so it never points at a
    // destroyed window. The looped tests also call this between cases to get a fresh frame.
    void TearDown() override {
        app.m_pMainWnd = nullptr;
        frame.reset(); // its window and its pages' windows go with it
    }

    // Creates the frame modelessly. The pump then handles the messages the frame posts to itself,
    // which create the remaining pages.
    void CreateFrame() {
        frame = std::make_unique<CInstallDlg>();
        app.m_pMainWnd = frame.get();
        ASSERT_TRUE(frame->Create(IDD_FRAME, nullptr));
        AfxPumpPendingMessages();
    }

    HWND Button(int id) const { return frame->GetDlgItem(id); }
    // Next calls OnOK directly, while Back sends the click as a WM_COMMAND, the path a real button
    // click takes.
    void Next() { frame->OnOK(); }
    void Back() { SendMessageW(frame->m_hWnd, WM_COMMAND, MAKEWPARAM(IDC_BACK, BN_CLICKED), LPARAM(Button(IDC_BACK))); }
    // Checking the buttons sends no notification. The frame reads their state at the next move.
    void ChooseMethod(bool advanced) {
        frame->m_dlgMode.CheckDlgButton(IDC_QUICK, advanced ? BST_UNCHECKED : BST_CHECKED);
        frame->m_dlgMode.CheckDlgButton(IDC_ADVANCED, advanced ? BST_CHECKED : BST_UNCHECKED);
    }

    TestApp app;
    std::unique_ptr<CInstallDlg> frame;
};

// Every page gets the widest page's width and the page area's height. The frame grows sideways by
// the difference, and the separator and buttons move with it.
TEST_F(FrameTest, PageAreaIsTheUnionOfThePagesAndTheFrameGrowsToIt) {
    CreateFrame();
    RECT client{};
    GetClientRect(frame->m_hWnd, &client);
    const RECT panel = ChildRect(frame->m_hWnd, frame->GetDlgItem(IDC_PANEL_BACKGROUND));
    const RECT line = ChildRect(frame->m_hWnd, frame->GetDlgItem(IDC_PANEL_LINE));

    // The widest page (the method page, 279 units) and the tallest (the shortcut page, 105
    // units, less than the frame's own 112 units of page area).
    RECT widest = {0, 0, 279, 105};
    // Converts dialog units, in the page font, to pixels. widest.right becomes the width in pixels
    // that every page should have.
    MapDialogRect(frame->m_dlgMode.m_hWnd, &widest);

    for (int i = 0; i < ov::WizardPageCount; ++i) {
        const RECT page = ChildRect(frame->m_hWnd, frame->Page(i)->m_hWnd);
        SCOPED_TRACE(i);
        EXPECT_EQ(page.left, panel.right);
        EXPECT_EQ(page.top, 0);
        EXPECT_EQ(page.right - page.left, widest.right);
        EXPECT_EQ(page.bottom, line.top);
        EXPECT_EQ(page.right, client.right);
    }
    // The separator and the buttons follow the growth: compared with the frame's template
    // as the dialog manager alone lays it out.
    HWND raw = CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_FRAME), nullptr, PlainDialogProc, 0);
    ASSERT_NE(raw, nullptr);
    RECT rawClient{};
    GetClientRect(raw, &rawClient);
    const int rawPanelRight = ChildRect(raw, GetDlgItem(raw, IDC_PANEL_BACKGROUND)).right;
    const RECT pageArea = ChildRect(frame->m_hWnd, frame->Page(0)->m_hWnd);
    // The growth is the page area's width less the room right of the panel in the raw template.
    // For example, 420 pixels against 380 gives dx = 40, and every button moves 40 pixels right.
    const int dx = (pageArea.right - pageArea.left) - (rawClient.right - rawPanelRight);
    EXPECT_EQ(client.right, rawClient.right + dx);
    EXPECT_EQ(client.bottom, rawClient.bottom); // no page is taller than the page area
    for (int id : {IDC_PANEL_LINE, IDOK, IDC_BACK, IDCANCEL}) {
        const RECT before = ChildRect(raw, GetDlgItem(raw, id));
        const RECT after = ChildRect(frame->m_hWnd, frame->GetDlgItem(id));
        SCOPED_TRACE(id);
        EXPECT_EQ(after.right, before.right + dx);
        // The separator line keeps its left edge and stretches. The buttons keep their width and
        // move.
        EXPECT_EQ(after.left, id == IDC_PANEL_LINE ? before.left : before.left + dx);
        EXPECT_EQ(after.top, before.top);
    }
    DestroyWindow(raw);
    // Every page's status line keeps its distance from the page's right edge.
    RECT statusMargin = {0, 0, 7, 0};
    // Seven dialog units of margin, converted to pixels with the same font.
    MapDialogRect(frame->m_dlgMode.m_hWnd, &statusMargin);
    for (int i = 0; i < ov::WizardPageCount; ++i) {
        CWizardPage* page = frame->Page(i);
        RECT pageClient{};
        GetClientRect(page->m_hWnd, &pageClient);
        // Allows one pixel of difference.
        EXPECT_NEAR(ChildRect(page->m_hWnd, page->GetDlgItem(IDC_STATUS)).right, pageClient.right - statusMargin.right,
                    1)
            << "page " << i;
    }
}

// The frame comes up with its start page alone, already at its full size; the other pages are
// made by the messages it posts (which come before any input), or at once by a move that needs
// one sooner, each in its place on the page area, texted and filled, without changing the frame.
TEST_F(FrameTest, OtherPagesFollowTheStartPageInTheirPlaceWithoutResizingTheFrame) {
    // Created without pumping, so the posted messages that create pages 1 and up have not run yet.
    frame = std::make_unique<CInstallDlg>();
    app.m_pMainWnd = frame.get();
    ASSERT_TRUE(frame->Create(IDD_FRAME, nullptr));
    ASSERT_NE(frame->Page(0)->m_hWnd, nullptr);
    for (int i = 1; i < ov::WizardPageCount; ++i)
        EXPECT_EQ(frame->Page(i)->m_hWnd, nullptr) << "page " << i << " before the frame's messages";
    RECT before{};
    GetWindowRect(frame->m_hWnd, &before);
    const RECT area = ChildRect(frame->m_hWnd, frame->Page(0)->m_hWnd);

    // Moving to the method page creates it at once, before the posted messages run.
    Next();
    ASSERT_EQ(frame->CurrentPage(), 1);
    ASSERT_NE(frame->Page(1)->m_hWnd, nullptr);
    EXPECT_TRUE(Shown(frame->Page(1)->m_hWnd));
    EXPECT_EQ(frame->m_dlgMode.IsDlgButtonChecked(IDC_QUICK), BST_CHECKED);
    EXPECT_EQ(frame->Page(1)->GetDlgItemText(IDC_STATUS), L"Click on 'Next' to continue.");

    // The posted messages create the remaining pages. Only the method page may be visible
    // afterwards.
    AfxPumpPendingMessages();
    for (int i = 0; i < ov::WizardPageCount; ++i) {
        SCOPED_TRACE(i);
        ASSERT_NE(frame->Page(i)->m_hWnd, nullptr);
        EXPECT_EQ(Shown(frame->Page(i)->m_hWnd), i == 1);
        const RECT page = ChildRect(frame->m_hWnd, frame->Page(i)->m_hWnd);
        // Every page covers exactly the start page's rectangle.
        EXPECT_TRUE(EqualRect(&page, &area));
        EXPECT_FALSE(frame->Page(i)->GetDlgItemText(IDC_STATUS).empty());
    }
    RECT after{};
    GetWindowRect(frame->m_hWnd, &after);
    EXPECT_TRUE(EqualRect(&before, &after));
}

TEST_F(FrameTest, StartsOnTheStartPageWithCaptionButtonsAndAboutItem) {
    CreateFrame();
    EXPECT_EQ(frame->CurrentPage(), 0);
    for (int i = 0; i < ov::WizardPageCount; ++i)
        EXPECT_EQ(Shown(frame->Page(i)->m_hWnd), i == 0) << i;
    // The separator in the caption is an en dash (U+2013).
    EXPECT_EQ(WindowText(frame->m_hWnd), L"Installer \u2013 Vestrilo 1.22");
    EXPECT_EQ(WindowText(Button(IDOK)), L"Next  >");
    EXPECT_EQ(WindowText(Button(IDC_BACK)), L"<  Back");
    EXPECT_EQ(WindowText(Button(IDCANCEL)), L"Cancel");
    EXPECT_FALSE(IsWindowEnabled(Button(IDC_BACK)));
    EXPECT_TRUE(IsWindowEnabled(Button(IDOK)));
    HMENU menu = GetSystemMenu(frame->m_hWnd, FALSE);
    wchar_t item[128] = {};
    GetMenuStringW(menu, IDM_ABOUT, item, 128, MF_BYCOMMAND);
    EXPECT_STREQ(item, L"&About 'Installer'...");
    // GetMenuState returns -1 for an item that is not there, so maximise and size are absent from
    // the system menu.
    EXPECT_EQ(GetMenuState(menu, SC_MAXIMIZE, MF_BYCOMMAND), UINT(-1));
    EXPECT_EQ(GetMenuState(menu, SC_SIZE, MF_BYCOMMAND), UINT(-1));
    EXPECT_EQ(frame->Page(0)->GetDlgItemText(IDC_INFO), L"'Vestrilo 1.22' Installation.");
    EXPECT_EQ(frame->Page(0)->GetDlgItemText(IDC_STATUS), L"Click on 'Next' to continue.");
}

TEST_F(FrameTest, QuickMethodSkipsFolderAndShortcutPagesBothWays) {
    CreateFrame();
    Next();
    EXPECT_EQ(frame->CurrentPage(), 1);
    EXPECT_EQ(frame->m_dlgMode.IsDlgButtonChecked(IDC_QUICK), BST_CHECKED);
    Next();
    // The quick method jumps from the method page straight to the progress page (4), past the
    // folder and shortcut pages, and Next turns into Install.
    EXPECT_EQ(frame->CurrentPage(), 4);
    EXPECT_EQ(WindowText(Button(IDOK)), L"Install");
    EXPECT_TRUE(Shown(frame->Page(4)->m_hWnd));
    EXPECT_FALSE(Shown(frame->Page(1)->m_hWnd));
    Back();
    EXPECT_EQ(frame->CurrentPage(), 1);
    Back();
    EXPECT_EQ(frame->CurrentPage(), 0);
    EXPECT_FALSE(IsWindowEnabled(Button(IDC_BACK)));
}

TEST_F(FrameTest, AdvancedMethodShowsEveryPageAndSwitchingBackToQuickSkipsAgain) {
    CreateFrame();
    Next();
    ChooseMethod(true);
    // The advanced method visits the folder page (2) and the shortcut page (3) in order, and
    // records the choice in the application.
    for (int expected : {2, 3, 4}) {
        Next();
        EXPECT_EQ(frame->CurrentPage(), expected);
    }
    EXPECT_TRUE(app.m_advancedMethod);
    for (int expected : {3, 2, 1}) {
        Back();
        EXPECT_EQ(frame->CurrentPage(), expected);
    }
    ChooseMethod(false);
    Next();
    EXPECT_EQ(frame->CurrentPage(), 4);
    EXPECT_FALSE(app.m_advancedMethod);
    Back();
    EXPECT_EQ(frame->CurrentPage(), 1);
}

TEST_F(FrameTest, NewerInstalledKeepsNextDisabledForGood) {
    // The installed version text is set before creation because the start page's message includes
    // it.
    app.m_installState = InstallState::NewerInstalled;
    app.m_installedVersionText = L"Vestrilo 2.0";
    CreateFrame();
    EXPECT_FALSE(IsWindowEnabled(Button(IDOK)));
    // A Next command that arrives all the same (sent by another program; the keyboard's Enter
    // is the setup_e2e test NewerVersionInstalledOffersOnlyToLeave) is refused.
    SendMessageW(frame->m_hWnd, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    EXPECT_EQ(frame->CurrentPage(), 0);
    EXPECT_TRUE(IsWindow(frame->m_hWnd));
    // Re-texting the pages must not re-enable Next.
    frame->ReTextAll();
    EXPECT_FALSE(IsWindowEnabled(Button(IDOK)));
    EXPECT_EQ(frame->Page(0)->GetDlgItemText(IDC_INFO),
              L"'Vestrilo 1.22' Installation.\r\nA more recent Version (Vestrilo 2.0) is already installed.");
    EXPECT_EQ(frame->Page(0)->GetDlgItemText(IDC_STATUS), L"Click on 'Cancel' to exit Installation.");
}

TEST_F(FrameTest, StartPageListsFourLanguagesByTheirOwnNamesWithTheCurrentOneSelected) {
    CreateFrame();
    CComboBoxEx& list = frame->m_dlgStart.m_languageList;
    // Each entry's lParam and image index equal its language index, and its text is the language's
    // own name for itself.
    ASSERT_EQ(list.GetCount(), 4);
    for (int i = 0; i < 4; ++i) {
        wchar_t text[256] = {};
        COMBOBOXEXITEMW item{};
        item.mask = CBEIF_TEXT | CBEIF_LPARAM | CBEIF_IMAGE;
        item.iItem = i;
        item.pszText = text;
        item.cchTextMax = 256;
        ASSERT_TRUE(list.GetItem(&item));
        EXPECT_EQ(item.lParam, i);
        EXPECT_EQ(std::wstring(text), ov::NativeLanguageName(i));
        EXPECT_EQ(item.iImage, i) << "flag of language " << i;
    }
    EXPECT_EQ(ImageList_GetImageCount(frame->m_dlgStart.m_flags.GetSafeHandle()), 4);
    // The current language is selected by its index.
    EXPECT_EQ(list.GetCurSel(), ov::LanguageEnglish);
}

TEST_F(FrameTest, ChoosingGermanReTextsFrameSystemMenuButtonsAndEveryPage) {
    CreateFrame();
    Next(); // on the method page, so that the page in view is not the one that changes the language
    Back();
    CComboBoxEx& list = frame->m_dlgStart.m_languageList;
    // SetCurSel sends no notification, so the selection change is sent by hand the way the control
    // would send it.
    list.SetCurSel(2);
    SendMessageW(frame->m_dlgStart.m_hWnd, WM_COMMAND, MAKEWPARAM(IDC_LANGUAGE, CBN_SELCHANGE), LPARAM(list.m_hWnd));

    // Expected German texts are taken from the German block of the catalogue rather than written
    // out.
    const UINT de = ov::BlockBaseOf(ov::LanguageGerman);
    EXPECT_EQ(ov::GetLanguage(), ov::LanguageGerman);
    EXPECT_EQ(frame->CurrentPage(), 0);
    EXPECT_EQ(WindowText(frame->m_hWnd), Text(de, 0) + L" \u2013 Vestrilo 1.22");
    EXPECT_STREQ(app.m_pszAppName, (Text(de, 0) + L" \u2013 Vestrilo 1.22").c_str());
    // The button texts keep the English decoration, with two blanks and an arrow around the
    // catalogue word.
    EXPECT_EQ(WindowText(Button(IDOK)), Text(de, 6) + L"  >");
    EXPECT_EQ(WindowText(Button(IDC_BACK)), L"<  " + Text(de, 5));
    EXPECT_EQ(WindowText(Button(IDCANCEL)), Text(de, 2));
    wchar_t item[128] = {};
    GetMenuStringW(GetSystemMenu(frame->m_hWnd, FALSE), IDM_ABOUT, item, 128, MF_BYCOMMAND);
    EXPECT_EQ(std::wstring(item), L"&" + Format(Text(de, 3), {Text(de, 0)}) + L"...");

    const std::wstring next = Format(Text(de, 106), {Text(de, 6)});
    // Pages 0 to 3 ask for Next, the progress page names entry 7 and the final page names entry 4,
    // each inserted into its own pattern.
    const std::wstring expectedStatus[] = {
        next, next, next, next, Format(Text(de, 108), {Text(de, 7)}), Format(Text(de, 107), {Text(de, 4)})};
    for (int i = 0; i < ov::WizardPageCount; ++i)
        EXPECT_EQ(frame->Page(i)->GetDlgItemText(IDC_STATUS), expectedStatus[i]) << "page " << i;
    EXPECT_EQ(frame->m_dlgStart.GetDlgItemText(IDC_INFO), Format(Text(de, 100), {L"Vestrilo 1.22"}));
    EXPECT_EQ(frame->m_dlgMode.GetDlgItemText(IDC_QUICK), Text(de, 16));
    EXPECT_EQ(frame->m_dlgPath.GetDlgItemText(IDC_FOLDER_PROMPT), Format(Text(de, 111), {L"Vestrilo"}));
    EXPECT_EQ(frame->m_dlgShortcut.GetDlgItemText(IDC_MENU_GROUP), Text(de, 9));
    EXPECT_NE(Text(de, 6), Text(2000, 6)); // the German block really differs
    // The entries keep their own names.
    EXPECT_EQ(list.GetCount(), 4);
    EXPECT_EQ(list.GetCurSel(), 2);
}

TEST_F(FrameTest, FolderPageIsReadOnlyWithAnEarlierInstallation) {
    struct Case {
        InstallState state;
        bool fixed;
    };
    // Only a fresh installation lets the folder be edited. A reinstall or an update fixes it to
    // the folder already in use.
    for (const Case c :
         {Case{InstallState::Fresh, false}, Case{InstallState::Reinstall, true}, Case{InstallState::Update, true}}) {
        // A fresh frame is needed for each state, because the page reads the state when it is
        // created.
        TearDown();
        app.m_installState = c.state;
        CreateFrame();
        CDlgPath& page = frame->m_dlgPath;
        SCOPED_TRACE(int(c.state));
        EXPECT_EQ((GetWindowLongW(page.GetDlgItem(IDC_FOLDER), GWL_STYLE) & ES_READONLY) != 0, c.fixed);
        EXPECT_EQ(IsWindowEnabled(page.GetDlgItem(IDC_BROWSE)) == FALSE, c.fixed);
        EXPECT_EQ(IsWindowEnabled(page.GetDlgItem(IDC_FOLDER_PROMPT)) == FALSE, c.fixed);
        EXPECT_EQ(page.GetDlgItemText(IDC_FOLDER), app.m_installFolder);
    }
}

TEST_F(FrameTest, FolderLongerThan260CharactersIsRefusedAndKeepsThePage) {
    CreateFrame();
    Next();
    ChooseMethod(true);
    Next();
    ASSERT_EQ(frame->CurrentPage(), 2);
    const std::wstring before = app.m_installFolder;
    // "C:\" is 3 characters, so 258 more letters make 261, one above the limit the prompt names.
    const std::wstring tooLong = L"C:\\" + std::wstring(258, L'a');
    ASSERT_EQ(tooLong.size(), 261u);
    frame->m_dlgPath.SetDlgItemText(IDC_FOLDER, tooLong.c_str());
    Next();
    EXPECT_EQ(frame->CurrentPage(), 2);
    EXPECT_EQ(app.m_installFolder, before);
    ASSERT_EQ(app.prompts.size(), 1u);
    // The refusal prompt names the limit of 260.
    EXPECT_NE(app.prompts[0].find(L"260"), std::wstring::npos) << testing::PrintToString(app.prompts[0]);
    Back(); // a refusal holds whatever the direction
    EXPECT_EQ(frame->CurrentPage(), 2);

    // The longest full path a folder of the system can have (MAX_PATH less the terminator).
    const std::wstring longest = tooLong.substr(0, 259);
    frame->m_dlgPath.SetDlgItemText(IDC_FOLDER, longest.c_str());
    Next();
    EXPECT_EQ(frame->CurrentPage(), 3);
    EXPECT_EQ(app.m_installFolder, longest);
}

TEST_F(FrameTest, AFolderThatIsNoFullLocalPathIsRefusedWithTheSystemsSentence) {
    CreateFrame();
    Next();
    ChooseMethod(true);
    Next();
    const std::wstring before = app.m_installFolder;
    const std::wstring sentence = ov::SystemErrorText(ERROR_BAD_PATHNAME, ov::GetLanguageId());
    // In order: empty, relative, relative to a drive, a network share, the extended-length prefix,
    // a dot-dot step, a reserved device name, a trailing dot and blank, and a character not
    // allowed in names. Every one gets the same system sentence.
    const wchar_t* refused[] = {L"",
                                L"Vestrilo",
                                L"C:Vestrilo",
                                L"\\\\server\\share\\Vestrilo",
                                L"\\\\?\\C:\\Vestrilo",
                                L"C:\\Apps\\..\\Windows",
                                L"C:\\Apps\\CON",
                                L"C:\\Apps\\Vestrilo. ",
                                L"C:\\Apps\\Ves|trilo"};
    for (const wchar_t* folder : refused) {
        // Counting before each try shows that each refusal adds exactly one prompt.
        const std::size_t prompts = app.prompts.size();
        frame->m_dlgPath.SetDlgItemText(IDC_FOLDER, folder);
        Next();
        EXPECT_EQ(frame->CurrentPage(), 2) << testing::PrintToString(std::wstring(folder));
        EXPECT_EQ(app.m_installFolder, before);
        ASSERT_EQ(app.prompts.size(), prompts + 1) << testing::PrintToString(std::wstring(folder));
        EXPECT_EQ(app.prompts.back(), sentence);
    }
    // A trailing backslash is accepted and stored as it was typed.
    frame->m_dlgPath.SetDlgItemText(IDC_FOLDER, L"C:\\Apps\\Vestrilo\\");
    Next();
    EXPECT_EQ(frame->CurrentPage(), 3);
    EXPECT_EQ(app.m_installFolder, L"C:\\Apps\\Vestrilo\\");
}

TEST_F(FrameTest, ShortcutPageShowsTheFolderBelowTheStartMenuAndGreysItWithItsBox) {
    CreateFrame();
    Next();
    ChooseMethod(true);
    Next();
    Next();
    ASSERT_EQ(frame->CurrentPage(), 3);
    CDlgShortcut& page = frame->m_dlgShortcut;
    EXPECT_EQ(page.IsDlgButtonChecked(IDC_MENU_SHORTCUT), BST_CHECKED);
    EXPECT_EQ(page.IsDlgButtonChecked(IDC_DESKTOP_SHORTCUT), BST_CHECKED);
    const std::wstring shown = page.GetDlgItemText(IDC_FOLDER);
    EXPECT_GE(shown.size(), std::wstring(L"\\Orvane & Drey\\Vestrilo 1").size());
    // The shown text ends with the 25-character tail of the Start menu folder set by the test
    // application.
    EXPECT_EQ(shown.substr(shown.size() - 25), L"\\Orvane & Drey\\Vestrilo 1") << testing::PrintToString(shown);
    EXPECT_NE(shown[0], L'.');
    // A colon at index 1 would mean a drive letter, that is, an absolute path.
    EXPECT_NE(shown.find(L':'), 1u) << "shown relative to the Start menu";

    page.CheckDlgButton(IDC_MENU_SHORTCUT, BST_UNCHECKED);
    // Unchecking sends no notification, so the click is sent by hand; the page then disables the
    // folder field and its button.
    SendMessageW(page.m_hWnd, WM_COMMAND, MAKEWPARAM(IDC_MENU_SHORTCUT, BN_CLICKED), 0);
    EXPECT_FALSE(IsWindowEnabled(page.GetDlgItem(IDC_FOLDER)));
    EXPECT_FALSE(IsWindowEnabled(page.GetDlgItem(IDC_BROWSE)));
    const std::wstring folderBefore = app.m_startMenuFolder;
    Next();
    EXPECT_FALSE(app.m_startMenuShortcut);
    EXPECT_TRUE(app.m_desktopShortcut);
    // The folder in the disabled field is still stored back, unchanged.
    EXPECT_EQ(app.m_startMenuFolder, folderBefore); // written back unchanged
}

TEST(ShortcutFolders, RelativeAndAbsoluteFormsRoundTrip) {
    // The same folder gives an empty relative path, and an empty relative path gives the base
    // back, so both directions round-trip.
    EXPECT_EQ(ov::RelativeMenuFolder(L"C:\\Menu", L"C:\\Menu"), L"");
    EXPECT_EQ(ov::AbsoluteMenuFolder(L"C:\\Menu", L""), L"C:\\Menu");
    EXPECT_EQ(ov::RelativeMenuFolder(L"C:\\Menu", L"C:\\Menu\\Programs\\A B"), L"Programs\\A B");
    EXPECT_EQ(ov::AbsoluteMenuFolder(L"C:\\Menu", L"Programs\\A B"), L"C:\\Menu\\Programs\\A B");
    // No relative path (another drive): shown as it is, and stored back unchanged.
    EXPECT_EQ(ov::RelativeMenuFolder(L"C:\\Menu", L"D:\\Other"), L"D:\\Other");
    EXPECT_EQ(ov::AbsoluteMenuFolder(L"C:\\Menu", L"D:\\Other"), L"D:\\Other");
}

TEST_F(FrameTest, CancelAsksUnlessNothingCanBeLost) {
    struct Case {
        InstallState state;
        int page;
        bool asks;
    };
    // The only cases without a question are a reinstall still on its start page and a newer
    // installed version.
    const Case cases[] = {
        {InstallState::Fresh, 0, true},     {InstallState::Fresh, 1, true},  {InstallState::Reinstall, 0, false},
        {InstallState::Reinstall, 1, true}, {InstallState::Update, 0, true}, {InstallState::NewerInstalled, 0, false},
    };
    for (const Case& c : cases) {
        TearDown();
        app.m_installState = c.state;
        app.prompts.clear();
        app.types.clear();
        app.answer = IDNO;
        CreateFrame();
        if (c.page == 1)
            Next();
        ASSERT_EQ(frame->CurrentPage(), c.page);
        SCOPED_TRACE(testing::Message() << "state " << int(c.state) << " page " << c.page);
        // OnCancel is called directly, so the test app answers the question (No by default)
        // instead of a shown box.
        frame->OnCancel();
        if (c.asks) {
            ASSERT_EQ(app.prompts.size(), 1u);
            EXPECT_EQ(app.prompts[0], L"Installation is not complete.\r\n\r\nDo you still confirm exit Installation ?");
            // MB_DEFBUTTON2 makes No the default answer.
            EXPECT_EQ(app.types[0], UINT(MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2));
            // Answered No: the wizard stays as it was.
            EXPECT_TRUE(IsWindow(frame->m_hWnd));
            EXPECT_EQ(frame->CurrentPage(), c.page);
        } else {
            EXPECT_TRUE(app.prompts.empty());
        }
    }
}

// A frame that presses Cancel as soon as it runs.
class CancellingFrame : public CInstallDlg {
public:
    // The message is posted, so the Cancel arrives only once the modal loop runs, after
    // initialisation has finished.
    BOOL OnInitDialog() override {
        CInstallDlg::OnInitDialog();
        PostMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        return TRUE;
    }
};

// With the quick method, two Next moves reach the progress page, which already lists the chosen
// options before anything is installed.
TEST_F(FrameTest, ProgressPageListsTheOptionsWithASeparatorAsWideAsTheLog) {
    CreateFrame();
    Next();
    Next();
    ASSERT_EQ(frame->CurrentPage(), 4);
    CDlgInstall& page = frame->m_dlgInstall;
    const std::wstring log = page.GetDlgItemText(IDC_LOG);
    std::vector<std::wstring> lines;
    // Only lines ended by CRLF are collected, so five lines also means the log ends with a line
    // break.
    for (size_t start = 0;;) {
        const size_t end = log.find(L"\r\n", start);
        if (end == std::wstring::npos)
            break;
        lines.push_back(log.substr(start, end - start));
        start = end + 2;
    }
    ASSERT_EQ(lines.size(), 5u) << testing::PrintToString(log);
    EXPECT_EQ(lines[0], L"'Vestrilo 1.22' Installation.");
    const std::wstring& separator = lines[1];
    const size_t title = separator.find(L" Installation Options ");
    ASSERT_NE(title, std::wstring::npos);
    // left counts the dashes before the title and right those after it. When the count is odd, the
    // extra dash goes to the right.
    const size_t left = title, right = separator.size() - title - std::wstring(L" Installation Options ").size();
    EXPECT_GT(left, 0u);
    EXPECT_TRUE(right == left || right == left + 1) << left << " " << right;
    // Nothing but dashes comes before the title.
    EXPECT_EQ(separator.find_first_not_of(L'-'), title);
    EXPECT_EQ(lines[2], L"Installation Folder: \"" + app.m_installFolder + L"\".");
    EXPECT_EQ(lines[3], L"Creating a Shortcut in the Start Menu (Folder \"" + app.m_startMenuFolder + L"\").");
    EXPECT_EQ(lines[4], L"Creating a Shortcut on the Desktop.");
    EXPECT_EQ(page.m_log.GetFirstVisibleLine(), 0);
    EXPECT_FALSE(Shown(page.GetDlgItem(IDC_PROGRESS)));

    // The separator line fits the log: one more dash would not.
    HDC dc = GetDC(page.m_log.m_hWnd);
    HGDIOBJ old = SelectObject(dc, page.m_log.GetFont());
    SIZE full{}, dash{};
    GetTextExtentPoint32W(dc, separator.c_str(), int(separator.size()), &full);
    GetTextExtentPoint32W(dc, L"-", 1, &dash);
    SelectObject(dc, old);
    ReleaseDC(page.m_log.m_hWnd, dc);
    RECT client{};
    page.m_log.GetClientRect(&client);
    const DWORD margins = page.m_log.GetMargins();
    // The room is the client width less two pixels and both margins: the low word of GetMargins is
    // the left margin and the high word the right.
    const int room = client.right - 2 - LOWORD(margins) - HIWORD(margins);
    EXPECT_LE(full.cx, room);
    // The separator plus two dash widths is wider than the room.
    EXPECT_GT(full.cx + 2 * dash.cx, room);
}

TEST_F(FrameTest, LogDisplayAppendsTextsAndSeparatorsAndShowsProgress) {
    CreateFrame();
    CDlgInstall& page = frame->m_dlgInstall;
    page.m_log.SetWindowText(L"");
    // A text without a trailing CRLF leaves the line open, so the next text continues it.
    page.AppendLogLine(L"Copying File  a.txt...");
    page.AppendLogLine(L"OK\r\n");
    // With true, an empty title makes a line of dashes only.
    page.AppendLogLine(L"", true);
    page.AppendLogLine(std::wstring(400, L'W'), true);
    const std::wstring log = page.GetDlgItemText(IDC_LOG);
    const size_t first = log.find(L"\r\n");
    EXPECT_EQ(log.substr(0, first), L"Copying File  a.txt...OK");
    const size_t second = log.find(L"\r\n", first + 2);
    const std::wstring dashes = log.substr(first + 2, second - first - 2);
    EXPECT_FALSE(dashes.empty());
    EXPECT_EQ(dashes.find_first_not_of(L'-'), std::wstring::npos);
    // A title wider than the log: the title alone, set off by blanks.
    EXPECT_EQ(log.substr(second + 2), L" " + std::wstring(400, L'W') + L" \r\n");

    page.SetStatusText(L"Preparing");
    EXPECT_EQ(page.GetDlgItemText(IDC_STATUS), L"Preparing");
    const std::wstring longPath = L"C:\\" + std::wstring(120, L'd') + L"\\file.txt";
    // A path too long for the status line is shortened, with an ellipsis in place of part of it.
    page.SetStatusPathText(longPath);
    const std::wstring shown = page.GetDlgItemText(IDC_STATUS);
    EXPECT_LT(shown.size(), longPath.size());
    EXPECT_NE(shown.find(L"..."), std::wstring::npos) << testing::PrintToString(shown);
    page.ShowProgress();
    page.SetProgress(42);
    EXPECT_TRUE(Shown(page.GetDlgItem(IDC_PROGRESS)));
    EXPECT_EQ(page.m_progress.GetPos(), 42);
    // PBM_GETRANGE with FALSE returns the upper limit, here 100.
    EXPECT_EQ(SendMessageW(page.GetDlgItem(IDC_PROGRESS), PBM_GETRANGE, FALSE, 0), 100);
}

TEST_F(FrameTest, LogKeepsEveryLineOfALargeInstallation) {
    // An edit box stops taking text at about 30,000 characters unless told otherwise; the log
    // of an installation of a few thousand files is far longer.
    CreateFrame();
    CDlgInstall& page = frame->m_dlgInstall;
    page.m_log.SetWindowText(L"");
    const std::wstring folder = L"C:\\Program Files\\Orvane & Drey\\Vestrilo 1\\data\\";
    constexpr int files = 600;
    size_t expected = 0;
    for (int i = 0; i < files; ++i) {
        const std::wstring begin = L"Copying File  \"" + folder + L"file" + std::to_wstring(i) + L".bin\"...";
        page.AppendLogLine(begin);
        page.AppendLogLine(L"OK\r\n");
        expected += begin.size() + 4;
    }
    // Checks that the log goes past the size where an unraised edit limit would stop taking text.
    ASSERT_GT(expected, 40000u);
    const std::wstring log = page.GetDlgItemText(IDC_LOG);
    EXPECT_EQ(log.size(), expected);
    const std::wstring last = L"Copying File  \"" + folder + L"file" + std::to_wstring(files - 1) + L".bin\"...OK\r\n";
    ASSERT_GE(log.size(), last.size());
    EXPECT_EQ(log.substr(log.size() - last.size()), last);
}

TEST_F(FrameTest, HeldLogTextAppearsWhenFlushedWithTheSameText) {
    CreateFrame();
    CDlgInstall& page = frame->m_dlgInstall;
    page.m_log.SetWindowText(L"");
    // While held, appended text is kept back from the box until FlushLog or HoldLog(false).
    page.HoldLog(true);
    page.AppendLogLine(L"Copying File  a.txt...");
    page.AppendLogLine(L"OK\r\n");
    EXPECT_EQ(page.GetDlgItemText(IDC_LOG), L"");
    page.FlushLog();
    EXPECT_EQ(page.GetDlgItemText(IDC_LOG), L"Copying File  a.txt...OK\r\n");
    page.AppendLogLine(L"Copying File  b.txt...");
    page.HoldLog(false); // shows what was held
    page.AppendLogLine(L"Failed\r\n");
    EXPECT_EQ(page.GetDlgItemText(IDC_LOG), L"Copying File  a.txt...OK\r\nCopying File  b.txt...Failed\r\n");
}

// While the log is held, the status line's path follows the log: the last path set is shown
// when the log is, and a plain status text set later is not overwritten by a path held before.
TEST_F(FrameTest, HeldStatusPathIsShownWithTheLogAndNeverOverAPlainTextSetLater) {
    CreateFrame();
    CDlgInstall& page = frame->m_dlgInstall;
    page.SetStatusText(L"Preparing");
    // While the log is held, path texts are held as well, and only the last one counts.
    page.HoldLog(true);
    page.SetStatusPathText(L"C:\\Data\\a.bin");
    page.SetStatusPathText(L"C:\\Data\\b.bin");
    EXPECT_EQ(page.GetDlgItemText(IDC_STATUS), L"Preparing");
    page.FlushLog();
    EXPECT_EQ(page.GetDlgItemText(IDC_STATUS), L"C:\\Data\\b.bin");

    page.SetStatusPathText(L"C:\\Data\\c.bin");
    // A plain status text is shown at once, and the held path set before it is dropped rather than
    // shown over it.
    page.SetStatusText(L"Installation failed");
    page.FlushLog();
    EXPECT_EQ(page.GetDlgItemText(IDC_STATUS), L"Installation failed");

    page.SetStatusPathText(L"C:\\Data\\d.bin");
    page.HoldLog(false); // shows what was held
    EXPECT_EQ(page.GetDlgItemText(IDC_STATUS), L"C:\\Data\\d.bin");
    page.SetStatusPathText(L"C:\\Data\\e.bin"); // not held: at once
    EXPECT_EQ(page.GetDlgItemText(IDC_STATUS), L"C:\\Data\\e.bin");
}

TEST_F(FrameTest, LogEndsOnItsLastLineAndTheControlsStayShownAfterEachInsertion) {
    CreateFrame();
    CDlgInstall& page = frame->m_dlgInstall;
    page.m_log.SetWindowText(L"");
    const HWND log = page.GetDlgItem(IDC_LOG);
    const HWND status = page.GetDlgItem(IDC_STATUS);
    // The box's line height is its font's.
    HDC dc = GetDC(log);
    HGDIOBJ oldFont = SelectObject(dc, HFONT(SendMessageW(log, WM_GETFONT, 0, 0)));
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    SelectObject(dc, oldFont);
    ReleaseDC(log, dc);
    // tmHeight of the box's font gives the height of one line in pixels.
    const int height = metrics.tmHeight;
    ASSERT_GT(height, 0);
    int appended = 0;
    const auto insert_and_check = [&](int lines) {
        // A single line is appended unheld; several lines are held and shown together by FlushLog.
        page.HoldLog(lines > 1);
        for (int i = 0; i < lines; ++i)
            page.AppendLogLine(L"Copying File  f" + std::to_wstring(appended++) + L".bin...OK\r\n");
        page.SetStatusPathText(L"C:\\Data\\f" + std::to_wstring(appended) + L".bin");
        page.FlushLog();
        EXPECT_EQ(page.GetDlgItemText(IDC_STATUS), L"C:\\Data\\f" + std::to_wstring(appended) + L".bin");
        EXPECT_TRUE(Shown(log));
        EXPECT_TRUE(Shown(status));

        // The empty line after the last line break is the box's bottom line, as when every
        // line is scrolled into view on its own.
        const int count = int(SendMessageW(log, EM_GETLINECOUNT, 0, 0));
        // Every appended line ends with CRLF, so there is one more line, the empty one after the
        // last break.
        ASSERT_EQ(count, appended + 1);
        RECT format{};
        SendMessageW(log, EM_GETRECT, 0, LPARAM(&format));
        // The number of whole lines that fit in the formatting rectangle.
        const int visible = (format.bottom - format.top) / height;
        ASSERT_GT(visible, 0);
        // The box shows its last lines. For example, after the rounds 1, 1 and 30, count is 33;
        // with 8 lines visible, the first visible line is 25.
        EXPECT_EQ(page.m_log.GetFirstVisibleLine(), std::max(0, count - visible)) << appended << " lines";
    };
    // One line at a time, then pieces of many lines as during the file placement.
    for (const int lines : {1, 1, 30, 1, 45, 2})
        insert_and_check(lines);
    // A box the user clicked into keeps the focus through the insertions.
    SetFocus(log);
    // From here each insertion must leave the focus on the log box.
    ASSERT_EQ(GetFocus(), log);
    for (const int lines : {1, 20}) {
        insert_and_check(lines);
        EXPECT_EQ(GetFocus(), log) << appended << " lines";
    }
    page.HoldLog(false);

    // A hidden status line stays hidden and still takes the text.
    ShowWindow(status, SW_HIDE);
    page.SetStatusPathText(L"C:\\Data\\hidden.bin");
    EXPECT_FALSE(Shown(status));
    EXPECT_EQ(page.GetDlgItemText(IDC_STATUS), L"C:\\Data\\hidden.bin");
    ShowWindow(status, SW_SHOW);
}

TEST_F(FrameTest, FinalPageSaysCompleteOnlyAfterSuccess) {
    CreateFrame();
    // Before an installation the final page has no message.
    EXPECT_EQ(frame->m_dlgEnd.GetDlgItemText(IDC_INFO), L"");
    EXPECT_EQ(frame->m_dlgEnd.GetDlgItemText(IDC_STATUS), L"Click on 'Exit' to exit Installation.");
    // A successful installation leads on from the progress page.
    Next();
    Next();
    // With the installation marked done, showing the progress page again gives the after-install
    // buttons: Next, no Back, and Exit in place of Cancel.
    app.m_installDone = true;
    frame->ShowPage(4);
    EXPECT_EQ(WindowText(Button(IDOK)), L"Next  >");
    EXPECT_FALSE(IsWindowEnabled(Button(IDC_BACK)));
    EXPECT_EQ(WindowText(Button(IDCANCEL)), L"Exit");
    Next();
    EXPECT_EQ(frame->CurrentPage(), 5);
    EXPECT_EQ(frame->m_dlgEnd.GetDlgItemText(IDC_INFO), L"Installation is complete.");
    // On the final page only Back and Exit remain usable.
    EXPECT_TRUE(IsWindowEnabled(Button(IDC_BACK)));
    EXPECT_FALSE(IsWindowEnabled(Button(IDOK)));
    frame->OnCancel(); // Exit asks nothing
    EXPECT_TRUE(app.prompts.empty());
}

// Answered Yes, the posted Cancel ends the modal loop with IDCANCEL and destroys the window.
TEST(FrameModal, CancelAnsweredYesEndsTheWizardWithCancel) {
    AfxInitCommonControls();
    TestApp app;
    app.answer = IDYES;
    CancellingFrame modal;
    app.m_pMainWnd = &modal;
    EXPECT_EQ(modal.DoModal(), IDCANCEL);
    app.m_pMainWnd = nullptr;
    EXPECT_EQ(app.prompts.size(), 1u);
    EXPECT_EQ(modal.m_hWnd, nullptr);
}

// With a newer version installed, Cancel ends the wizard without asking.
TEST(FrameModal, NewerInstalledEndsWithoutAQuestion) {
    AfxInitCommonControls();
    TestApp app;
    app.m_installState = InstallState::NewerInstalled;
    CancellingFrame modal;
    app.m_pMainWnd = &modal;
    EXPECT_EQ(modal.DoModal(), IDCANCEL);
    app.m_pMainWnd = nullptr;
    EXPECT_TRUE(app.prompts.empty());
}

TEST(AboutBox, CaptionFromTheCatalogueAndLinesFromTheVersionResource) {
    AfxInitCommonControls();
    TestApp app;
    // The setup program's version block (resources/version.rc), which this program carries too:
    // its product name and version, and its legal copyright, whatever the interface language.
    for (int language : {ov::LanguageEnglish, ov::LanguageGerman}) {
        ov::SetLanguage(language);
        CAboutDlg about;
        ASSERT_TRUE(about.Create(IDD_ABOUT, nullptr));
        const UINT block = ov::BlockBaseOf(language);
        EXPECT_EQ(about.GetWindowText(), Format(Text(block, 3), {Text(block, 0)}));
        EXPECT_EQ(about.GetDlgItemText(IDC_ABOUT_NAME), L"Install 2.02");
        EXPECT_EQ(about.GetDlgItemText(IDC_ABOUT_COPYRIGHT), L"Copyright (C) Orvane & Drey");
        EXPECT_EQ(about.GetDlgItemText(IDOK), Text(block, 1));
        about.DestroyWindow();
    }
}

} // namespace
