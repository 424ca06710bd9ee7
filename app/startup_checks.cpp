// The checks that run before the application object exists.
#include "app/startup_checks.hpp"

#include "support/instances.hpp"

#include <boost/filesystem/path.hpp>

#include <cwchar>
#include <locale>

namespace {

// Set once the processor and system check passed; constant-initialised, so it reads false
// before any dynamic initialiser ran.
constinit bool g_systemCheckPassed = false;

// Ends the process at once: ExitProcess runs no static destructors and no atexit handlers, so
// this process's unit of the instance semaphore is given back first.
[[noreturn]] void EndProcess(UINT exitCode) {
    ov::UnregisterInstance();
    ExitProcess(exitCode);
}

} // namespace

const wchar_t* SystemCheckMessage(bool sse2, const OSVERSIONINFOEXW* version) {
    if (!sse2)
        return IncompatibleSystemMessage;
    if (!version)
        return VersionQueryFailedMessage;
    if (version->dwMajorVersion != 5)
        return nullptr;
    switch (version->dwMinorVersion) {
    case 1: // Windows XP
        return version->wServicePackMajor >= 3 ? nullptr : IncompatibleSystemMessage;
    case 2: // Windows Server 2003, Windows XP x64
        return version->wServicePackMajor >= 2 ? nullptr : IncompatibleSystemMessage;
    default: // Windows 2000
        return UnknownSystemMessage;
    }
}

void RunSystemCheck() {
    const bool sse2 = IsProcessorFeaturePresent(PF_XMMI64_INSTRUCTIONS_AVAILABLE) != FALSE;
    OSVERSIONINFOEXW version{};
    version.dwOSVersionInfoSize = sizeof version;
    const bool known = sse2 && GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&version));
    if (const wchar_t* message = SystemCheckMessage(sse2, known ? &version : nullptr)) {
        MessageBoxW(nullptr, message, nullptr, MB_ICONERROR);
        EndProcess(IncompatibleSystemExitCode);
    }
    g_systemCheckPassed = true;
}

bool SystemCheckPassed() { return g_systemCheckPassed; }

bool GlobalLocaleFacetPresent() { return std::has_facet<std::codecvt<wchar_t, char, std::mbstate_t>>(std::locale()); }

bool FileNameFacetPresent() {
    // Asking for it builds it on first use; a runtime without it throws. (Its max_length()
    // says nothing: the Windows file-name facet answers 0.)
    [[maybe_unused]] const boost::filesystem::path::codecvt_type& facet = boost::filesystem::path::codecvt();
    return true;
}

bool ConversionFacetsAvailable(FacetProbe globalLocale, FacetProbe fileNames) {
    for (FacetProbe probe : {globalLocale, fileNames}) {
        try {
            if (!probe || !probe())
                return false;
        } catch (...) {
            return false;
        }
    }
    return true;
}

void RunConversionCheck() {
    if (ConversionFacetsAvailable())
        return;
    MessageBoxW(nullptr, InitializationErrorMessage, nullptr, MB_ICONERROR | MB_TASKMODAL | MB_SETFOREGROUND);
    EndProcess(InitializationErrorExitCode);
}

StartupChecks::StartupChecks() {
    RunSystemCheck();
    ov::RegisterInstance(); // its result is kept by the instance tracking (IsInstanceRegistered)
    RunConversionCheck();
}
