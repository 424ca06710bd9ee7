/*
 * Builds an archive from manifest entries in two passes over the source files. The first pass
 * measures each file's size and CRC-32 so the header, which comes before the data, can carry them.
 * The second pass bzip2-compresses the header and then every file's bytes into a temporary file
 * beside the target. Each source is checked again against its first-pass values while it is
 * copied. The temporary file is renamed over the archive only on success, and temporary_file
 * removes it on any throw.
 */
#include "tools/ovpack/archive_writer.hpp"

#include "payload/compress_error.hpp"
#include "payload/crc32.hpp"
#include "payload/file_stream.hpp"
#include "payload/payload_header.hpp"
#include "tools/ovpack/failure.hpp"
#include "tools/ovpack/text.hpp"

#include <boost/filesystem/operations.hpp>
#include <boost/iostreams/filter/bzip2.hpp>
#include <boost/iostreams/filtering_stream.hpp>

#include <array>

#ifdef _WIN32
#include <process.h>
// The process id makes the temporary name differ between tool runs that write the same archive at
// once.
#define ov_process_id _getpid
#else
#include <unistd.h>
#define ov_process_id getpid
#endif

namespace ov::tools {

namespace {

namespace fs = boost::filesystem;

// Chunk size for reading sources; a file is read in 64 KiB reads plus one shorter final one.
constexpr std::size_t chunk_size = 64 * 1024;

// First-pass results for one entry, used by the header encoder and by the second-pass comparison.
struct measured_entry {
    std::u16string source;
    std::u16string destination;
    std::uint64_t size = 0;
    std::uint32_t crc = 0;
};

std::string line_of(const std::string& manifest_name, const manifest_entry& entry) {
    return manifest_name + ":" + std::to_string(entry.line);
}

// Checks that a source file exists and is a regular file; refused with its manifest line.
void check_source(const manifest_entry& entry, const std::string& where) {
    // The error_code overload does not throw. A failed status also makes exists false, so it is
    // reported as a missing file.
    boost::system::error_code status_error;
    const fs::file_status status = fs::status(entry.source_file, status_error);
    if (!fs::exists(status))
        throw command_failure(where, "source file \"" + utf8_from_path(entry.source_file) + "\" does not exist",
                              std::make_error_code(std::errc::no_such_file_or_directory));
    if (!fs::is_regular_file(status))
        throw command_failure(where, "source \"" + utf8_from_path(entry.source_file) + "\" is not a regular file",
                              std::make_error_code(std::errc::invalid_argument));
}

// Reads a whole source file in chunks, handing each to `consume`; returns its size.
template <class Consume>
std::uint64_t read_source(const manifest_entry& entry, const std::string& where, Consume consume) {
    check_source(entry, where);
    input_file_stream stream(entry.source_file);
    if (!stream.is_open())
        throw command_failure(where, "cannot open source file \"" + utf8_from_path(entry.source_file) + "\"",
                              last_file_error());
    // The buffer is static, so it is shared by every call and read_source calls must not overlap.
    static std::array<char, chunk_size> buffer;
    std::uint64_t size = 0;
    // A short last chunk sets eof but still has a non-zero gcount, so it is consumed before the
    // loop ends.
    while (stream) {
        stream.read(buffer.data(), buffer.size());
        const std::size_t count = static_cast<std::size_t>(stream.gcount());
        if (count > 0) {
            consume(buffer.data(), count);
            size += count;
        }
    }
    // Stopping without eof means reading failed before the end of the file.
    if (stream.bad() || !stream.eof())
        throw command_failure(where, "cannot read source file \"" + utf8_from_path(entry.source_file) + "\"",
                              last_file_error());
    return size;
}

// Little-endian: 0x01020304 is written as 04 03 02 01.
void put_u32(std::string& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

void put_u64(std::string& out, std::uint64_t value) {
    for (int i = 0; i < 8; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// The length counts UTF-16 code units, not bytes, and each unit is written low byte first. "ab"
// gives 02 00 00 00 61 00 62 00.
void put_string(std::string& out, const std::u16string& text) {
    put_u32(out, static_cast<std::uint32_t>(text.size()));
    for (char16_t unit : text) {
        out.push_back(static_cast<char>(unit & 0xFF));
        out.push_back(static_cast<char>(unit >> 8));
    }
}

// Per entry: source, destination, kind, size, CRC. The sizes and CRCs come from measured, and kind
// comes from the manifest.
std::string encode_header(const std::vector<manifest_entry>& entries, const std::vector<measured_entry>& measured) {
    std::string body;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        put_string(body, measured[i].source);
        put_string(body, measured[i].destination);
        put_u32(body, entries[i].kind);
        put_u64(body, measured[i].size);
        put_u32(body, measured[i].crc);
    }
    std::string header;
    // The 12 counts this 8-byte size field plus the 4-byte entry count. One entry with source "a"
    // and destination "b" has a body of 6+6+4+8+4 = 28 bytes, so the header is 40.
    put_u64(header, 12 + body.size());
    put_u32(header, static_cast<std::uint32_t>(entries.size()));
    return header + body;
}

// Removes the temporary archive unless it was renamed into place.
class temporary_file {
public:
    explicit temporary_file(fs::path path) : path_(std::move(path)) {}
    temporary_file(const temporary_file&) = delete;
    temporary_file& operator=(const temporary_file&) = delete;
    ~temporary_file() {
        if (!released_) {
            boost::system::error_code ignored;
            fs::remove(path_, ignored);
        }
    }
    const fs::path& path() const { return path_; }
    void release() { released_ = true; }

private:
    fs::path path_;
    bool released_ = false;
};

} // namespace

archive_summary write_archive(const std::vector<manifest_entry>& entries, const std::string& manifest_name,
                              const fs::path& archive, const build_progress& progress) {
    const std::string archive_name = utf8_from_path(archive);
    // The entry count must fit the header's 32-bit count field.
    if (entries.size() > 0xFFFFFFFFu)
        throw command_failure(manifest_name, "too many entries", invalid_input());

    // First pass: every source's size and CRC-32, which the header carries before the data.
    std::vector<measured_entry> measured(entries.size());
    std::uint64_t data_size = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::string where = line_of(manifest_name, entries[i]);
        utf16_from_utf8(entries[i].source, measured[i].source);
        utf16_from_utf8(entries[i].destination, measured[i].destination);
        std::uint32_t crc = 0;
        measured[i].size =
            read_source(entries[i], where, [&](const char* data, std::size_t n) { crc = crc32_bytes(data, n, crc); });
        measured[i].crc = crc;
        data_size += measured[i].size;
    }
    const std::string header = encode_header(entries, measured);
    if (header.size() > max_header_size)
        throw command_failure(manifest_name, "the header would exceed 64 MiB, which the installer refuses",
                              invalid_input());

    // total is the uncompressed size (header plus all data) and is the denominator for progress.
    archive_summary summary{entries.size(), header.size(), header.size() + data_size};
    // Kept in the archive's directory so the final rename stays in the same place. For example,
    // "out.ovp" with pid 4242 becomes "out.ovp.tmp4242".
    temporary_file temporary(archive.parent_path() / (archive.filename().native() +
                                                      fs::path(".tmp" + std::to_string(ov_process_id())).native()));
    {
        output_file_stream file(temporary.path());
        if (!file.is_open())
            throw command_failure(archive_name, "cannot create the archive", last_file_error());
        std::uint64_t written = 0;
        try {
            namespace io = boost::iostreams;
            io::filtering_ostream out;
            out.push(io::bzip2_compressor(io::bzip2_params(9))); // 900 k blocks
            out.push(file);
            out.exceptions(std::ios::badbit | std::ios::failbit); // a failed write throws at once
            out.write(header.data(), static_cast<std::streamsize>(header.size()));
            written = header.size();
            if (progress)
                progress(written, summary.total);
            // Second pass: the data area. A source that changed since the first pass would make
            // the header lie, so its size and CRC are checked again.
            for (std::size_t i = 0; i < entries.size(); ++i) {
                const std::string where = line_of(manifest_name, entries[i]);
                std::uint32_t crc = 0;
                std::uint64_t copied = 0;
                read_source(entries[i], where, [&](const char* data, std::size_t n) {
                    // Bytes beyond the measured size are skipped, so copied never exceeds it and
                    // the header's sizes stay true to the data written.
                    if (copied + n > measured[i].size)
                        return; // grew meanwhile: refused below
                    crc = crc32_bytes(data, n, crc);
                    out.write(data, static_cast<std::streamsize>(n));
                    copied += n;
                    written += n;
                    if (progress)
                        progress(written, summary.total);
                });
                // This catches a file that grew, shrank or changed content since the first pass.
                if (copied != measured[i].size || crc != measured[i].crc)
                    throw command_failure(where,
                                          "source file \"" + utf8_from_path(entries[i].source_file) +
                                              "\" changed while the archive was built",
                                          make_error_code(compress_errc::invalid_checksum));
            }
            out.exceptions(std::ios::goodbit);
            out.pop(); // closes the chain: the compressor's last block and the stream's end marker
        } catch (const command_failure&) {
            throw;
        } catch (const std::exception& e) {
            throw command_failure(archive_name, std::string("cannot write the archive: ") + e.what(),
                                  last_file_error());
        }
        // Closing flushes the file, and the state check reports any write error that this causes.
        file.close();
        if (!file)
            throw command_failure(archive_name, "cannot write the archive", last_file_error());
    }

    boost::system::error_code renamed;
    // The error_code overload does not throw. On failure the temporary_file destructor removes the
    // temporary file.
    fs::rename(temporary.path(), archive, renamed);
    if (renamed)
        throw command_failure(archive_name, "cannot put the archive in place", static_cast<std::error_code>(renamed));
    // Released only after a successful rename, so the destructor does not try to remove the
    // temporary path.
    temporary.release();
    return summary;
}

} // namespace ov::tools
