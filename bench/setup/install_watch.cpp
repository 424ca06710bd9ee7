#include "bench/setup/install_watch.hpp"

#include <tlhelp32.h>

#include <algorithm>

namespace bench {

namespace {

using PreciseTime = void(WINAPI*)(LPFILETIME);

PreciseTime PreciseClock() {
    static const PreciseTime precise = reinterpret_cast<PreciseTime>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetSystemTimePreciseAsFileTime")));
    return precise;
}

} // namespace

double FileTimeMs(const FILETIME& time) {
    ULARGE_INTEGER value;
    value.LowPart = time.dwLowDateTime;
    value.HighPart = time.dwHighDateTime;
    return double(value.QuadPart) / 10000.0;
}

double NowMs() {
    FILETIME now;
    if (PreciseTime precise = PreciseClock())
        precise(&now);
    else
        GetSystemTimeAsFileTime(&now);
    return FileTimeMs(now);
}

void PumpProbe::Start(HWND window) {
    stop_ = false;
    probes_.clear();
    unanswered_ = 0;
    thread_ = std::thread([this, window] {
        while (!stop_ && IsWindow(window)) {
            Interval probe;
            probe.begin = NowMs();
            DWORD_PTR answer = 0;
            // No useful time limit: a probe must see the whole gap. A window that hangs for
            // ten minutes is not an installation any more.
            const BOOL answered = SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 600000, &answer);
            probe.end = NowMs();
            if (!answered)
                ++unanswered_;
            probes_.push_back(probe);
            Sleep(5);
        }
    });
}

void PumpProbe::Stop() {
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
}

void ProcessWatch::Start(const std::wstring& exe_name) {
    stop_ = false;
    seen_ = false;
    lifetime_ = {};
    thread_ = std::thread([this, exe_name] { Watch(exe_name); });
}

void ProcessWatch::Stop() {
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
}

void ProcessWatch::Watch(std::wstring exe_name) {
    while (!stop_ && !seen_) {
        HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
        PROCESSENTRY32W entry{};
        entry.dwSize = sizeof entry;
        for (BOOL more = snapshot != INVALID_HANDLE_VALUE && Process32FirstW(snapshot, &entry); more && !seen_;
             more = Process32NextW(snapshot, &entry)) {
            if (lstrcmpiW(entry.szExeFile, exe_name.c_str()) != 0)
                continue;
            // Held open until it ends, its creation and exit times stay readable.
            HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, entry.th32ProcessID);
            if (!process)
                continue;
            seen_ = true;
            while (!stop_ && WaitForSingleObject(process, 50) == WAIT_TIMEOUT) {
            }
            FILETIME created, exited, kernel, user;
            if (GetProcessTimes(process, &created, &exited, &kernel, &user)) {
                lifetime_.begin = FileTimeMs(created);
                lifetime_.end = WaitForSingleObject(process, 0) == WAIT_OBJECT_0 ? FileTimeMs(exited) : NowMs();
            } else {
                seen_ = false;
            }
            CloseHandle(process);
        }
        if (snapshot != INVALID_HANDLE_VALUE)
            CloseHandle(snapshot);
        if (!seen_)
            Sleep(10);
    }
}

Gaps SummariseGaps(const std::vector<Interval>& probes, bool run_seen, Interval run) {
    Gaps gaps;
    gaps.probes = int(probes.size());
    if (run_seen)
        gaps.run = run.length();
    if (probes.empty())
        return gaps;
    const double first = probes.front().begin;
    const auto outside = [&](double begin, double length) {
        if (length > gaps.longest_outside) {
            gaps.longest_outside = length;
            gaps.longest_at = begin - first;
        }
    };
    for (const Interval& probe : probes) {
        gaps.longest_overall = std::max(gaps.longest_overall, probe.length());
        if (!run_seen || probe.end <= run.begin || probe.begin >= run.end) {
            outside(probe.begin, probe.length());
            continue;
        }
        gaps.before_run = std::max(gaps.before_run, run.begin - probe.begin);
        gaps.after_run = std::max(gaps.after_run, probe.end - run.end);
        outside(probe.begin, run.begin - probe.begin);
        outside(run.end, probe.end - run.end);
    }
    return gaps;
}

} // namespace bench
