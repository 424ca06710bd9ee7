// What the benchmark watches while Setup.exe installs: the gaps between the passes of the
// frame's message pump (WM_NULL probes from a thread of their own, each probe timed, so that
// the ones that overlap the product's registration run can be told apart), and that
// registration run itself (the product's Vestrilo.exe, reported by Setup.exe's job).
#pragma once

#include <windows.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace bench {

// Milliseconds on the system's clock (the clock GetProcessTimes answers in), so that probe
// times and other processes' start and exit times can be compared.
double NowMs();
double FileTimeMs(const FILETIME& time);

struct Interval {
    double begin = 0, end = 0;
    double length() const { return end - begin; }
};

// A text the status line showed, and when the benchmark first read it.
struct StatusChange {
    double at = 0; // ms, NowMs()
    std::wstring text;
};

// Probes the window with WM_NULL, as the robot's measure_responsiveness does (a send, then
// 5 ms for the program's thread), from Start until Stop, and keeps every probe's interval. A
// probe waits as long as the pump does: a long gap is one long probe, never cut in pieces.
// With a status line, each probe also reads its text (answered in the same pump) and keeps
// each change of its kind: the text before its first quotation mark, so that one line per file
// counts once.
class PumpProbe {
public:
    ~PumpProbe() { Stop(); }
    void Start(HWND window, HWND status_line = nullptr);
    void Stop();
    const std::vector<Interval>& Probes() const { return probes_; }
    const std::vector<StatusChange>& StatusChanges() const { return statuses_; }
    int Unanswered() const { return unanswered_; }

private:
    void ReadStatus(HWND status_line);
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::vector<Interval> probes_;
    std::vector<StatusChange> statuses_;
    int unanswered_ = 0;
};

// The time from `begin` to the first status text that starts with `prefix`, in ms; negative
// when none was seen.
double FirstStatusAfter(const std::vector<StatusChange>& changes, double begin, const std::wstring& prefix);

// Watches the processes a job reports as new (its completion port) for one of that file name,
// and keeps its lifetime (its creation and exit times from the system): the registration run of
// the installed program. The job tells of each new process as it starts; polling the process
// list instead, often enough to catch a run of 50 ms, kept the system so busy that the
// installation measured took a third longer.
class ProcessWatch {
public:
    ~ProcessWatch() { Stop(); }
    void Start(HANDLE job_port, const std::wstring& exe_name);
    void Stop();
    bool Seen() const { return seen_; }
    Interval Lifetime() const { return lifetime_; }

private:
    void Watch(HANDLE job_port, std::wstring exe_name);
    std::thread thread_;
    std::atomic<bool> stop_{false};
    bool seen_ = false;
    Interval lifetime_;
};

// The longest gap of the pump outside the registration run: probes that overlap it count only
// with their parts before and after it (the installer waits for the run without pumping, by
// design; the steps right before and after it do not pump either, and those parts count).
struct Gaps {
    double longest_outside = 0; // ms
    double before_run = 0;      // the part of the overlapping probe before the run
    double after_run = 0;       // and after it
    double run = 0;             // the registration run's length (0 if not seen)
    double longest_at = 0;      // where the longest gap outside began, ms after the first probe
    double longest_overall = 0; // every probe, the run included
    int probes = 0;
};
Gaps SummariseGaps(const std::vector<Interval>& probes, bool run_seen, Interval run);

} // namespace bench
