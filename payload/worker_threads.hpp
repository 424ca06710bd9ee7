// The threads that decode beside the thread placing the files.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace ov {

class worker_threads {
public:
    worker_threads() = default;
    worker_threads(const worker_threads&) = delete;
    worker_threads& operator=(const worker_threads&) = delete;
    // Waits for threads still running: their owner has stopped them.
    ~worker_threads();

    // Starts `count` threads running `work`. On Windows they run below normal priority: the
    // thread that starts them also keeps the windows alive and places the files, and with the
    // workers busy on every core it would otherwise wait for a core after each message and
    // each call to the system.
    void start(unsigned count, const std::function<void()>& work);

    // Sets `stopping` under `mutex`, wakes everybody waiting on `changed` and waits for the
    // threads to return.
    void stop(std::mutex& mutex, bool& stopping, std::condition_variable& changed);

private:
    std::vector<std::thread> threads_;
};

} // namespace ov
