// Vestrilo.exe, the demo product's main program: a small window that shows the product and
// the document it was asked to open. Started with "/Register /Background" it registers the
// product's document type (".vestrilo") for all users and ends with exit code -10, which is
// what the setup program expects from a successful registration run. "/Unregister" removes
// that registration again (the uninstaller's counterpart).
#include "demo/common/command_line.hpp"
#include "demo/common/document_type.hpp"
#include "demo/common/instance_unit.hpp"
#include "demo/common/module_path.hpp"
#include "demo/common/text_window.hpp"

#include <windows.h>

#include <string>
#include <vector>

namespace {

const int kRegisteredExitCode = -10;

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int show)
{
  const std::vector<std::wstring> args = demo::CommandLineArguments();
  if (demo::HasSwitch(args, L"/Register"))
    return demo::RegisterDocumentType(demo::ModulePath()) ? kRegisteredExitCode : 1;
  if (demo::HasSwitch(args, L"/Unregister"))
    return demo::UnregisterDocumentType() ? 0 : 1;
  // While its window is open the product counts as running for the setup program.
  const demo::instance_unit running;
  std::wstring document;
  for (const std::wstring& arg : args)
    if (!arg.empty() && arg[0] != L'/')
      document = arg;
  demo::text_window window = {L"VestriloMainWindow", L"Vestrilo 1.22", 480, 320,
                              L"Vestrilo 1.22\nOrvane & Drey\n\n"};
  window.text += document.empty() ? std::wstring(L"No document open.") : L"Document: " + document;
  return demo::RunTextWindow(instance, show, window);
}
