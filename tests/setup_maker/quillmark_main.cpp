// The made-up product's main program: it has nothing to show; its registration run
// (" /Register /Background") answers -10, as a product's main program must.
#include <windows.h>

#include <cwchar>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR command_line, int) {
    return std::wcsstr(command_line, L"/Register") ? -10 : 0;
}
