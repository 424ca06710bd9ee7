#include "payload/block_splitter.hpp"

#include <bzlib.h>

#include <algorithm>
#include <array>
#include <cstdlib>

namespace ov {

namespace {

using bytes = block_stream;

constexpr std::uint64_t block_marker = 0x314159265359ull;
constexpr std::uint64_t end_marker = 0x177245385090ull;
constexpr std::uint64_t marker_mask = 0xFFFFFFFFFFFFull;
constexpr unsigned marker_bits = 48;
constexpr unsigned crc_bits = 32;
// A 900 k block of incompressible data compresses to a little more than 900 kB; anything much
// longer without a marker is not a stream this test can split.
constexpr std::size_t longest_block = 4u << 20;
constexpr std::size_t read_size = 64u << 10;
constexpr std::uint64_t no_marker = ~std::uint64_t{0};
// Bit `bit` of `data` (most significant bit of each byte first); zero beyond its end.
unsigned bit_at(const bytes& data, std::uint64_t bit) {
    const std::uint64_t at = bit / 8;
    return at < data.size() ? (data[at] >> (7 - bit % 8)) & 1u : 0u;
}

std::uint64_t bits_at(const bytes& data, std::uint64_t bit, unsigned count) {
    std::uint64_t value = 0;
    for (unsigned i = 0; i < count; ++i)
        value = value << 1 | bit_at(data, bit + i);
    return value;
}

unsigned char byte_at(const bytes& data, std::size_t at) { return at < data.size() ? data[at] : 0; }

// The two bytes after the first byte a marker touches, for every marker at every bit offset: a
// quick filter before the marker is compared whole. One bit per value of the two bytes.
class marker_filter {
public:
    constexpr marker_filter() {
        for (std::uint64_t marker : {block_marker, end_marker})
            for (unsigned shift = 0; shift < 8; ++shift) {
                const auto key = static_cast<unsigned>((marker >> (24 + shift)) & 0xFFFF);
                bits_[key / 8] = static_cast<unsigned char>(bits_[key / 8] | 1u << (key % 8));
            }
    }
    bool passes(unsigned first, unsigned second) const {
        const unsigned key = first << 8 | second;
        return (bits_[key / 8] >> (key % 8)) & 1u;
    }

private:
    std::array<unsigned char, 65536 / 8> bits_{};
};

constexpr marker_filter filter;

// Writes bits, most significant first.
class bit_writer {
public:
    explicit bit_writer(std::size_t reserve) { out_.reserve(reserve); }

    void put(std::uint64_t value, unsigned count) {
        while (count-- > 0)
            put_bit(static_cast<unsigned>(value >> count) & 1u);
    }

    // Appends `count` bits of `data` from bit `first` on.
    void copy(const bytes& data, std::uint64_t first, std::uint64_t count) {
        if (fill_ == 0) {
            const unsigned shift = first % 8;
            const std::size_t from = first / 8;
            const std::uint64_t whole = count / 8;
            const std::size_t old = out_.size();
            out_.resize(old + whole);
            unsigned char* to = out_.data() + old;
            if (from + whole < data.size()) { // the byte after the last whole one is there
                const unsigned char* in = data.data() + from;
                for (std::uint64_t i = 0; i < whole; ++i)
                    to[i] = static_cast<unsigned char>(in[i] << shift | (in[i + 1] >> (8 - shift)));
            } else {
                for (std::uint64_t i = 0; i < whole; ++i)
                    to[i] = static_cast<unsigned char>(byte_at(data, from + i) << shift |
                                                       byte_at(data, from + i + 1) >> (8 - shift));
            }
            first += whole * 8;
            count -= whole * 8;
        }
        for (std::uint64_t i = 0; i < count; ++i)
            put_bit(bit_at(data, first + i));
    }

    bytes finish() && { return std::move(out_); } // the last byte is padded with zeros

private:
    void put_bit(unsigned bit) {
        if (fill_ == 0)
            out_.push_back(0);
        out_.back() = static_cast<unsigned char>(out_.back() | bit << (7 - fill_));
        fill_ = (fill_ + 1) % 8;
    }

    bytes out_;
    unsigned fill_ = 0;
};

} // namespace

bool block_splitter::read_header() {
    while (data_.size() < 4)
        if (!read_more())
            return false;
    if (data_[0] != 'B' || data_[1] != 'Z' || data_[2] != 'h' || data_[3] < '1' || data_[3] > '9')
        return false;
    level_ = data_[3];
    scan_from_ = 32;
    return true;
}

// Appends the next piece of the source; false at its end.
bool block_splitter::read_more() {
    if (at_end_)
        return false;
    const std::size_t old = data_.size();
    data_.resize(old + read_size);
    const std::streamsize got =
        source_.sgetn(reinterpret_cast<char*>(data_.data() + old), static_cast<std::streamsize>(read_size));
    data_.resize(old + static_cast<std::size_t>(std::max<std::streamsize>(got, 0)));
    if (got <= 0)
        at_end_ = true;
    if (after_read_)
        after_read_();
    return got > 0;
}

// The absolute bit position of the next marker at or after scan_from_ (its kind in
// `marker`), or no_marker when the stream ends first or a block grows too long.
std::uint64_t block_splitter::find_marker(std::uint64_t& marker) {
    std::size_t i = static_cast<std::size_t>(scan_from_ / 8 - base_);
    for (;;) {
        // A marker starting in byte i lies within bytes i to i + 6.
        while (i + 7 > data_.size() && read_more()) {
        }
        if (i >= data_.size())
            return no_marker;
        if (data_.size() > longest_block) // data_ begins with the open block
            return no_marker;
        const std::size_t end = data_.size();
        // Where all seven bytes are there, without bounds checks: this loop sees every byte.
        const unsigned char* bytes = data_.data();
        for (const std::size_t safe_end = end >= 7 ? end - 6 : 0; i < safe_end; ++i) {
            if (filter.passes(bytes[i + 1], bytes[i + 2])) {
                const std::uint64_t at = marker_in(i, marker);
                if (at != no_marker)
                    return at;
            }
        }
        // The last bytes, once nothing follows them.
        for (; at_end_ && i < end; ++i) {
            if (filter.passes(byte_at(data_, i + 1), byte_at(data_, i + 2))) {
                const std::uint64_t at = marker_in(i, marker);
                if (at != no_marker)
                    return at;
            }
        }
        if (at_end_ && i >= data_.size())
            return no_marker;
    }
}

// The first marker at or after scan_from_ that starts in byte `i` of data_ and lies whole
// within it, or no_marker.
std::uint64_t block_splitter::marker_in(std::size_t i, std::uint64_t& marker) const {
    std::uint64_t window = 0;
    for (std::size_t k = 0; k < 7; ++k)
        window = window << 8 | byte_at(data_, i + k);
    for (unsigned shift = 0; shift < 8; ++shift) {
        const std::uint64_t candidate = (window >> (8 - shift)) & marker_mask;
        const std::uint64_t at = (base_ + i) * 8 + shift;
        if ((candidate == block_marker || candidate == end_marker) && at >= scan_from_ &&
            at + marker_bits <= (base_ + data_.size()) * 8) {
            marker = candidate;
            return at;
        }
    }
    return no_marker;
}

// The block from block_start_ to `end` (both absolute bit positions) as a stream of its own:
// the same header, the block, the end marker and the block's CRC, which is the combined CRC
// of a stream of one block.
block_stream block_splitter::cut_block(std::uint64_t end) {
    const std::uint64_t first = block_start_ - base_ * 8;
    const std::uint64_t count = end - block_start_;
    const auto crc = static_cast<std::uint32_t>(bits_at(data_, first + marker_bits, crc_bits));
    combined_ = (combined_ << 1 | combined_ >> 31) ^ crc;
    // Every block stream has room for the largest usual block: streams of the same size each
    // time are made from the same memory again, where streams of every size fragment the heap.
    bit_writer stream(std::max(static_cast<std::size_t>(count / 8 + 16), std::size_t{1} << 20));
    stream.put('B', 8);
    stream.put('Z', 8);
    stream.put('h', 8);
    stream.put(level_, 8);
    stream.copy(data_, first, count);
    stream.put(end_marker, marker_bits);
    stream.put(crc, crc_bits);
    ++blocks_;
    return std::move(stream).finish();
}

// After the end marker at `at`: the combined CRC must match and the stream must end in that
// byte.
bool block_splitter::finish_stream(std::uint64_t at) {
    const std::uint64_t stream_end = at + marker_bits + crc_bits;
    while ((base_ + data_.size()) * 8 < stream_end)
        if (!read_more())
            return false;
    const auto stored = static_cast<std::uint32_t>(bits_at(data_, at - base_ * 8 + marker_bits, crc_bits));
    const std::uint64_t end_byte = (stream_end + 7) / 8;
    while (read_more()) {
    }
    return blocks_ > 0 && stored == combined_ && base_ + data_.size() == end_byte;
}

// Forgets the bytes before absolute byte `keep`.
void block_splitter::drop_before(std::uint64_t keep) {
    const auto count = static_cast<std::size_t>(keep - base_);
    data_.erase(data_.begin(), data_.begin() + static_cast<std::ptrdiff_t>(count));
    base_ = keep;
}

split_step block_splitter::next(block_stream& stream) {
    if (finished_)
        return split_step::undecided;
    if (end_pending_) {
        finished_ = true;
        return finish_stream(end_at_) ? split_step::end : split_step::undecided;
    }
    if (!header_read_) {
        if (!read_header())
            return split_step::undecided;
        header_read_ = true;
    }
    for (;;) {
        std::uint64_t marker = 0;
        const std::uint64_t at = find_marker(marker);
        if (at == no_marker) {
            finished_ = true;
            return split_step::undecided;
        }
        const bool had_block = block_open_;
        if (had_block)
            stream = cut_block(at);
        if (marker == end_marker) {
            // The last block is handed out first; the end is checked at the next call.
            block_open_ = false;
            end_pending_ = true;
            end_at_ = at;
            if (had_block)
                return split_step::block;
            return next(stream);
        }
        // The first block follows the header directly.
        if (!had_block && at != 32) {
            finished_ = true;
            return split_step::undecided;
        }
        block_open_ = true;
        block_start_ = at;
        scan_from_ = at + marker_bits + crc_bits;
        drop_before(at / 8);
        if (had_block)
            return split_step::block;
    }
}

bool decode_block(const block_stream& stream, decoder_memory& memory, std::string* output, std::size_t limit) {
    std::vector<char> out(64u << 10);
    bz_stream s{};
    s.bzalloc = &decoder_memory::allocate;
    s.bzfree = &decoder_memory::release;
    s.opaque = &memory;
    if (BZ2_bzDecompressInit(&s, 0, 0) != BZ_OK)
        return false;
    s.next_in = const_cast<char*>(reinterpret_cast<const char*>(stream.data()));
    s.avail_in = static_cast<unsigned>(stream.size());
    int result = BZ_OK;
    std::size_t produced = 0;
    bool within_limit = true;
    do {
        s.next_out = out.data();
        s.avail_out = static_cast<unsigned>(out.size());
        result = BZ2_bzDecompress(&s);
        const std::size_t got = out.size() - s.avail_out;
        produced += got;
        within_limit = produced <= limit;
        if (output && within_limit)
            output->append(out.data(), got);
        // Asked again only while it makes progress: libbz2 must not go on after an error.
    } while (within_limit && result == BZ_OK && (s.avail_in > 0 || s.avail_out == 0));
    const bool complete = within_limit && result == BZ_STREAM_END && s.avail_in == 0;
    BZ2_bzDecompressEnd(&s);
    return complete;
}

} // namespace ov
