// Pictures saved as PNG files: 24-bit RGB, the image data kept in "stored" deflate blocks (no
// compression, so no zlib), which every PNG reader accepts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ov::robot {

// `bgr`: top-down rows of width * 3 bytes (blue, green, red), no padding, as the robot's
// screen capture gives them. Creates missing folders of the path. Throws std::runtime_error
// when the file cannot be written.
void save_png(const std::wstring& path, int width, int height, const std::vector<std::uint8_t>& bgr);

// The bytes of such a file, for the tests of the writer itself.
std::string encode_png(int width, int height, const std::vector<std::uint8_t>& bgr);

// What the whole screen shows, saved as a PNG file (folders created).
void save_screen(const std::wstring& path);

} // namespace ov::robot
