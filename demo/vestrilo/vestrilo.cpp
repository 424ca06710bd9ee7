// Vestrilo.exe, the demo product's main program: a small window that shows the product and
// the document it was asked to open. Started with "/Register /Background" it registers the
// product's document type (".vestrilo") for all users and ends with exit code -10, which is
// what the setup program expects from a successful registration run. "/Unregister" removes
// that registration again (the uninstaller's counterpart). While it runs, it is registered in
// the product family's instance semaphore (support/instances), as the setup program is: a
// setup program started meanwhile asks the user to close it first.
#include "demo/common/command_line.hpp"
#include "demo/common/document_type.hpp"
#include "demo/common/module_path.hpp"
#include "demo/common/text_window.hpp"
#include "support/instances.hpp"

#include <windows.h>

#include <string>
#include <vector>

namespace {

const int kRegisteredExitCode = -10;

// The build gives the version (demo/CMakeLists.txt); the version resource says the same.
#ifndef VESTRILO_MAJOR
#define VESTRILO_MAJOR 1
#define VESTRILO_MINOR 22
#endif
const std::wstring kTitle = L"Vestrilo " + std::to_wstring(VESTRILO_MAJOR) + L"." + std::to_wstring(VESTRILO_MINOR);

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int show) {
    // Linking support/instances registers the process among its static initialisers; asking
    // here keeps that object in the program and says why it is there.
    ov::RegisterInstance();
    const std::vector<std::wstring> args = demo::CommandLineArguments();
    if (demo::HasSwitch(args, L"/Register"))
        return demo::RegisterDocumentType(demo::ModulePath()) ? kRegisteredExitCode : 1;
    if (demo::HasSwitch(args, L"/Unregister"))
        return demo::UnregisterDocumentType() ? 0 : 1;
    std::wstring document;
    for (const std::wstring& arg : args)
        if (!arg.empty() && arg[0] != L'/')
            document = arg;
    demo::text_window window = {L"VestriloMainWindow", kTitle.c_str(), 480, 320, kTitle + L"\nOrvane & Drey\n\n"};
    window.text += document.empty() ? std::wstring(L"No document open.") : L"Document: " + document;
    return demo::RunTextWindow(instance, show, window);
}
