// Test helper (Windows, header-only): a link standing for a folder, as a standard user can
// place one. Windows makes a directory symbolic link. Wine 8 makes neither links nor
// junctions, but it shows a Unix symbolic link to a folder as a reparse point: under Wine the
// link is made by the Unix `ln` (Wine starts Unix programs) between the Unix names of the two
// paths.
#pragma once

#include <windows.h>

#include <string>

namespace ovtest {

namespace folder_link_detail {

// Wine's Unix name of a Windows path (a buffer from the process heap), or empty outside Wine.
inline std::string UnixName(const std::wstring& path) {
    using UnixNameFunction = char*(CDECL*)(const wchar_t*);
    const auto function = reinterpret_cast<UnixNameFunction>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (!function)
        return {};
    char* name = function(path.c_str());
    if (!name)
        return {};
    std::string text = name;
    HeapFree(GetProcessHeap(), 0, name);
    return text;
}

// Starts a Unix tool. Wine cannot wait for a Unix program's end nor give its exit code: the
// caller waits for the result itself (WaitFor).
inline bool RunUnixTool(const wchar_t* tool, const std::string& arguments) {
    std::wstring command = std::wstring(tool) + L" " + std::wstring(arguments.begin(), arguments.end());
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // The handles Wine gives back for a Unix program cannot be waited on.
    return CreateProcessW(tool, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process) !=
           FALSE;
}

// Wine splits a Unix program's command line by the Windows rules.
inline std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// Waits up to ten seconds until `done` holds.
template <typename Condition> bool WaitFor(Condition done) {
    for (int tries = 0; tries < 200; ++tries) {
        if (done())
            return true;
        Sleep(50);
    }
    return done();
}

} // namespace folder_link_detail

inline bool RunningUnderWine() { return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

// Makes `link` (which must not exist; its parent must) stand for the folder `target`.
inline bool MakeFolderLink(const std::wstring& link, const std::wstring& target) {
    using namespace folder_link_detail;
    if (!RunningUnderWine())
        return CreateSymbolicLinkW(link.c_str(), target.c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY) != FALSE;
    // The link's own Unix name: its parent's, and its name.
    const std::size_t separator = link.find_last_of(L'\\');
    const std::string parent = UnixName(link.substr(0, separator));
    const std::string target_name = UnixName(target);
    if (parent.empty() || target_name.empty())
        return false;
    const std::wstring name = link.substr(separator + 1);
    const std::string link_name = parent + "/" + std::string(name.begin(), name.end());
    return RunUnixTool(L"Z:\\bin\\ln", "-s " + Quoted(target_name) + " " + Quoted(link_name)) &&
           WaitFor([&] { return GetFileAttributesW(link.c_str()) != INVALID_FILE_ATTRIBUTES; });
}

// Removes the link (not what it stands for).
inline bool RemoveFolderLink(const std::wstring& link) {
    using namespace folder_link_detail;
    if (!RunningUnderWine())
        return RemoveDirectoryW(link.c_str()) != FALSE;
    const std::string name = UnixName(link);
    return !name.empty() && RunUnixTool(L"Z:\\bin\\rm", "-f " + Quoted(name)) &&
           WaitFor([&] { return GetFileAttributesW(link.c_str()) == INVALID_FILE_ATTRIBUTES; });
}

} // namespace ovtest
