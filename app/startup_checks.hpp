// The checks that decide whether the setup program starts at all. They run while static
// objects are constructed, before the application object exists, in this order:
//   1. processor and system (SSE2; Windows XP SP3, Server 2003 / XP x64 SP2 or later): exit 1;
//   2. registration of this process in the instance semaphore;
//   3. the text-conversion facets of the runtime: exit -11.
// Only these checks end the process with an exit code of its own; everything after them
// reports through message boxes.
#pragma once

#include <windows.h>

// The words of the processor and system check.
inline constexpr wchar_t IncompatibleSystemMessage[] =
    L"This Version is not compatible with your Configuration.\n\n"
    L"Cette version n'est pas compatible avec votre configuration.\n\n"
    L"Diese Version ist nicht mit Ihrer Konfiguration kompatibel.";
inline constexpr wchar_t VersionQueryFailedMessage[] = L"GetVersionEx() failed";
inline constexpr wchar_t UnknownSystemMessage[] = L"Unknown System Version";
inline constexpr wchar_t InitializationErrorMessage[] = L"Initialization Error";

inline constexpr UINT IncompatibleSystemExitCode = 1;
inline constexpr UINT InitializationErrorExitCode = static_cast<UINT>(-11);

// The decision of the processor and system check: the message to show and end with, or null
// when the program may run. `version` is null when GetVersionExW failed.
const wchar_t* SystemCheckMessage(bool sse2, const OSVERSIONINFOEXW* version);

// Asks the processor and the system and decides; on failure shows the message (no owner, the
// system's caption, an error icon) and ends the process with exit code 1. On success records
// that the check passed.
void RunSystemCheck();

// Whether RunSystemCheck passed in this process. InitInstance refuses to go on without it.
bool SystemCheckPassed();

// A probe of one conversion facet: true when it can be had (it may also throw, which counts
// as missing).
using FacetProbe = bool (*)();

// The conversion facet of the global locale (wchar_t to char).
bool GlobalLocaleFacetPresent();
// The file-name conversion facet of the filesystem library.
bool FileNameFacetPresent();

// The decision of the text-conversion check: both facets obtainable.
bool ConversionFacetsAvailable(FacetProbe globalLocale = GlobalLocaleFacetPresent,
                               FacetProbe fileNames = FileNameFacetPresent);

// The text-conversion check; on failure shows "Initialization Error" and ends the process
// with exit code -11, after giving back this process's unit of the instance semaphore.
void RunConversionCheck();

// All start-up checks in their order (system, instance registration, conversion). The
// program constructs one StartupChecks object before its application object.
struct StartupChecks {
    StartupChecks();
};
