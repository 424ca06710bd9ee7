/*
 * Receives the decompressed archive as a chain of write calls and turns it into installed files.
 * In phase 0 the bytes fill the header_size field and then the rest of the header in a memory
 * stream. Once the header is complete it is parsed, each entry's destination is resolved and the
 * buffer is freed. Each later phase k sends bytes to entry k-1's file, which is opened on its
 * first byte and closed and checked against its CRC-32 once its size is reached. The observer
 * hears of every step and may abort, or skip an entry. verify_payload decompresses without writing
 * anything, trying a parallel block check before a plain decode.
 */
#include "payload/payload_extractor.hpp"

#include "payload/compress_error.hpp"
#include "payload/extract.hpp"
#include "payload/payload_header.hpp"

#include "payload/block_check.hpp"
#include "payload/bzip2_pipeline.hpp"

#include <boost/iostreams/device/null.hpp>

#include <algorithm>

namespace ov {

payload_extractor::payload_extractor(boost::filesystem::path installation, boost::filesystem::path sample,
                                     boost::filesystem::path temporary)
    : folders_{std::move(installation), std::move(sample), std::move(temporary)},
      header_(std::make_unique<memstream>()) {}

payload_extractor::~payload_extractor() = default;

void payload_extractor::set_observer(payload_observer observer) { observer_ = std::move(observer); }

boost::filesystem::path payload_extractor::expand_placeholders(const boost::filesystem::path& directory) const {
    return ov::expand_placeholders(directory, folders_);
}

boost::filesystem::path payload_extractor::current_destination() const {
    if (!file_open_ || phase_ == 0 || phase_ > entries_.size())
        return {};
    return entries_[phase_ - 1].destination;
}

// After the first exception failed_ stays set, so failure_ keeps that first one. Every later call
// pretends to consume everything, so the chain can flush and close without throwing again.
std::streamsize payload_extractor::write(const char* s, std::streamsize n) {
    if (failed_)
        return n; // the pipeline is unwinding: swallow what it still delivers
    try {
        return phase_ == 0 ? write_header(s, n) : write_data(s, n);
    } catch (...) {
        failed_ = true;
        failure_ = std::current_exception();
        throw;
    }
}

notification::result payload_extractor::notify(const notification& n) const {
    return observer_ ? observer_(n) : notification::result::proceed;
}

std::streamsize payload_extractor::write_header(const char* s, std::streamsize n) {
    // The bytes collected so far count the size field too, so header_size_ is measured from the
    // start of the archive.
    const std::uint64_t buffered = header_->data().size();
    if (buffered < header_size_field) {
        // Only the bytes of the field are taken at first: if 3 bytes of the field are missing and
        // n is 100, take is 3. payload_sink then calls again with the other 97, which land in the
        // second branch.
        const auto take = static_cast<std::streamsize>(
            std::min<std::uint64_t>(static_cast<std::uint64_t>(n), header_size_field - buffered));
        header_->write(s, take);
        if (buffered + static_cast<std::uint64_t>(take) == header_size_field)
            header_size_ = read_header_size(header_->data().data()); // refuses absurd sizes at once
        return take;
    }
    const auto take =
        static_cast<std::streamsize>(std::min<std::uint64_t>(static_cast<std::uint64_t>(n), header_size_ - buffered));
    header_->write(s, take);
    // Parsing starts only when the last header byte arrives, never partway.
    if (buffered + static_cast<std::uint64_t>(take) == header_size_)
        parse_header();
    return take;
}

void payload_extractor::parse_header() {
    const std::span<const char> bytes = header_->data();
    const payload_header header = parse_payload_header(bytes.data(), bytes.size());
    std::vector<payload_entry> entries;
    entries.reserve(header.entries.size());
    // The total starts with the header, so progress positions and the total both count the header
    // bytes.
    std::uint64_t total = header.header_size;
    placeholder_cache bases;
    for (const stored_entry& stored : header.entries) {
        entries.push_back(resolve_entry(stored, folders_, &bases));
        total += stored.size; // cannot overflow: the parser checked the sum
    }
    entries_ = std::move(entries);
    // The memory stream is released once the entries are copied out. phase_ becomes 1 below, so
    // write_header is never reached again.
    header_.reset();
    position_ = header_size_;
    total_ = total;
    if (notify(notification::progress{position_, total_}) == notification::result::abort)
        throw_compress_error(compress_errc::interrupted);
    phase_ = 1;
    // Zero-size entries at the front would get no data write, so they are created here.
    process_empty_entries();
}

void payload_extractor::begin_entry() {
    const payload_entry& entry = entries_[phase_ - 1];
    const notification::result answer = notify(notification::file_begin{entry});
    if (answer == notification::result::abort)
        throw_compress_error(compress_errc::interrupted);
    // A skipped entry still counts its bytes down through left_; they are consumed but no file is
    // opened.
    left_ = entry.size;
    file_open_ = true;
    skipping_ = answer == notification::result::skip;
    if (!skipping_) {
        output_ = open_output_file(entry.destination);
        output_->exceptions(std::ios_base::failbit | std::ios_base::badbit); // a failed open throws here
    }
}

void payload_extractor::finish_entry() {
    const payload_entry& entry = entries_[phase_ - 1];
    if (!skipping_) {
        output_.reset(); // closes the file before it is read back
        // The CRC is computed from the file read back from disk, so it covers what actually
        // reached the file.
        if (file_crc32(entry.destination) != entry.crc)
            throw_compress_error(compress_errc::invalid_checksum);
        if (notify(notification::file_end{entry}) == notification::result::abort)
            throw_compress_error(compress_errc::interrupted);
    }
    file_open_ = false;
    skipping_ = false;
    // Once phase_ - 1 equals the number of entries, every entry is done and write_data refuses
    // further bytes.
    ++phase_;
}

// Entries without data get no write call of their own: they are created as soon as the
// entry before them is done (or the header is parsed).
void payload_extractor::process_empty_entries() {
    // phase_ is at least 1 here, so phase_ - 1 is a valid unsigned index or the end.
    while (phase_ - 1 < entries_.size() && entries_[phase_ - 1].size == 0) {
        begin_entry();
        finish_entry();
    }
}

std::streamsize payload_extractor::write_data(const char* s, std::streamsize n) {
    if (phase_ - 1 >= entries_.size())
        throw_compress_error(compress_errc::unexpected_error); // more data than the entries describe
    if (!file_open_)
        begin_entry();
    // Capping at left_ keeps one call inside one entry. With left_ 10 and n 4096, 10 bytes are
    // taken and the entry finishes; the next call brings the other 4086.
    const auto count = static_cast<std::streamsize>(std::min<std::uint64_t>(static_cast<std::uint64_t>(n), left_));
    if (!skipping_)
        output_->write(s, count);
    left_ -= static_cast<std::uint64_t>(count);
    position_ += static_cast<std::uint64_t>(count);
    // Progress is reported for skipped entries as well, since their bytes still advance position_.
    if (notify(notification::progress{position_, total_}) == notification::result::abort)
        throw_compress_error(compress_errc::interrupted);
    if (left_ == 0) {
        finish_entry();
        process_empty_entries();
    }
    return count;
}

std::streamsize payload_sink::write(const char* s, std::streamsize n) {
    std::streamsize done = 0;
    while (done < n) {
        // The extractor consumes only a prefix each time, so the rest is handed over again until
        // all n are taken.
        const std::streamsize step = extractor_->write(s + done, n - done);
        if (step <= 0)
            throw_compress_error(compress_errc::unexpected_error); // would loop for ever
        done += step;
    }
    return n;
}

namespace {

// Discards what it is given and calls its callback after each block.
class block_callback_sink {
public:
    using char_type = char;
    using category = boost::iostreams::sink_tag;

    // The callback is held by address: it must outlive the sink, as the argument of verify_payload
    // does.
    explicit block_callback_sink(const std::function<void()>& after_block) : after_block_(&after_block) {}
    std::streamsize write(const char*, std::streamsize n) {
        if (*after_block_)
            (*after_block_)();
        return n;
    }

private:
    const std::function<void()>* after_block_;
};

// Whether the stream from its current position is shown intact by testing its blocks on
// several cores. When that cannot tell, the stream is rewound for the test in one piece.
bool intact_by_blocks(std::streambuf& in, const std::function<void()>& while_waiting) {
    const unsigned workers = block_check_workers();
    // The start is kept so the stream can be rewound. An unseekable stream (-1) goes straight to
    // the plain decode, which needs no rewind.
    const std::streampos start = in.pubseekoff(0, std::ios_base::cur, std::ios_base::in);
    if (workers == 0 || start == std::streampos(-1))
        return false;
    if (check_blocks_in_parallel(in, workers, while_waiting) == block_check_result::intact)
        return true;
    // The block test has moved the read position, so the plain decode must begin again from the
    // start.
    if (in.pubseekpos(start, std::ios_base::in) != start)
        throw std::ios_base::failure("the archive cannot be read again");
    return false;
}

template <class Sink>
bool verify_into(std::istream& source, const Sink& sink, const std::function<void()>& while_waiting) {
    std::streambuf* in = source.rdbuf();
    if (!in)
        return false;
    try {
        // Any exception, including the failure thrown when the rewind fails, makes the answer
        // false.
        if (!intact_by_blocks(*in, while_waiting))
            decompress_into(*in, sink);
    } catch (const std::exception&) {
        return false;
    }
    // Bytes left after the bzip2 stream also make the answer false.
    return source.rdstate() == std::ios_base::goodbit &&
           std::streambuf::traits_type::eq_int_type(in->sgetc(), std::streambuf::traits_type::eof());
}

} // namespace

bool verify_payload(std::istream& source) {
    // An empty function: the block test calls nothing while it waits.
    return verify_into(source, boost::iostreams::null_sink(), std::function<void()>());
}

bool verify_payload(std::istream& source, const std::function<void()>& after_block) {
    return verify_into(source, block_callback_sink(after_block), after_block);
}

} // namespace ov
