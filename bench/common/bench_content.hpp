// The bytes of the benchmarks' generated payload files: deterministic, of three kinds of
// compressibility, so that every benchmark that makes a large payload makes the same one.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace ov::bench {

struct rng {
    std::uint64_t state;
    std::uint32_t next() {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<std::uint32_t>(state >> 33);
    }
};

// One file's bytes: text (compresses well), noise (does not), or records with a little noise.
inline std::string file_content(std::size_t index, std::size_t size) {
    static const char* words[] = {"payload", "archive", "vestrilo", "texture", "module", "sample", "orvane",
                                  "drey",    "install", "language", "window",  "folder", "stream", "entry"};
    rng r{index * 7919 + 17};
    std::string bytes;
    bytes.reserve(size + 64);
    switch (index % 3) {
    case 0:
        while (bytes.size() < size) {
            bytes += words[r.next() % 14];
            bytes += (r.next() % 11 == 0) ? '\n' : ' ';
        }
        break;
    case 1:
        while (bytes.size() < size) {
            const std::uint32_t v = r.next();
            bytes.append(reinterpret_cast<const char*>(&v), 4);
        }
        break;
    default:
        for (std::uint32_t record = 0; bytes.size() < size; ++record) {
            char line[64];
            std::snprintf(line, sizeof line, "record %08u value %04u ", record, r.next() % 10000);
            bytes += line;
            const std::uint32_t v = r.next();
            bytes.append(reinterpret_cast<const char*>(&v), 4);
        }
    }
    bytes.resize(size);
    return bytes;
}

// The size of file `index` of `files` files of about `total` bytes together: between a fifth
// and nine fifths of the average.
struct size_sequence {
    rng r;
    std::uint64_t average;
    size_sequence(std::size_t files, std::uint64_t total) : r{files}, average(total / files) {}
    std::size_t next() { return static_cast<std::size_t>(average / 5 + r.next() % (average * 8 / 5)); }
};

} // namespace ov::bench
