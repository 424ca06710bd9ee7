// The archive test on several cores: it may only ever say "intact" of a stream that decodes in
// one piece, and verify_payload answers as the test in one piece does.
#include "payload/block_check.hpp"
#include "payload/bzip2_pipeline.hpp"
#include "payload/memstream.hpp"
#include "payload/payload_extractor.hpp"
#include "test_support.hpp"

#include <boost/iostreams/device/null.hpp>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace ov;
using namespace ovtest;

namespace {

// The answer of the test in one piece, as the decompressing pipeline gives it.
bool decodes_in_one_piece(const std::string& compressed) {
    // The baseline returns true only if decompress_into throws nothing, the source stream is still
    // in good state, and not a byte is left after the stream. Trailing junk or a second stream
    // therefore counts as a failure.
    imemstream source(compressed.data(), compressed.size());
    try {
        decompress_into(*source.rdbuf(), boost::iostreams::null_sink());
    } catch (const std::exception&) {
        return false;
    }
    return source.rdstate() == std::ios_base::goodbit && source.rdbuf()->sgetc() == std::char_traits<char>::eof();
}

block_check_result check(const std::string& compressed, unsigned workers) {
    imemstream source(compressed.data(), compressed.size());
    // A no-op waiting callback: these tests look only at the answer.
    return check_blocks_in_parallel(*source.rdbuf(), workers, [] {});
}

bool verify(const std::string& compressed) {
    imemstream source(compressed.data(), compressed.size());
    return verify_payload(source);
}

// About 450 kB in blocks of 100 k: five blocks or more.
const std::string& several_blocks() {
    // The string is static, so it is compressed once per process. Level 1 selects bzip2's 100 k
    // block size.
    static const std::string packed = bzip2_blocks(sample_data(450000, 3), 1);
    return packed;
}

// About 1 MB in blocks of 900 k: two blocks.
const std::string& large_blocks() {
    static const std::string packed = bzip2_blocks(sample_data(1'000'000, 5), 9);
    return packed;
}

// Bit 0 is the most significant bit of byte 0 (mask 0x80 >> 0), the order in which bzip2 writes
// bits. For example, bit 20 is byte 2, mask 0x08.
std::string flip_bit(std::string s, std::size_t bit) {
    s[bit / 8] = static_cast<char>(s[bit / 8] ^ (0x80 >> (bit % 8)));
    return s;
}

} // namespace

TEST(BlockCheck, IntactStreamsAreShownIntactWithAnyNumberOfWorkers) {
    // bzip2 of nothing still has a stream header and an end marker, but it has no block to check
    // in parallel.
    const std::string empty_file = bzip2_blocks(std::string(), 9);
    const struct {
        const char* what;
        std::string compressed;
    } cases[] = {
        {"several blocks of 100 k", several_blocks()},
        {"one block of 900 k", bzip2_blocks(sample_data(5000, 1), 9)},
        {"blocks of 900 k", large_blocks()},
        {"one byte", bzip2_blocks("x", 4)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each stream is first confirmed intact by the baseline, so an "intact" from the parallel
        // check agrees with it.
        ASSERT_TRUE(decodes_in_one_piece(c.compressed));
        // The check must say intact whatever the worker count, including more workers than blocks,
        // as for the one-byte stream.
        for (unsigned workers : {1u, 2u, 3u})
            EXPECT_EQ(check(c.compressed, workers), block_check_result::intact) << workers << " workers";
        EXPECT_TRUE(verify(c.compressed));
    }
    // A stream without blocks is left to the test in one piece.
    EXPECT_EQ(check(empty_file, 2), block_check_result::undecided);
    // With no blocks the parallel check is undecided, and verify_payload must then answer exactly
    // as the baseline does.
    EXPECT_EQ(verify(empty_file), decodes_in_one_piece(empty_file));
}

TEST(BlockCheck, DamagedCutOrExtendedStreamsAreUndecidedAndVerifyAnswersAsInOnePiece) {
    const std::string good = several_blocks();
    const std::string second_stream = bzip2_blocks("more", 9);
    const struct {
        const char* what;
        std::string compressed;
    } cases[] = {
        {"damaged header", flip_bit(good, 20)},
        {"damaged first block marker", flip_bit(good, 40)},
        {"damaged block CRC", flip_bit(good, 90)},
        {"damaged data in the middle", flip_bit(good, good.size() * 4)},
        {"damaged end marker", flip_bit(good, good.size() * 8 - 60)},
        {"damaged combined CRC", flip_bit(good, good.size() * 8 - 10)},
        {"cut in the middle", good.substr(0, good.size() / 2)},
        {"cut before the combined CRC", good.substr(0, good.size() - 3)},
        {"junk after the stream", good + "junk"},
        {"a second stream after it", good + second_stream},
        {"not bzip2", std::string("BZh0") + good.substr(4)},
        {"nothing", std::string()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The parallel check never says intact for these streams; at most it is undecided.
        EXPECT_EQ(check(c.compressed, 2), block_check_result::undecided);
        // Whatever the damage, verify_payload's final answer equals the baseline's.
        EXPECT_EQ(verify(c.compressed), decodes_in_one_piece(c.compressed));
    }
}

TEST(BlockCheck, VerifyAnswersAsInOnePieceForSingleBitFlipsAcrossTheStream) {
    // The padding bits after the combined CRC are not part of the stream: flipping them leaves
    // it intact in both tests; every other flip is damage.
    const std::string good = several_blocks();
    const std::size_t bits = good.size() * 8;
    // 33 positions spread evenly over the stream: step * (bits - 1) / 32 runs from bit 0 at step 0
    // to the last bit at step 32.
    for (std::size_t step = 0; step < 33; ++step) {
        const std::size_t bit = step * (bits - 1) / 32;
        const std::string flipped = flip_bit(good, bit);
        EXPECT_EQ(verify(flipped), decodes_in_one_piece(flipped)) << "bit " << bit << " of " << bits;
    }
    // Every bit of the last byte, which holds the end of the combined CRC and any padding bits.
    for (std::size_t bit = bits - 8; bit < bits; ++bit) {
        const std::string flipped = flip_bit(good, bit);
        EXPECT_EQ(verify(flipped), decodes_in_one_piece(flipped)) << "bit " << bit << " of " << bits;
    }
}

TEST(BlockCheck, WhatTheWaitingCallbackThrowsStopsTheWorkersAndFailsTheTest) {
    const std::string& good = large_blocks();
    int calls = 0;
    // The callback counts its calls and throws on the 8th.
    const auto throw_on_second = [&calls] {
        if (++calls == 8)
            throw std::runtime_error("stop");
    };
    {
        imemstream source(good.data(), good.size());
        // check_blocks_in_parallel lets the callback's exception out to the caller.
        EXPECT_THROW(check_blocks_in_parallel(*source.rdbuf(), 2, throw_on_second), std::runtime_error);
    }
    calls = 0;
    imemstream source(good.data(), good.size());
    // verify_payload turns the same exception into false.
    EXPECT_FALSE(verify_payload(source, throw_on_second));
    // The count shows the throwing call was actually reached.
    EXPECT_GE(calls, 8);
}

TEST(BlockCheck, VerifyLeavesTheStreamAtItsEndAndCallsBackWhileItWaits) {
    const std::string& good = large_blocks();
    int calls = 0;
    imemstream source(good.data(), good.size());
    // A callback that never throws, on an intact stream.
    EXPECT_TRUE(verify_payload(source, [&calls] { ++calls; }));
    // After verifying, the stream is left at its end, and a caller that wants to extract must seek
    // back first.
    EXPECT_EQ(source.rdbuf()->sgetc(), std::char_traits<char>::eof());
    EXPECT_GT(calls, 0);
}
