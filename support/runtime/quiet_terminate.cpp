// The handler std::terminate calls, for the setup program.
//
// The toolchain's default handler writes the name of the exception that ended the program to
// the standard error stream, which a GUI program does not have, and for that links the whole
// C++ name demangler (some 45 KiB). Defining the handler here, in an object linked into the
// program itself, keeps the library's one out. The program ends the same way: abort, which
// Windows reports as a crash.
#include <cstdlib>

namespace __gnu_cxx {

void __verbose_terminate_handler() { std::abort(); }

} // namespace __gnu_cxx
