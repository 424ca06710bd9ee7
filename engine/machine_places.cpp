/*
 * Builds the list of this machine's places for the product from the names of a log's header and
 * the shell's special folders, and checks the two folders a header names before they are used.
 * Every folder goes through IsPlainFullPath before it joins a list, and a special folder the shell
 * cannot supply comes back empty and is left out. ToUtf16 copies each wchar_t unit into a char16_t
 * unit, which keeps the text unchanged where wchar_t is 16 bits, as on Windows.
 */
#include "engine/machine_places.hpp"

#include "engine/uninstall_log.hpp"

#include <windows.h>
#include <shlobj.h>

namespace ov {
namespace {

// An empty string when the call fails; MachineProductPlaces and AcceptedShortcutFolder skip an
// empty folder.
std::wstring SpecialFolder(int csidl) {
    wchar_t buffer[MAX_PATH + 1] = {};
    return SHGetSpecialFolderPathW(nullptr, buffer, csidl, FALSE) ? std::wstring(buffer) : std::wstring();
}

void AddFolder(std::vector<std::u16string>& folders, const std::wstring& folder) {
    if (IsPlainFullPath(ToUtf16(folder)))
        folders.push_back(ToUtf16(folder));
}

} // namespace

std::u16string ToUtf16(const std::wstring& text) { return std::u16string(text.begin(), text.end()); }

ProductPlaces MachineProductPlaces(const ProductPlaceNames& names) {
    ProductPlaces places;
    AddFolder(places.folders, names.install_folder);
    AddFolder(places.folders, names.shortcut_folder);
    // The maker's folder is added below both the machine's and the user's application-data
    // folders, and only when both the shell folder and the maker's folder name are known.
    for (int csidl : {CSIDL_COMMON_APPDATA, CSIDL_APPDATA}) {
        const std::wstring data = SpecialFolder(csidl);
        if (!data.empty() && !names.maker_folder.empty())
            AddFolder(places.folders, data + L"\\" + names.maker_folder);
    }
    for (int csidl : {CSIDL_COMMON_DESKTOPDIRECTORY, CSIDL_DESKTOPDIRECTORY})
        AddFolder(places.desktops, SpecialFolder(csidl));
    places.product_name = ToUtf16(names.product_name);
    if (!names.uninstall_key_name.empty())
        places.uninstall_key_line = ToUtf16(UninstallKeyLogPrefix + names.uninstall_key_name);
    return places;
}

std::wstring AcceptedInstallFolder(const std::wstring& logged, const std::wstring& log_folder) {
    const std::u16string folder = ToUtf16(logged);
    const std::u16string log = ToUtf16(log_folder);
    // The logged folder is kept only when the log lies in it or below it; otherwise the log's own
    // folder is used if it is a plain full path, and an empty result otherwise.
    if (IsSamePlace(log, folder) || IsInsideFolder(log, folder))
        return logged;
    return IsPlainFullPath(log) ? log_folder : std::wstring();
}

std::wstring AcceptedShortcutFolder(const std::wstring& logged) {
    // IsInsideFolder needs at least one component below the Programs folder, so the Programs
    // folder itself is not accepted.
    for (int csidl : {CSIDL_COMMON_PROGRAMS, CSIDL_PROGRAMS}) {
        const std::wstring programs = SpecialFolder(csidl);
        if (!programs.empty() && IsInsideFolder(ToUtf16(logged), ToUtf16(programs)))
            return logged;
    }
    return {};
}

} // namespace ov
