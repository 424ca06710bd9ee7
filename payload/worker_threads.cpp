/*
 * Owns a set of threads: start launches them, stop raises the caller's flag under its mutex, wakes
 * the waiters and joins, and the destructor joins any left.
 */
#include "payload/worker_threads.hpp"

#ifdef _WIN32
#include <windows.h>
#endif

namespace ov {

worker_threads::~worker_threads() {
    for (std::thread& t : threads_)
        if (t.joinable())
            t.join();
}

void worker_threads::start(unsigned count, const std::function<void()>& work) {
    for (unsigned i = 0; i < count; ++i) {
        // The lambda holds its own copy of work, so the caller's function object need not outlive
        // the call.
        threads_.emplace_back([work] {
#ifdef _WIN32
            SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
#endif
            work();
        });
    }
}

void worker_threads::stop(std::mutex& mutex, bool& stopping, std::condition_variable& changed) {
    {
        std::lock_guard lock(mutex);
        // Setting the flag under the mutex keeps a waiter from missing the notification between
        // testing the flag and starting to wait.
        stopping = true;
    }
    changed.notify_all();
    for (std::thread& t : threads_)
        if (t.joinable())
            t.join();
}

} // namespace ov
