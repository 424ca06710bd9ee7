#include "wizard/option_summary.hpp"

#include "support/language.hpp"

#include <windows.h>
#include <shlwapi.h>

namespace ov {

std::wstring QuotePathSpaces(const std::wstring& path) {
    wchar_t buffer[MAX_PATH];
    // PathQuoteSpacesW needs room for the two quotation marks and the terminator.
    if (path.size() + 3 > MAX_PATH)
        return path;
    path.copy(buffer, path.size());
    buffer[path.size()] = L'\0';
    PathQuoteSpacesW(buffer);
    return buffer;
}

std::vector<LogLine> BuildOptionSummary(const InstallOptions& options) {
    std::vector<LogLine> lines;
    lines.push_back({LoadText(TextBaseId + 100, {options.product_title}) + L"\r\n", false});
    lines.push_back({LoadText(TextBaseId + 122), true});
    lines.push_back({LoadText(TextBaseId + 123, {QuotePathSpaces(options.install_folder)}) + L"\r\n", false});
    if (options.start_menu_shortcut)
        lines.push_back({LoadText(TextBaseId + 124, {QuotePathSpaces(options.start_menu_folder)}) + L"\r\n", false});
    if (options.desktop_shortcut)
        lines.push_back({LoadText(TextBaseId + 125) + L"\r\n", false});
    return lines;
}

} // namespace ov
