// Reading Uninstall.ulog, the record the installation left beside the uninstaller, with the
// project's log reader. The uninstaller only acts on a log it could read to its end: a missing
// file, a damaged header or a bad entry line refuses the whole removal.
#pragma once

#include "engine/log_parser.hpp"

#include <string>

namespace demo {

struct uninstall_log {
    bool readable = false;
    std::wstring problem;     // why it cannot be used, for the user ("the file does not exist")
    ov::LogContents contents; // what the reader took from it
};

uninstall_log ReadUninstallLog(const std::wstring& path);

// A path of the log in the wide form the system functions take.
std::wstring ToWide(const std::u16string& text);

} // namespace demo
