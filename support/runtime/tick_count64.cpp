// GetTickCount64 for the setup program without importing it.
//
// The program must start on Windows XP, whose kernel32 has no GetTickCount64, yet the static
// POSIX thread library of the toolchain calls it (for the time-outs of its waits). Calls to an
// imported function go through the pointer __imp__<name>; defining that pointer here, in an
// object linked into the program itself, satisfies those calls before the linker searches
// kernel32's import library, so the import disappears. The pointer leads to a function that
// binds the system's GetTickCount64 at run time where there is one and otherwise widens the
// 32-bit GetTickCount, counting its wrap-arounds.
#include <windows.h>

#include <atomic>
#include <cstdint>

namespace {

using TickCount64Function = ULONGLONG(WINAPI*)();

// The last value answered by the fallback, so that a wrap of the 32-bit count (every 49.7
// days) carries into the high part.
std::atomic<std::uint64_t> g_lastTicks{0};

ULONGLONG WINAPI WidenedTickCount() {
    const std::uint32_t now = GetTickCount();
    std::uint64_t last = g_lastTicks.load();
    for (;;) {
        std::uint64_t ticks = (last & ~std::uint64_t(0xFFFFFFFF)) | now;
        // A value far below the last one is a wrap; one just below is a racing caller's
        // earlier reading, which must not count as a wrap.
        if (now < static_cast<std::uint32_t>(last) && static_cast<std::uint32_t>(last) - now > 0x80000000u)
            ticks += std::uint64_t(1) << 32;
        else if (ticks < last)
            return last;
        if (g_lastTicks.compare_exchange_weak(last, ticks))
            return ticks;
    }
}

// Bound on first use. No function-local static: its guard may wait on the very thread library
// that calls here; two threads binding at once store the same answer.
std::atomic<TickCount64Function> g_system{nullptr};
std::atomic<bool> g_bound{false};

ULONGLONG WINAPI TickCount64() {
    if (!g_bound.load()) {
        const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
        g_system.store(kernel ? reinterpret_cast<TickCount64Function>(
                                    reinterpret_cast<void*>(GetProcAddress(kernel, "GetTickCount64")))
                              : nullptr);
        g_bound.store(true);
    }
    const TickCount64Function system = g_system.load();
    return system ? system() : WidenedTickCount();
}

} // namespace

// The import pointer the callers of GetTickCount64 read (its assembler name, as the
// toolchain's libraries spell it).
extern "C" {
extern TickCount64Function ov_get_tick_count64_import __asm__("__imp__GetTickCount64@0");
TickCount64Function ov_get_tick_count64_import = &TickCount64;
}
