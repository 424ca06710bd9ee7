// Inside the robot: the screen's pixels of a rectangle, shared by pictures and the reading of
// a message box's icon.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

namespace ov::robot::detail {

struct pixels {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> bgr; // top-down rows of width * 3 bytes, no padding
};

// What the screen shows in `area` (screen coordinates).
pixels capture_screen(const RECT& area);
// Draws into a 24-bit bitmap of the given size, first filled with `background`.
pixels render(int width, int height, COLORREF background, void (*draw)(HDC, const void*), const void* data);

} // namespace ov::robot::detail
