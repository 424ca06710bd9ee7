// The summary of the chosen options that the progress page shows before the installation.
#pragma once

#include <string>
#include <vector>

namespace ov {

struct LogLine {
    std::wstring text;
    bool separator = false;
};

struct InstallOptions {
    std::wstring product_title;
    std::wstring install_folder;
    std::wstring start_menu_folder;
    bool start_menu_shortcut = false;
    bool desktop_shortcut = false;
};

// The log lines of the summary in the current interface language: the installation's title,
// a separator with the options' heading, the folder, then one line per shortcut chosen.
std::vector<LogLine> BuildOptionSummary(const InstallOptions& options);

// `path` in double quotation marks when it contains a blank (PathQuoteSpacesW in a buffer of
// 260 characters); a path too long to be quoted there is returned as it is.
std::wstring QuotePathSpaces(const std::wstring& path);

} // namespace ov
