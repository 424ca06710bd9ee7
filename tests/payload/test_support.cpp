/*
 * Builds hand-made payload archives and their bzip2 forms, reads and writes test files, and
 * records extraction notifications. header_bytes writes a little-endian u64 header length, then an
 * entry table of a u32 count and, per entry, source and destination as UTF-16, kind, u64 size and
 * CRC-32, then filler. archive_bytes appends the entries' data in the same order.
 * recorder::observer returns a callback that captures the recorder by pointer and appends to its
 * events vector, which of, paths and error then search, so the recorder must outlive every copy of
 * that callback.
 */
#include "test_support.hpp"

#include "payload/crc32.hpp"
#include "payload/utf16.hpp"

#include <boost/filesystem/directory.hpp>
#include <boost/filesystem/operations.hpp>
#include <boost/iostreams/device/back_inserter.hpp>
#include <boost/iostreams/filter/bzip2.hpp>
#include <boost/iostreams/filtering_stream.hpp>
#include <bzlib.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <stdexcept>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace fs = boost::filesystem;

namespace ovtest {

// Least significant byte first: 0x01020304 becomes the bytes 04 03 02 01.
void put_u32(std::string& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

void put_u64(std::string& out, std::uint64_t value) {
    for (int i = 0; i < 8; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// The prefix counts UTF-16 code units, not bytes: u"日本" writes 2, then four bytes, each unit low
// byte first.
void put_utf16(std::string& out, const std::u16string& text) {
    put_u32(out, static_cast<std::uint32_t>(text.size()));
    for (char16_t c : text) {
        out += static_cast<char>(c & 0xFF);
        out += static_cast<char>(c >> 8);
    }
}

std::string header_bytes(const std::vector<test_entry>& entries, std::size_t filler) {
    std::string table;
    put_u32(table, static_cast<std::uint32_t>(entries.size()));
    for (const test_entry& e : entries) {
        put_utf16(table, e.source);
        put_utf16(table, e.destination);
        put_u32(table, e.kind);
        put_u64(table, e.data.size());
        // An explicit crc replaces the computed one, so a test can build an entry whose checksum
        // does not match its data.
        put_u32(table, e.crc ? *e.crc : ov::crc32_bytes(e.data.data(), e.data.size()));
    }
    std::string header;
    // The 8 counts this u64 itself, so the value is the offset of the data area: no entries and no
    // filler give a 4-byte table and the value 12.
    put_u64(header, 8 + table.size() + filler);
    header += table;
    header.append(filler, '\xAB');
    return header;
}

// Data follows the header in entry order with no padding, so each entry starts at the header
// length plus the sizes of the entries before it.
std::string archive_bytes(const std::vector<test_entry>& entries, std::size_t filler) {
    std::string archive = header_bytes(entries, filler);
    for (const test_entry& e : entries)
        archive += e.data;
    return archive;
}

std::string bzip2(const std::string& raw) {
    std::string packed;
    {
        // The stream writes the bzip2 end of stream only when destroyed at the closing brace, so
        // packed is complete only after this block.
        boost::iostreams::filtering_ostream out;
        out.push(boost::iostreams::bzip2_compressor(boost::iostreams::bzip2_params(9)));
        out.push(boost::iostreams::back_inserter(packed));
        out.write(raw.data(), static_cast<std::streamsize>(raw.size()));
    }
    return packed;
}

std::string bzip2_blocks(const std::string& raw, int level) {
    // Raw size plus 1% plus 600 bytes is the output bound bzip2 states for incompressible input.
    std::string packed(raw.size() + raw.size() / 100 + 600, '\0');
    auto size = static_cast<unsigned>(packed.size());
    // size goes in as the buffer capacity and comes back as the bytes used; level 1 to 9 sets the
    // block size, with verbosity 0 and the default work factor.
    const int result = BZ2_bzBuffToBuffCompress(packed.data(), &size, const_cast<char*>(raw.data()),
                                                static_cast<unsigned>(raw.size()), level, 0, 0);
    if (result != BZ_OK)
        throw std::runtime_error("BZ2_bzBuffToBuffCompress failed");
    packed.resize(size);
    return packed;
}

boost::filesystem::path u16path(std::u16string_view text) { return ov::path_from_utf16(text); }

std::string sample_data(std::size_t size, std::uint32_t seed) {
    std::string data(size, '\0');
    // For seed 0 the state starts at 1 rather than 0, which the shifts would keep at 0 forever.
    std::uint32_t x = seed * 2654435761u + 1;
    for (std::size_t i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        // Runs of text-like bytes mixed with noise.
        data[i] = (i / 64) % 3 == 0 ? static_cast<char>(x) : static_cast<char>('a' + (i + seed) % 7);
    }
    return data;
}

std::string read_file(const fs::path& path) {
#ifdef _WIN32
    std::ifstream in(path.c_str(), std::ios::binary);
#else
    std::ifstream in(path.c_str(), std::ios::binary);
#endif
    // A missing or unreadable file throws instead of giving an empty string that a test could
    // mistake for empty content.
    if (!in)
        throw std::runtime_error("cannot read " + path.string());
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_file(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path.c_str(), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Checked after the write so that a failure to open or to write both throw.
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

void remove_tree(const fs::path& path) {
    boost::system::error_code ec;
    // symlink_status also sees a dangling link; a path that does not exist is not an error.
    if (!fs::exists(fs::symlink_status(path, ec)))
        return;
    // Adds owner write to everything below the path; an error ends the walk, but remove_all still
    // runs and throws if the tree cannot go.
    for (fs::recursive_directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec))
        fs::permissions(it->path(), fs::add_perms | fs::owner_write, ec);
    fs::remove_all(path);
}

ov::payload_observer recorder::observer() {
    // Fields an alternative lacks keep their defaults, so a start notification records only its
    // index.
    return [this](const ov::notification& n) {
        event e;
        e.index = n.index();
        if (auto* f = n.get_if<ov::notification::finished>()) {
            e.first = f->read;
            e.second = f->total;
        } else if (auto* b = n.get_if<ov::notification::file_begin>()) {
            e.path = b->entry.destination;
        } else if (auto* d = n.get_if<ov::notification::file_end>()) {
            e.path = d->entry.destination;
        } else if (auto* p = n.get_if<ov::notification::progress>()) {
            e.first = p->position;
            e.second = p->total;
        } else if (auto* x = n.get_if<ov::notification::error>()) {
            e.path = x->failure.path;
            e.code = x->failure.code;
        }
        events.push_back(e);
        // The sequence given to answer is the new event's position in events: 0 for the first
        // notification.
        return answer ? answer(e, events.size() - 1) : ov::notification::result::proceed;
    };
}

// Events with that alternative index, in the order they arrived.
std::vector<event> recorder::of(std::size_t index) const {
    std::vector<event> found;
    for (const event& e : events)
        if (e.index == index)
            found.push_back(e);
    return found;
}

std::vector<fs::path> recorder::paths(std::size_t index) const {
    std::vector<fs::path> found;
    for (const event& e : of(index))
        found.push_back(e.path);
    return found;
}

// The first error event, or null; the pointer goes stale once events grows.
const event* recorder::error() const {
    for (const event& e : events)
        if (e.index == ev_error)
            return &e;
    return nullptr;
}

} // namespace ovtest
