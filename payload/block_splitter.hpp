// Cutting a bzip2 stream into its blocks, for decoding them side by side. A bzip2 stream is a
// series of blocks, each starting with a 48-bit marker at any bit position and carrying the CRC
// of its own data; the stream ends with another marker and the combination of all block CRCs.
// Each block becomes a stream of its own (the same header, the block, the end marker and the
// block's CRC), which libbz2 decodes and checks like any stream.
//
// A marker's bit pattern can also occur inside compressed data. Such a false marker cuts a
// block in two, and the pieces fail to decode; so does damage. A caller that meets a block that
// fails, or a stream the splitter cannot take apart, decodes the stream in one piece instead.
#pragma once

#include "payload/decoder_memory.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <streambuf>
#include <string>
#include <vector>

namespace ov {

using block_stream = std::vector<unsigned char>;

enum class split_step {
    block,     // the next block, as a stream of its own
    end,       // the stream ended: its combined CRC matches the blocks' and nothing follows it
    undecided, // not a stream of blocks this can take apart (damage among other things)
};

class block_splitter {
public:
    // Reads `source` from its current position; `after_read` (may be empty) is called after
    // every piece read.
    block_splitter(std::streambuf& source, const std::function<void()>& after_read)
        : source_(source), after_read_(after_read) {}

    split_step next(block_stream& stream);

    // The compressed bytes read so far.
    std::uint64_t bytes_read() const { return base_ + data_.size(); }

private:
    bool read_header();
    bool read_more();
    std::uint64_t find_marker(std::uint64_t& marker);
    std::uint64_t marker_in(std::size_t i, std::uint64_t& marker) const;
    block_stream cut_block(std::uint64_t end);
    bool finish_stream(std::uint64_t at);
    void drop_before(std::uint64_t keep);

    std::streambuf& source_;
    const std::function<void()>& after_read_;
    std::vector<unsigned char> data_;
    std::uint64_t base_ = 0; // absolute position of data_[0], in bytes
    bool at_end_ = false;
    bool header_read_ = false;
    bool end_pending_ = false;
    bool finished_ = false;
    unsigned char level_ = 0;
    bool block_open_ = false;
    std::uint64_t block_start_ = 0; // absolute, in bits
    std::uint64_t scan_from_ = 0;   // absolute, in bits
    std::uint64_t end_at_ = 0;      // absolute, in bits
    std::uint32_t combined_ = 0;
    std::size_t blocks_ = 0;
};

// Whether a stream of one block decodes to its end, all its input used. The decoded bytes are
// appended to `output` when it is given; more than `limit` of them fail the block. The decoder
// takes its memory from `memory` and leaves it there for the next block.
bool decode_block(const block_stream& stream, decoder_memory& memory, std::string* output = nullptr,
                  std::size_t limit = static_cast<std::size_t>(-1));

} // namespace ov
