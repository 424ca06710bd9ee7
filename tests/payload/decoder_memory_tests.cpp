// The memory a worker keeps between decoders: what a decoder freed serves the next one that asks
// for as much, and nothing the memory did not hand out is taken into it.
#include "payload/decoder_memory.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

using ov::decoder_memory;

TEST(DecoderMemory, WhatADecoderFreedServesTheNextThatAsksForAsMuch) {
    decoder_memory memory;
    void* state = decoder_memory::allocate(&memory, 1, 64000);
    void* tables = decoder_memory::allocate(&memory, 4, 1000);
    ASSERT_NE(state, nullptr);
    ASSERT_NE(tables, nullptr);
    decoder_memory::release(&memory, state);
    decoder_memory::release(&memory, tables);

    EXPECT_EQ(decoder_memory::allocate(&memory, 2, 2000), tables) << "kept by size, not by count";
    void* other = decoder_memory::allocate(&memory, 1, 1000);
    EXPECT_NE(other, state) << "a piece of another size is not handed out";
    EXPECT_EQ(decoder_memory::allocate(&memory, 1, 64000), state);
    for (void* p : {tables, other, state})
        decoder_memory::release(&memory, p);
}

TEST(DecoderMemory, KeepsAFewPiecesAndIgnoresWhatItDidNotHandOut) {
    decoder_memory memory;
    void* pieces[6] = {};
    for (int i = 0; i < 6; ++i)
        pieces[i] = decoder_memory::allocate(&memory, 1, 100 * (i + 1));
    for (void* p : pieces)
        decoder_memory::release(&memory, p);
    void* foreign = std::malloc(100);
    decoder_memory::release(&memory, foreign); // left to its owner
    std::free(foreign);

    // The first four freed are kept; the rest went back to the system.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(decoder_memory::allocate(&memory, 100 * (i + 1), 1), pieces[i]) << i;
    for (int i = 0; i < 4; ++i)
        decoder_memory::release(&memory, pieces[i]);
}
