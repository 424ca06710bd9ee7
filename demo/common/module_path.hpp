// The full path of the running program, for the demo programs that need to know where they
// are (the registration run names itself; the uninstaller finds its log beside itself).
#pragma once

#include <string>

namespace demo {

// Empty when the system cannot tell.
std::wstring ModulePath();

} // namespace demo
