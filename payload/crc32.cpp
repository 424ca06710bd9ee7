#include "payload/crc32.hpp"

#include <array>

namespace ov {

namespace {

using crc_tables = std::array<std::array<std::uint32_t, 256>, 8>;

// Table 0 is the 256-entry table of the reflected polynomial 0x04C11DB7; table k gives the
// effect of a byte followed by k zero bytes, so that eight bytes are folded in at once.
constexpr crc_tables make_tables() {
    crc_tables tables{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        tables[0][i] = c;
    }
    for (std::size_t k = 1; k < tables.size(); ++k)
        for (std::uint32_t i = 0; i < 256; ++i)
            tables[k][i] = (tables[k - 1][i] >> 8) ^ tables[0][tables[k - 1][i] & 0xFF];
    return tables;
}

constexpr crc_tables tables = make_tables();

std::uint32_t little_endian_word(const unsigned char* bytes) {
    return std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 | std::uint32_t(bytes[2]) << 16 |
           std::uint32_t(bytes[3]) << 24;
}

} // namespace

std::uint32_t crc32_bytes(const void* data, std::size_t size, std::uint32_t crc) noexcept {
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::uint32_t state = crc ^ 0xFFFFFFFFu;
    // Eight bytes at a time (the files' CRCs are checked on every byte read back).
    for (; size >= 8; size -= 8, bytes += 8) {
        const std::uint32_t low = state ^ little_endian_word(bytes);
        const std::uint32_t high = little_endian_word(bytes + 4);
        state = tables[7][low & 0xFF] ^ tables[6][(low >> 8) & 0xFF] ^ tables[5][(low >> 16) & 0xFF] ^
                tables[4][low >> 24] ^ tables[3][high & 0xFF] ^ tables[2][(high >> 8) & 0xFF] ^
                tables[1][(high >> 16) & 0xFF] ^ tables[0][high >> 24];
    }
    for (; size > 0; --size, ++bytes)
        state = tables[0][(state ^ *bytes) & 0xFF] ^ (state >> 8);
    return state ^ 0xFFFFFFFFu;
}

} // namespace ov
