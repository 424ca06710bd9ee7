/*
 * Measures, on two background threads, how long a window's message pump stays away and when a
 * named child process runs, all in milliseconds on one system clock. PumpProbe's thread sends
 * WM_NULL in a loop and keeps each send's start and end as an Interval; with a status line, it
 * also records each change of that line's text. ProcessWatch's thread reads new-process messages
 * from a job's completion port until the named executable appears, then keeps that process's
 * creation and exit times. Each Start resets its results, and the results are plain members, so
 * they are read after Stop joins the thread. SummariseGaps then splits the probes around that
 * process's lifetime.
 */
#include "bench/setup/install_watch.hpp"

#include <algorithm>

namespace bench {

namespace {

using PreciseTime = void(WINAPI*)(LPFILETIME);

PreciseTime PreciseClock() {
    // Looked up once; null when kernel32 lacks the function, and then NowMs falls back to
    // GetSystemTimeAsFileTime.
    static const PreciseTime precise = reinterpret_cast<PreciseTime>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetSystemTimePreciseAsFileTime")));
    return precise;
}

} // namespace

double FileTimeMs(const FILETIME& time) {
    ULARGE_INTEGER value;
    value.LowPart = time.dwLowDateTime;
    value.HighPart = time.dwHighDateTime;
    // FILETIME counts 100 ns units, so 10000 make a millisecond: 25,000,000 units give 2500 ms.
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

void PumpProbe::Start(HWND window, HWND status_line) {
    stop_ = false;
    probes_.clear();
    statuses_.clear();
    unanswered_ = 0;
    thread_ = std::thread([this, window, status_line] {
        while (!stop_ && IsWindow(window)) {
            Interval probe;
            probe.begin = NowMs();
            DWORD_PTR answer = 0;
            // No useful time limit: a probe must see the whole gap. A window that hangs for
            // ten minutes is not an installation any more.
            const BOOL answered = SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 600000, &answer);
            probe.end = NowMs();
            // A failed or timed-out send is still kept as a probe, its interval covering the whole
            // wait.
            if (!answered)
                ++unanswered_;
            probes_.push_back(probe);
            if (status_line)
                ReadStatus(status_line);
            Sleep(5);
        }
    });
}

void PumpProbe::ReadStatus(HWND status_line) {
    wchar_t text[512] = {};
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutW(status_line, WM_GETTEXT, 512, reinterpret_cast<LPARAM>(text), SMTO_NORMAL, 600000,
                             &length))
        return;
    // length is what the control copied; the cap of 511 keeps the read inside the buffer.
    std::wstring kind(text, std::min<std::size_t>(length, 511));
    // With no quotation mark, find gives npos and substr keeps the whole text; a line such as
    // Copying File "a.txt" becomes only the text before the quote.
    kind = kind.substr(0, kind.find(L'"'));
    if (statuses_.empty() || statuses_.back().text != kind)
        statuses_.push_back({NowMs(), kind});
}

double FirstStatusAfter(const std::vector<StatusChange>& changes, double begin, const std::wstring& prefix) {
    for (const StatusChange& change : changes)
        if (change.at >= begin && change.text.rfind(prefix, 0) == 0)
            return change.at - begin;
    return -1;
}

void PumpProbe::Stop() {
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
}

void ProcessWatch::Start(HANDLE job_port, const std::wstring& exe_name) {
    stop_ = false;
    seen_ = false;
    lifetime_ = {};
    thread_ = std::thread([this, job_port, exe_name] { Watch(job_port, exe_name); });
}

void ProcessWatch::Stop() {
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
}

void ProcessWatch::Watch(HANDLE job_port, std::wstring exe_name) {
    while (job_port && !stop_ && !seen_) {
        DWORD message = 0;
        ULONG_PTR key = 0;
        LPOVERLAPPED detail = nullptr;
        if (!GetQueuedCompletionStatus(job_port, &message, &key, &detail, 50) || message != JOB_OBJECT_MSG_NEW_PROCESS)
            continue;
        // For JOB_OBJECT_MSG_NEW_PROCESS the overlapped pointer carries the new process's id.
        const DWORD id = DWORD(reinterpret_cast<ULONG_PTR>(detail));
        // Held open until it ends, its creation and exit times stay readable.
        HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id);
        if (!process)
            continue;
        // A process that has only just been made has no image name yet under Wine: asked again
        // until it has one or has ended.
        std::wstring path;
        for (int tries = 0; path.empty() && tries < 500; ++tries) {
            wchar_t image[MAX_PATH] = {};
            DWORD size = MAX_PATH;
            if (QueryFullProcessImageNameW(process, 0, image, &size))
                path = image;
            else if (WaitForSingleObject(process, 2) == WAIT_OBJECT_0)
                break;
        }
        const std::size_t slash = path.find_last_of(L"\\/");
        // Compares only the name after the last slash, ignoring case; an empty path never matches
        // and the handle is closed.
        if (lstrcmpiW(path.substr(slash == std::wstring::npos ? 0 : slash + 1).c_str(), exe_name.c_str()) != 0) {
            CloseHandle(process);
            continue;
        }
        seen_ = true;
        // Returns when the process ends or Stop is called; in the second case the end is taken as
        // now.
        while (!stop_ && WaitForSingleObject(process, 50) == WAIT_TIMEOUT) {
        }
        FILETIME created, exited, kernel, user;
        if (GetProcessTimes(process, &created, &exited, &kernel, &user)) {
            lifetime_.begin = FileTimeMs(created);
            lifetime_.end = WaitForSingleObject(process, 0) == WAIT_OBJECT_0 ? FileTimeMs(exited) : NowMs();
        } else {
            // Without its times the run does not count, and the loop goes on watching for another
            // start.
            seen_ = false;
        }
        CloseHandle(process);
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
        // Example: a probe from 100 to 400 ms against a run from 150 to 350 ms gives 50 ms before
        // and 50 ms after. A probe that begins inside the run gives a negative part, which max and
        // outside both ignore.
        gaps.before_run = std::max(gaps.before_run, run.begin - probe.begin);
        gaps.after_run = std::max(gaps.after_run, probe.end - run.end);
        outside(probe.begin, run.begin - probe.begin);
        outside(run.end, probe.end - run.end);
    }
    return gaps;
}

} // namespace bench
