#include "bench/setup/memory_sampler.hpp"

#include <psapi.h>

#include <algorithm>

namespace bench {

void MemorySampler::Start(DWORD id, DWORD interval_ms) {
    Stop();
    stop_ = false;
    peaks_ = {};
    HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, id);
    if (!process)
        return;
    thread_ = std::thread([this, process, interval_ms] { Sample(process, interval_ms); });
}

void MemorySampler::Stop() {
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
}

void MemorySampler::Sample(HANDLE process, DWORD interval_ms) {
    while (!stop_) {
        PROCESS_MEMORY_COUNTERS counters{};
        counters.cb = sizeof counters;
        if (!GetProcessMemoryInfo(process, &counters, sizeof counters))
            break; // the process is gone
        // Both the current usage and the system's peak: on Windows the peak also holds what
        // lasted shorter than an interval.
        peaks_.working_set = std::max({peaks_.working_set, counters.WorkingSetSize, counters.PeakWorkingSetSize});
        peaks_.pagefile = std::max({peaks_.pagefile, counters.PagefileUsage, counters.PeakPagefileUsage});
        ++peaks_.samples;
        Sleep(interval_ms);
    }
    CloseHandle(process);
}

} // namespace bench
