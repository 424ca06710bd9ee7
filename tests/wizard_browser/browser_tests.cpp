// The folder browser under Wine: the sub-folder and typed-path rules on their own, the error
// box's flags, then the real browse dialog, looked at and answered from a second thread.
#include "support/errors.hpp"
#include "tests/common/scratch_folder.hpp"
#include "wizard/folder_browser.hpp"

#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

// A fixed root parent, not asked of the system, so these rule tests do not depend on where the
// machine keeps its start menu.
const std::wstring start_menu_parent = L"C:\\ProgramData\\Microsoft\\Windows\\Start Menu";

// --- Sub-folder rules ---

TEST(ApplySubFolder, AppendsWhatThePathDoesNotEndWith) {
    struct Case {
        const wchar_t* sub_folder;
        const wchar_t* before;
        const wchar_t* after;
    };
    // The overlap between the path's last components and the sub-folder's first ones is compared
    // without regard to case. Only the part not yet present is appended, and a path that already
    // ends with the whole sub-folder keeps even its trailing backslash.
    const Case cases[] = {
        // The examples the folder page and shortcut page rely on.
        {L"Vestrilo 1", L"D:\\Apps", L"D:\\Apps\\Vestrilo 1"},
        {L"Vestrilo 1", L"D:\\Apps\\Vestrilo 1", L"D:\\Apps\\Vestrilo 1"},
        {L"Vestrilo 1", L"D:\\Apps\\vestrilo 1\\", L"D:\\Apps\\vestrilo 1\\"},
        {L"Orvane & Drey\\Vestrilo 1", L"C:\\Program Files\\Orvane & Drey",
         L"C:\\Program Files\\Orvane & Drey\\Vestrilo 1"},
        {L"Orvane & Drey\\Vestrilo 1", L"C:\\Program Files", L"C:\\Program Files\\Orvane & Drey\\Vestrilo 1"},
        // Trailing backslashes on either side.
        {L"Vestrilo 1", L"D:\\Apps\\", L"D:\\Apps\\Vestrilo 1"},
        {L"Vestrilo 1\\", L"D:\\Apps", L"D:\\Apps\\Vestrilo 1"},
        {L"Orvane & Drey\\Vestrilo 1\\", L"C:\\Program Files\\orvane & drey\\",
         L"C:\\Program Files\\orvane & drey\\Vestrilo 1"},
        // Letter case of several components.
        {L"Orvane & Drey\\Vestrilo 1", L"C:\\Program Files\\ORVANE & DREY\\vestrilo 1",
         L"C:\\Program Files\\ORVANE & DREY\\vestrilo 1"},
        // Overlaps of several components: only the missing rest is appended.
        {L"A\\B\\C", L"D:\\X\\A\\B", L"D:\\X\\A\\B\\C"},
        {L"A\\B\\C", L"D:\\X\\a", L"D:\\X\\a\\B\\C"},
        {L"A\\B\\C", L"D:\\X\\A\\B\\C", L"D:\\X\\A\\B\\C"},
        // Only leading parts count: "B" alone is no start of "A\B\C", "A\C" is not "A\B".
        {L"A\\B\\C", L"D:\\X\\B", L"D:\\X\\B\\A\\B\\C"},
        {L"A\\B\\C", L"D:\\A\\C", L"D:\\A\\C\\A\\B\\C"},
        // Whole names only.
        {L"Vestrilo 1", L"D:\\Apps\\My Vestrilo 1", L"D:\\Apps\\My Vestrilo 1\\Vestrilo 1"},
        {L"Vestrilo 1", L"D:\\Apps\\Vestrilo 10", L"D:\\Apps\\Vestrilo 10\\Vestrilo 1"},
        // Drive roots.
        {L"Vestrilo 1", L"C:\\", L"C:\\Vestrilo 1"},
        {L"Vestrilo 1", L"C:\\Vestrilo 1", L"C:\\Vestrilo 1"},
        // No sub-folder: nothing to do.
        {L"", L"D:\\Apps", L"D:\\Apps"},
    };
    for (const Case& c : cases) {
        std::wstring path = c.before;
        // An empty root parent means no path is made relative; every result here stays absolute.
        ov::apply_sub_folder(path, c.sub_folder, L"");
        EXPECT_EQ(path, c.after) << "sub-folder '" << testing::PrintToString(std::wstring(c.sub_folder)) << "' on "
                                 << testing::PrintToString(std::wstring(c.before));
    }
}

TEST(ApplySubFolder, GivesUpOnPathsBeyondMaxPath) {
    const std::wstring sub = L"Vestrilo 1"; // 10 characters
    // A result of 259 characters still fits, 260 does not.
    const std::wstring fits = L"D:\\" + std::wstring(259 - 3 - 1 - sub.size(), L'a');
    std::wstring path = fits;
    ov::apply_sub_folder(path, sub, L"");
    EXPECT_EQ(path, fits + L"\\" + sub);
    EXPECT_EQ(path.size(), 259u);

    // 249 characters would grow to 260, so the path is left untouched rather than shortened.
    const std::wstring too_long = fits + L"b";
    path = too_long;
    ov::apply_sub_folder(path, sub, L"");
    EXPECT_EQ(path, too_long) << "no sub-folder appended, nothing cut";

    const std::wstring over = L"D:\\" + std::wstring(257, L'a'); // 260 characters
    path = over;
    ov::apply_sub_folder(path, sub, L"");
    EXPECT_EQ(path, over);

    path = L"D:\\Apps";
    ov::apply_sub_folder(path, std::wstring(260, L'v'), L"");
    EXPECT_EQ(path, L"D:\\Apps") << "an over-long sub-folder";
}

// A path below the root parent comes back relative to it, starting at "Programs". "Start Menu Old"
// shares the text prefix but not a whole component, so it stays absolute.
TEST(ApplySubFolder, RelativeToTheRootParent) {
    struct Case {
        const wchar_t* sub_folder;
        std::wstring before;
        std::wstring after;
    };
    const std::wstring programs = start_menu_parent + L"\\Programs";
    const Case cases[] = {
        {L"Vestrilo 1", programs, L"Programs\\Vestrilo 1"},
        {L"Vestrilo 1", programs + L"\\Orvane & Drey", L"Programs\\Orvane & Drey\\Vestrilo 1"},
        {L"Orvane & Drey\\Vestrilo 1", programs + L"\\Orvane & Drey\\", L"Programs\\Orvane & Drey\\Vestrilo 1"},
        {L"Vestrilo 1", programs + L"\\Vestrilo 1", L"Programs\\Vestrilo 1"},
        // The root parent compares without regard to case.
        {L"Vestrilo 1", L"c:\\programdata\\microsoft\\windows\\start menu\\Programs", L"Programs\\Vestrilo 1"},
        // Paths outside the root parent stay absolute.
        {L"Vestrilo 1", L"D:\\Menus", L"D:\\Menus\\Vestrilo 1"},
        {L"Vestrilo 1", L"C:\\Menus", L"C:\\Menus\\Vestrilo 1"},
        {L"Vestrilo 1", L"C:\\ProgramData\\Microsoft\\Windows\\Start Menu Old",
         L"C:\\ProgramData\\Microsoft\\Windows\\Start Menu Old\\Vestrilo 1"},
    };
    for (const Case& c : cases) {
        std::wstring path = c.before;
        ov::apply_sub_folder(path, c.sub_folder, start_menu_parent);
        EXPECT_EQ(path, c.after) << testing::PrintToString(c.before);
    }
}

// The count is the number of the tail's components that the path ends with, compared without
// regard to case and ignoring trailing backslashes. It is 0 when the whole path would be consumed,
// when only part of a name matches ("Vestrilo 10"), or when the tail's first component is not at
// the matching place.
TEST(TrailingMatch, CountsTheComponentsThePathEndsWith) {
    struct Case {
        const wchar_t* path;
        const wchar_t* tail;
        int expected;
    };
    const Case cases[] = {
        {L"D:\\Apps\\Vestrilo 1", L"Vestrilo 1", 1},
        {L"D:\\Apps\\VESTRILO 1\\", L"vestrilo 1\\", 1},
        {L"C:\\Program Files\\Orvane & Drey\\Vestrilo 1", L"Orvane & Drey\\Vestrilo 1", 2},
        {L"C:\\Program Files\\Orvane & Drey\\Vestrilo 1", L"Program Files\\Orvane & Drey\\Vestrilo 1", 3},
        {L"C:\\Program Files\\Orvane & Drey", L"Orvane & Drey\\Vestrilo 1", 0},
        {L"C:\\Program Files\\Vestrilo 1", L"Orvane & Drey\\Vestrilo 1", 0},
        {L"D:\\Vestrilo 1", L"Vestrilo 1", 1},
        {L"Apps\\Vestrilo 1", L"Vestrilo 1", 1},
        // At least one component must stay in front.
        {L"Vestrilo 1", L"Vestrilo 1", 0},
        {L"C:\\Program Files\\Orvane & Drey", L"C:\\Program Files\\Orvane & Drey", 0},
        {L"C:\\", L"C:", 0},
        {L"", L"Vestrilo 1", 0},
        {L"D:\\Apps\\Vestrilo 10", L"Vestrilo 1", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ov::trailing_match(c.path, c.tail), c.expected)
            << testing::PrintToString(std::wstring(c.path)) << " / " << testing::PrintToString(std::wstring(c.tail));
    }
    // 3 + 250 + 1 + 10 = 264 characters. The tail does match, but the copy is too long, so the
    // result is 0 rather than 1.
    const std::wstring long_path = L"D:\\" + std::wstring(250, L'a') + L"\\Vestrilo 1"; // 264 characters
    EXPECT_EQ(ov::trailing_match(long_path, L"Vestrilo 1"), 0) << "over-long copies give 0";
    EXPECT_EQ(ov::trailing_match(L"D:\\Apps\\Vestrilo 1", std::wstring(260, L'a')), 0);
}

TEST(PathText, WildcardsAndInvalidCharactersAreRefused) {
    EXPECT_TRUE(ov::is_valid_path_text(L"C:\\Program Files\\Orvane & Drey\\Vestrilo 1"));
    // Empty text counts as valid here; emptiness is handled by the callers, such as
    // check_typed_path, which turns it into the current directory.
    EXPECT_TRUE(ov::is_valid_path_text(L""));
    for (const wchar_t* text : {L"a*b", L"a?b", L"a|b", L"a<b", L"a>b", L"a\"b", L"a\tb"}) {
        EXPECT_FALSE(ov::is_valid_path_text(text)) << testing::PrintToString(std::wstring(text));
    }
}

// --- Typed paths and start folders ---

// The current directory of the process for one scope.
class current_directory_scope {
public:
    // The directory in force before the scope is saved first, so the destructor can put it back
    // even if a test fails in between.
    explicit current_directory_scope(const std::wstring& folder) {
        wchar_t buffer[MAX_PATH] = {};
        ::GetCurrentDirectoryW(MAX_PATH, buffer);
        saved_ = buffer;
        ::SetCurrentDirectoryW(folder.c_str());
    }
    ~current_directory_scope() { ::SetCurrentDirectoryW(saved_.c_str()); }

private:
    std::wstring saved_;
};

// Tests compare this before and after a check to prove the check gives the process's directory
// back.
std::wstring current_directory() {
    wchar_t buffer[MAX_PATH] = {};
    ::GetCurrentDirectoryW(MAX_PATH, buffer);
    return buffer;
}

// A folder (and those above it) below the scratch folder; its path.
std::wstring MakeFolder(const ovtest::ScratchFolder& scratch, const std::wstring& relative) {
    // create_directories also makes every missing folder above, and does nothing when they exist,
    // so tests may call this twice for overlapping paths.
    fs::create_directories(scratch.folder() / relative);
    return (scratch.folder() / relative).wstring();
}

std::wstring without_backslash(std::wstring path) {
    // Only one trailing backslash is dropped, and a drive root of three characters such as "C:\"
    // keeps its own, so that appending "\name" later yields a single separator.
    if (path.size() > 3 && path.back() == L'\\')
        path.pop_back();
    return path;
}

TEST(StartFolder, DeepestExistingFolderOfThePath) {
    ovtest::ScratchFolder scratch(L"browser");
    const std::wstring base = without_backslash(scratch.path());
    const std::wstring apps = MakeFolder(scratch, L"Apps");
    MakeFolder(scratch, L"Menu\\Programs\\Orvane & Drey");
    const std::wstring menu = base + L"\\Menu";
    struct Case {
        std::wstring path;
        std::wstring root_parent;
        std::wstring expected;
    };
    // The result is the deepest existing folder on the path, with its text as given, trailing
    // backslash included. It is empty for an unknown drive, for empty text and for text too long
    // to copy, rather than falling back to some other folder.
    const Case cases[] = {
        {apps, L"", apps},
        {apps + L"\\", L"", apps + L"\\"},
        {apps + L"\\Missing\\Deeper\\Vestrilo 1", L"", apps},
        {base + L"\\Missing", L"", base},
        {L"Q:\\Missing\\Deeper", L"", L""}, // no such drive
        {L"", L"", L""},
        {base + L"\\" + std::wstring(260, L'a'), L"", L""}, // too long to copy
        // Below a root parent: relative paths are taken from it, absolute ones stay.
        {L"Programs\\Orvane & Drey\\Vestrilo 1", menu, menu + L"\\Programs\\Orvane & Drey"},
        {L"Programs\\Missing", menu, menu + L"\\Programs"},
        {apps + L"\\Vestrilo 1", menu, apps},
        {std::wstring(250, L'a'), menu, L""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ov::start_folder(c.path, c.root_parent), c.expected)
            << testing::PrintToString(c.path) << " below " << testing::PrintToString(c.root_parent);
    }
}

TEST(TypedPath, UnrootedTextIsMadeAbsolute) {
    ovtest::ScratchFolder scratch(L"browser");
    const std::wstring base = without_backslash(scratch.path());
    MakeFolder(scratch, L"exists");
    // Relative typed text resolves against the current directory, so it is pointed at the scratch
    // folder for this test and restored on exit.
    current_directory_scope here(base);
    struct Case {
        std::wstring typed;
        std::wstring expected;
    };
    // Spaces around the text are trimmed, a trailing backslash is dropped, ".." is collapsed, and
    // "C:" becomes the drive root rather than drive C's current directory. Empty or blank text
    // yields the current directory.
    const Case cases[] = {
        {L"C:", L"C:\\"},
        {L"  C:  ", L"C:\\"},
        {L"C:\\", L"C:\\"},
        {L"exists", base + L"\\exists"},
        {L"missing\\deeper", base + L"\\missing\\deeper"},
        {base + L"\\exists\\", base + L"\\exists"},
        {L"  " + base + L"\\missing  ", base + L"\\missing"},
        {L"", base},
        {L"   ", base},
        {L"exists\\..\\other", base + L"\\other"},
    };
    for (const Case& c : cases) {
        const ov::typed_path_check check = ov::check_typed_path(c.typed, L"");
        EXPECT_TRUE(check.accepted) << testing::PrintToString(c.typed) << " refused with " << check.error;
        EXPECT_EQ(check.path, c.expected) << testing::PrintToString(c.typed);
    }
    // The check only builds a path; a missing folder must not appear on disk as a side effect.
    EXPECT_FALSE(fs::exists(base + L"\\missing")) << "checking creates nothing";
}

TEST(TypedPath, RefusalsCarryTheirReason) {
    struct Case {
        std::wstring typed;
        DWORD error;
    };
    // Bad characters report the plain Win32 code, while over-long text reports it wrapped as an
    // HRESULT. The two kinds of error therefore differ in form. 300 spaces are refused for length,
    // so length is judged before the blanks are trimmed.
    const Case cases[] = {
        {L"C:\\Apps\\*", ERROR_BAD_PATHNAME},
        {L"C:\\Ap?s", ERROR_BAD_PATHNAME},
        {L"C:\\a|b", ERROR_BAD_PATHNAME},
        {L"C:\\a<b>", ERROR_BAD_PATHNAME},
        {L"C:\\" + std::wstring(257, L'a'), static_cast<DWORD>(HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE))},
        {std::wstring(300, L' '), static_cast<DWORD>(HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE))},
    };
    for (const Case& c : cases) {
        const ov::typed_path_check check = ov::check_typed_path(c.typed, L"");
        EXPECT_FALSE(check.accepted) << testing::PrintToString(c.typed);
        EXPECT_EQ(check.error, c.error) << testing::PrintToString(c.typed);
        // A refusal never carries a partial path along with its error.
        EXPECT_TRUE(check.path.empty());
    }
    // 259 characters are still taken.
    const ov::typed_path_check longest = ov::check_typed_path(L"C:\\" + std::wstring(256, L'a'), L"");
    EXPECT_TRUE(longest.accepted) << longest.error;
}

std::wstring common_start_menu() {
    wchar_t buffer[MAX_PATH] = {};
    // The all-users start menu, as the current path. An empty result makes the calling test stop
    // at its ASSERT instead of checking paths against nothing.
    if (FAILED(::SHGetFolderPathW(nullptr, CSIDL_COMMON_STARTMENU, nullptr, SHGFP_TYPE_CURRENT, buffer)))
        return {};
    return buffer;
}

TEST(TypedPath, RootedTextStaysBelowTheRootParent) {
    const std::wstring start_menu = common_start_menu();
    ASSERT_FALSE(start_menu.empty());
    ovtest::ScratchFolder scratch(L"browser");
    current_directory_scope here(scratch.path());
    const std::wstring before = current_directory();

    struct Case {
        std::wstring typed;
        bool accepted;
        std::wstring expected;
    };
    // With a root parent, relative text is resolved below it, and an absolute path below it is
    // accepted without its trailing backslash. Anything outside it is refused with
    // ERROR_BAD_PATHNAME and an empty path, including ".." that climbs out and a sibling whose
    // name only begins like the root parent's.
    const Case cases[] = {
        {L"Programs\\Orvane & Drey\\Vestrilo 1", true, start_menu + L"\\Programs\\Orvane & Drey\\Vestrilo 1"},
        {L"Programs", true, start_menu + L"\\Programs"},
        {start_menu + L"\\Programs\\Other\\", true, start_menu + L"\\Programs\\Other"},
        {L"C:\\Windows", false, L""},
        {L"..\\Outside", false, L""},
        {start_menu + L" Old\\Programs", false, L""},
        {L"Programs\\*", false, L""},
    };
    for (const Case& c : cases) {
        const ov::typed_path_check check = ov::check_typed_path(c.typed, start_menu);
        EXPECT_EQ(check.accepted, c.accepted) << testing::PrintToString(c.typed);
        EXPECT_EQ(check.path, c.expected) << testing::PrintToString(c.typed);
        if (!c.accepted) {
            EXPECT_EQ(check.error, static_cast<DWORD>(ERROR_BAD_PATHNAME)) << testing::PrintToString(c.typed);
        }
        // Resolving below the root parent evidently moves the current directory, so every check,
        // accepted or refused, must restore it.
        EXPECT_EQ(current_directory(), before) << "the current directory is given back";
    }

    // A root parent that cannot be made current refuses with the system's reason.
    const ov::typed_path_check missing = ov::check_typed_path(L"Programs", scratch.path() + L"\\no such folder");
    EXPECT_FALSE(missing.accepted);
    // Either "not found" code is accepted, since the system may report the missing last folder as
    // a file or as a path.
    EXPECT_TRUE(missing.error == ERROR_FILE_NOT_FOUND || missing.error == ERROR_PATH_NOT_FOUND) << missing.error;
    EXPECT_EQ(current_directory(), before);
}

// --- The error box ---

struct window_deleter {
    // Destroying on release keeps test windows from outliving a failed assertion.
    void operator()(HWND window) const { ::DestroyWindow(window); }
};
using unique_window = std::unique_ptr<std::remove_pointer_t<HWND>, window_deleter>;

unique_window make_window(DWORD ex_style) {
    // A plain STATIC window is enough as an owner; only its extended style, and with it its layout
    // direction, matters to the tests.
    return unique_window(::CreateWindowExW(ex_style, L"STATIC", L"owner", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr,
                                           nullptr, ::GetModuleHandleW(nullptr), nullptr));
}

TEST(BrowseErrorBox, ExclamationAndReadingOrderOfOwnerOrLanguage) {
    const unique_window left_to_right = make_window(0);
    const unique_window right_to_left = make_window(WS_EX_LAYOUTRTL);
    ASSERT_TRUE(left_to_right && right_to_left);
    struct Case {
        HWND owner;
        bool language_rtl;
        UINT expected;
    };
    // An owner's layout decides alone: a left-to-right owner drops MB_RTLREADING even for a
    // right-to-left language. Only without an owner does the language flag decide.
    const Case cases[] = {
        {nullptr, false, MB_OK | MB_ICONEXCLAMATION},
        {nullptr, true, MB_OK | MB_ICONEXCLAMATION | MB_RTLREADING},
        {left_to_right.get(), true, MB_OK | MB_ICONEXCLAMATION},
        {left_to_right.get(), false, MB_OK | MB_ICONEXCLAMATION},
        {right_to_left.get(), false, MB_OK | MB_ICONEXCLAMATION | MB_RTLREADING},
        {right_to_left.get(), true, MB_OK | MB_ICONEXCLAMATION | MB_RTLREADING},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ov::browse_error_box_type(c.owner, c.language_rtl), c.expected)
            << "owner " << c.owner << " language rtl " << c.language_rtl;
    }
}

// --- The dialog on the display ---

// The visible dialog (class "#32770") among the top-level windows of `thread`.
HWND find_dialog_of(DWORD thread) {
    HWND found = nullptr;
    ::EnumThreadWindows(
        thread,
        [](HWND window, LPARAM param) -> BOOL CALLBACK {
            wchar_t name[16] = {};
            if (::GetClassNameW(window, name, 16) && std::wstring(name) == L"#32770" && ::IsWindowVisible(window)) {
                *reinterpret_cast<HWND*>(param) = window;
                // FALSE stops the enumeration at the first visible dialog, so a later hidden or
                // second dialog is not picked up.
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

HWND find_child(HWND parent, const wchar_t* class_name) {
    struct search {
        const wchar_t* name;
        HWND found;
    } s{class_name, nullptr};
    ::EnumChildWindows(
        parent,
        [](HWND window, LPARAM param) -> BOOL CALLBACK {
            auto* s = reinterpret_cast<search*>(param);
            wchar_t name[32] = {};
            if (::GetClassNameW(window, name, 32) && ::lstrcmpiW(name, s->name) == 0) {
                s->found = window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&s));
    return s.found;
}

// What the helper thread saw of the browse dialog.
struct dialog_view {
    bool found = false;
    bool has_edit = false;
    bool edit_visible = false;
    std::wstring edit_text;
    std::wstring selected; // display name of the tree's selected item
    bool selected_expanded = false;
    bool ok_enabled = false;
    // Defaulted comparison lets tests compare two whole views in one expectation.
    bool operator==(const dialog_view&) const = default;
};

dialog_view look_at(HWND dialog) {
    dialog_view view;
    view.found = true;
    if (HWND edit = find_child(dialog, L"Edit")) {
        view.has_edit = true;
        // Its own style: the dialog itself may not be shown yet.
        view.edit_visible = (::GetWindowLongW(edit, GWL_STYLE) & WS_VISIBLE) != 0;
        wchar_t text[1024] = {};
        ::SendMessageW(edit, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text));
        view.edit_text = text;
    }
    if (HWND tree = find_child(dialog, WC_TREEVIEWW)) {
        // TVGN_CARET gives the tree's selected item, or null when nothing is selected yet, leaving
        // selected empty.
        auto item = reinterpret_cast<HTREEITEM>(::SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
        if (item) {
            wchar_t text[MAX_PATH] = {};
            TVITEMW tv = {};
            tv.mask = TVIF_TEXT | TVIF_STATE;
            tv.hItem = item;
            // Only the expanded bit is asked for, so tv.state carries no other state bits to
            // confuse the test.
            tv.stateMask = TVIS_EXPANDED;
            tv.pszText = text;
            tv.cchTextMax = MAX_PATH;
            ::SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&tv));
            view.selected = text;
            view.selected_expanded = (tv.state & TVIS_EXPANDED) != 0;
        }
    }
    // IDOK finds the OK button by its standard ID; a dialog without one leaves ok_enabled false.
    if (HWND ok = ::GetDlgItem(dialog, IDOK))
        view.ok_enabled = ::IsWindowEnabled(ok) != FALSE;
    return view;
}

// What the browse dialog showed when it had just initialised: seen on the dialog's own thread
// as WM_INITDIALOG returns, after the program's callback has selected the start folder. Looked
// at later, from another thread, the dialog sometimes no longer shows it: Wine's dialog has now
// and then moved the tree's selection to a neighbouring folder by then (once to the folder before
// the scratch folder's, once to one beside Temp), with nobody touching it.
dialog_view* initial_view = nullptr;

// A WH_CALLWNDPROCRET hook runs after the window procedure has returned, so the view is taken once
// WM_INITDIALOG, and the browse callback's selection within it, have finished.
LRESULT CALLBACK look_after_init(int code, WPARAM wparam, LPARAM lparam) {
    const auto* call = reinterpret_cast<const CWPRETSTRUCT*>(lparam);
    // The first dialog only: a message box the browser shows later is no browse dialog.
    if (code == HC_ACTION && call->message == WM_INITDIALOG && initial_view && !initial_view->found)
        *initial_view = look_at(call->hwnd);
    // The call is passed on so any other hook on the thread still sees the message.
    return ::CallNextHookEx(nullptr, code, wparam, lparam);
}

// Runs `browse` on this thread, where `view` is taken as the browse dialog has initialised, while
// a helper thread waits for the dialog, puts `typed` into its edit box when given, and presses
// `button`. The helper gives up after a minute without a dialog (then the test fails on what it
// saw).
template <class Browse> auto operate(Browse browse, int button, dialog_view& view, const wchar_t* typed = nullptr) {
    const DWORD thread = ::GetCurrentThreadId();
    std::thread helper([&, thread] {
        HWND dialog = nullptr;
        // 3000 tries 20 ms apart make the minute the helper waits.
        for (int attempt = 0; attempt < 3000 && !dialog; ++attempt) {
            dialog = find_dialog_of(thread);
            if (!dialog)
                ::Sleep(20);
        }
        // Without a dialog nothing is clicked; browse has then returned on its own, and view.found
        // stays false for the test to report.
        if (!dialog)
            return;
        if (typed) {
            if (HWND edit = find_child(dialog, L"Edit"))
                ::SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(typed));
        }
        ::PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
    });
    // The pointer and the hook must both be in place before browse, because browse blocks until
    // the dialog closes; the hook watches only this thread.
    initial_view = &view;
    HHOOK hook = ::SetWindowsHookExW(WH_CALLWNDPROCRET, look_after_init, nullptr, thread);
    auto result = browse();
    ::UnhookWindowsHookEx(hook);
    initial_view = nullptr;
    // Joining after the hook is gone keeps the helper's references to view, typed and button valid
    // for as long as it runs.
    helper.join();
    return result;
}

TEST(BrowseErrorBox, RealBoxShowsTheSystemsSentenceUnderTheSystemsCaption) {
    const DWORD thread = ::GetCurrentThreadId();
    std::wstring caption;
    std::wstring text;
    bool found = false;
    // The box runs modally on this thread, so a second thread has to read its caption and text and
    // then close it.
    std::thread helper([&] {
        HWND box = nullptr;
        for (int attempt = 0; attempt < 3000 && !box; ++attempt) {
            box = find_dialog_of(thread);
            if (!box)
                ::Sleep(20);
        }
        if (!box)
            return;
        found = true;
        wchar_t buffer[1024] = {};
        ::GetWindowTextW(box, buffer, 1024);
        caption = buffer;
        buffer[0] = L'\0';
        ::GetDlgItemTextW(box, 0xFFFF, buffer, 1024);
        text = buffer;
        ::PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    });
    ov::show_browse_error(nullptr, ERROR_BAD_PATHNAME);
    helper.join();
    ASSERT_TRUE(found) << "no message box appeared";
    EXPECT_EQ(text, ov::SystemErrorText(ERROR_BAD_PATHNAME, 0));
    // Comparing against the text for a different code guards against SystemErrorText returning one
    // generic sentence for everything, which would make the equality above pass for the wrong
    // reason.
    EXPECT_NE(text, ov::SystemErrorText(0x80004005, 0)) << "the system has a sentence of its own for 161";
    // MessageBoxW's own caption when none is given.
    EXPECT_EQ(caption, L"Error");
}

// What this system's browse dialog does, found with the bare shell call: whether the edit box
// style shows an edit box, whether BFFM_SETEXPANDED expands, and whether a typed folder that
// does not exist reaches BFFM_VALIDATEFAILEDW.
struct dialog_support {
    bool edit_box = false;
    bool expands = false;
    bool validates = false;
};

struct probe_state {
    std::wstring select;
    bool validate_failed = false;
};

// Returning 0 also lets the dialog close after a failed validation, so the probe does not stay
// open waiting for the helper.
int CALLBACK probe_callback(HWND dialog, UINT message, LPARAM, LPARAM data) {
    auto* state = reinterpret_cast<probe_state*>(data);
    if (message == BFFM_INITIALIZED) {
        ::SendMessageW(dialog, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(state->select.c_str()));
        ::SendMessageW(dialog, BFFM_SETEXPANDED, TRUE, reinterpret_cast<LPARAM>(state->select.c_str()));
    } else if (message == BFFM_VALIDATEFAILEDW) {
        state->validate_failed = true;
    }
    return 0;
}

const dialog_support& browse_dialog_support() {
    // A function-local static runs the probe once per process, and its initialisation is
    // thread-safe; every test reads the same answer.
    static const dialog_support support = [] {
        dialog_support s;
        ovtest::ScratchFolder scratch(L"browser");
        // "child" gives "parent" something to expand, so expansion can show in the tree's state.
        MakeFolder(scratch, L"parent\\child");
        probe_state state{scratch.path() + L"\\parent"};
        const std::wstring typed = scratch.path() + L"\\parent\\not there";
        ::CoInitialize(nullptr);
        BROWSEINFOW info = {};
        info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_RETURNFSANCESTORS | BIF_EDITBOX | BIF_VALIDATE | BIF_NEWDIALOGSTYLE;
        info.lpfn = probe_callback;
        info.lParam = reinterpret_cast<LPARAM>(&state);
        dialog_view view;
        // The typed folder does not exist, so pressing OK reaches BFFM_VALIDATEFAILEDW only on
        // systems that validate typed text.
        LPITEMIDLIST chosen = operate([&] { return ::SHBrowseForFolderW(&info); }, IDOK, view, typed.c_str());
        if (chosen)
            ::CoTaskMemFree(chosen);
        ::CoUninitialize();
        // The edit box counts only if present and styled visible; an edit control that exists but
        // stays hidden does not.
        s.edit_box = view.has_edit && view.edit_visible;
        s.expands = view.selected == L"parent" && view.selected_expanded;
        s.validates = state.validate_failed;

        return s;
    }();
    return support;
}

TEST(BrowseDialog, CancelGivesNothing) {
    ovtest::ScratchFolder scratch(L"browser");
    const std::wstring start = MakeFolder(scratch, L"Apps");
    dialog_view view;
    const std::wstring result =
        operate([&] { return ov::browse_folder(start, L"Vestrilo 1", L"Select a folder."); }, IDCANCEL, view);
    ASSERT_TRUE(view.found) << "no browse dialog appeared";
    // Cancel yields an empty string, not the start folder.
    EXPECT_EQ(result, L"");
}

TEST(BrowseDialog, OkWithoutSubFolderGivesTheStartFolder) {
    ovtest::ScratchFolder scratch(L"browser");
    const std::wstring start = MakeFolder(scratch, L"Apps\\Chosen");
    dialog_view view;
    const std::wstring result = operate([&] { return ov::browse_folder(start, L"", L""); }, IDOK, view);
    ASSERT_TRUE(view.found) << "no browse dialog appeared";
    // The tree shows display names, so the selected item is the last component, not the full path.
    EXPECT_EQ(view.selected, L"Chosen");
    EXPECT_TRUE(view.ok_enabled) << "a file-system folder may be chosen";
    EXPECT_EQ(result, start);
}

TEST(BrowseDialog, EditBoxShowsTheStartFolderWithTheSubFolder) {
    if (!browse_dialog_support().edit_box)
        GTEST_SKIP() << "this system's browse dialog shows no edit box for BIF_EDITBOX";
    ovtest::ScratchFolder scratch(L"browser");
    const std::wstring start = MakeFolder(scratch, L"Apps");
    dialog_view view;
    ov::folder_browser browser(L"Select a folder.");
    // Cancel makes browse return false, while the view still shows what the dialog offered: the
    // start folder selected and the sub-folder joined to it in the edit box.
    const bool chosen = operate([&] { return browser.browse(start, L"Orvane & Drey\\Vestrilo 1"); }, IDCANCEL, view);
    ASSERT_TRUE(view.found) << "no browse dialog appeared";
    EXPECT_FALSE(chosen);
    EXPECT_EQ(view.selected, L"Apps");
    EXPECT_EQ(view.edit_text, start + L"\\Orvane & Drey\\Vestrilo 1");
}

TEST(BrowseDialog, SelectingAFolderThatEndsWithTheSubFolderDoesNotRepeatIt) {
    if (!browse_dialog_support().edit_box)
        GTEST_SKIP() << "this system's browse dialog shows no edit box for BIF_EDITBOX";
    ovtest::ScratchFolder scratch(L"browser");
    const std::wstring start = MakeFolder(scratch, L"Apps\\VESTRILO 1");
    dialog_view view;
    operate([&] { return ov::browse_folder(start, L"Vestrilo 1", L""); }, IDCANCEL, view);
    ASSERT_TRUE(view.found) << "no browse dialog appeared";
    // The start folder already ends with the sub-folder in different letter case, so the edit box
    // shows it once, unchanged.
    EXPECT_EQ(view.edit_text, start);
}

TEST(BrowseDialog, MissingStartFolderSelectsItsDeepestExistingAncestor) {
    ovtest::ScratchFolder scratch(L"browser");
    const std::wstring existing = MakeFolder(scratch, L"Apps");
    dialog_view view;
    ov::folder_browser browser(L"");
    operate([&] { return browser.browse(existing + L"\\Missing\\Deeper", L"Vestrilo 1"); }, IDCANCEL, view);
    ASSERT_TRUE(view.found) << "no browse dialog appeared";
    // The missing folders are skipped, so the tree selects Apps, the deepest one that exists.
    EXPECT_EQ(view.selected, L"Apps");
    if (browse_dialog_support().edit_box) {
        // The selection notice replaces the start path by the selected folder and the sub-folder.
        EXPECT_EQ(view.edit_text, existing + L"\\Vestrilo 1");
    }
}

TEST(BrowseDialog, StartFolderIsExpanded) {
    if (!browse_dialog_support().expands) {
        GTEST_SKIP() << "this system's BFFM_SETEXPANDED expands only the folders above the one it names";
    }
    ovtest::ScratchFolder scratch(L"browser");
    const std::wstring existing = MakeFolder(scratch, L"Apps");
    // Apps needs a child; otherwise a folder with nothing below could not show an expanded state.
    MakeFolder(scratch, L"Apps\\Inner"); // something to expand
    dialog_view view;
    operate([&] { return ov::browse_folder(existing + L"\\Missing", L"", L""); }, IDCANCEL, view);
    ASSERT_TRUE(view.found) << "no browse dialog appeared";
    EXPECT_EQ(view.selected, L"Apps");
    EXPECT_TRUE(view.selected_expanded);
}

TEST(BrowseDialog, OkWithSubFolderGivesTheFolderAndSubFolder) {
    if (!browse_dialog_support().validates) {
        GTEST_SKIP() << "this system's browse dialog returns the tree's selection and never hands a typed folder "
                        "that does not exist to BFFM_VALIDATEFAILEDW, so the sub-folder shown in the edit box "
                        "cannot come back from the dialog";
    }
    ovtest::ScratchFolder scratch(L"browser");
    const std::wstring start = MakeFolder(scratch, L"Apps");
    dialog_view view;
    const std::wstring result = operate([&] { return ov::browse_folder(start, L"Vestrilo 1", L""); }, IDOK, view);
    ASSERT_TRUE(view.found) << "no browse dialog appeared";
    // The sub-folder does not exist, so only a dialog that passes typed text to
    // BFFM_VALIDATEFAILEDW can hand the joined path back.
    EXPECT_EQ(result, start + L"\\Vestrilo 1");
}

TEST(BrowseDialog, ProgramFolderBrowserShowsPathsBelowTheStartMenu) {
    if (!browse_dialog_support().edit_box)
        GTEST_SKIP() << "this system's browse dialog shows no edit box for BIF_EDITBOX";
    const std::wstring start_menu = common_start_menu();
    ASSERT_FALSE(start_menu.empty());
    const std::wstring maker = start_menu + L"\\Programs\\Orvane & Drey";
    // Decided before creating, so cleanup removes the folder only when this test made it and
    // leaves an existing one alone.
    const bool made = !fs::exists(maker);
    fs::create_directories(maker);
    dialog_view view;
    const std::wstring result = operate(
        [&] { return ov::browse_program_folder(maker, L"Vestrilo 1", L"Create a Shortcut in the following Menu:"); },
        IDOK, view);
    // Cleanup comes before the assertions, which end the test on failure and would otherwise leave
    // the folder behind.
    if (made)
        fs::remove_all(maker);
    ASSERT_TRUE(view.found) << "no browse dialog appeared";
    // Below the start menu the edit box shows the path relative to it, starting at "Programs".
    EXPECT_EQ(view.edit_text, L"Programs\\Orvane & Drey\\Vestrilo 1");
    // Under Wine the tree below a root may have nothing selected yet when the dialog has initialised;
    // the selection shows in what the dialog gives back.
    if (!view.selected.empty())
        EXPECT_EQ(view.selected, L"Orvane & Drey");
    // The result is absolute again.
    if (browse_dialog_support().validates) {
        EXPECT_EQ(result, maker + L"\\Vestrilo 1");
    } else if (result == start_menu + L"\\Programs") {
        // Seen under Wine now and then, also with the bare shell call: the selection of a
        // folder below the root is not taken and the root stays selected.
        GTEST_SKIP() << "this system's browse dialog kept its root selected after BFFM_SETSELECTIONW named a folder "
                        "below it";
    } else {
        // Without validation the dialog returns the tree's selection only, so the sub-folder shown
        // in the edit box is lost.
        EXPECT_EQ(result, maker) << "the tree's selection, without the edit box's sub-folder";
    }
}

} // namespace
