// ovpack verify ARCHIVE: the bzip2 stream is intact (the installer's own pre-check), every
// entry is one the installer places (destination and file name), the archive is consistent (the data area ends exactly
// where the entries say) and every entry's bytes match its CRC-32.
#include "payload/compress_error.hpp"
#include "payload/crc32.hpp"
#include "payload/file_stream.hpp"
#include "payload/payload_extractor.hpp"
#include "tools/ovpack/archive_header.hpp"
#include "tools/ovpack/commands.hpp"
#include "tools/ovpack/console.hpp"
#include "tools/ovpack/entry_check.hpp"
#include "tools/ovpack/failure.hpp"
#include "tools/ovpack/text.hpp"

#include <array>
#include <cstdio>

namespace ov::tools {

namespace {

// Eight lowercase hex digits with leading zeros, so the buffer holds exactly those and the
// terminating zero.
std::string hex(std::uint32_t value) {
    char text[9];
    std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(value));
    return text;
}

} // namespace

int verify_command(const arguments& args) {
    if (args.size() != 1)
        throw usage_error("verify takes one archive");
    const boost::filesystem::path path = path_from_utf8(args[0]);
    {
        // The scope closes this handle after the bzip2 pre-check, before archive_stream opens the
        // same path again to read the entries.
        input_file_stream file(path);
        if (!file.is_open())
            throw command_failure(args[0], "cannot open the archive", last_file_error());
        if (!verify_payload(file))
            throw command_failure(args[0], "the bzip2 stream is damaged or incomplete",
                                  make_error_code(compress_errc::bzip2_error));
    }

    archive_stream archive(path);
    const payload_header header = archive.read_header();
    // Entries the installer refuses: every installation of such an archive would fail.
    std::size_t refused = 0;
    // Every refused entry is written to stderr before failing, so one run lists all of them, and
    // no entry data is read while any is refused.
    for (std::size_t i = 0; i < header.entries.size(); ++i) {
        if (const std::string refusal = installer_refusal(header.entries[i]); !refusal.empty()) {
            write_err("ovpack: " + args[0] + ": " + describe_entry(i, header.entries[i]) + ": " + refusal + "\n");
            ++refused;
        }
    }
    if (refused > 0)
        throw command_failure(args[0], std::to_string(refused) + " entry(ies) the installer refuses",
                              make_error_code(compress_errc::unexpected_error));
    // total (header plus every entry size) is the byte count the progress bar works toward;
    // position starts past the header, so the bar begins at header_size.
    std::uint64_t total = header.header_size;
    for (const stored_entry& entry : header.entries)
        total += entry.size;

    progress_bar bar("verifying");
    // Being static, the 64 KiB buffer stays off the stack and is shared by every call of this
    // function.
    static std::array<char, 64 * 1024> buffer;
    std::uint64_t position = header.header_size;
    std::size_t bad_entries = 0;
    for (std::size_t i = 0; i < header.entries.size(); ++i) {
        const stored_entry& entry = header.entries[i];
        // Each chunk's CRC continues from the previous value, starting at 0, so the result covers
        // the entry's whole data whatever the chunk sizes.
        std::uint32_t crc = 0;
        std::uint64_t left = entry.size;
        while (left > 0) {
            const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer.size()));
            const std::size_t got = archive.read(buffer.data(), want);
            // A zero-byte read means the archive ended early; truncation fails at once, unlike a
            // CRC mismatch, which is only counted.
            if (got == 0)
                throw command_failure(args[0],
                                      "the archive ends inside " + describe_entry(i, entry) + " after " +
                                          std::to_string(entry.size - left) + " of " + std::to_string(entry.size) +
                                          " bytes",
                                      make_error_code(compress_errc::unexpected_error));
            crc = crc32_bytes(buffer.data(), got, crc);
            left -= got;
            position += got;
            bar.update(position, total);
        }
        // A mismatch is reported and counted and checking goes on with the next entry; the bar is
        // finished before writing to stderr.
        if (crc != entry.crc) {
            bar.finish();
            write_err("ovpack: " + args[0] + ": " + describe_entry(i, entry) + ": CRC-32 " + hex(crc) + ", stored " +
                      hex(entry.crc) + " (" + describe_code(make_error_code(compress_errc::invalid_checksum)) + ")\n");
            ++bad_entries;
        }
    }
    std::uint64_t surplus = 0;
    // Anything still readable after the last entry is data the header does not account for.
    for (std::size_t got; (got = archive.read(buffer.data(), buffer.size())) > 0;)
        surplus += got;
    bar.finish();
    // Surplus bytes are reported before CRC mismatches, so an archive with both fails on the
    // surplus, after the mismatch lines were already written.
    if (surplus > 0)
        throw command_failure(args[0], std::to_string(surplus) + " byte(s) after the last entry's data",
                              make_error_code(compress_errc::unexpected_error));
    if (bad_entries > 0)
        throw command_failure(args[0], std::to_string(bad_entries) + " entry(ies) do not match their CRC-32",
                              make_error_code(compress_errc::invalid_checksum));
    write_out(args[0] + ": " + std::to_string(header.entries.size()) + " entries, " + std::to_string(total) +
              " bytes: bzip2 stream intact, archive consistent, every CRC-32 matches\n");
    return exit_success;
}

} // namespace ov::tools
