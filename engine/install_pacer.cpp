#include "engine/install_pacer.hpp"

#include "framework/pump.hpp"

#include <windows.h>

namespace ov {
namespace {

// How often held-back log text is shown, and how long the frequent moments may go without a
// pump: well below what a user notices, well above the time of one 4096-byte piece. The log's
// interval runs from the end of the last showing, which takes longer as the log grows.
constexpr std::uint64_t LogFlushIntervalMs = 50;
constexpr std::uint64_t PumpIntervalMs = 15;

} // namespace

InstallPacer::InstallPacer(InstallDisplay& display) : display_(&display) {}

void InstallPacer::Pump()
{
    if (GetTickCount64() - last_flush_ >= LogFlushIntervalMs) {
        display_->FlushLog();
        last_flush_ = GetTickCount64();
    }
    AfxPumpPendingMessages();
    last_pump_ = GetTickCount64();
}

void InstallPacer::PumpIfDue(bool moved)
{
    if (moved || GetTickCount64() - last_pump_ >= PumpIntervalMs)
        Pump();
}

} // namespace ov
