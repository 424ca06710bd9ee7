/*
 * Builds a PNG file in memory and writes it to disk. encode_png turns top-down BGR rows into RGB
 * scanlines, each led by a filter byte, and wraps them in a zlib stream of uncompressed stored
 * blocks. It then frames the IHDR, IDAT and IEND chunks, each with a big-endian length and a CRC.
 * save_png creates the target's folders and writes those bytes, and save_screen feeds it a capture
 * of the primary screen's rectangle.
 */
#include "tests/robot/png_file.hpp"

#include "tests/robot/robot_capture.hpp"

#include <windows.h>
#include <shlobj.h>

#include <array>
#include <fstream>
#include <stdexcept>

namespace ov::robot {

namespace {

std::uint32_t Crc32(const std::string& bytes, std::size_t from) {
    // Built once, on the first call, as a function-local static; every later call reuses the same
    // 256 entries.
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    // The register starts all ones and the result is inverted on return, so an empty range gives
    // 0.
    std::uint32_t crc = 0xFFFFFFFFu;
    // Covers bytes from `from` to the end, so PutChunk can skip the chunk's length field and
    // checksum only its type and data.
    for (std::size_t i = from; i < bytes.size(); ++i)
        crc = table[(crc ^ static_cast<std::uint8_t>(bytes[i])) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

// Most significant byte first: 300 gives the bytes 00 00 01 2C.
void PutBig32(std::string& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

void PutChunk(std::string& out, const char* type, const std::string& data) {
    PutBig32(out, static_cast<std::uint32_t>(data.size()));
    // Marks where the type begins, because the CRC covers the type and data but not the four
    // length bytes before them.
    const std::size_t typed_from = out.size();
    out.append(type, 4);
    out += data;
    PutBig32(out, Crc32(out, typed_from));
}

// A zlib stream of stored blocks (at most 65535 bytes each) and the Adler-32 of the data.
std::string StoredZlib(const std::string& raw) {
    std::string out("\x78\x01", 2);
    std::size_t at = 0;
    // A do-while, so an empty input still yields one final block of length 0. For 70000 bytes it
    // makes a non-final block of 65535 bytes, then a final block of 4465.
    do {
        const std::size_t length = std::min<std::size_t>(65535, raw.size() - at);
        const bool last = at + length == raw.size();
        out.push_back(last ? 1 : 0);
        // Each stored block header holds the length as two little-endian bytes, followed by its
        // one's complement.
        out.push_back(static_cast<char>(length & 0xFF));
        out.push_back(static_cast<char>(length >> 8));
        out.push_back(static_cast<char>(~length & 0xFF));
        out.push_back(static_cast<char>((~length >> 8) & 0xFF));
        out.append(raw, at, length);
        at += length;
    } while (at < raw.size());
    // Two running sums modulo 65521 over the raw bytes, appended big-endian as the stream's last
    // four bytes.
    std::uint32_t a = 1, b = 0;
    for (const char c : raw) {
        a = (a + static_cast<std::uint8_t>(c)) % 65521;
        b = (b + a) % 65521;
    }
    PutBig32(out, (b << 16) | a);
    return out;
}

} // namespace

std::string encode_png(int width, int height, const std::vector<std::uint8_t>& bgr) {
    // The pixel buffer must match exactly: a 2 by 2 picture needs 12 bytes, no more and no less.
    if (width <= 0 || height <= 0 || bgr.size() != static_cast<std::size_t>(width) * height * 3)
        throw std::runtime_error("a picture's pixels do not match its size");
    std::string raw;
    // Each scanline is one filter byte plus width * 3 colour bytes.
    raw.reserve(static_cast<std::size_t>(height) * (width * 3 + 1));
    for (int y = 0; y < height; ++y) {
        raw.push_back(0); // filter: none
        const std::uint8_t* row = bgr.data() + static_cast<std::size_t>(y) * width * 3;
        for (int x = 0; x < width; ++x) {
            // Reverses each pixel's BGR triple into the RGB order that the header declares.
            raw.push_back(static_cast<char>(row[x * 3 + 2]));
            raw.push_back(static_cast<char>(row[x * 3 + 1]));
            raw.push_back(static_cast<char>(row[x * 3]));
        }
    }
    std::string header;
    PutBig32(header, static_cast<std::uint32_t>(width));
    PutBig32(header, static_cast<std::uint32_t>(height));
    header += std::string("\x08\x02\x00\x00\x00", 5); // 8 bits, RGB, deflate, adaptive, no interlace
    std::string png("\x89PNG\r\n\x1a\n", 8);
    PutChunk(png, "IHDR", header);
    PutChunk(png, "IDAT", StoredZlib(raw));
    PutChunk(png, "IEND", {});
    return png;
}

void save_png(const std::wstring& path, int width, int height, const std::vector<std::uint8_t>& bgr) {
    const std::string png = encode_png(width, height, bgr);
    // The folder is everything before the last slash or backslash. A bare file name creates no
    // folder.
    const std::size_t slash = path.find_last_of(L"\\/");
    if (slash != std::wstring::npos) {
        std::wstring folder = path.substr(0, slash);
        for (wchar_t& c : folder)
            if (c == L'/')
                c = L'\\';
        // The result is not checked. If the folder still does not exist, the open below fails and
        // the flush check throws.
        SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr);
    }
    std::ofstream file(path.c_str(), std::ios::binary | std::ios::trunc);
    file.write(png.data(), static_cast<std::streamsize>(png.size()));
    // flush returns the stream, which tests false when opening or writing failed.
    if (!file.flush())
        throw std::runtime_error("cannot write a picture file");
}

void save_screen(const std::wstring& path) {
    // Only the primary screen, from its origin, at the size that GetSystemMetrics reports.
    const RECT screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    const detail::pixels shot = detail::capture_screen(screen);
    save_png(path, shot.width, shot.height, shot.bgr);
}

} // namespace ov::robot
