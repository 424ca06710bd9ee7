/*
 * Builds the log lines the progress page shows before installing: a title line, a heading flagged
 * as separator, the quoted folder, and one line per chosen shortcut, each text loaded in the
 * interface language.
 */
#include "wizard/option_summary.hpp"

#include "support/language.hpp"
#include "support/text_ids.hpp"

#include <windows.h>
#include <shlwapi.h>

namespace ov {

std::wstring QuotePathSpaces(const std::wstring& path) {
    wchar_t buffer[MAX_PATH];
    // PathQuoteSpacesW needs room for the two quotation marks and the terminator.
    if (path.size() + 3 > MAX_PATH)
        return path;
    // std::wstring::copy writes no terminator, so one is set by hand. For example, a path of 257
    // characters passes the check (257 + 3 = 260), while 258 characters gives 261 and is returned
    // unquoted.
    path.copy(buffer, path.size());
    buffer[path.size()] = L'\0';
    PathQuoteSpacesW(buffer);
    return buffer;
}

std::vector<LogLine> BuildOptionSummary(const InstallOptions& options) {
    std::vector<LogLine> lines;
    lines.push_back({LoadText(TextProductInstallation, {options.product_title}) + L"\r\n", false});
    // The heading has no line break of its own: its separator flag makes the display draw it as a
    // titled rule.
    lines.push_back({LoadText(TextInstallationOptions), true});
    lines.push_back({LoadText(TextOptionFolder, {QuotePathSpaces(options.install_folder)}) + L"\r\n", false});
    // The menu folder is listed only when that shortcut was chosen; the desktop line has no path.
    if (options.start_menu_shortcut)
        lines.push_back(
            {LoadText(TextOptionMenuShortcut, {QuotePathSpaces(options.start_menu_folder)}) + L"\r\n", false});
    if (options.desktop_shortcut)
        lines.push_back({LoadText(TextOptionDesktopShortcut) + L"\r\n", false});
    return lines;
}

} // namespace ov
