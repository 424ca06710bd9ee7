#include "payload/decode_ahead.hpp"

#include "payload/bzip2_pipeline.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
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

// Thrown inside the worker once the calling thread gave up; not a std::exception, so nothing
// in the pipeline mistakes it for a decompression error.
struct worker_stopped {};

enum class taken { piece, finished, nothing };

class ahead_decoder {
public:
    ahead_decoder() : worker_([this] { work(); }) {}

    ~ahead_decoder() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        worker_.join();
    }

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
    std::thread worker_;    // last: started once everything above exists
};

} // namespace

std::streamsize decompress_ahead_into(std::streambuf& source, const decoded_writer& write,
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

} // namespace ov
