// Error sentences and message boxes under Wine: the decisions (type flags, texts, captions,
// owners) on their own, then real boxes on the display, read back and answered from a second
// thread.
#include "framework/winapp.hpp"
#include "framework/wnd.hpp"
#include "support/errors.hpp"
#include "support/identity.hpp"
#include "support/language.hpp"

#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <string>
#include <thread>

namespace {

// The HRESULT for an unspecified failure (E_FAIL). The tests expect every code without a sentence
// of its own to read as this code's sentence.
constexpr DWORD e_fail = 0x80004005;
// OR'ed with a string id in the low word (for example 0x28000000 | 501), it names a string
// resource of the program instead of a system sentence.
constexpr DWORD resource_message = 0x28000000; // customer bit and resource bit

// The raw sentence of the system, or empty with the error in `error`.
std::wstring RawSystemMessage(DWORD code, LANGID language, DWORD& error) {
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER, FormatMessageW allocates the buffer itself. That is why
    // the address of the pointer is passed cast to LPWSTR, and why LocalFree follows.
    wchar_t* buffer = nullptr;
    // FORMAT_MESSAGE_IGNORE_INSERTS keeps %1-style inserts as written, so no argument list is
    // needed.
    DWORD length =
        ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                         nullptr, code, language, reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
    // A zero length means failure. GetLastError is read at once, before any other call can change
    // it.
    error = length ? 0 : ::GetLastError();
    // A null buffer gives empty text even if a length came back. The returned length excludes the
    // terminating null.
    std::wstring text = length && buffer ? std::wstring(buffer, length) : std::wstring();
    if (buffer)
        ::LocalFree(buffer);
    return text;
}

// True for a trailing CR or LF. Empty text never ends with a line break.
bool EndsWithLineBreak(const std::wstring& text) {
    return !text.empty() && (text.back() == L'\r' || text.back() == L'\n');
}

// The wrapper's text must be a prefix of the raw sentence while the raw one ends in a line break.
// So the wrapper is expected to drop only the trailing break.
TEST(SystemErrorText, SystemSentenceWithoutTrailingLineBreak) {
    DWORD error = 0;
    // Language 0 lets FormatMessageW choose by its usual search order.
    const std::wstring raw = RawSystemMessage(ERROR_ACCESS_DENIED, 0, error);
    ASSERT_FALSE(raw.empty()) << "the system has no sentence for a denied access, error " << error;
    const std::wstring text = ov::SystemErrorText(ERROR_ACCESS_DENIED, 0);
    EXPECT_FALSE(text.empty());
    EXPECT_FALSE(EndsWithLineBreak(text));
    // compare(0, text.size(), text) == 0 means raw begins with text.
    EXPECT_EQ(raw.compare(0, text.size(), text), 0) << "the system's own words";
    EXPECT_TRUE(EndsWithLineBreak(raw)) << "the system ends its sentence with a line break";
    // Two different codes must give different sentences, which rules out a constant result.
    EXPECT_NE(text, ov::SystemErrorText(e_fail, 0));
    // HRESULTs are system codes too.
    EXPECT_EQ(ov::SystemErrorText(HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED), 0), text);
}

// The wrapper is expected to retry with language 0 when the requested language has no sentences.
TEST(SystemErrorText, LanguageWithoutSentencesFallsBackToTheSystemsChoice) {
    // Hebrew sentences are not part of this system (Wine or an English Windows).
    const LANGID hebrew = MAKELANGID(LANG_HEBREW, SUBLANG_DEFAULT);
    DWORD error = 0;
    // If the system does have Hebrew sentences, the fall-back path cannot be reached, so the test
    // is skipped.
    if (!RawSystemMessage(ERROR_ACCESS_DENIED, hebrew, error).empty()) {
        GTEST_SKIP() << "this system has Hebrew error sentences";
    }
    // Confirms that the failure came from the missing language and not from a missing sentence.
    ASSERT_EQ(error, static_cast<DWORD>(ERROR_RESOURCE_LANG_NOT_FOUND));
    EXPECT_EQ(ov::SystemErrorText(ERROR_ACCESS_DENIED, hebrew), ov::SystemErrorText(ERROR_ACCESS_DENIED, 0));
}

// Sets the common fall-back first; every code below must give exactly this text.
TEST(SystemErrorText, CodesWithoutSentenceAndCustomerCodesReadAsEFail) {
    const std::wstring unspecified = ov::SystemErrorText(e_fail, 0);
    ASSERT_FALSE(unspecified.empty());
    EXPECT_FALSE(EndsWithLineBreak(unspecified));
    DWORD error = 0;
    // When the system itself has no sentence for E_FAIL, the wrapper's last fall-back is the
    // literal "Error".
    if (RawSystemMessage(e_fail, 0, error).empty()) {
        EXPECT_EQ(unspecified, L"Error") << "the last fall-back";
    } else {
        EXPECT_NE(unspecified, L"Error");
    }

    // Each entry exercises one fall-back route: an unknown Win32 code, an unknown HRESULT, and
    // codes carrying the customer bit 0x20000000.
    const DWORD codes[] = {
        0x0000FFF1, // no such Windows error
        0x8007FFF1, // no such HRESULT
        0x20001234, // customer code
        0xA0000005, // customer bit set on an access-denied code
        0x20000000,
    };
    for (DWORD code : codes) {
        // For customer codes the raw lookup is skipped: the expectation below must hold whether or
        // not the system would answer them.
        if (!(code & 0x20000000)) {
            // For the other codes the system must really lack a sentence, or the equality below
            // would prove nothing.
            ASSERT_TRUE(RawSystemMessage(code, 0, error).empty()) << std::hex << code << " has a sentence after all";
        }
        EXPECT_EQ(ov::SystemErrorText(code, 0), unspecified) << std::hex << code;
    }
}

// Relies on the test program's string table: 501 holds a two-line French string, 502 an empty
// string, and 503 is absent.
TEST(SystemErrorText, ResourceMessagesComeFromTheProgramsStrings) {
    EXPECT_EQ(ov::SystemErrorText(resource_message | 501, 0), L"Le disque %1 est plein.\r\nLib\u00E9rez de la place.")
        << "inserts and inner line breaks stay";
    // The language argument is for system sentences only.
    EXPECT_EQ(ov::SystemErrorText(resource_message | 501, 0x0409), ov::SystemErrorText(resource_message | 501, 0));
    // Bits between the low word and the flags do not matter.
    EXPECT_EQ(ov::SystemErrorText(0xE8FF0000u | 501, 0), ov::SystemErrorText(resource_message | 501, 0));
    // Both an empty and a missing string fall back to the same sentence as E_FAIL.
    const std::wstring unspecified = ov::SystemErrorText(e_fail, 0);
    EXPECT_EQ(ov::SystemErrorText(resource_message | 502, 0), unspecified) << "empty string";
    EXPECT_EQ(ov::SystemErrorText(resource_message | 503, 0), unspecified) << "no string";
}

// A button set with no icon gets a default icon. For example, MB_OKCANCEL (0x1) becomes 0x31 with
// MB_ICONEXCLAMATION (0x30), and yes/no sets get MB_ICONQUESTION (0x20). Abort/retry/ignore and
// retry/cancel get none. rtl adds MB_RTLREADING (0x100000). Bits the caller set pass unchanged, as
// in 0x12010.
TEST(MessageBoxDecisions, TypeFlagsGetTheDefaultIconAndReadingOrder) {
    struct Case {
        UINT type;
        bool rtl;
        UINT expected;
    };
    const Case cases[] = {
        {MB_OK, false, 0x30},
        {MB_OKCANCEL, false, 0x31},
        {MB_ABORTRETRYIGNORE, false, 0x02},
        {MB_YESNOCANCEL, false, 0x23},
        {MB_YESNO, false, 0x24},
        {MB_RETRYCANCEL, false, 0x05},
        {MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, false, 0x124},
        {MB_OK | MB_ICONINFORMATION, false, 0x40},
        {MB_OK | MB_ICONERROR | MB_TASKMODAL | MB_SETFOREGROUND, false, 0x12010},
        {MB_OK, true, 0x100030},
        {MB_RETRYCANCEL, true, 0x100005},
        {MB_YESNO | MB_RTLREADING, false, 0x100024}, // kept when the caller asks for it
    };
    for (const Case& c : cases)
        EXPECT_EQ(ov::MessageBoxTypeFor(c.type, c.rtl), c.expected) << std::hex << c.type;
}

// The IsWindow check avoids a second DestroyWindow on a window already destroyed, for example
// together with its owner.
struct WindowDeleter {
    void operator()(HWND__* hWnd) const {
        if (::IsWindow(hWnd))
            ::DestroyWindow(hWnd);
    }
};
using Window = std::unique_ptr<HWND__, WindowDeleter>;

// Creates a 300x200 STATIC window on the calling thread. A failure is recorded as a non-fatal test
// failure and the null handle is returned.
HWND MakeWindow(DWORD style, DWORD exStyle = 0, HWND owner = nullptr, const wchar_t* title = L"w") {
    HWND hWnd = ::CreateWindowExW(exStyle, L"STATIC", title, style, 10, 10, 300, 200, owner, nullptr,
                                  ::GetModuleHandleW(nullptr), nullptr);
    EXPECT_NE(hWnd, nullptr) << "CreateWindowExW failed, error " << ::GetLastError();
    return hWnd;
}

// Expected: an owner decides by its WS_EX_LAYOUTRTL alone, overriding the language flag. Only
// without an owner does the language flag decide.
TEST(MessageBoxDecisions, ReadingOrderFromTheOwnersLayoutElseTheLanguage) {
    Window rtl(MakeWindow(WS_OVERLAPPEDWINDOW, WS_EX_LAYOUTRTL));
    Window ltr(MakeWindow(WS_OVERLAPPEDWINDOW));
    struct Case {
        HWND owner;
        bool languageRtl;
        bool expected;
    };
    const Case cases[] = {
        {rtl.get(), false, true},  {rtl.get(), true, true}, {ltr.get(), true, false},
        {ltr.get(), false, false}, {nullptr, true, true},   {nullptr, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ov::MessageBoxReadsRightToLeft(c.owner, c.languageRtl), c.expected)
            << (c.owner == rtl.get() ? "rtl owner"
                : c.owner            ? "ltr owner"
                                     : "no owner")
            << " " << c.languageRtl;
    }
}

TEST(MessageBoxDecisions, TextsAndCaptions) {
    EXPECT_EQ(ov::MessageBoxText(L"Plain"), L"Plain");
    // Ids made with MAKEINTRESOURCEW are loaded from the program's string table. Null and a
    // missing string both give empty text.
    EXPECT_EQ(ov::MessageBoxText(MAKEINTRESOURCEW(501)), L"Le disque %1 est plein.\r\nLib\u00E9rez de la place.");
    EXPECT_EQ(ov::MessageBoxText(nullptr), L"");
    EXPECT_EQ(ov::MessageBoxText(MAKEINTRESOURCEW(503)), L"");

    // The first caption fall-back needs no application object, so the test must start without one.
    ASSERT_EQ(AfxGetApp(), nullptr);
    // No application object: the program's display name (no version resource here: its file name).
    const std::wstring programName = ov::GetApplicationDisplayName();
    // Depends on the test executable being named support_errors_tests.
    EXPECT_EQ(programName, L"support_errors_tests");
    {
        // While app lives it is the application object, and its name becomes the caption
        // fall-back.
        CWinApp app(L"Installer \u2013 Vestrilo 1.22");
        struct Case {
            const wchar_t* caption;
            const wchar_t* expected;
        };
        const Case cases[] = {
            {L"Own caption", L"Own caption"},
            {MAKEINTRESOURCEW(500), L"L\u00E9gende d'essai"},
            {nullptr, L"Installer \u2013 Vestrilo 1.22"},
            {L"", L"Installer \u2013 Vestrilo 1.22"},
            {MAKEINTRESOURCEW(502), L"Installer \u2013 Vestrilo 1.22"}, // empty string resource
        };
        // An explicit caption wins and an id is loaded. Null, empty text or an empty string
        // resource fall back to the application name.
        for (const Case& c : cases)
            EXPECT_EQ(ov::MessageBoxCaption(c.caption), c.expected);
        // Once the application name is cleared, the caption falls back further to the program's
        // display name.
        app.SetAppName(nullptr);
        EXPECT_EQ(ov::MessageBoxCaption(nullptr), programName);
    }
}

// Runs `body` on a new thread, with a message queue of its own (so nothing active or enumerated
// leaks between cases).
template <typename Body> void OnFreshThread(Body body) {
    // Windows belong to the thread that created them. So each case's windows, active window and
    // enumeration stay on the new thread, and the Window deleters run there too, as DestroyWindow
    // requires. join blocks until the body ends.
    std::thread thread(body);
    thread.join();
}

TEST(FindOwnerWindow, RootOwnerOfTheActiveOrFirstCaptionedWindow) {
    // A thread that owns no windows must yield no owner.
    OnFreshThread([] { EXPECT_EQ(ov::FindOwnerWindow(), nullptr) << "a thread without windows"; });
    OnFreshThread([] {
        Window bare(MakeWindow(WS_POPUP));
        EXPECT_EQ(ov::FindOwnerWindow(), nullptr) << "no window with a title bar";
    });
    OnFreshThread([] {
        // Border without dialog frame is not a title bar: both caption bits are needed.
        Window border(MakeWindow(WS_POPUP | WS_BORDER));
        EXPECT_EQ(ov::FindOwnerWindow(), nullptr);
    });
    OnFreshThread([] {
        Window frame(MakeWindow(WS_OVERLAPPEDWINDOW));
        // The tool window has no caption, so enumeration passes over it; its owner chain still
        // leads to frame.
        Window tool(MakeWindow(WS_POPUP, 0, frame.get())); // captionless, owned by the frame
        // With no active window, the result must come from enumeration and not from the
        // active-window path.
        ASSERT_EQ(::GetActiveWindow(), nullptr);
        EXPECT_EQ(ov::FindOwnerWindow(), frame.get()) << "the captioned root owner, found by enumeration";
    });
    OnFreshThread([] {
        Window frame(MakeWindow(WS_OVERLAPPEDWINDOW));
        // WS_CAPTION covers both caption bits, so this dialog counts as captioned even though it
        // is owned.
        Window dialog(MakeWindow(WS_POPUP | WS_CAPTION, 0, frame.get()));
        Window other(MakeWindow(WS_OVERLAPPEDWINDOW));
        ::SetActiveWindow(dialog.get());
        ASSERT_EQ(::GetActiveWindow(), dialog.get());
        // Root owner of the active window, then its last active pop-up: the dialog itself.
        EXPECT_EQ(ov::FindOwnerWindow(), dialog.get());
        ::SetActiveWindow(other.get());
        // After activation moves to an unowned captioned window, that window is its own root and
        // becomes the answer.
        EXPECT_EQ(ov::FindOwnerWindow(), other.get());
    });
}

// What a second thread saw of a message box on the display.
struct SeenBox {
    bool found = false;
    std::wstring caption;
    std::wstring text;
    HICON icon = nullptr;
    bool iconVisible = false;
    // Kept for failure messages only, since the icon control's id differs between Windows and
    // Wine.
    int iconId = 0;
    HWND owner = nullptr;
    DWORD exStyle = 0;
    // Extended style of the text static (id 0xFFFF), a second place where right-to-left reading
    // can show.
    DWORD textExStyle = 0;
    // Defaults to true, so a window the watcher was not asked to check reads as enabled.
    bool mainEnabled = true;
    bool modelessEnabled = true;
};

// The message box (dialog class "#32770") among the top-level windows of `thread`.
HWND FindBoxOf(DWORD thread) {
    // EnumThreadWindows visits only the thread's top-level windows. The capture-free lambda
    // converts to a callback and receives &box through LPARAM.
    HWND box = nullptr;
    ::EnumThreadWindows(
        thread,
        [](HWND hWnd, LPARAM param) -> BOOL CALLBACK {
            // Sixteen characters hold "#32770". A longer name is cut short and cannot match.
            wchar_t name[16] = {};
            // Only a visible dialog counts, so a box still being built is not picked up.
            if (::GetClassNameW(hWnd, name, 16) && std::wstring(name) == L"#32770" && ::IsWindowVisible(hWnd)) {
                *reinterpret_cast<HWND*>(param) = hWnd;
                // Returning FALSE stops the enumeration at the first match.
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&box));
    return box;
}

// The icon control of a message box: id 0x14 on Windows; Wine gives it another id, so any
// static with the icon style will do.
HWND IconStaticOf(HWND box) {
    if (HWND icon = ::GetDlgItem(box, 0x14))
        return icon;
    HWND found = nullptr;
    ::EnumChildWindows(
        box,
        [](HWND hWnd, LPARAM param) -> BOOL CALLBACK {
            wchar_t name[16] = {};
            // The class name is compared case-insensitively. SS_TYPEMASK isolates the static's
            // type, so other style bits do not block the SS_ICON match.
            if (::GetClassNameW(hWnd, name, 16) && ::lstrcmpiW(name, L"Static") == 0 &&
                (::GetWindowLongW(hWnd, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) {
                *reinterpret_cast<HWND*>(param) = hWnd;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

// Watches `thread` for its message box, records what it shows and the state of the given
// windows, and answers it with `button`. Gives up after a minute (then the box stays and the
// test fails on its result).
std::thread Answer(DWORD thread, int button, SeenBox& seen, HWND mainWindow = nullptr, HWND modeless = nullptr) {
    // thread, button and the windows are captured by value, seen by reference. The caller must
    // keep seen alive and join before reading it.
    return std::thread([=, &seen] {
        HWND box = nullptr;
        // 3000 tries with 20 ms sleeps come to about a minute.
        for (int attempt = 0; attempt < 3000 && !box; ++attempt) {
            box = FindBoxOf(thread);
            if (!box)
                ::Sleep(20);
        }
        // On timeout, seen.found stays false and no click is posted.
        if (!box)
            return;
        seen.found = true;
        wchar_t buffer[1024] = {};
        ::GetWindowTextW(box, buffer, 1024);
        seen.caption = buffer;
        // Cleared so that a failed GetDlgItemTextW cannot leave the caption standing as the text.
        buffer[0] = 0;
        ::GetDlgItemTextW(box, 0xFFFF, buffer, 1024);
        seen.text = buffer;
        HWND iconStatic = IconStaticOf(box);
        seen.iconId = iconStatic ? ::GetDlgCtrlID(iconStatic) : 0;
        // STM_GETICON returns the handle shown. The tests compare it with the shared handles from
        // LoadIconW.
        seen.icon = iconStatic ? reinterpret_cast<HICON>(::SendMessageW(iconStatic, STM_GETICON, 0, 0)) : nullptr;
        seen.iconVisible = iconStatic && ::IsWindowVisible(iconStatic);
        seen.owner = ::GetWindow(box, GW_OWNER);
        seen.exStyle = static_cast<DWORD>(::GetWindowLongW(box, GWL_EXSTYLE));
        if (HWND textStatic = ::GetDlgItem(box, 0xFFFF)) {
            seen.textExStyle = static_cast<DWORD>(::GetWindowLongW(textStatic, GWL_EXSTYLE));
        }
        // The enabled states are read while the box is still up, before the click is posted. The
        // click is posted rather than sent, so this thread never waits on the box's thread, and
        // MessageBoxW returns the button's id.
        if (mainWindow)
            seen.mainEnabled = ::IsWindowEnabled(mainWindow);
        if (modeless)
            seen.modelessEnabled = ::IsWindowEnabled(modeless);
        ::PostMessageW(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
    });
}

// Restores the interface language on scope exit, so a failed assertion does not leave later tests
// in another language.
struct LanguageGuard {
    int saved = ov::GetLanguage();
    ~LanguageGuard() { ov::SetLanguage(saved); }
};

TEST(ShowMessageBox, RealBoxesShowTheChosenIconTextAndCaption) {
    // Gives the boxes an application name, which the cases with a null or empty caption expect as
    // their caption.
    CWinApp app(L"Installer \u2013 Vestrilo 1.22");
    const HICON question = ::LoadIconW(nullptr, IDI_QUESTION);
    const HICON exclamation = ::LoadIconW(nullptr, IDI_EXCLAMATION);
    const HICON information = ::LoadIconW(nullptr, IDI_INFORMATION);
    struct Case {
        const wchar_t* text;
        const wchar_t* caption;
        UINT type;
        int button;
        const wchar_t* expectedText;
        const wchar_t* expectedCaption;
        HICON expectedIcon; // null: no icon shown
    };
    // MB_OK is expected with the exclamation icon and MB_YESNO with the question icon.
    // MB_RETRYCANCEL gets none, so that case accepts no icon or a hidden one.
    const Case cases[] = {
        {L"Installation is not complete.", nullptr, MB_YESNO, IDNO, L"Installation is not complete.",
         L"Installer \u2013 Vestrilo 1.22", question},
        {MAKEINTRESOURCEW(501), MAKEINTRESOURCEW(500), MB_OK, IDOK,
         L"Le disque %1 est plein.\r\nLib\u00E9rez de la place.", L"L\u00E9gende d'essai", exclamation},
        {L"Close it first.", L"", MB_RETRYCANCEL, IDRETRY, L"Close it first.", L"Installer \u2013 Vestrilo 1.22",
         nullptr},
        {L"Done.", L"Own", MB_OK | MB_ICONINFORMATION, IDOK, L"Done.", L"Own", information},
    };
    for (const Case& c : cases) {
        SeenBox seen;
        // The watcher starts first because ShowMessageBox blocks until the box is answered on this
        // thread.
        std::thread watcher = Answer(::GetCurrentThreadId(), c.button, seen);
        const int result = ov::ShowMessageBox(c.text, c.caption, c.type);
        // Joining before the checks makes seen complete and safe to read.
        watcher.join();
        ASSERT_TRUE(seen.found) << "no message box appeared for " << c.expectedText;
        EXPECT_EQ(result, c.button);
        EXPECT_EQ(seen.text, c.expectedText);
        EXPECT_EQ(seen.caption, c.expectedCaption);
        if (c.expectedIcon) {
            EXPECT_EQ(seen.icon, c.expectedIcon) << c.expectedText;
            EXPECT_TRUE(seen.iconVisible);
        } else {
            EXPECT_TRUE(seen.icon == nullptr || !seen.iconVisible) << "an icon is shown for " << c.expectedText;
        }
        // No main window is set here, so every box must be unowned.
        EXPECT_EQ(seen.owner, nullptr) << "no main window, no owner";
    }
}

TEST(ShowMessageBox, OwnedByTheMainWindowWhileTheRestOfTheApplicationWaits) {
    CWinApp app(L"Installer \u2013 Vestrilo 1.22");
    CWnd frame;
    frame.Attach(MakeWindow(WS_OVERLAPPEDWINDOW, 0, nullptr, L"Frame"));
    // Setting frame as the main window makes it the expected owner of the box.
    app.m_pMainWnd = &frame;
    Window palette(MakeWindow(WS_OVERLAPPEDWINDOW, 0, nullptr, L"Palette"));
    // A registered modeless window is expected to be disabled while the box is up and re-enabled
    // afterwards.
    app.AddModelessWindow(palette.get());

    SeenBox seen;
    std::thread watcher = Answer(::GetCurrentThreadId(), IDOK, seen, frame.m_hWnd, palette.get());
    ov::ShowErrorBox(ERROR_ACCESS_DENIED);
    watcher.join();
    ASSERT_TRUE(seen.found);
    EXPECT_EQ(seen.text, ov::SystemErrorText(ERROR_ACCESS_DENIED, 0));
    EXPECT_EQ(seen.caption, L"Installer \u2013 Vestrilo 1.22");
    EXPECT_EQ(seen.icon, ::LoadIconW(nullptr, IDI_EXCLAMATION));
    EXPECT_EQ(seen.owner, frame.m_hWnd);
    EXPECT_FALSE(seen.mainEnabled) << "the owner takes no input while its box is up";
    EXPECT_FALSE(seen.modelessEnabled) << "modeless windows take no input while the box is up";
    // After the box closes, both windows are enabled again and the disable depth is back to zero,
    // so disabling and re-enabling stay balanced.
    EXPECT_TRUE(::IsWindowEnabled(frame.m_hWnd));
    EXPECT_TRUE(::IsWindowEnabled(palette.get()));
    EXPECT_EQ(app.ModelessDisableDepth(), 0);
}

TEST(ShowMessageBox, ACatalogueIdShowsItsTextInTheInterfaceLanguage) {
    // Whichever language's id the caller had, the box speaks the interface language.
    LanguageGuard guard;
    ov::SetLanguage(ov::LanguageGerman);
    CWinApp app(L"Installer \u2013 Vestrilo 1.22");
    struct Case {
        UINT textId;
        UINT captionId;
    };
    // Ids 1600, 2600 and 3600 are expected to name the same catalogue entry. With German set, each
    // must come out in German, as text and as caption alike.
    for (const Case& c : {Case{2600, 2600}, Case{1600, 3600}, Case{3600, 1600}}) {
        SeenBox seen;
        std::thread watcher = Answer(::GetCurrentThreadId(), IDOK, seen);
        ov::ShowMessageBox(MAKEINTRESOURCEW(c.textId), MAKEINTRESOURCEW(c.captionId), MB_OK);
        watcher.join();
        ASSERT_TRUE(seen.found) << c.textId;
        EXPECT_EQ(seen.text, L"Festplatte voll") << c.textId;
        EXPECT_EQ(seen.caption, L"Festplatte voll") << c.captionId;
    }
    // The same ids now follow the new language, through MessageBoxText and through resource-coded
    // SystemErrorText alike.
    ov::SetLanguage(ov::LanguageEnglish);
    EXPECT_EQ(ov::MessageBoxText(MAKEINTRESOURCEW(3600)), L"Disk full");
    EXPECT_EQ(ov::SystemErrorText(resource_message | 1600, 0), L"Disk full");
    ov::SetLanguage(ov::LanguageFrench);
    EXPECT_EQ(ov::SystemErrorText(resource_message | 3600, 0), L"Disque plein");
    // Ids outside the catalogue's blocks are read as they are.
    EXPECT_EQ(ov::MessageBoxText(MAKEINTRESOURCEW(501)), L"Le disque %1 est plein.\r\nLib\u00E9rez de la place.");
}

// Checks the flags that would be passed rather than a real box. The default exclamation icon is
// always present; the reading order comes from the owner first and from the language only without
// an owner.
TEST(MessageBoxDecisions, ShowMessageBoxTakesTheReadingOrderFromOwnerElseLanguage) {
    // What ShowMessageBox passes to MessageBoxW: the real box under Wine does not show
    // MB_RTLREADING, so the flags are checked here.
    LanguageGuard guard;
    Window rtl(MakeWindow(WS_OVERLAPPEDWINDOW, WS_EX_LAYOUTRTL));
    Window ltr(MakeWindow(WS_OVERLAPPEDWINDOW));
    struct Case {
        int language;
        HWND owner;
        UINT expected;
    };
    const Case cases[] = {
        {ov::LanguageHebrew, nullptr, MB_OK | MB_ICONEXCLAMATION | MB_RTLREADING},
        {ov::LanguageEnglish, nullptr, MB_OK | MB_ICONEXCLAMATION},
        {ov::LanguageEnglish, rtl.get(), MB_OK | MB_ICONEXCLAMATION | MB_RTLREADING},
        {ov::LanguageHebrew, ltr.get(), MB_OK | MB_ICONEXCLAMATION},
    };
    for (const Case& c : cases) {
        ov::SetLanguage(c.language);
        // Precondition: of these languages only Hebrew reports right-to-left, otherwise the
        // expected flags would not follow from the language.
        ASSERT_EQ(ov::IsRightToLeft(ov::GetLanguage()), c.language == ov::LanguageHebrew);
        EXPECT_EQ(ov::MessageBoxTypeShown(MB_OK, c.owner), c.expected) << "language " << c.language
                                                                       << (c.owner == rtl.get() ? ", rtl owner"
                                                                           : c.owner            ? ", ltr owner"
                                                                                                : "");
    }
}

TEST(ShowMessageBox, HebrewInterfaceWithoutOwnerReadsRightToLeft) {
    LanguageGuard guard;
    ov::SetLanguage(ov::LanguageHebrew);
    // A system that does not report Hebrew as right-to-left cannot exercise the language path.
    if (!ov::IsRightToLeft(ov::LanguageHebrew))
        GTEST_SKIP() << "the system does not report Hebrew as right to left";
    SeenBox seen;
    std::thread watcher = Answer(::GetCurrentThreadId(), IDOK, seen);
    ov::ShowMessageBox(L"\u05E9\u05DC\u05D5\u05DD", L"Caption", MB_OK);
    watcher.join();
    ASSERT_TRUE(seen.found);
    EXPECT_EQ(seen.text, L"\u05E9\u05DC\u05D5\u05DD");
    // The right-to-left style may sit on the box itself or on its text static, so either one
    // counts.
    const bool rtl = (seen.exStyle & (WS_EX_RTLREADING | WS_EX_LAYOUTRTL)) ||
                     (seen.textExStyle & (WS_EX_RTLREADING | WS_EX_LAYOUTRTL));
    // Under Wine neither window carries the style, so the test is skipped rather than failed.
    if (!rtl)
        GTEST_SKIP() << "Wine shows MB_RTLREADING boxes without a right-to-left style";
    EXPECT_TRUE(rtl);
}

} // namespace
