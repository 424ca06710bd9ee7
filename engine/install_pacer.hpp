// Keeps the windows alive while the installation works on their thread: shows the log text
// the display held back and has the display handle the thread's pending window messages, at
// moments the installation chooses, often enough for the user and seldom enough to cost little.
#pragma once

#include "engine/install_display.hpp"

#include <cstdint>

namespace ov {

class InstallPacer {
public:
    // The longest the frequent moments go without a pump: well below what a user notices,
    // well above the time of one 4096-byte piece.
    static constexpr std::uint64_t PumpIntervalMs = 15;

    explicit InstallPacer(InstallDisplay& display);

    // Shows the held-back log text when it was last shown a while ago, then pumps.
    void FlushLogAndPump();
    // The same for frequent moments (every few kilobytes read or written), only when the last
    // pump is a while ago. A moved progress bar waits for that pump too: painting it at once
    // cost a pump for every percent, which for a small archive is most of its placement time.
    void FlushLogAndPumpIfDue();

private:
    InstallDisplay* display_;
    std::uint64_t last_pump_ = 0; // milliseconds of the performance counter
    std::uint64_t last_flush_ = 0;
    std::uint64_t flush_interval_ = 0; // milliseconds from the end of one showing to the next
};

} // namespace ov
