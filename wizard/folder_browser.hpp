// The folder browser of the folder and shortcut pages: the shell's browse dialog with a start
// folder, a sub-folder appended to the selection, a checked edit box and an optional root.
#pragma once

#include <windows.h>
#include <shlobj.h>

#include <string>

namespace ov {

// --- Path rules of the browser, usable without the dialog ---

// Number of components of `tail` when `path` ends with it, component by component and without
// regard to case, with at least one further component of `path` in front; otherwise 0. A
// trailing backslash on either side does not count; either text longer than 259 characters
// gives 0.
int trailing_match(const std::wstring& path, const std::wstring& tail);

// Appends `sub_folder` to `path` unless `path` already ends with it; when `path` ends with a
// leading part of it ("...\Maker" and "Maker\Product"), only the rest is appended. Then, with
// a `root_parent`, `path` is made relative to it when it lies below it. Paths whose copies
// would exceed 259 characters are left as they are.
void apply_sub_folder(std::wstring& path, const std::wstring& sub_folder, const std::wstring& root_parent);

// The folder the dialog opens at: `path` (below `root_parent` when there is one) or its
// deepest existing ancestor; empty when no part of it exists or it is too long.
std::wstring start_folder(const std::wstring& path, const std::wstring& root_parent);

// Whether every character of `text` may appear in a path (backslashes and colons included,
// wildcards not).
bool is_valid_path_text(const std::wstring& text);

// Outcome of checking a path the user typed into the browser's edit box.
struct typed_path_check {
    bool accepted = false;
    DWORD error = 0;   // the reason of a refusal (a Windows error number or an HRESULT)
    std::wstring path; // the typed path made absolute, when accepted
};

// Checks a typed path: blanks and a trailing backslash removed, a bare drive taken as its
// root, an empty text as the current directory; relative text is qualified against
// `root_parent` when there is one (else against the current directory) and must stay below
// it. The folder need not exist. Refusals: ERROR_BAD_PATHNAME, 206 in HRESULT form for a text
// longer than 259 characters, or the error of the current directory calls.
typed_path_check check_typed_path(const std::wstring& typed, const std::wstring& root_parent);

// Type flags of the browser's error box: the exclamation mark, and right-to-left reading when
// the owner is laid out right to left or, without owner, when the interface language is
// written right to left.
UINT browse_error_box_type(HWND owner, bool language_is_right_to_left);

// The browser's error box: the system's sentence for `code`, the system's default caption.
void show_browse_error(HWND owner, DWORD code);

// --- The browser ---

class folder_browser {
public:
    explicit folder_browser(const std::wstring& title);
    ~folder_browser();
    folder_browser(const folder_browser&) = delete;
    folder_browser& operator=(const folder_browser&) = delete;

    // Opens the dialog starting at `initial` (its deepest existing folder); `sub_folder` is
    // appended to the selection. True when the user chose a folder; it is then in path().
    bool browse(const std::wstring& initial, const std::wstring& sub_folder);

    // Confines the tree to `root` (an absolute item identifier list, allocated with the task
    // allocator); the browser owns and frees it. Null: the whole shell namespace.
    void set_root(LPITEMIDLIST root);

    const std::wstring& path() const { return path_; }
    const std::wstring& sub_folder() const { return sub_folder_; }
    // The file-system path of the root's parent folder, computed once; empty without root.
    const std::wstring& root_parent();

private:
    static int CALLBACK dialog_callback(HWND dialog, UINT message, LPARAM param, LPARAM data);
    int on_initialized(HWND dialog);
    int on_selection_changed(HWND dialog, LPCITEMIDLIST item);
    int on_validate_failed(HWND dialog, const wchar_t* typed);
    void prepare(const std::wstring& initial, const std::wstring& sub_folder);
    void show_path_in_edit();

    std::wstring path_;
    std::wstring sub_folder_;
    std::wstring title_;
    LPITEMIDLIST root_ = nullptr;
    std::wstring root_parent_;
    bool com_initialised_ = false;
    bool dialog_initialised_ = false;
    bool typed_path_accepted_ = false;
    HWND edit_ = nullptr;
};

// The browser over the whole namespace: the chosen absolute folder, or empty when none.
std::wstring browse_folder(const std::wstring& initial, const std::wstring& sub_folder, const std::wstring& title);

// The browser confined to the common Programs folder of the Start menu: the chosen absolute
// folder, or empty when none.
std::wstring browse_program_folder(const std::wstring& initial, const std::wstring& sub_folder,
                                   const std::wstring& title);

} // namespace ov
