/*
 * Converts between UTF-16 and UTF-8 without failing: each malformed unit or byte becomes U+FFFD.
 * Paths go through these conversions on non-Windows systems, while on Windows the 16-bit units are
 * copied as they are.
 */
#include "payload/utf16.hpp"

#include <cstdint>

namespace ov {

namespace {

constexpr char32_t replacement = 0xFFFD;

// Picks one to four bytes by range; U+00E9 gives 0xC0|3 = C3 and 0x80|0x29 = A9.
void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// U+1F600 minus 0x10000 is 0xF600; its top ten bits 0x3D give D83D and its low ten bits 0x200 give
// DE00.
void append_utf16(std::u16string& out, char32_t c) {
    if (c < 0x10000) {
        out += static_cast<char16_t>(c);
    } else {
        c -= 0x10000;
        out += static_cast<char16_t>(0xD800 | (c >> 10));
        out += static_cast<char16_t>(0xDC00 | (c & 0x3FF));
    }
}

bool is_high_surrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool is_low_surrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

} // namespace

std::string utf8_from_utf16(std::u16string_view text) {
    std::string out;
    // Every unit produces at least one byte, so the input length is a lower bound.
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (is_high_surrogate(c) && i + 1 < text.size() && is_low_surrogate(text[i + 1])) {
            // D83D followed by DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (is_high_surrogate(c) || is_low_surrogate(c)) {
            // A lone surrogate of either kind becomes one U+FFFD.
            c = replacement;
        }
        append_utf8(out, c);
    }
    return out;
}

std::u16string utf16_from_utf8(std::string_view text) {
    std::u16string out;
    // UTF-8 never yields more UTF-16 units than it has bytes.
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        char32_t c = 0;
        if (lead < 0x80) {
            length = 1;
            c = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
            c = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            c = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            c = lead & 0x07;
        }
        // Lead bytes 80-BF and F8-FF leave length at 0, and a sequence cut short by the end of the
        // text is also invalid.
        bool valid = length > 0 && i + length <= text.size();
        for (std::size_t k = 1; valid && k < length; ++k) {
            const auto cont = static_cast<unsigned char>(text[i + k]);
            if ((cont & 0xC0) != 0x80)
                valid = false;
            else
                c = (c << 6) | (cont & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not characters.
        static constexpr char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        // C0 80 decodes to 0, below smallest[2] = 0x80, so it is overlong; F4 90 80 80 decodes to
        // 0x110000, beyond the last code point.
        if (valid && (c < smallest[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)))
            valid = false;
        if (!valid) {
            append_utf16(out, replacement);
            // Only the lead byte is consumed, so the following bytes are read again: E2 41 gives
            // U+FFFD and then "A".
            ++i;
            continue;
        }
        append_utf16(out, c);
        i += length;
    }
    return out;
}

boost::filesystem::path path_from_utf16(std::u16string_view text) {
#ifdef _WIN32
    // On Windows wchar_t holds UTF-16 units, so the units are copied one for one.
    return boost::filesystem::path(std::wstring(text.begin(), text.end()));
#else
    return boost::filesystem::path(utf8_from_utf16(text));
#endif
}

std::u16string utf16_from_path(const boost::filesystem::path& path) {
#ifdef _WIN32
    const std::wstring& text = path.native();
    return std::u16string(text.begin(), text.end());
#else
    // Non-Windows native paths are narrow strings and are read as UTF-8.
    return utf16_from_utf8(path.native());
#endif
}

} // namespace ov
