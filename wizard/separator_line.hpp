// The separator lines of the installation log: dashes as wide as the log, with an optional
// title in their middle.
#pragma once

#include <string>

namespace ov {

// The separator line (with its closing "\r\n") for `room` pixels of log width, dashes of
// `dash_extent` pixels each, and `title` (empty: dashes only). A title goes in set off by a
// blank on each side; `padded_title_extent` is the width of " " + title + " ". A room too
// small for a dash gives no dashes.
std::wstring ComposeSeparatorLine(const std::wstring& title, int room, int padded_title_extent, int dash_extent);

} // namespace ov
