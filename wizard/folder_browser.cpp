/*
 * Wraps the shell's folder-browse dialog to return a chosen folder, optionally keeping a
 * sub-folder name appended as the selection moves. browse initialises COM once per object, and
 * prepare picks the starting path (the initial path, else the root's path, else Documents) and
 * applies the sub-folder. SHBrowseForFolderW then calls dialog_callback, which reaches the object
 * through the lParam pointer. With a root set, paths are made relative to the root's parent, and
 * typed paths must stay under it.
 */
#include "wizard/folder_browser.hpp"

#include "support/errors.hpp"
#include "support/language.hpp"

#include <shlwapi.h>

#include <mutex>

namespace ov {

namespace {

// Longest path text the browser handles: MAX_PATH less the terminating zero.
constexpr std::size_t max_path_text = MAX_PATH - 1;

// With a sub-folder the dialog gets an edit box and validates typed text, which is what makes
// on_validate_failed run; without one it is a plain tree.
constexpr UINT flags_with_sub_folder =
    BIF_RETURNONLYFSDIRS | BIF_RETURNFSANCESTORS | BIF_EDITBOX | BIF_VALIDATE | BIF_NEWDIALOGSTYLE;
constexpr UINT flags_without_sub_folder = BIF_RETURNONLYFSDIRS | BIF_RETURNFSANCESTORS | BIF_NEWDIALOGSTYLE;

// A MAX_PATH buffer holding `text`; false when the text does not fit.
bool copy_path(const std::wstring& text, wchar_t (&buffer)[MAX_PATH]) {
    if (text.size() > max_path_text)
        return false;
    text.copy(buffer, text.size());
    buffer[text.size()] = L'\0';
    return true;
}

// PathAppendW that gives up instead of cutting: the shell cuts a longer result to MAX_PATH
// on some systems and reports success.
bool append_path(wchar_t (&buffer)[MAX_PATH], const wchar_t* more) {
    // The +1 counts the backslash PathAppendW may insert, so a result that would be cut at
    // MAX_PATH is refused before the call.
    if (::lstrlenW(buffer) + 1 + ::lstrlenW(more) > static_cast<int>(max_path_text))
        return false;
    return ::PathAppendW(buffer, more) != FALSE;
}

// The file-system path of an item identifier list; empty when it has none.
std::wstring path_of_item(LPCITEMIDLIST item) {
    wchar_t buffer[MAX_PATH] = {};
    if (!item || !::SHGetPathFromIDListW(item, buffer))
        return {};
    return buffer;
}

// The user's Documents folder, asked once per process.
const std::wstring& documents_folder() {
    // call_once runs the query at most once even with concurrent callers; a failed query leaves
    // the folder empty for the rest of the process.
    static std::once_flag once;
    static std::wstring folder;
    std::call_once(once, [] {
        wchar_t buffer[MAX_PATH] = {};
        if (SUCCEEDED(
                ::SHGetFolderPathW(nullptr, CSIDL_PERSONAL | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, buffer))) {
            folder = buffer;
        }
    });
    return folder;
}

struct edit_search {
    HWND found = nullptr;
};

BOOL CALLBACK find_edit(HWND window, LPARAM param) {
    wchar_t class_name[16] = {};
    if (::GetClassNameW(window, class_name, 16) && ::lstrcmpiW(class_name, L"Edit") == 0) {
        reinterpret_cast<edit_search*>(param)->found = window;
        return FALSE;
    }
    return TRUE;
}

} // namespace

// Counts the trailing components of path that equal all of tail, case-insensitively, or returns 0.
// Example: path "C:\\A\\B\\C" and tail "B\\C": "C" matches, then "B" matches and is tail's first
// component, giving 2. Text over MAX_PATH gives 0.
int trailing_match(const std::wstring& path, const std::wstring& tail) {
    wchar_t path_copy[MAX_PATH];
    wchar_t tail_copy[MAX_PATH];
    if (!copy_path(path, path_copy) || !copy_path(tail, tail_copy))
        return 0;
    ::PathRemoveBackslashW(path_copy);
    ::PathRemoveBackslashW(tail_copy);

    int count = 1;
    while (::PathFindFileNameW(path_copy) != path_copy) {
        const wchar_t* tail_last = ::PathFindFileNameW(tail_copy);
        if (::lstrcmpiW(::PathFindFileNameW(path_copy), tail_last) != 0)
            return 0;
        if (tail_last == tail_copy)
            return count;
        if (!::PathRemoveFileSpecW(path_copy) || !::PathRemoveFileSpecW(tail_copy))
            return 0;
        ++count;
    }
    return 0;
}

// Appends sub_folder unless path already ends with it; if path ends with a leading part of it,
// only the remainder is appended. With a root parent, path is then made relative to that parent.
void apply_sub_folder(std::wstring& path, const std::wstring& sub_folder, const std::wstring& root_parent) {
    if (sub_folder.empty())
        return;

    wchar_t path_copy[MAX_PATH];
    wchar_t sub_copy[MAX_PATH];
    if (trailing_match(path, sub_folder) == 0 && copy_path(path, path_copy) && copy_path(sub_folder, sub_copy)) {
        ::PathRemoveBackslashW(sub_copy);

        // "...\Maker" and "Maker\Product": only "Product" is missing.
        const wchar_t* rest = sub_copy;
        wchar_t leading[MAX_PATH];
        ::lstrcpyW(leading, sub_copy);
        // Tries ever shorter leading parts: for "Maker\\Product\\Bin", first "Maker\\Product",
        // then "Maker"; the first that path ends with sets how many components of rest are
        // skipped.
        while (::PathRemoveFileSpecW(leading) && leading[0] != L'\0') {
            const int overlap = trailing_match(path, leading);
            if (overlap > 0) {
                for (int i = 0; i < overlap; ++i)
                    rest = ::PathFindNextComponentW(rest);
                break;
            }
        }
        // If the joined path would exceed MAX_PATH, path is left without the sub-folder.
        if (append_path(path_copy, rest))
            path = path_copy;
    }

    if (!root_parent.empty()) {
        wchar_t relative[MAX_PATH] = {};
        // A path under the parent comes back as ".\\Maker", and PathCanonicalizeW then drops the
        // leading ".\\".
        if (::PathRelativePathToW(relative, root_parent.c_str(), FILE_ATTRIBUTE_DIRECTORY, path.c_str(),
                                  FILE_ATTRIBUTE_DIRECTORY)) {
            // A path outside the root parent would need "..": it stays absolute, since
            // canonicalising would drop the climbs and name another folder.
            const bool outside =
                relative[0] == L'.' && relative[1] == L'.' && (relative[2] == L'\\' || relative[2] == L'\0');
            wchar_t canonical[MAX_PATH] = {};
            if (!outside && ::PathCanonicalizeW(canonical, relative))
                path = canonical;
        }
    }
}

// Finds the deepest existing directory along the path to preselect. The path is first joined to
// the root parent when there is one, then trimmed one component at a time until PathIsDirectoryW
// succeeds. The result is empty when nothing exists or the text is too long.
std::wstring start_folder(const std::wstring& path, const std::wstring& root_parent) {
    wchar_t start[MAX_PATH] = {};
    bool has_start = false;
    if (!root_parent.empty()) {
        has_start = copy_path(root_parent, start) && append_path(start, path.c_str());
    } else {
        has_start = copy_path(path, start);
    }
    while (has_start && !::PathIsDirectoryW(start)) {
        has_start = ::PathRemoveFileSpecW(start) != FALSE;
    }
    return has_start ? std::wstring(start) : std::wstring();
}

// Refuses characters the shell marks invalid or wildcard, such as '*' and '?'; separators pass,
// and empty text is valid.
bool is_valid_path_text(const std::wstring& text) {
    for (wchar_t c : text) {
        const UINT type = ::PathGetCharTypeW(c);
        if (type == GCT_INVALID || (type & GCT_WILD))
            return false;
    }
    return true;
}

// Qualifies text typed in the edit box into a full path. A bare drive gets its root, and empty
// text means the current directory. With a root parent, the text is qualified while the current
// directory is switched to that parent. The result must lie under the parent and contain no
// invalid or wildcard characters.
typed_path_check check_typed_path(const std::wstring& typed, const std::wstring& root_parent) {
    typed_path_check result;
    wchar_t text[MAX_PATH];
    if (!copy_path(typed, text)) {
        result.error = HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
        return result;
    }
    ::PathRemoveBlanksW(text);
    ::PathRemoveBackslashW(text);
    // "D:" alone would be qualified against that drive's current directory, so the backslash
    // stripped above is put back to name its root.
    if (text[0] != L'\0' && text[1] == L':' && text[2] == L'\0')
        ::lstrcatW(text, L"\\");

    if (text[0] == L'\0' && !::GetCurrentDirectoryW(MAX_PATH, text)) {
        result.error = ::GetLastError();
        return result;
    }

    wchar_t saved_directory[MAX_PATH] = {};
    const bool rooted = !root_parent.empty();
    if (rooted) {
        // The current directory is saved for restoring; one too long to save stops the check
        // before any directory change.
        const DWORD length = ::GetCurrentDirectoryW(MAX_PATH, saved_directory);
        if (length == 0 || length >= MAX_PATH) {
            result.error = length ? ERROR_FILENAME_EXCED_RANGE : ::GetLastError();
            return result;
        }
        if (!::SetCurrentDirectoryW(root_parent.c_str())) {
            result.error = ::GetLastError();
            return result;
        }
    }
    wchar_t qualified[MAX_PATH] = {};
    const bool qualified_ok = ::PathSearchAndQualifyW(text, qualified, MAX_PATH) != FALSE;
    if (rooted)
        ::SetCurrentDirectoryW(saved_directory);

    // The common prefix must cover all of root_parent: with "C:\\Programs", "C:\\Programs\\X"
    // passes and "C:\\Other" fails.
    const bool inside_root =
        !rooted || ::PathCommonPrefixW(qualified, root_parent.c_str(), nullptr) == static_cast<int>(root_parent.size());
    if (!qualified_ok || !inside_root || !is_valid_path_text(qualified)) {
        result.error = ERROR_BAD_PATHNAME;
        return result;
    }
    result.accepted = true;
    result.path = qualified;
    return result;
}

UINT browse_error_box_type(HWND owner, bool language_is_right_to_left) {
    UINT type = MB_OK | MB_ICONEXCLAMATION;
    if (MessageBoxReadsRightToLeft(owner, language_is_right_to_left))
        type |= MB_RTLREADING;
    return type;
}

void show_browse_error(HWND owner, DWORD code) {
    const std::wstring text = SystemErrorText(code, 0);
    ::MessageBoxW(owner, text.c_str(), nullptr, browse_error_box_type(owner, IsRightToLeft(GetLanguage())));
}

folder_browser::folder_browser(const std::wstring& title) : title_(title) {}

folder_browser::~folder_browser() {
    if (root_)
        ::CoTaskMemFree(root_);
    if (com_initialised_)
        ::CoUninitialize();
}

// Takes ownership of root, freeing any previous one, and clears the cached parent so root_parent
// recomputes it for the new root.
void folder_browser::set_root(LPITEMIDLIST root) {
    if (root_)
        ::CoTaskMemFree(root_);
    root_ = root;
    root_parent_.clear();
}

// Computed lazily and cached; with a root that has no file-system path it stays empty and is tried
// again on each call.
const std::wstring& folder_browser::root_parent() {
    if (root_parent_.empty() && root_) {
        wchar_t buffer[MAX_PATH] = {};
        if (::SHGetPathFromIDListW(root_, buffer) && ::PathRemoveFileSpecW(buffer))
            root_parent_ = buffer;
    }
    return root_parent_;
}

bool folder_browser::browse(const std::wstring& initial, const std::wstring& sub_folder) {
    const HWND owner = FindOwnerWindow();
    // COM is initialised on the first browse only and uninitialised in the destructor; a failing
    // HRESULT is shown as the error code.
    if (!com_initialised_) {
        const HRESULT hr = ::CoInitialize(nullptr);
        if (FAILED(hr)) {
            show_browse_error(owner, static_cast<DWORD>(hr));
            return false;
        }
        com_initialised_ = true;
    }
    // Resetting the per-dialog state lets one object browse again; edit_ is cleared again after
    // the dialog closes, since that window is gone.
    dialog_initialised_ = false;
    typed_path_accepted_ = false;
    edit_ = nullptr;

    prepare(initial, sub_folder);

    BROWSEINFOW info = {};
    info.hwndOwner = owner;
    info.pidlRoot = root_;
    info.pszDisplayName = nullptr;
    info.lpszTitle = title_.empty() ? nullptr : title_.c_str();
    info.ulFlags = sub_folder_.empty() ? flags_without_sub_folder : flags_with_sub_folder;
    info.lpfn = dialog_callback;
    info.lParam = reinterpret_cast<LPARAM>(this);
    LPITEMIDLIST chosen = ::SHBrowseForFolderW(&info);
    edit_ = nullptr;
    if (!chosen)
        return false;

    const std::wstring chosen_path = path_of_item(chosen);
    ::CoTaskMemFree(chosen);
    // A typed path the check accepted is the user's answer, whatever the tree shows.
    if (typed_path_accepted_)
        return true;
    if (chosen_path.empty())
        return false;
    path_ = chosen_path;
    return true;
}

// The initial path is used only if absolute; "D:" gains a backslash to name the drive root. An
// invalid sub-folder is dropped, so nothing is appended and the dialog uses the plain flags.
void folder_browser::prepare(const std::wstring& initial, const std::wstring& sub_folder) {
    path_ = initial;
    if (!path_.empty() && ::PathIsRelativeW(path_.c_str()))
        path_.clear();
    if (path_.empty() && root_)
        path_ = path_of_item(root_);
    if (path_.empty()) {
        path_ = documents_folder();
    } else if (path_.back() == L':') {
        path_ += L'\\';
    }

    sub_folder_ = is_valid_path_text(sub_folder) ? sub_folder : std::wstring();
    apply_sub_folder(path_, sub_folder_, root_parent());
}

void folder_browser::show_path_in_edit() {
    if (!edit_)
        return;
    ::SendMessageW(edit_, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path_.c_str()));
    ::SendMessageW(edit_, EM_SETSEL, 0, -1);
}

// Static callback for SHBrowseForFolderW: data is the lParam set in browse, the owning
// folder_browser, and unhandled messages return 0.
int CALLBACK folder_browser::dialog_callback(HWND dialog, UINT message, LPARAM param, LPARAM data) {
    auto* self = reinterpret_cast<folder_browser*>(data);
    switch (message) {
    case BFFM_INITIALIZED:
        return self->on_initialized(dialog);
    case BFFM_SELCHANGED:
        return self->on_selection_changed(dialog, reinterpret_cast<LPCITEMIDLIST>(param));
    case BFFM_VALIDATEFAILEDW:
        return self->on_validate_failed(dialog, reinterpret_cast<const wchar_t*>(param));
    default:
        return 0;
    }
}

// The tree selects the deepest existing folder, while the edit box shows path_ itself, which may
// include a sub-folder not yet created.
int folder_browser::on_initialized(HWND dialog) {
    dialog_initialised_ = true;

    const std::wstring start = start_folder(path_, root_parent());
    if (!start.empty()) {
        ::SendMessageW(dialog, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(start.c_str()));
        ::SendMessageW(dialog, BFFM_SETEXPANDED, TRUE, reinterpret_cast<LPARAM>(start.c_str()));
    }

    if (!sub_folder_.empty()) {
        edit_search search;
        ::EnumChildWindows(dialog, find_edit, reinterpret_cast<LPARAM>(&search));
        edit_ = search.found;
    }
    if (!start.empty())
        show_path_in_edit();
    return 0;
}

int folder_browser::on_selection_changed(HWND dialog, LPCITEMIDLIST item) {
    // Selection changes before BFFM_INITIALIZED are ignored, so they cannot overwrite the path
    // prepare computed.
    if (!dialog_initialised_)
        return 0;
    const std::wstring selected = path_of_item(item);
    if (!selected.empty()) {
        path_ = selected;
        apply_sub_folder(path_, sub_folder_, root_parent());
    }
    show_path_in_edit();
    if (sub_folder_.empty())
        ::SendMessageW(dialog, BFFM_ENABLEOK, 0, selected.empty() ? FALSE : TRUE);
    return 0;
}

// Returning 0 closes the dialog with the checked path as the answer; returning 1 keeps it open
// after the error box.
int folder_browser::on_validate_failed(HWND dialog, const wchar_t* typed) {
    const typed_path_check check = check_typed_path(typed ? typed : L"", root_parent());
    if (check.accepted) {
        path_ = check.path;
        typed_path_accepted_ = true;
        return 0;
    }
    show_browse_error(dialog, check.error);
    return 1;
}

std::wstring browse_folder(const std::wstring& initial, const std::wstring& sub_folder, const std::wstring& title) {
    folder_browser browser(title);
    return browser.browse(initial, sub_folder) ? browser.path() : std::wstring();
}

// Roots the dialog at the all-users Programs menu folder when it can be found; otherwise the whole
// tree is offered.
std::wstring browse_program_folder(const std::wstring& initial, const std::wstring& sub_folder,
                                   const std::wstring& title) {
    folder_browser browser(title);
    LPITEMIDLIST programs = nullptr;
    if (SUCCEEDED(::SHGetSpecialFolderLocation(nullptr, CSIDL_COMMON_PROGRAMS, &programs)))
        browser.set_root(programs);
    return browser.browse(initial, sub_folder) ? browser.path() : std::wstring();
}

} // namespace ov
