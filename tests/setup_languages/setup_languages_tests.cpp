// The real Setup.exe in the four languages its start page offers, under Wine on Xvfb: every page,
// the About box and the message boxes pictured in each language (PNG files under
// <build>/screens/<language>/), and every text of every page measured against its control.
#include "tests/robot/robot.hpp"
#include "tests/robot/robot_capture.hpp"
#include "tests/setup_e2e/setup_machine.hpp"
#include "tests/setup_e2e/setup_session.hpp"
#include "tests/setup_languages/control_fit.hpp"
#include "tests/robot/png_file.hpp"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <thread>

using namespace e2e;
namespace robot = ov::robot;

namespace {

constexpr int Next = IDOK, Cancel = IDCANCEL, Back = 3;
constexpr int StatusLine = 1003, LanguageList = 1023, Advanced = 1019, LogBox = 1015, FolderEdit = 1007;
constexpr int AboutCommand = 16;
constexpr int PageTemplate = 132; // the start page: the same font as every page and the frame

// The languages of the start page's list, in its order, with their catalogue blocks.
struct Language {
    int entry;
    const char* name;
    int block;
};
const Language Languages[] = {{0, "french", 1000}, {1, "english", 2000}, {2, "german", 3000}, {3, "spanish", 4000}};

HMODULE SetupResources() {
    static const HMODULE module =
        LoadLibraryExW(SETUP_EXE, nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    return module;
}

// Text N of a language, as Setup.exe carries it.
std::wstring Catalogue(const Language& language, int n) {
    wchar_t text[1024] = {};
    const int length = LoadStringW(SetupResources(), language.block + n, text, 1024);
    return std::wstring(text, length > 0 ? length : 0);
}

std::wstring Insert(std::wstring format, const std::wstring& first, const std::wstring& second = {}) {
    for (const auto& [mark, value] : {std::pair{std::wstring(L"%1"), first}, std::pair{std::wstring(L"%2"), second}})
        if (const size_t at = format.find(mark); at != std::wstring::npos)
            format.replace(at, 2, value);
    return format;
}

std::wstring Title(const Language& language) { return Catalogue(language, 0) + L" \u2013 Vestrilo 1.22"; }

// The screen resolution the run is meant for: OV_DPI (set by the entries that run this test at
// 120, 144 and 192 DPI with the Wine prefix's LogPixels changed for the run), else 96.
int RequestedDpi() {
    wchar_t value[16] = {};
    const DWORD length = GetEnvironmentVariableW(L"OV_DPI", value, 16);
    return length > 0 && length < 16 ? _wtoi(value) : 96;
}

// This process measures and pictures the program's windows in the program's own pixels: it
// declares itself aware of the screen's resolution, as Setup.exe does in its manifest.
const bool dpi_aware = SetProcessDPIAware() != FALSE;

int ScreenDpi() {
    HDC dc = GetDC(nullptr);
    const int dpi = GetDeviceCaps(dc, LOGPIXELSY);
    ReleaseDC(nullptr, dc);
    return dpi;
}

// Where the pictures and measures of a run go: <screens>/<language>, or, at another resolution,
// <screens>/dpi-<N>/<language>.
std::wstring ScreensFolder() {
    const int dpi = RequestedDpi();
    return std::wstring(SCREENS_DIR) + (dpi == 96 ? L"" : L"/dpi-" + std::to_wstring(dpi));
}

// Every shown control of `parent` (another program's window) lies inside its client area, and no
// two shown controls that hold a text (statics and buttons, group boxes aside: they frame others)
// overlap. A failure names the window, the control(s) and the rectangles.
void ExpectLaidOut(HWND parent, const std::string& where) {
    RECT client{};
    GetClientRect(parent, &client);
    MapWindowPoints(parent, nullptr, reinterpret_cast<POINT*>(&client), 2);
    struct Shown {
        int id;
        RECT rect;
        std::wstring text;
    };
    std::vector<Shown> texts;
    const auto describe = [](const RECT& r) {
        return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + ")-(" + std::to_string(r.right) + "," +
               std::to_string(r.bottom) + ")";
    };
    for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        const LONG style = GetWindowLongW(child, GWL_STYLE);
        if (!(style & WS_VISIBLE))
            continue;
        RECT rect{};
        GetWindowRect(child, &rect);
        const int id = GetDlgCtrlID(child);
        const std::wstring name = robot::class_of(child);
        // The frame's picture panel and its white background reach past the frame's edge by
        // design (a bleed that the frame clips); nothing with a text may.
        const bool text_control = (name == L"Static" && (style & SS_TYPEMASK) <= SS_RIGHT) ||
                                  (name == L"Button" && (style & BS_TYPEMASK) != BS_GROUPBOX);
        const std::wstring text = robot::text_of(child);
        if ((text_control || name == robot::dialog_class) && (rect.left < client.left || rect.top < client.top ||
                                                              rect.right > client.right || rect.bottom > client.bottom))
            ADD_FAILURE() << where << ": control " << id << " '" << robot::utf8(text) << "' at " << describe(rect)
                          << " lies outside its window's client area " << describe(client);
        if (text_control && !text.empty())
            texts.push_back({id, rect, text});
    }
    for (size_t i = 0; i < texts.size(); ++i)
        for (size_t j = i + 1; j < texts.size(); ++j) {
            RECT overlap{};
            if (IntersectRect(&overlap, &texts[i].rect, &texts[j].rect))
                ADD_FAILURE() << where << ": controls " << texts[i].id << " '" << robot::utf8(texts[i].text) << "' "
                              << describe(texts[i].rect) << " and " << texts[j].id << " '" << robot::utf8(texts[j].text)
                              << "' " << describe(texts[j].rect) << " overlap";
        }
}

// The window painted as it stands: its paint messages handled before the screen is read.
void Settle(HWND window) {
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    DWORD_PTR ignored = 0;
    SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_BLOCK, 5000, &ignored);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
}

std::wstring PicturePath(const Language& language, const std::wstring& name) {
    return ScreensFolder() + L"/" + robot::wide(language.name) + L"/" + name + L".png";
}

// The measures of a language's texts, one line each, beside its pictures.
std::wstring RecordPath(const Language& language) {
    return ScreensFolder() + L"/" + robot::wide(language.name) + L"/fit.txt";
}

void Picture(HWND window, const Language& language, const std::wstring& name) {
    Settle(window);
    RECT area{};
    GetWindowRect(window, &area);
    // A window the screen does not hold whole would be pictured black where it reaches past it.
    const RECT screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    if (area.left < screen.left || area.top < screen.top || area.right > screen.right || area.bottom > screen.bottom)
        ADD_FAILURE() << robot::utf8(name) << ": the window (" << area.right - area.left << "x"
                      << area.bottom - area.top << ") does not lie inside the screen (" << screen.right << "x"
                      << screen.bottom << ")";
    const robot::detail::pixels shot = robot::detail::capture_screen(area);
    robot::save_png(PicturePath(language, name), shot.width, shot.height, shot.bgr);
}

// The page on screen: the frame's visible child dialog.
HWND VisiblePage(HWND frame) {
    for (HWND child = GetWindow(frame, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        if (IsWindowVisible(child) && robot::class_of(child) == robot::dialog_class)
            return child;
    return nullptr;
}

// The program's visible dialog owned by the frame (the About box).
struct OwnedSearch {
    DWORD process;
    HWND owner;
    HWND found;
};

BOOL CALLBACK MatchOwned(HWND window, LPARAM data) {
    auto* s = reinterpret_cast<OwnedSearch*>(data);
    if (robot::process_of(window) == s->process && IsWindowVisible(window) && GetWindow(window, GW_OWNER) == s->owner &&
        robot::class_of(window) == robot::dialog_class && !robot::is_message_box(window)) {
        s->found = window;
        return FALSE;
    }
    return TRUE;
}

HWND OwnedDialog(DWORD process, HWND owner) {
    OwnedSearch search{process, owner, nullptr};
    EnumWindows(MatchOwned, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The font of the program's dialogs, made here from the same template.
class DialogFont {
public:
    DialogFont() : font_(langtest::TemplateFont(SetupResources(), PageTemplate)) {}
    ~DialogFont() {
        if (font_)
            DeleteObject(font_);
    }
    HFONT get() const { return font_; }

private:
    HFONT font_;
};

// Measures the texts of one window's controls; every text that does not fit is a failure
// naming the language, the page and the control. Returns the ids measured.
std::set<int> CheckFit(HWND parent, HFONT font, const Language& language, const std::string& page) {
    std::set<int> measured;
    // Every measure, for a person to read beside the pictures.
    std::ofstream record(RecordPath(language).c_str(), std::ios::app);
    for (const langtest::ControlFit& fit : langtest::MeasureControls(parent, font)) {
        measured.insert(fit.id);
        const std::string where = std::string(language.name) + " page " + page + " control " + std::to_string(fit.id) +
                                  ": " + robot::utf8(langtest::Describe(fit));
        record << where << (fit.fits() ? "" : "  <- does not fit") << "\n";
        if (!fit.fits())
            ADD_FAILURE() << where;
    }
    return measured;
}

// A page and the frame's buttons below it.
void CheckPage(const SetupSession& setup, HFONT font, const Language& language, int page,
               const std::set<int>& page_controls) {
    const HWND shown = VisiblePage(setup.frame());
    ASSERT_NE(shown, nullptr);
    const std::string name = std::to_string(page);
    // The status line is 8 dialog units high, one line of the dialog's font: the same height in
    // the program as the font made here has, or the two fonts differ.
    HDC dc = CreateCompatibleDC(nullptr);
    const HGDIOBJ old = SelectObject(dc, font);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    SelectObject(dc, old);
    DeleteDC(dc);
    RECT status{};
    GetClientRect(robot::control(setup.frame(), StatusLine), &status);
    EXPECT_EQ(status.bottom - status.top, metrics.tmHeight) << "the program's dialog font is not the one measured with";
    // Edits, the language list and the log scroll or hold no text of their own: not measured.
    EXPECT_EQ(CheckFit(shown, font, language, name), page_controls) << language.name << " page " << page;
    EXPECT_EQ(CheckFit(setup.frame(), font, language, name), (std::set<int>{Next, Back, Cancel}));
    ExpectLaidOut(shown, std::string(language.name) + " page " + name);
    ExpectLaidOut(setup.frame(), std::string(language.name) + " frame on page " + name);
}

// What the start page says on a machine with an earlier installation (a reinstallation, an update,
// a newer version), measured in the rooms of the start page on screen.
void CheckOtherStates(const SetupSession& setup, HFONT font, const Language& language) {
    const std::wstring title = L"Vestrilo 1.22", older = L"1.21.0.0", newer = L"2.0.0.0";
    const std::wstring next = Catalogue(language, 6), cancel = Catalogue(language, 2);
    const struct {
        const char* state;
        int id;
        std::wstring text;
    } texts[] = {
        {"reinstallation", 1016, Insert(Catalogue(language, 102), title) + L"\r\n" + Catalogue(language, 104)},
        {"reinstallation", StatusLine, Insert(Catalogue(language, 105), next, cancel)},
        {"update", 1016, Insert(Catalogue(language, 101), older, title)},
        {"newer version installed", 1016,
         Insert(Catalogue(language, 100), title) + L"\r\n" + Insert(Catalogue(language, 103), newer)},
        {"newer version installed", StatusLine, Insert(Catalogue(language, 107), cancel)},
    };
    std::ofstream record(RecordPath(language).c_str(), std::ios::app);
    for (const auto& t : texts) {
        const langtest::ControlFit fit = langtest::MeasureText(robot::control(setup.frame(), t.id), font, t.text);
        ASSERT_FALSE(fit.class_name.empty());
        const std::string where = std::string(language.name) + " page 0 (" + t.state + ") control " +
                                  std::to_string(t.id) + ": " + robot::utf8(langtest::Describe(fit));
        record << where << (fit.fits() ? "" : "  <- does not fit") << "\n";
        EXPECT_TRUE(fit.fits()) << where;
    }
}

class SetupLanguages : public ::testing::TestWithParam<Language> {
protected:
    void SetUp() override {
        ASSERT_TRUE(dpi_aware);
        ASSERT_EQ(ScreenDpi(), RequestedDpi()) << "the screen's resolution is not the one this run is for";
        ASSERT_NE(SetupResources(), nullptr) << "Setup.exe's resources cannot be read";
        ASSERT_NE(font.get(), nullptr) << "the dialogs' font cannot be made";
        ResetMachine();
        DeleteFileW(RecordPath(language).c_str());
    }
    void TearDown() override { ResetMachine(); }
    const Language& language = GetParam();
    DialogFont font;
};

// Every page of an advanced installation, the About box and the exit question, chosen from the
// start page's list, pictured and measured.
TEST_P(SetupLanguages, EveryPageAndDialogInTheChosenLanguage) {
    SetupSession setup;
    setup.WaitForPage(Page::Start);
    setup.Select(LanguageList, language.entry);
    robot::wait_until([&] { return robot::text_of(setup.frame()) == Title(language); },
                      "the frame's caption in " + std::string(language.name), robot::default_timeout);
    const std::wstring next = Catalogue(language, 6);
    const std::wstring goOn = Insert(Catalogue(language, 106), next);
    robot::wait_for_text(setup.frame(), StatusLine, goOn);
    EXPECT_EQ(robot::selected_entry(robot::control(setup.frame(), LanguageList)), language.entry);
    EXPECT_EQ(setup.Text(Next), next + L"  >");
    Picture(setup.frame(), language, L"page-0-start");
    CheckPage(setup, font.get(), language, 0, {1022, 1020, 1016, StatusLine});

    CheckOtherStates(setup, font.get(), language);
    {
        // What the program's own font handle gives here: GDI handles belong to their process.
        for (const HWND window : {robot::control(setup.frame(), StatusLine), VisiblePage(setup.frame())}) {
            DWORD_PTR handle = 0;
            SendMessageTimeoutW(window, WM_GETFONT, 0, 0, SMTO_BLOCK, 5000, &handle);
            LOGFONTW face{};
            const int read = GetObjectW(reinterpret_cast<HGDIOBJ>(handle), sizeof face, &face);
            std::ofstream(RecordPath(language).c_str(), std::ios::app)
                << "the program's font handle " << handle << " (" << robot::utf8(robot::class_of(window))
                << ") read here: "
                << (read == sizeof face ? robot::utf8(face.lfFaceName) + " " + std::to_string(face.lfHeight)
                                        : "nothing")
                << "\n";
        }
    }

    // The About box, as the system menu's About item opens it.
    PostMessageW(setup.frame(), WM_SYSCOMMAND, AboutCommand, 0);
    HWND about = nullptr;
    robot::wait_until([&] { return (about = OwnedDialog(setup.id(), setup.frame())) != nullptr; }, "the About box",
                      robot::default_timeout);
    EXPECT_EQ(robot::text_of(about), Insert(Catalogue(language, 3), Catalogue(language, 0)));
    Picture(about, language, L"about");
    EXPECT_EQ(CheckFit(about, font.get(), language, "about"), (std::set<int>{IDOK, 1019, 1020}));
    ExpectLaidOut(about, std::string(language.name) + " About box");
    robot::click(GetDlgItem(about, IDOK));
    robot::wait_until([&] { return !IsWindow(about) || !IsWindowVisible(about); }, "the About box closed",
                      robot::default_timeout);

    // The question on leaving before the installation (text 110), answered No.
    setup.Click(Cancel);
    const robot::message_box_info question = setup.WaitForBox();
    EXPECT_EQ(question.text, Catalogue(language, 110));
    EXPECT_EQ(question.caption, Title(language));
    Picture(robot::find_message_box(setup.id()), language, L"box-110-exit-question");
    ExpectLaidOut(robot::find_message_box(setup.id()), std::string(language.name) + " box 110");
    setup.Answer(IDNO);

    setup.Click(Next);
    setup.WaitForPage(Page::Method);
    Picture(setup.frame(), language, L"page-1-method");
    CheckPage(setup, font.get(), language, 1, {1021, 1018, Advanced, StatusLine});
    setup.Click(Advanced);
    setup.Click(Next);
    setup.WaitForPage(Page::Folder);
    Picture(setup.frame(), language, L"page-2-folder");
    CheckPage(setup, font.get(), language, 2, {1008, 1009, 1006, StatusLine});
    setup.Click(Next);
    setup.WaitForPage(Page::Shortcut);
    Picture(setup.frame(), language, L"page-3-shortcut");
    CheckPage(setup, font.get(), language, 3, {1012, 1011, 1006, 1010, StatusLine});
    setup.Click(Next);
    setup.WaitForPage(Page::Progress);
    EXPECT_EQ(setup.Text(StatusLine), Insert(Catalogue(language, 108), Catalogue(language, 7)));
    Picture(setup.frame(), language, L"page-4-progress");
    CheckPage(setup, font.get(), language, 4, {StatusLine});

    // The installation, then the progress page as it stays and the final page.
    setup.Click(Next);
    robot::wait_for_text(setup.frame(), StatusLine, goOn, robot::milliseconds(180000));
    robot::wait_until([&] { return robot::find_control(setup.frame(), LogBox) && setup.State(Cancel).enabled; },
                      "the buttons given back after the installation", robot::default_timeout);
    Picture(setup.frame(), language, L"page-4-progress-installed");
    CheckPage(setup, font.get(), language, 4, {StatusLine});
    setup.Click(Next);
    setup.WaitForPage(Page::Final);
    EXPECT_EQ(setup.Text(1016), Catalogue(language, 120));
    Picture(setup.frame(), language, L"page-5-final");
    CheckPage(setup, font.get(), language, 5, {1016, StatusLine});
    setup.Click(Cancel);
    EXPECT_EQ(setup.WaitExit(), 0u);
}

INSTANTIATE_TEST_SUITE_P(StartPageList, SetupLanguages, ::testing::ValuesIn(Languages),
                         [](const ::testing::TestParamInfo<Language>& info) { return std::string(info.param.name); });

// ---- The boxes before the wizard ----------------------------------------------------------

// The number of processes registered in the product family's instance semaphore; -1 when there is
// no such semaphore.
long RegisteredProcesses() {
    HANDLE semaphore =
        OpenSemaphoreW(SEMAPHORE_ALL_ACCESS, FALSE, L"Global\\Vestrilo.{a3526b56-ca7c-4e16-8a26-da7758a378fd}");
    if (!semaphore)
        return -1;
    LONG previous = -1;
    if (ReleaseSemaphore(semaphore, 1, &previous))
        WaitForSingleObject(semaphore, 0);
    CloseHandle(semaphore);
    return previous;
}

void SetEarlierLanguage(int index) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, ProductKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const DWORD value = static_cast<DWORD>(index);
    RegSetValueExW(key, L"OvLanguage", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    RegCloseKey(key);
}

class SetupStartBoxes : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(ScreenDpi(), RequestedDpi()) << "the screen's resolution is not the one this run is for";
        ASSERT_NE(SetupResources(), nullptr);
        ResetMachine();
    }
    void TearDown() override { ResetMachine(); }
};

// The product running when Setup.exe starts: text 127 in the language of the earlier installation
// ("OvLanguage", the only way to choose the language before the wizard), Cancel ends the program.
TEST_F(SetupStartBoxes, ProductRunningAsksToCloseItInEachLanguage) {
    robot::process product = robot::process::start(PRODUCT_PROGRAM);
    const HWND window = robot::wait_for_window(product.id(), L"VestriloMainWindow");
    // The product's program counts itself in the family's semaphore while it runs.
    EXPECT_EQ(RegisteredProcesses(), 1);
    for (const Language& language : Languages) {
        SetEarlierLanguage(language.entry);
        robot::process setup = robot::process::start(SETUP_EXE);
        const HWND box = robot::wait_for_message_box(setup.id(), robot::milliseconds(30000));
        const robot::message_box_info info = robot::read_message_box(box);
        EXPECT_EQ(info.text, Insert(Catalogue(language, 127), L"Vestrilo")) << language.name;
        EXPECT_EQ(info.caption, Title(language)) << language.name;
        EXPECT_EQ(info.buttons, (std::vector<int>{IDRETRY, IDCANCEL})) << language.name;
        EXPECT_EQ(info.icon, robot::box_icon::exclamation) << language.name;
        Picture(box, language, L"box-127-close-the-product");
        ExpectLaidOut(box, std::string(language.name) + " box 127");
        robot::answer(box, IDCANCEL);
        setup.wait_exit(robot::milliseconds(30000));
    }
    // Closed as a user closes it, so that it gives its unit back.
    PostMessageW(window, WM_CLOSE, 0, 0);
    product.wait_exit();
    EXPECT_LE(RegisteredProcesses(), 0);
}

// A primary token like this process's, with the administrators' group disabled (deny-only):
// what a user without administrator rights runs Setup.exe with. Null when the system cannot
// make one.
HANDLE TokenWithoutAdministrators() {
    HANDLE own = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ALL_ACCESS, &own))
        return nullptr;
    BYTE sid[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof sid;
    HANDLE restricted = nullptr;
    if (CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, sid, &size)) {
        SID_AND_ATTRIBUTES disabled{sid, 0};
        if (!CreateRestrictedToken(own, 0, 1, &disabled, 0, nullptr, 0, nullptr, &restricted))
            restricted = nullptr;
    }
    CloseHandle(own);
    return restricted;
}

// Setup.exe run by a user outside the administrators' group: text 126 in the language of the
// earlier installation, with the application title as caption, the exclamation icon and OK
// alone; OK ends the program before the wizard.
TEST_F(SetupStartBoxes, UserWithoutAdministratorRightsIsToldInEachLanguage) {
    struct Token {
        HANDLE handle = TokenWithoutAdministrators();
        ~Token() {
            if (handle)
                CloseHandle(handle);
        }
    } token;
    if (!token.handle)
        GTEST_SKIP() << "this system makes no token with the administrators' group disabled (CreateRestrictedToken "
                        "failed: error "
                     << GetLastError() << ")";
    for (const Language& language : Languages) {
        SetEarlierLanguage(language.entry);
        robot::start_options options;
        options.token = token.handle;
        robot::process setup = robot::process::start(SETUP_EXE, options);
        HWND box = nullptr;
        robot::wait_until(
            [&] {
                box = robot::find_message_box(setup.id());
                if (!box && robot::find_window(setup.id()))
                    throw robot::failure("Setup.exe opened its wizard: it took the restricted token's user for an "
                                         "administrator");
                return box != nullptr;
            },
            "the box about administrator rights", robot::milliseconds(30000));
        const robot::message_box_info info = robot::read_message_box(box);
        EXPECT_EQ(info.text, Catalogue(language, 126)) << language.name;
        EXPECT_EQ(info.caption, Title(language)) << language.name;
        EXPECT_EQ(info.buttons, (std::vector<int>{IDOK})) << language.name;
        EXPECT_EQ(info.icon, robot::box_icon::exclamation) << language.name;
        Picture(box, language, L"box-126-admin-rights");
        ExpectLaidOut(box, std::string(language.name) + " box 126");
        robot::answer(box, IDOK);
        EXPECT_EQ(setup.wait_exit(robot::milliseconds(30000)), 0u) << language.name;
        EXPECT_EQ(robot::find_window(setup.id()), nullptr) << language.name;
    }
}

// ---- The measuring itself -----------------------------------------------------------------

// Controls of this process with known room: a text that fits, and one too long for each kind.
TEST(ControlFit, TellsTextsThatDoNotFitFromThoseThatDo) {
    DialogFont font;
    ASSERT_NE(font.get(), nullptr);
    HWND host = CreateWindowExW(0, L"#32770", L"", WS_POPUP, 0, 0, 600, 200, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(host, nullptr);
    struct Case {
        const wchar_t* kind;
        DWORD style;
        int width, height;
        const wchar_t* text;
        bool fits;
    };
    const Case cases[] = {
        {L"Static", SS_LEFT, 200, 13, L"Short.", true},
        {L"Static", SS_LEFT, 200, 13, L"A sentence long enough to need a second line in this control.", false},
        {L"Static", SS_LEFT, 200, 40, L"A sentence long enough to need a second line in this control.", true},
        {L"Static", SS_LEFT, 40, 40, L"Unbreakablewordwiderthanthecontrol", false},
        {L"Static", SS_ETCHEDHORZ, 5, 1, L"Not text", true},
        {L"Button", BS_PUSHBUTTON, 80, 23, L"Browse...", true},
        {L"Button", BS_PUSHBUTTON, 30, 23, L"Browse...", false},
        {L"Button", BS_AUTOCHECKBOX, 120, 13, L"Desktop", true},
        {L"Button", BS_AUTOCHECKBOX, 50, 13, L"Desktop shortcut", false},
        {L"Button", BS_AUTORADIOBUTTON, 50, 13, L"Quick installation", false},
        {L"Button", BS_GROUPBOX, 200, 60, L"Start menu", true},
        {L"Button", BS_GROUPBOX, 60, 60, L"Installation folder selection", false},
        {L"Edit", ES_AUTOHSCROLL, 20, 20, L"C:\\Program Files\\Orvane & Drey\\Vestrilo 1", true},
    };
    int id = 100;
    for (const Case& c : cases) {
        HWND control = CreateWindowExW(0, c.kind, c.text, WS_CHILD | WS_VISIBLE | c.style, 0, 0, c.width, c.height,
                                       host, reinterpret_cast<HMENU>(static_cast<INT_PTR>(++id)), nullptr, nullptr);
        ASSERT_NE(control, nullptr);
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font.get()), FALSE);
    }
    const std::vector<langtest::ControlFit> fits = langtest::MeasureControls(host, font.get());
    DestroyWindow(host);
    // The line and the edit are not measured.
    ASSERT_EQ(fits.size(), std::size(cases) - 2);
    size_t at = 0;
    for (size_t i = 0; i < std::size(cases); ++i) {
        if (i == 4 || i == 12)
            continue;
        EXPECT_EQ(fits[at].fits(), cases[i].fits) << robot::utf8(langtest::Describe(fits[at]));
        EXPECT_EQ(fits[at].text, cases[i].text);
        ++at;
    }
}

// The layout check sees a control reaching past its window and two texts that overlap, and
// nothing in a window laid out well.
TEST(ControlFit, LayoutCheckSeesControlsOutsideAndOverlapping) {
    struct Place {
        int x, y, width;
    };
    const auto window_with = [](std::initializer_list<Place> places) {
        HWND host = CreateWindowExW(0, L"#32770", L"", WS_POPUP, 0, 0, 300, 100, nullptr, nullptr, nullptr, nullptr);
        int id = 100;
        for (const Place& p : places) {
            ++id;
            CreateWindowExW(0, L"Static", (L"text " + std::to_wstring(id)).c_str(), WS_CHILD | WS_VISIBLE | SS_LEFT,
                            p.x, p.y, p.width, 20, host, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr,
                            nullptr);
        }
        return host;
    };
    HWND good = window_with({{0, 0, 100}, {0, 30, 100}, {150, 0, 100}});
    HWND outside = window_with({{0, 0, 100}, {250, 30, 100}});
    HWND overlapping = window_with({{0, 0, 100}, {50, 10, 100}});
    ExpectLaidOut(good, "a window laid out well");
    EXPECT_NONFATAL_FAILURE(ExpectLaidOut(outside, "outside"), "lies outside its window's client area");
    EXPECT_NONFATAL_FAILURE(ExpectLaidOut(overlapping, "overlapping"), "overlap");
    for (HWND window : {good, outside, overlapping})
        DestroyWindow(window);
}

} // namespace
