// DLLs from the system folder only. A program started from a download folder must not load a
// DLL that someone placed beside it: Windows searches the program's own folder first for every
// DLL that is not one of its known system DLLs, whether the program imports it or asks for it
// by name (or a system DLL does so on the program's behalf). The programs therefore import only
// the known system DLLs (comctl32 comes through the manifest), load every other one by its full
// path in the system folder, and restrict the search path before any other code runs.
#pragma once

#include <windows.h>

namespace ov {

// Restricts where DLLs asked for by name are searched to the system folder
// (SetDefaultDllDirectories, bound at run time); where the system lacks it (Windows XP and
// Windows 7 without its update), takes at least the current folder out of the search
// (SetDllDirectoryW(L"")). Then loads the DLLs that the system's own components ask for by name
// (theming, shell, COM, security, sound...) from the system folder by their full path, so that
// those later requests find them loaded whatever path they search: the only protection where the
// search cannot be restricted, and one for the system's delay-load resolution, which under some
// systems (Wine) searches the program's folder first regardless. Returns true when the search was
// restricted to the system folder.
bool RestrictDllSearch();

// The DLL `name` (a file name such as L"version.dll") from the system folder by its full path,
// its own dependencies searched from there too; null when it cannot be loaded.
HMODULE LoadSystemLibrary(const wchar_t* name);

} // namespace ov
