// Memory for libbz2's decoders that one worker thread keeps from one block to the next.
#pragma once

#include <cstddef>
#include <vector>

namespace ov {

// libbz2 allocates a decoder's state (3.6 MB for the largest blocks) for every stream and frees
// it at the end, which for one-block streams is once per block: fresh memory from the system
// costs its page faults every time. A worker owns one of these for its whole run and hands it
// to each decoder it makes; only one decoder at a time may use it.
//
// It is owned, not thread_local: MinGW frees a thread_local object's storage before the
// object's destructor runs when the thread ends, so that destructor would free what it reads
// from freed memory.
class decoder_memory {
public:
    decoder_memory() = default;
    decoder_memory(const decoder_memory&) = delete;
    decoder_memory& operator=(const decoder_memory&) = delete;
    ~decoder_memory();

    // libbz2's bzalloc and bzfree, with the decoder_memory as their `opaque`.
    static void* allocate(void* opaque, int count, int size);
    static void release(void* opaque, void* address);

private:
    struct piece {
        void* address;
        std::size_t size;
    };
    // A decoder holds a few allocations at a time; as many are kept.
    static constexpr std::size_t most_kept = 4;

    void* take(std::size_t size);
    void give(void* address);

    std::vector<piece> in_use_;
    std::vector<piece> kept_;
};

} // namespace ov
