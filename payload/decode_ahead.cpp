#include "payload/decode_ahead.hpp"

#include "payload/block_check.hpp"
#include "payload/block_splitter.hpp"
#include "payload/bzip2_pipeline.hpp"
#include "payload/worker_threads.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace ov {

namespace {

// Bytes are handed between the threads in pieces of this size (fewer handovers, which cost a
// call into the system each under Wine), at most `queued_limit` in each direction: enough to
// keep both threads busy, little enough that the memory used does not grow with the archive.
constexpr std::size_t piece_size = 64u << 10;
constexpr std::size_t queued_limit = 256u << 10;
constexpr std::size_t write_size = 4096;
constexpr auto wait_step = std::chrono::milliseconds(5);
// A block of 900 k decodes to about 900 kB; runs of equal bytes can make it decode to tens of
// megabytes. Such a block is decoded in one piece instead of being held whole.
constexpr std::size_t longest_decoded_block = 16u << 20;
// What a block of 900 k usually decodes to, with room to spare.
constexpr std::size_t usual_block = 1u << 20;

// Thrown inside the worker once the calling thread gave up; not a std::exception, so nothing
// in the pipeline mistakes it for a decompression error.
struct worker_stopped {};

enum class taken { piece, finished, nothing };

class ahead_decoder {
public:
    ahead_decoder() {
        worker_.start(1, [this] { work(); });
    }

    ~ahead_decoder() { worker_.stop(mutex_, stopping_, changed_); }

    ahead_decoder(const ahead_decoder&) = delete;
    ahead_decoder& operator=(const ahead_decoder&) = delete;

    bool input_room() {
        std::lock_guard lock(mutex_);
        return input_bytes_ < queued_limit;
    }

    // Hands a piece of compressed bytes to the worker; returns an empty piece to fill next.
    std::string give(std::string piece, bool last) {
        std::string next;
        {
            std::lock_guard lock(mutex_);
            input_bytes_ += piece.size();
            if (!piece.empty())
                input_.push_back(std::move(piece));
            input_closed_ = last;
            next = spare_piece();
        }
        changed_.notify_all();
        return next;
    }

    // The next piece of decoded bytes. Without one, waits a step when `may_wait`, calling
    // `while_waiting` after it.
    taken take(std::string& piece, bool may_wait, const std::function<void()>& while_waiting) {
        {
            std::unique_lock lock(mutex_);
            if (output_.empty() && !done_ && may_wait)
                changed_.wait_for(lock, wait_step, [this] { return !output_.empty() || done_; });
            if (!output_.empty()) {
                recycle(std::move(piece));
                piece = std::move(output_.front());
                output_.pop_front();
                output_bytes_ -= piece.size();
                lock.unlock();
                changed_.notify_all();
                return taken::piece;
            }
            if (done_)
                return taken::finished;
        }
        if (may_wait && while_waiting)
            while_waiting();
        return taken::nothing;
    }

    // What made the worker fail, once it is done.
    std::exception_ptr failure() {
        std::lock_guard lock(mutex_);
        return failure_;
    }

private:
    // The worker's view of the compressed bytes handed over.
    class input_buffer : public std::streambuf {
    public:
        explicit input_buffer(ahead_decoder& owner) : owner_(owner) {}

    protected:
        int_type underflow() override {
            if (gptr() < egptr())
                return traits_type::to_int_type(*gptr());
            if (!owner_.next_input(current_))
                return traits_type::eof();
            setg(current_.data(), current_.data(), current_.data() + current_.size());
            return traits_type::to_int_type(*gptr());
        }

    private:
        ahead_decoder& owner_;
        std::string current_;
    };

    // The end of the worker's pipeline: collects decoded bytes into pieces.
    class output_sink {
    public:
        using char_type = char;
        using category = boost::iostreams::sink_tag;
        explicit output_sink(ahead_decoder& owner) : owner_(&owner) {}
        std::streamsize write(const char* s, std::streamsize n) {
            owner_->collect(s, n);
            return n;
        }

    private:
        ahead_decoder* owner_;
    };

    void work() {
        std::exception_ptr failure;
        try {
            input_buffer input(*this);
            decompress_into(input, output_sink(*this));
            hand_over_collected();
        } catch (const worker_stopped&) {
        } catch (...) {
            failure = std::current_exception();
            // What was decoded before the failure is written before it is raised.
            try {
                hand_over_collected();
            } catch (const worker_stopped&) {
            }
        }
        {
            std::lock_guard lock(mutex_);
            failure_ = failure;
            done_ = true;
        }
        changed_.notify_all();
    }

    bool next_input(std::string& piece) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return stopping_ || !input_.empty() || input_closed_; });
        if (stopping_)
            throw worker_stopped();
        if (input_.empty())
            return false;
        recycle(std::move(piece));
        piece = std::move(input_.front());
        input_.pop_front();
        input_bytes_ -= piece.size();
        lock.unlock();
        changed_.notify_all();
        return true;
    }

    // Pieces never outgrow what was reserved for them.
    void collect(const char* s, std::streamsize n) {
        if (collected_.size() + static_cast<std::size_t>(n) > piece_size)
            hand_over_collected();
        if (collected_.capacity() < piece_size)
            collected_.reserve(piece_size);
        collected_.append(s, static_cast<std::size_t>(n));
    }

    void hand_over_collected() {
        if (collected_.empty())
            return;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return stopping_ || output_bytes_ < queued_limit; });
            if (stopping_)
                throw worker_stopped();
            output_bytes_ += collected_.size();
            output_.push_back(std::exchange(collected_, spare_piece()));
        }
        changed_.notify_all();
    }

    // Pieces are used again rather than freed: allocating a new one for every 64 kB handed over
    // fragments the heap, which then grows with the archive. Called with the mutex held.
    std::string spare_piece() {
        if (spare_.empty())
            return std::string();
        std::string piece = std::move(spare_.back());
        spare_.pop_back();
        piece.clear();
        return piece;
    }

    void recycle(std::string&& piece) {
        if (piece.capacity() >= piece_size)
            spare_.push_back(std::move(piece));
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> spare_;
    std::deque<std::string> input_;
    std::size_t input_bytes_ = 0;
    bool input_closed_ = false;
    std::deque<std::string> output_;
    std::size_t output_bytes_ = 0;
    bool done_ = false;
    bool stopping_ = false;
    std::exception_ptr failure_;
    std::string collected_; // the worker's alone
    worker_threads worker_; // last: started once everything above exists
};

// The stream decoded in one piece by one worker, a little ahead of the writer.
std::streamsize decode_in_one_piece(std::streambuf& source, const decoded_writer& write,
                                    const std::function<void()>& while_waiting) {
    ahead_decoder decoder;
    std::streamsize copied = 0;
    bool source_done = false;
    std::string input;
    std::array<char, write_size> chunk;
    std::string piece;
    for (;;) {
        const bool room = !source_done && decoder.input_room();
        if (room) {
            if (input.capacity() < piece_size)
                input.reserve(piece_size);
            const std::streamsize got = source.sgetn(chunk.data(), static_cast<std::streamsize>(chunk.size()));
            if (got > 0) {
                copied += got;
                input.append(chunk.data(), static_cast<std::size_t>(got));
            } else {
                source_done = true;
            }
            if (input.size() + chunk.size() > piece_size || source_done)
                input = decoder.give(std::move(input), source_done);
        }
        switch (decoder.take(piece, !room, while_waiting)) {
        case taken::piece:
            for (std::size_t at = 0; at < piece.size(); at += write_size)
                write(piece.data() + at, static_cast<std::streamsize>(std::min(write_size, piece.size() - at)));
            break;
        case taken::finished:
            if (std::exception_ptr failure = decoder.failure())
                std::rethrow_exception(failure);
            return copied;
        case taken::nothing:
            break;
        }
    }
}

// Worker threads decoding one-block streams; their bytes are taken in the order the blocks
// were given.
class ordered_decoders {
public:
    ordered_decoders(unsigned workers, std::size_t window) : window_(window) {
        threads_.start(workers, [this] { work(); });
    }

    ~ordered_decoders() { threads_.stop(mutex_, stopping_, changed_); }

    ordered_decoders(const ordered_decoders&) = delete;
    ordered_decoders& operator=(const ordered_decoders&) = delete;

    bool room() {
        std::lock_guard lock(mutex_);
        return next_in_ - next_out_ < window_;
    }

    bool idle() {
        std::lock_guard lock(mutex_);
        return next_in_ == next_out_;
    }

    void add(block_stream stream) {
        {
            std::lock_guard lock(mutex_);
            jobs_.push_back({next_in_++, std::move(stream)});
        }
        changed_.notify_all();
    }

    enum class ready { bytes, failed, nothing };

    // The next block's bytes, in order. Without them, waits a step when `may_wait`, calling
    // `while_waiting` after it.
    ready take(std::string& bytes, bool may_wait, const std::function<void()>& while_waiting) {
        {
            std::unique_lock lock(mutex_);
            const auto there = [this] { return done_.count(next_out_) != 0; };
            if (!there() && may_wait && next_in_ != next_out_)
                changed_.wait_for(lock, wait_step, there);
            const auto found = done_.find(next_out_);
            if (found != done_.end()) {
                const bool ok = found->second.ok;
                recycle(std::move(bytes));
                bytes = std::move(found->second.bytes);
                done_.erase(found);
                ++next_out_;
                return ok ? ready::bytes : ready::failed;
            }
        }
        if (may_wait && while_waiting)
            while_waiting();
        return ready::nothing;
    }

private:
    struct job {
        std::uint64_t number;
        block_stream stream;
    };
    struct result {
        bool ok = false;
        std::string bytes;
    };

    void work() {
        decoder_memory memory;
        for (;;) {
            job next;
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
                if (stopping_)
                    return;
                next = std::move(jobs_.front());
                jobs_.pop_front();
            }
            result decoded;
            {
                std::lock_guard lock(mutex_);
                if (!spare_.empty()) {
                    decoded.bytes = std::move(spare_.back());
                    spare_.pop_back();
                }
            }
            decoded.bytes.clear();
            if (decoded.bytes.capacity() < usual_block)
                decoded.bytes.reserve(usual_block);
            decoded.ok = decode_block(next.stream, memory, &decoded.bytes, longest_decoded_block);
            {
                std::lock_guard lock(mutex_);
                done_.emplace(next.number, std::move(decoded));
            }
            changed_.notify_all();
        }
    }

    // Blocks' bytes are kept in buffers used again rather than freed: a buffer grown anew for
    // every block fragments the heap, which then grows with the archive. Called with the mutex
    // held.
    void recycle(std::string&& bytes) {
        if (bytes.capacity() >= usual_block && spare_.size() < window_ + 1)
            spare_.push_back(std::move(bytes));
    }

    const std::size_t window_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> spare_;
    std::deque<job> jobs_;
    std::map<std::uint64_t, result> done_;
    std::uint64_t next_in_ = 0;
    std::uint64_t next_out_ = 0;
    bool stopping_ = false;
    worker_threads threads_; // last: started once everything above exists
};

// Writes decoded bytes in the pieces the pipeline in one piece writes: 4096 bytes each, counted
// from the start of the stream, and the rest only at the end. So a stream that fails part-way
// has had written exactly what that pipeline writes before the same failure.
class aligned_writer {
public:
    explicit aligned_writer(const decoded_writer& write) : write_(write) {}

    void add(const std::string& bytes) {
        std::size_t at = 0;
        if (!pending_.empty()) {
            at = std::min(write_size - pending_.size(), bytes.size());
            pending_.append(bytes, 0, at);
            if (pending_.size() < write_size)
                return;
            put(pending_.data(), write_size);
            pending_.clear();
        }
        for (; bytes.size() - at >= write_size; at += write_size)
            put(bytes.data() + at, write_size);
        pending_.append(bytes, at, std::string::npos);
    }

    void finish() {
        if (!pending_.empty())
            put(pending_.data(), pending_.size());
        pending_.clear();
    }

    std::uint64_t written() const { return written_; }

private:
    void put(const char* s, std::size_t n) {
        write_(s, static_cast<std::streamsize>(n));
        written_ += n;
    }

    const decoded_writer& write_;
    std::string pending_;
    std::uint64_t written_ = 0;
};

// The stream decoded block by block on `workers` threads, the blocks written in order. Empty
// when the stream turned out not to be one whose blocks can be decoded apart (damaged among
// other things); `written` then says how many decoded bytes were written before.
std::optional<std::streamsize> decode_by_blocks(std::streambuf& source, unsigned workers, const decoded_writer& write,
                                                const std::function<void()>& while_waiting, std::uint64_t& written) {
    ordered_decoders decoders(workers, workers);
    block_splitter splitter(source, while_waiting);
    aligned_writer out(write);
    bool split = false;
    block_stream stream;
    std::string bytes;
    for (;;) {
        if (!split && decoders.room()) {
            switch (splitter.next(stream)) {
            case split_step::block:
                decoders.add(std::move(stream));
                continue;
            case split_step::end:
                split = true;
                break;
            case split_step::undecided:
                return std::nullopt;
            }
        }
        switch (decoders.take(bytes, split || !decoders.room(), while_waiting)) {
        case ordered_decoders::ready::bytes:
            out.add(bytes);
            written = out.written();
            break;
        case ordered_decoders::ready::failed:
            return std::nullopt;
        case ordered_decoders::ready::nothing:
            if (split && decoders.idle()) {
                out.finish();
                written = out.written();
                return static_cast<std::streamsize>(splitter.bytes_read());
            }
            break;
        }
    }
}

} // namespace

std::streamsize decompress_ahead_into(std::streambuf& source, const decoded_writer& write,
                                      const std::function<void()>& while_waiting) {
    const unsigned workers = block_check_workers();
    const std::streampos start = source.pubseekoff(0, std::ios_base::cur, std::ios_base::in);
    if (workers < 2 || start == std::streampos(-1))
        return decode_in_one_piece(source, write, while_waiting);
    std::uint64_t written = 0;
    if (const std::optional<std::streamsize> copied = decode_by_blocks(source, workers, write, while_waiting, written))
        return *copied;
    // Decoded again in one piece from the start, as far as it goes: what was written already
    // is not written again, and a damaged block fails where it fails in one piece.
    if (source.pubseekpos(start, std::ios_base::in) != start)
        throw std::ios_base::failure("the archive cannot be read again");
    std::uint64_t skip = written;
    return decode_in_one_piece(
        source,
        [&skip, &write](const char* s, std::streamsize n) {
            const auto skipped =
                static_cast<std::streamsize>(std::min<std::uint64_t>(skip, static_cast<std::uint64_t>(n)));
            skip -= static_cast<std::uint64_t>(skipped);
            if (n > skipped)
                write(s + skipped, n - skipped);
        },
        while_waiting);
}

} // namespace ov
