#include "wizard/separator_line.hpp"

namespace ov {

std::wstring ComposeSeparatorLine(const std::wstring& title, int room, int padded_title_extent, int dash_extent) {
    std::wstring padded;
    if (!title.empty()) {
        padded = L" " + title + L" ";
        room -= padded_title_extent;
    }
    // A font that reports no width for "-" would otherwise divide by zero.
    const int count = dash_extent > 0 ? room / dash_extent : 0;
    const auto dashes = [](int n) { return std::wstring(n > 0 ? std::size_t(n) : 0, L'-'); };
    std::wstring line = title.empty() ? dashes(count) : dashes(count / 2) + padded + dashes((count + 1) / 2);
    return line + L"\r\n";
}

} // namespace ov
