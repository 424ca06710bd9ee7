// The extraction's decompression on a second thread writes what the pipeline in one thread
// writes, in the same order, and fails where it fails.
#include "payload/bzip2_pipeline.hpp"
#include "payload/decode_ahead.hpp"
#include "payload/memstream.hpp"
#include "test_support.hpp"

#include <boost/iostreams/device/back_inserter.hpp>

#include <gtest/gtest.h>

#include <stdexcept>
#include <typeinfo>

using namespace ov;
using namespace ovtest;

namespace {

// What a decompression wrote, and how it ended.
struct outcome {
    // Holds the bytes handed to the writer or sink, in order.
    std::string written;
    std::string failure; // the type and text of what it threw; empty when it returned
    // Stays -1 when the run threw. Otherwise it holds the count the decompressor returned.
    std::streamsize copied = -1;
};

// Only std::exception is caught; anything else propagates out of the test. The failure text
// includes typeid(e).name(), so the comparison checks the exception's type, not just its message.
template <class F> outcome capture(F run) {
    outcome o;
    try {
        o.copied = run(o.written);
    } catch (const std::exception& e) {
        o.failure = std::string(typeid(e).name()) + ": " + e.what();
    }
    return o;
}

outcome in_one_thread(const std::string& compressed) {
    return capture([&](std::string& written) {
        imemstream source(compressed.data(), compressed.size());
        // The single-threaded reference writes through a boost back_inserter into the outcome's
        // string.
        return decompress_into(*source.rdbuf(), boost::iostreams::back_inserter(written));
    });
}

// The writer checks that no chunk exceeds 4096 bytes. The waiting callback counts into *waits only
// when a counter is given.
outcome ahead(const std::string& compressed, int* waits = nullptr) {
    return capture([&](std::string& written) {
        imemstream source(compressed.data(), compressed.size());
        return decompress_ahead_into(
            *source.rdbuf(),
            [&written](const char* s, std::streamsize n) {
                EXPECT_LE(n, 4096);
                written.append(s, static_cast<std::size_t>(n));
            },
            [waits] {
                if (waits)
                    ++*waits;
            });
    });
}

std::string flip_bit(std::string s, std::size_t bit) {
    s[bit / 8] = static_cast<char>(s[bit / 8] ^ (0x80 >> (bit % 8)));
    return s;
}

} // namespace

TEST(DecodeAhead, WritesAndFailsAsThePipelineInOneThread) {
    const std::string raw = sample_data(1'500'000, 11);
    const std::string good = bzip2_blocks(raw, 2);
    const struct {
        const char* what;
        std::string compressed;
    } cases[] = {
        {"intact, blocks of 200 k", good},
        {"intact, blocks of 900 k", bzip2_blocks(raw, 9)},
        {"one byte", bzip2_blocks("x", 9)},
        {"a block of equal bytes decoding to 20 MB", bzip2_blocks(std::string(20u << 20, '\0'), 9)},
        {"damaged in the middle", flip_bit(good, good.size() * 4)},
        {"damaged near the end", flip_bit(good, good.size() * 8 - 200)},
        {"cut in the middle", good.substr(0, good.size() / 2)},
        {"junk after the stream", good + "junk"},
        {"a second stream after it", good + bzip2_blocks("more", 9)},
        {"not bzip2", "this is not a bzip2 stream at all"},
        {"nothing", std::string()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const outcome expected = in_one_thread(c.compressed);
        const outcome got = ahead(c.compressed);
        // Both runs must fail with the same exception type and text, or both succeed.
        EXPECT_EQ(got.failure, expected.failure);
        EXPECT_EQ(got.written.size(), expected.written.size());
        // EXPECT_TRUE on == rather than EXPECT_EQ, so a mismatch of megabytes is not printed.
        EXPECT_TRUE(got.written == expected.written);
        // The copied count is compared only on success, because a failing run leaves it at -1 in
        // both.
        if (expected.failure.empty()) {
            EXPECT_EQ(got.copied, expected.copied);
        }
    }
    // The intact streams wrote the original bytes.
    EXPECT_TRUE(ahead(good).written == raw);
}

TEST(DecodeAhead, WhatTheWriterThrowsStopsTheWorkerAndIsPassedOn) {
    const std::string raw = sample_data(3'000'000, 12);
    const std::string compressed = bzip2_blocks(raw, 9);
    // stop_after 0 makes the first chunk throw, 4096 * 3 lets three full chunks through, and
    // raw.size() - 1 makes the last chunk throw.
    for (std::size_t stop_after : {std::size_t{0}, std::size_t{4096 * 3}, raw.size() - 1}) {
        SCOPED_TRACE(stop_after);
        std::size_t written = 0;
        imemstream source(compressed.data(), compressed.size());
        EXPECT_THROW(decompress_ahead_into(*source.rdbuf(),
                                           [&written, stop_after](const char*, std::streamsize n) {
                                               // The writer throws before counting the chunk, so
                                               // written never goes past stop_after.
                                               if (written + static_cast<std::size_t>(n) > stop_after)
                                                   throw std::runtime_error("disk full");
                                               written += static_cast<std::size_t>(n);
                                           },
                                           {}),
                     std::runtime_error);
        // Nothing written after the throw reached the writer.
        EXPECT_LE(written, stop_after);
    }
}

TEST(DecodeAhead, CallsBackWhileWaitingAndStopsOnWhatTheCallbackThrows) {
    const std::string compressed = bzip2_blocks(sample_data(3'000'000, 13), 9);
    int waits = 0;
    // The run succeeds while its callback counts the waits.
    EXPECT_TRUE(ahead(compressed, &waits).failure.empty());
    EXPECT_GT(waits, 0); // the first block takes longer to decode than the archive to read

    imemstream source(compressed.data(), compressed.size());
    // An exception from the waiting callback ends decompression and reaches the caller.
    EXPECT_THROW(
        decompress_ahead_into(
            *source.rdbuf(), [](const char*, std::streamsize) {}, [] { throw std::runtime_error("window gone"); }),
        std::runtime_error);
}
