/*
 * Splits the process's command line with CommandLineToArgvW and drops the program's own name;
 * HasSwitch matches whole arguments, ignoring case.
 */
#include "demo/common/command_line.hpp"

#include <windows.h>
#include <shellapi.h>

namespace demo {

std::vector<std::wstring> CommandLineArguments() {
    std::vector<std::wstring> args;
    int count = 0;
    if (LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count)) {
        // Starts at 1 to skip argv[0]; a failed split leaves the list empty.
        for (int i = 1; i < count; ++i)
            args.emplace_back(argv[i]);
        LocalFree(argv);
    }
    return args;
}

bool HasSwitch(const std::vector<std::wstring>& args, const wchar_t* name) {
    for (const std::wstring& arg : args)
        if (lstrcmpiW(arg.c_str(), name) == 0)
            return true;
    return false;
}

} // namespace demo
