// The arguments a demo program was started with, split as the C runtime splits them.
#pragma once

#include <string>
#include <vector>

namespace demo {

// The arguments after the program's own name.
std::vector<std::wstring> CommandLineArguments();

// Whether `name` ("/Register") is among the arguments, ignoring case.
bool HasSwitch(const std::vector<std::wstring>& args, const wchar_t* name);

} // namespace demo
