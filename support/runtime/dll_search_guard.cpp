// Linked into each of the product's programs (Setup.exe, the uninstaller, ovpack.exe): restricts
// the DLL search to the system folder before any other code of the program runs. Priority 101 is
// the first a program may take: it comes before every other dynamic initialiser, the start-up
// checks (200) and those of the libraries (default priority) included. The loader has then only
// loaded the program's static imports, which are known system DLLs.
#include "support/runtime/system_dlls.hpp"

namespace {

struct DllSearchGuard {
    DllSearchGuard() { ov::RestrictDllSearch(); }
};

__attribute__((init_priority(101))) DllSearchGuard dllSearchGuard;

} // namespace
