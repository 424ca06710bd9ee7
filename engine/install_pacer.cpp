#include "engine/install_pacer.hpp"

#include <windows.h>

#include <algorithm>

namespace ov {
namespace {

// How often held-back log text is shown. Showing log text takes longer as the log grows: the
// log's interval runs from the end of the last showing and is at least ten times as long as it
// took, so that the log never costs more than a small part of the installation's time. Ten
// showings a second read as a steady flow.
constexpr std::uint64_t LogFlushIntervalMs = 100;
constexpr std::uint64_t LogFlushCostShare = 10;

// Milliseconds of the performance counter. GetTickCount64 advances in steps of 10 to 16 ms on
// Windows, so that a pump due after PumpIntervalMs could wait twice as long.
std::uint64_t NowMs() {
    static const LONGLONG ticks_per_ms = [] {
        LARGE_INTEGER frequency{};
        QueryPerformanceFrequency(&frequency);
        return frequency.QuadPart / 1000;
    }();
    if (ticks_per_ms <= 0)
        return GetTickCount64();
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now); // cannot fail from Windows XP on
    return static_cast<std::uint64_t>(now.QuadPart / ticks_per_ms);
}

} // namespace

InstallPacer::InstallPacer(InstallDisplay& display) : display_(&display) {}

void InstallPacer::FlushLogAndPump() {
    const std::uint64_t now = NowMs();
    if (now - last_flush_ >= flush_interval_) {
        // Showing the log takes a while when much is held: the windows answer right before it
        // too, so that its time is not added to a whole pump interval.
        display_->KeepAlive();
        display_->FlushLog();
        last_flush_ = NowMs();
        flush_interval_ = std::max(LogFlushIntervalMs, LogFlushCostShare * (last_flush_ - now));
    }
    display_->KeepAlive();
    last_pump_ = NowMs();
}

void InstallPacer::FlushLogAndPumpIfDue() {
    if (NowMs() - last_pump_ >= PumpIntervalMs)
        FlushLogAndPump();
}

} // namespace ov
