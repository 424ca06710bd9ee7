// A main program whose registration run forgets the agreed answer: started with
// " /Register /Background" (or anything else) it ends at once with exit code 0, which the setup
// program must count as a failed registration without stopping the installation.
#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { return 0; }
