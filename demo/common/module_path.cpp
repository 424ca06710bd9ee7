/*
 * Asks GetModuleFileNameW for the running program's path, starting at MAX_PATH characters and
 * doubling the buffer whenever the answer fills it completely, which signals a cut path.
 */
#include "demo/common/module_path.hpp"

#include <windows.h>

namespace demo {

std::wstring ModulePath() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0)
            return {};
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2); // cut: try a larger buffer
    }
}

} // namespace demo
