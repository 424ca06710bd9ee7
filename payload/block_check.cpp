/*
 * Checks a bzip2 source block by block in parallel: block_splitter cuts it into one-block streams,
 * and a decoder_pool hands each to a worker thread that decodes it. The pool holds at most as many
 * streams (queued plus decoding) as it has workers, so add holds up the reading thread until one
 * is free. A failed block marks the pool failed and wakes every waiter, and idle workers then
 * return. The result is then undecided, as it is when the splitter cannot decide or no workers are
 * given. Waiting threads wake at least every wait_step to run while_waiting outside the lock.
 */
#include "payload/block_check.hpp"

#include "payload/block_splitter.hpp"
#include "payload/worker_threads.hpp"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace ov {

namespace {

// Bounds each wait, so while_waiting runs about every 10 ms even when no block finishes.
constexpr auto wait_step = std::chrono::milliseconds(10);

// Worker threads that decode the one-block streams they are given.
class decoder_pool {
public:
    explicit decoder_pool(unsigned workers) : capacity_(workers) {
        threads_.start(workers, [this] { work(); });
    }

    ~decoder_pool() { threads_.stop(mutex_, stopping_, work_ready_); }

    decoder_pool(const decoder_pool&) = delete;
    decoder_pool& operator=(const decoder_pool&) = delete;

    // Queues a stream once a worker is free for it; false when a block failed.
    bool add(block_stream stream, const std::function<void()>& while_waiting) {
        std::unique_lock lock(mutex_);
        // With 4 workers, 3 decoding and 1 queued, a fifth stream waits here until a block
        // finishes or one fails.
        while (!failed_ && queue_.size() + busy_ >= capacity_)
            wait(lock, while_waiting);
        if (failed_)
            return false;
        queue_.push_back(std::move(stream));
        lock.unlock();
        work_ready_.notify_one();
        return true;
    }

    // Waits for every queued stream; true when all of them decoded.
    bool finish(const std::function<void()>& while_waiting) {
        std::unique_lock lock(mutex_);
        while (!failed_ && (!queue_.empty() || busy_ > 0))
            wait(lock, while_waiting);
        return !failed_;
    }

private:
    void wait(std::unique_lock<std::mutex>& lock, const std::function<void()>& while_waiting) {
        // Woken by block_done_ or the timeout; the callers' loops recheck their conditions, so
        // early wakeups do no harm.
        block_done_.wait_for(lock, wait_step);
        if (while_waiting) {
            lock.unlock();
            // Runs unlocked, so that workers finishing blocks are not held up while it runs.
            while_waiting();
            lock.lock();
        }
    }

    void work() {
        // One per worker, reused for every block that worker decodes.
        decoder_memory memory;
        for (;;) {
            block_stream stream;
            {
                std::unique_lock lock(mutex_);
                work_ready_.wait(lock, [this] { return stopping_ || failed_ || !queue_.empty(); });
                if (stopping_ || failed_)
                    return;
                stream = std::move(queue_.front());
                queue_.pop_front();
                // Counted busy before the lock drops, so finish never sees an empty queue while
                // this block is still undecoded.
                ++busy_;
            }
            const bool ok = decode_block(stream, memory);
            {
                std::lock_guard lock(mutex_);
                --busy_;
                if (!ok)
                    failed_ = true;
            }
            // Wakes idle workers so that they see failed_ and return.
            if (!ok)
                work_ready_.notify_all();
            // Wakes add or finish waiting for room or for completion.
            block_done_.notify_all();
        }
    }

    const std::size_t capacity_;
    std::mutex mutex_;
    std::condition_variable work_ready_;
    std::condition_variable block_done_;
    std::deque<block_stream> queue_;
    std::size_t busy_ = 0;
    bool stopping_ = false;
    bool failed_ = false;
    worker_threads threads_; // last: started once everything above exists
};

} // namespace

block_check_result check_blocks_in_parallel(std::streambuf& source, unsigned workers,
                                            const std::function<void()>& while_waiting) {
    if (workers == 0)
        return block_check_result::undecided;
    decoder_pool pool(workers);
    block_splitter splitter(source, while_waiting);
    block_stream stream;
    for (;;) {
        switch (splitter.next(stream)) {
        case split_step::block:
            // On failure the pool's destructor stops the workers, and streams still queued go
            // undecoded.
            if (!pool.add(std::move(stream), while_waiting))
                return block_check_result::undecided;
            break;
        case split_step::end:
            return pool.finish(while_waiting) ? block_check_result::intact : block_check_result::undecided;
        case split_step::undecided:
            return block_check_result::undecided;
        }
    }
}

unsigned block_check_workers() {
    const unsigned cores = std::thread::hardware_concurrency();
    // Fewer than two cores (hardware_concurrency answers 0 when unknown) give 0 workers, for which
    // check_blocks_in_parallel answers undecided; 8 cores give 4.
    return cores > 1 ? std::min(cores, 4u) : 0u;
}

} // namespace ov
