// Arbitrary bytes as the compressed payload: extract_payload once with an observer that skips
// every file, once writing into the scratch folder.
//
// bzip2 expands a few hundred bytes into tens of megabytes, and inputs that do so soon fill the
// corpus and bring a run down to tens of executions a second. Inputs whose stream yields more
// than kMaxOutput bytes are therefore decoded only that far and not extracted: the decoder's
// handling of damaged and truncated streams is still fed every input, while the extraction's
// handling of large files is covered by the payload tests.
#include "fuzz_folders.hpp"

#include "payload/extract.hpp"
#include "payload/memstream.hpp"
#include "payload/payload_extractor.hpp"

#include <bzlib.h>

#include <cstdlib>

namespace {

constexpr unsigned kMaxOutput = 256 * 1024;

// Whether the bzip2 streams in data (one after another, as the payload reader takes them) yield at
// most kMaxOutput bytes before they end or fail.
bool YieldsLittle(const uint8_t* data, size_t size) {
    static char sink[64 * 1024];
    unsigned total = 0;
    size_t used = 0;
    for (bool another = true; another && total <= kMaxOutput;) {
        bz_stream stream{};
        if (BZ2_bzDecompressInit(&stream, 0, 0) != BZ_OK)
            std::abort();
        stream.next_in = const_cast<char*>(reinterpret_cast<const char*>(data + used));
        stream.avail_in = static_cast<unsigned>(size - used);
        int status = BZ_OK;
        while (status == BZ_OK && total <= kMaxOutput) {
            stream.next_out = sink;
            stream.avail_out = sizeof sink;
            status = BZ2_bzDecompress(&stream);
            total += static_cast<unsigned>(sizeof sink - stream.avail_out);
            if (status == BZ_OK && stream.avail_in == 0 && stream.avail_out != 0)
                break; // truncated: the decoder wants more input than there is
        }
        used = size - stream.avail_in;
        another = status == BZ_STREAM_END && used < size;
        BZ2_bzDecompressEnd(&stream);
    }
    return total <= kMaxOutput;
}

// Checks what an extraction must always do: one start first, then finished or error last.
struct checking_observer {
    bool skip;
    int starts = 0;
    int ends = 0;

    ov::notification::result operator()(const ov::notification& n) {
        if (ends != 0)
            std::abort(); // nothing may follow finished or error
        if (n.index() == 0)
            ++starts;
        else if (starts != 1)
            std::abort();
        if (n.get_if<ov::notification::finished>() || n.get_if<ov::notification::error>())
            ++ends;
        if (skip && n.get_if<ov::notification::file_begin>())
            return ov::notification::result::skip;
        return ov::notification::result::proceed;
    }
};

void extract(const uint8_t* data, size_t size, bool skip) {
    ov::imemstream source(reinterpret_cast<const char*>(data), size);
    checking_observer check{skip};
    checking_observer* seen = &check;
    const bool ok = ov::extract_payload(source, ov::fuzz::installation_folder(), "samples", {},
                                        [seen](const ov::notification& n) { return (*seen)(n); });
    if (check.starts != 1 || check.ends != 1)
        std::abort();
    (void)ok;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!YieldsLittle(data, size))
        return 0;
    ov::fuzz::scratch_root();
    extract(data, size, true);
    extract(data, size, false);
    ov::fuzz::clean_scratch();
    ov::imemstream again(reinterpret_cast<const char*>(data), size);
    ov::verify_payload(again);
    return 0;
}
