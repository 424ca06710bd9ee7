#include "support/runtime/system_dlls.hpp"

#include <cwchar>

namespace ov {

namespace {

// The flag of SetDefaultDllDirectories (the Windows 7 headers lack it without the update).
constexpr DWORD SearchSystem32 = 0x00000800; // LOAD_LIBRARY_SEARCH_SYSTEM32

// DLLs that the system's own components load by name on behalf of a program (theming, drawing,
// shell, COM, security, sound, networking), the ones planted DLLs are named after. Loaded from
// the system folder in advance; a DLL this Windows does not have is skipped.
constexpr const wchar_t* PreloadedDlls[] = {
    L"version.dll",  L"uxtheme.dll", L"dwmapi.dll",  L"propsys.dll", L"cryptbase.dll", L"userenv.dll",
    L"profapi.dll",  L"apphelp.dll", L"winmm.dll",   L"oleacc.dll",  L"sspicli.dll",   L"ntmarta.dll",
    L"setupapi.dll", L"msimg32.dll", L"clbcatq.dll", L"comres.dll",  L"winspool.drv",
};

} // namespace

HMODULE LoadSystemLibrary(const wchar_t* name) {
    wchar_t path[MAX_PATH];
    const UINT length = GetSystemDirectoryW(path, MAX_PATH);
    const std::size_t name_length = std::wcslen(name);
    if (length == 0 || length + 1 + name_length >= MAX_PATH)
        return nullptr;
    path[length] = L'\\';
    std::wmemcpy(path + length + 1, name, name_length + 1);
    // With a full path, LOAD_WITH_ALTERED_SEARCH_PATH searches the DLL's own dependencies in its
    // folder (the system folder) first instead of the program's.
    return LoadLibraryExW(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

bool RestrictDllSearch() {
    // kernel32 is loaded in every process before any of its code runs.
    const HMODULE kernel32 = GetModuleHandleW(L"kernel32.dll");
    using SetDefaultDllDirectoriesFunction = BOOL(WINAPI*)(DWORD);
    const auto set_default = reinterpret_cast<SetDefaultDllDirectoriesFunction>(
        reinterpret_cast<void*>(GetProcAddress(kernel32, "SetDefaultDllDirectories")));
    const bool restricted = set_default && set_default(SearchSystem32);
    if (!restricted) {
        using SetDllDirectoryFunction = BOOL(WINAPI*)(LPCWSTR);
        if (const auto set_directory = reinterpret_cast<SetDllDirectoryFunction>(
                reinterpret_cast<void*>(GetProcAddress(kernel32, "SetDllDirectoryW"))))
            set_directory(L"");
    }
    for (const wchar_t* name : PreloadedDlls)
        LoadSystemLibrary(name);
    return restricted;
}

} // namespace ov
