// The common controls for Setup.exe without importing comctl32.dll.
//
// A DLL the program imports is loaded, and its initialisation run, before any code of the
// program: comctl32's initialisation may itself load DLLs by name (theming), which Windows would
// then still look for in the program's folder first. Linked into the program itself, this object
// defines the import pointers through which the program calls the few comctl32 functions it uses
// (as tick_count64.cpp does for GetTickCount64), so that the import disappears; the functions are
// bound on first use, once the DLL search is restricted to the system folder
// (dll_search_guard.cpp). comctl32 is asked for by name: the program's manifest makes the system
// answer with its version 6 from the side-by-side store.
#include <windows.h>

#include <commctrl.h>

namespace {

HMODULE CommonControls() {
    static HMODULE module = LoadLibraryW(L"comctl32.dll");
    return module;
}

template <class Function> Function Bound(const char* name) {
    const HMODULE module = CommonControls();
    return module ? reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name))) : nullptr;
}

using InitCommonControlsExFunction = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);
using ImageListCreateFunction = HIMAGELIST(WINAPI*)(int, int, UINT, int, int);
using ImageListDestroyFunction = BOOL(WINAPI*)(HIMAGELIST);
using ImageListGetImageCountFunction = int(WINAPI*)(HIMAGELIST);
using ImageListReplaceIconFunction = int(WINAPI*)(HIMAGELIST, int, HICON);

BOOL WINAPI BoundInitCommonControlsEx(const INITCOMMONCONTROLSEX* controls) {
    static const auto function = Bound<InitCommonControlsExFunction>("InitCommonControlsEx");
    return function ? function(controls) : FALSE;
}

HIMAGELIST WINAPI BoundImageListCreate(int cx, int cy, UINT flags, int initial, int grow) {
    static const auto function = Bound<ImageListCreateFunction>("ImageList_Create");
    return function ? function(cx, cy, flags, initial, grow) : nullptr;
}

BOOL WINAPI BoundImageListDestroy(HIMAGELIST list) {
    static const auto function = Bound<ImageListDestroyFunction>("ImageList_Destroy");
    return function ? function(list) : FALSE;
}

int WINAPI BoundImageListGetImageCount(HIMAGELIST list) {
    static const auto function = Bound<ImageListGetImageCountFunction>("ImageList_GetImageCount");
    return function ? function(list) : 0;
}

int WINAPI BoundImageListReplaceIcon(HIMAGELIST list, int index, HICON icon) {
    static const auto function = Bound<ImageListReplaceIconFunction>("ImageList_ReplaceIcon");
    return function ? function(list, index, icon) : -1;
}

} // namespace

// The import pointers the callers read (their assembler names, as the compiler spells them).
extern "C" {
extern InitCommonControlsExFunction ov_init_common_controls_ex_import __asm__("__imp__InitCommonControlsEx@4");
InitCommonControlsExFunction ov_init_common_controls_ex_import = &BoundInitCommonControlsEx;
extern ImageListCreateFunction ov_image_list_create_import __asm__("__imp__ImageList_Create@20");
ImageListCreateFunction ov_image_list_create_import = &BoundImageListCreate;
extern ImageListDestroyFunction ov_image_list_destroy_import __asm__("__imp__ImageList_Destroy@4");
ImageListDestroyFunction ov_image_list_destroy_import = &BoundImageListDestroy;
extern ImageListGetImageCountFunction ov_image_list_get_image_count_import __asm__("__imp__ImageList_GetImageCount@4");
ImageListGetImageCountFunction ov_image_list_get_image_count_import = &BoundImageListGetImageCount;
extern ImageListReplaceIconFunction ov_image_list_replace_icon_import __asm__("__imp__ImageList_ReplaceIcon@12");
ImageListReplaceIconFunction ov_image_list_replace_icon_import = &BoundImageListReplaceIcon;
}
