// Test helper (Windows, header-only): one argument of a command line, quoted the way
// CommandLineToArgvW and the C runtime undo it.
#pragma once

#include <cstddef>
#include <string>

namespace ovtest {

inline std::wstring QuoteArgument(const std::wstring& arg) {
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted.push_back(c);
    }
    quoted.append(backslashes * 2, L'\\');
    return quoted + L"\"";
}

} // namespace ovtest
