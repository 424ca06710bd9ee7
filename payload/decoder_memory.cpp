/*
 * Pools the memory libbz2 asks for so that successive decoders can reuse it: take hands out a kept
 * block of exactly the requested size, or else a fresh malloc, and give moves a released block
 * back to the kept list. The destructor frees only what is kept.
 */
#include "payload/decoder_memory.hpp"

#include <algorithm>
#include <cstdlib>

namespace ov {

decoder_memory::~decoder_memory() {
    for (const piece& p : kept_)
        std::free(p.address);
}

void* decoder_memory::allocate(void* opaque, int count, int size) {
    return static_cast<decoder_memory*>(opaque)->take(std::size_t(count) * std::size_t(size));
}

void decoder_memory::release(void* opaque, void* address) { static_cast<decoder_memory*>(opaque)->give(address); }

void* decoder_memory::take(std::size_t size) {
    // Only an exact size match is reused; a larger kept block is never split for a smaller
    // request.
    const auto same = std::find_if(kept_.begin(), kept_.end(), [size](const piece& p) { return p.size == size; });
    void* address = nullptr;
    if (same != kept_.end()) {
        address = same->address;
        kept_.erase(same);
    } else {
        address = std::malloc(size);
    }
    if (address)
        in_use_.push_back({address, size});
    return address;
}

void decoder_memory::give(void* address) {
    const auto used =
        std::find_if(in_use_.begin(), in_use_.end(), [address](const piece& p) { return p.address == address; });
    if (used == in_use_.end())
        return; // libbz2 frees only what it allocated
    const piece freed = *used;
    in_use_.erase(used);
    // Once four blocks are kept, each further freed block goes back to the system.
    if (kept_.size() < most_kept)
        kept_.push_back(freed);
    else
        std::free(freed.address);
}

} // namespace ov
