// The peak memory of another process, sampled while it runs. Wine answers PeakWorkingSetSize and
// PeakPagefileUsage with the usage at the moment asked, so the peak must be seen while it lasts.
// Reading another process's counters slows it down under Wine (an installation took twice as
// long read every 20 ms), so the benchmark samples only installations it does not time.
#pragma once

#include <windows.h>

#include <atomic>
#include <thread>

namespace bench {

struct MemoryPeaks {
    SIZE_T working_set = 0;
    SIZE_T pagefile = 0; // private bytes
    int samples = 0;
};

class MemorySampler {
public:
    ~MemorySampler() { Stop(); }
    // Samples the process `id` every `interval_ms` until Stop.
    void Start(DWORD id, DWORD interval_ms);
    void Stop();
    // What was seen so far; valid after Stop.
    MemoryPeaks Peaks() const { return peaks_; }

private:
    void Sample(HANDLE process, DWORD interval_ms);
    std::thread thread_;
    std::atomic<bool> stop_{false};
    MemoryPeaks peaks_;
};

} // namespace bench
