// The setup program: its start-up checks, its application object and its entry.
#include "app/install_app.hpp"
#include "app/startup_checks.hpp"
#include "wizard/install_wizard.hpp"

#include <windows.h>

// The start-up checks must run before every other dynamic initialiser of the program, the
// instance registration of the support library and the application object included: the
// processor and system check comes first, then the registration (which the checks make
// themselves, so that its place does not depend on the link order of the libraries), then the
// conversion check. Within one translation unit the definition order would place them before
// theApp, but not before initialisers of other units; init_priority does, for the whole
// program, and places theApp after them as well.
__attribute__((init_priority(200))) static StartupChecks startupChecks;

CInstallApp theApp(&RunInstallWizard);

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE previous, LPWSTR commandLine, int show) {
    return AfxWinMain(instance, previous, commandLine, show);
}
