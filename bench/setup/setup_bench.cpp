// Benchmark of Setup.exe under Wine (not a test: it prints figures, it asserts nothing).
//
// A copy of Setup.exe carries a large payload (--payload, made by setup_bench.sh); the
// benchmark installs it through the wizard as a user would (quick installation, driven by the
// robot), installs the same files with an NSIS installer in silent mode (--nsis, made from the
// same file list by setup_bench.sh), extracts the same archive with ovpack.exe, and starts
// Setup.exe and a minimal dialog program up to their first window, in interleaved rounds
// (--rounds N, default 3), each from a machine without the product. It prints:
//   - the time ratios installation / extraction (goal: at most 1.15) and installation / NSIS
//     installation (goal: at most 1.0),
//   - the longest gap between two passes of the frame's message pump during the whole
//     installation, the product's registration run included (goal: under 50 ms), and the
//     longest outside that run,
//   - the time from the process's start to the start page on screen, and its ratio to the
//     minimal dialog program's time to its dialog (goal: at most 1.5),
//   - Setup.exe's size without its payload, as built and stripped,
//   - Setup.exe's peak memory during the installation, for the large and the demo payload, and
//     the difference of the two (private bytes; the working set beyond the program file) (goal:
//     within 2 MiB), sampled in one more installation of each that is not timed; and for as many
//     bytes as the large payload's in as many files as the demo's (--few-files), which parts
//     that difference into what grows with the bytes and what grows with the files,
// and the same figures for one installation of the demo payload (the normal Setup.exe). With
// --table FILE it writes the figures as a Markdown table, one row per figure.
#include "bench/setup/install_watch.hpp"
#include "bench/setup/memory_sampler.hpp"
#include "tests/common/run_process.hpp"
#include "tests/common/tree_snapshot.hpp"
#include "tests/robot/robot.hpp"
#include "tests/setup_e2e/setup_machine.hpp"
#include "tests/setup_e2e/setup_session.hpp"
#include "tests/setup_e2e/setup_variant.hpp"

#include <windows.h>
#include <psapi.h>
#include <shellapi.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace robot = ov::robot;
using bench::NowMs;

namespace {

constexpr int Next = IDOK, Exit = IDCANCEL, StatusLine = 1003, LogBox = 1015;
const std::wstring Installed = L"Click on 'Next' to continue.";

// Where an installation's time goes, read from its status line (the texts of the steps after the
// placement, which the installer shows right before it pumps, seen by the pump probes): ms, -1
// where a step's text was not seen. The file lines are not a mark: the status line shows them
// with the log, up to a log interval late.
struct InstallSteps {
    double placement = -1; // from the click: the folders, the journal, the archive test, the files
    double shortcuts = -1; // the links
    double rest = -1;      // the Uninstall entry, the registration run and the uninstall log
};

InstallSteps StepsOf(const std::vector<bench::StatusChange>& changes, double begin, double install_ms) {
    InstallSteps steps;
    const double shortcuts = bench::FirstStatusAfter(changes, begin, L"Shortcuts Creation");
    const double registry = bench::FirstStatusAfter(changes, begin, L"Registry Data Writing");
    steps.placement = shortcuts >= 0 ? shortcuts : registry;
    if (shortcuts >= 0 && registry >= shortcuts)
        steps.shortcuts = registry - shortcuts;
    if (registry >= 0)
        steps.rest = install_ms - registry;
    return steps;
}

struct InstallFigures {
    double first_page_ms = 0;
    double install_ms = 0;
    InstallSteps steps;
    bench::Gaps gaps;
    bool run_seen = false;
    int files = 0;                                  // files on disk afterwards (the uninstall log not counted)
    int logged = 0;                                 // "Copying File" lines of the log that end in OK
    int failed = 0;                                 // log lines that end in "Failed"
    SIZE_T peak_working_set = 0, peak_pagefile = 0; // sampled installations only
    int memory_samples = 0;
    std::uint64_t program_bytes = 0; // Wine holds the whole image, payload included, in memory
    DWORD exit_code = 0;
};

struct ExtractFigures {
    double ms = 0;
    DWORD exit_code = 0;
    std::string output;
};

double Mib(std::uint64_t bytes) { return double(bytes) / 1048576.0; }

std::wstring ScratchFolder() {
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    return std::wstring(temp) + L"setup_bench";
}

void RemoveFolder(const std::wstring& folder) {
    // SHFileOperation takes a list ending in two nulls; read-only files go too.
    std::wstring from = folder + L'\0';
    SHFILEOPSTRUCTW operation{};
    operation.wFunc = FO_DELETE;
    operation.pFrom = from.c_str();
    operation.fFlags = FOF_NO_UI;
    if (e2e::FolderExists(folder))
        SHFileOperationW(&operation);
}

std::uint64_t FileSize(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data))
        return 0;
    return (std::uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// The program's payload resource (type 260, name 134): its size, and whether it holds `expected`.
std::uint64_t PayloadResourceSize(const std::wstring& program, const std::string* expected = nullptr,
                                  bool* equal = nullptr) {
    HMODULE module = LoadLibraryExW(program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!module)
        return 0;
    std::uint64_t size = 0;
    if (HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(134), MAKEINTRESOURCEW(260))) {
        size = SizeofResource(module, resource);
        if (expected && equal) {
            const void* data = LockResource(LoadResource(module, resource));
            *equal = data && size == expected->size() &&
                     std::equal(expected->begin(), expected->end(), static_cast<const char*>(data));
        }
    }
    FreeLibrary(module);
    return size;
}

int CountFiles(const std::wstring& folder) {
    int count = 0;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return 0;
    do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..")
            continue;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            count += CountFiles(folder + L"\\" + name);
        else if (name != L"Uninstall.ulog")
            ++count;
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return count;
}

bool EndsWith(const std::wstring& text, const std::wstring& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// One quick installation through the wizard, from a machine without the product to the exit.
// With `sample_memory`, Setup.exe's memory is read every 20 ms from its start to its last page,
// which slows it down: its times do not count then.
InstallFigures Install(const std::wstring& program, bool sample_memory) {
    e2e::RemoveProduct();
    InstallFigures figures;
    figures.program_bytes = FileSize(program);
    e2e::SetupSession setup({}, program);
    bench::MemorySampler memory;
    if (sample_memory)
        memory.Start(setup.id(), 20);
    setup.WaitForPage(e2e::Page::Start, robot::milliseconds(60000));
    const double first_page = NowMs();
    {
        HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, setup.id());
        FILETIME created, exited, kernel, user;
        if (process && GetProcessTimes(process, &created, &exited, &kernel, &user))
            figures.first_page_ms = first_page - bench::FileTimeMs(created);
        if (process)
            CloseHandle(process);
    }
    setup.Click(Next);
    setup.WaitForPage(e2e::Page::Method);
    setup.Click(Next);
    setup.WaitForPage(e2e::Page::Progress);

    bench::PumpProbe probe;
    bench::ProcessWatch registration;
    registration.Start(setup.job_port(), L"Vestrilo.exe");
    probe.Start(setup.frame(), robot::control(setup.frame(), StatusLine));
    const double begin = NowMs();
    setup.Click(Next); // Install
    robot::wait_for_text(setup.frame(), StatusLine, Installed, robot::milliseconds(1800000));
    figures.install_ms = NowMs() - begin;
    probe.Stop();
    registration.Stop();
    figures.steps = StepsOf(probe.StatusChanges(), begin, figures.install_ms);
    figures.run_seen = registration.Seen();
    figures.gaps = bench::SummariseGaps(probe.Probes(), registration.Seen(), registration.Lifetime());

    // The buttons come back last; then the log is complete.
    robot::wait_until([&] { return setup.State(Exit).enabled; }, "the buttons given back", robot::default_timeout);
    for (const std::wstring& line : e2e::Lines(setup.Text(LogBox))) {
        if (line.rfind(L"Copying File  ", 0) == 0 && EndsWith(line, L"...OK"))
            ++figures.logged;
        if (EndsWith(line, L"Failed"))
            ++figures.failed;
    }
    const e2e::MachineFolders folders = e2e::Folders();
    figures.files = CountFiles(folders.program_files + L"\\Orvane & Drey") +
                    CountFiles(folders.common_appdata + L"\\Orvane & Drey") + CountFiles(folders.sample_folder);
    setup.Click(Next);
    setup.WaitForPage(e2e::Page::Final);

    memory.Stop();
    const bench::MemoryPeaks peaks = memory.Peaks();
    figures.peak_working_set = peaks.working_set;
    figures.peak_pagefile = peaks.pagefile;
    figures.memory_samples = peaks.samples;
    setup.Click(Exit);
    figures.exit_code = setup.WaitExit(robot::milliseconds(60000));
    e2e::RemoveProduct();
    return figures;
}

// ovpack.exe extract of the same archive into scratch folders, from a clean machine too.
ExtractFigures Extract(const std::wstring& payload, const std::wstring& scratch) {
    e2e::RemoveProduct();
    const std::wstring out = scratch + L"\\extract";
    RemoveFolder(out);
    std::wstring command = L"\"" + std::wstring(OVPACK_EXE) + L"\" extract \"" + payload + L"\"";
    for (const wchar_t* placeholder : {L"<InstallPath>", L"<SamplePath>", L"<Temporary>", L"<CommonData>"})
        command += L" --map \"" + std::wstring(placeholder) + L"=" + out + L"\\" +
                   std::wstring(placeholder + 1, wcslen(placeholder) - 2) + L"\"";
    ExtractFigures figures;
    const double begin = NowMs();
    const auto result = ovtest::RunAndCapture(command);
    figures.ms = NowMs() - begin;
    figures.exit_code = result ? result->exit_code : DWORD(-1);
    if (result) {
        // Only the summary line (the progress bar is not drawn into a pipe, but be sure).
        const std::string& text = result->output;
        const std::size_t at = text.rfind(": ", text.find("files placed"));
        const std::size_t line = at == std::string::npos ? std::string::npos : text.find(' ', at + 1);
        figures.output = line == std::string::npos ? text : text.substr(line + 1);
        while (!figures.output.empty() && (figures.output.back() == '\n' || figures.output.back() == '\r'))
            figures.output.pop_back();
    }
    RemoveFolder(out);
    return figures;
}

// What the NSIS installer of the same files did in one silent installation.
struct PeerFigures {
    double ms = 0; // its process's lifetime: its start, its own check of its data, the files
    DWORD exit_code = 0;
    int files = 0;       // files on disk afterwards, counted as after Setup.exe's installation
    int checked = 0;     // files of the payload compared with the archive's CRC (first round only)
    int matching = 0;    // and of those, the ones in place with that CRC
    bool traces = false; // an Uninstall key or a key of the maker left behind
    int temporaries = 0; // its temporary folders left in %TEMP% (removed)
};

// One entry of the large payload as "ovpack list" gives it: where the installation puts it and
// the CRC of its bytes.
struct ListedFile {
    std::wstring path;
    std::uint32_t crc = 0;
};

std::vector<ListedFile> ListPayload(const std::wstring& payload) {
    const auto result = ovtest::RunAndCapture(L"\"" + std::wstring(OVPACK_EXE) + L"\" list \"" + payload + L"\"");
    if (!result || result->exit_code != 0)
        throw std::runtime_error("ovpack.exe list of the large payload failed");
    const e2e::MachineFolders folders = e2e::Folders();
    std::vector<ListedFile> files;
    std::istringstream lines(result->output);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::istringstream fields(line);
        std::string kind, size, crc, destination, source;
        if (!std::getline(fields, kind, '\t') || !std::getline(fields, size, '\t') ||
            !std::getline(fields, crc, '\t') || !std::getline(fields, destination, '\t') ||
            !std::getline(fields, source))
            continue;
        std::wstring folder = robot::wide(destination);
        for (const auto& [placeholder, path] :
             {std::pair<std::wstring, std::wstring>{L"<InstallPath>", folders.install_folder},
              {L"<CommonData>", folders.common_appdata},
              {L"<SamplePath>", folders.sample_folder}})
            if (folder.rfind(placeholder, 0) == 0)
                folder = path + folder.substr(placeholder.size());
        const std::wstring name = robot::wide(source.substr(source.find_last_of("/\\") + 1));
        files.push_back({folder + L"\\" + name, std::uint32_t(std::stoul(crc, nullptr, 16))});
    }
    return files;
}

int CountProductFiles() {
    const e2e::MachineFolders folders = e2e::Folders();
    return CountFiles(folders.program_files + L"\\Orvane & Drey") +
           CountFiles(folders.common_appdata + L"\\Orvane & Drey") + CountFiles(folders.sample_folder);
}

// NSIS keeps its temporary files in folders "ns*.tmp" of %TEMP%; whatever one of its runs left
// there goes, so that the next round starts alike.
int RemoveNsisTemporaries() {
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    const std::wstring folder = temp;
    std::vector<std::wstring> found_names;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"ns*.tmp").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do
            found_names.push_back(found.cFileName);
        while (FindNextFileW(search, &found));
        FindClose(search);
    }
    for (const std::wstring& name : found_names) {
        const std::wstring path = folder + name;
        if (GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_DIRECTORY)
            RemoveFolder(path);
        else
            DeleteFileW(path.c_str());
    }
    return int(found_names.size());
}

// One silent installation (/S) by the NSIS installer of the same files, into the same folders,
// from a machine without the product; its files compared with the archive's CRCs when `listing`
// is given. Its installation goes again with the product's folders.
PeerFigures InstallPeer(const std::wstring& installer, const std::vector<ListedFile>* listing) {
    e2e::RemoveProduct();
    RemoveNsisTemporaries();
    PeerFigures figures;
    // NSIS reads its options from the command line as written: "/S" in quotes would not count.
    std::wstring command = L"\"" + installer + L"\" /S";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        throw std::runtime_error("cannot start the NSIS installer");
    CloseHandle(process.hThread);
    if (WaitForSingleObject(process.hProcess, 1800000) != WAIT_OBJECT_0) {
        TerminateProcess(process.hProcess, 99);
        WaitForSingleObject(process.hProcess, INFINITE);
    }
    GetExitCodeProcess(process.hProcess, &figures.exit_code);
    FILETIME created, exited, kernel, user;
    if (GetProcessTimes(process.hProcess, &created, &exited, &kernel, &user))
        figures.ms = bench::FileTimeMs(exited) - bench::FileTimeMs(created);
    CloseHandle(process.hProcess);
    figures.files = CountProductFiles();
    if (listing) {
        for (const ListedFile& file : *listing) {
            std::uint32_t crc = 0;
            ++figures.checked;
            if (e2e::FileCrc32(file.path, crc) && crc == file.crc)
                ++figures.matching;
        }
    }
    figures.traces = e2e::KeyExists(e2e::ProductKey) || e2e::KeyExists(L"Software\\Orvane & Drey");
    e2e::RemoveProduct();
    figures.temporaries = RemoveNsisTemporaries();
    return figures;
}

// The start page's language list: only that page has it.
constexpr int StartPageMark = 1023;

// The time from the program's process creation to its first window on screen (a visible
// dialog of the process; with `mark`, one that shows the control of that id), polled every
// millisecond; then the program is closed as a user would (Cancel, and Yes to its question).
double StartToFirstWindow(const std::wstring& program, int mark) {
    e2e::RemoveProduct();
    robot::process started = robot::process::start(program);
    HWND window = nullptr;
    const double give_up = NowMs() + 60000;
    for (;;) {
        window = robot::find_window(started.id());
        if (window && (mark == 0 || robot::find_control(window, mark)))
            break;
        if (started.exit_code())
            throw std::runtime_error("the program ended before its first window: " + robot::utf8(program));
        if (NowMs() > give_up)
            throw std::runtime_error("no first window after 60 s: " + robot::utf8(program));
        Sleep(1);
    }
    const double shown = NowMs();
    double ms = 0;
    FILETIME created, exited, kernel, user;
    if (GetProcessTimes(started.handle(), &created, &exited, &kernel, &user))
        ms = shown - bench::FileTimeMs(created);
    robot::click(robot::control(window, IDCANCEL));
    robot::wait_until(
        [&] {
            if (HWND box = robot::find_message_box(started.id())) {
                robot::answer(box, IDYES);
                robot::wait_for_no_message_box(started.id());
            }
            return started.exit_code().has_value();
        },
        "the program's end after Cancel", robot::milliseconds(30000));
    return ms;
}

// The figures as a Markdown table, one row per figure.
struct TableRow {
    std::string figure, measured, baseline, ratio, goal;
    std::optional<bool> met; // empty: no goal
};

std::string Format(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

void WriteTable(const std::wstring& path, const std::string& heading, const std::vector<TableRow>& rows,
                const std::vector<std::string>& notes) {
    std::string text = heading + "\n\n| figure | measured | baseline | ratio or difference | goal | met |\n"
                                 "|---|---|---|---|---|---|\n";
    for (const TableRow& row : rows)
        text += "| " + row.figure + " | " + row.measured + " | " + row.baseline + " | " + row.ratio + " | " + row.goal +
                " | " + (row.met ? (*row.met ? "yes" : "**no**") : "-") + " |\n";
    text += "\n";
    for (const std::string& note : notes)
        text += "- " + note + "\n";
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    if (file == INVALID_HANDLE_VALUE || !WriteFile(file, text.data(), DWORD(text.size()), &written, nullptr) ||
        written != text.size())
        std::fprintf(stderr, "setup_bench: cannot write the table to %s\n", robot::utf8(path).c_str());
    if (file != INVALID_HANDLE_VALUE)
        CloseHandle(file);
}

void PrintInstallation(const char* label, const InstallFigures& f) {
    std::printf("  %-10s installation %7.2f s, start to first page %5.0f ms, %d files placed (%d logged)%s, exit code "
                "%lu\n",
                label, f.install_ms / 1000.0, f.first_page_ms, f.files, f.logged, f.failed ? " SOME STEPS FAILED" : "",
                f.exit_code);
    std::printf("  %-10s pump gaps: longest over the whole installation %4.0f ms (goal < 50 ms); outside the "
                "registration run %.0f ms at %.1f s, of %d probes; registration run %s %.0f ms, no pumping %.0f ms "
                "before it and %.0f ms after it\n",
                "", f.gaps.longest_overall, f.gaps.longest_outside, f.gaps.longest_at / 1000.0, f.gaps.probes,
                f.run_seen ? "seen," : "NOT SEEN,", f.gaps.run, f.gaps.before_run, f.gaps.after_run);
    std::printf("  %-10s steps (ms, from the status line): placement with the archive test %.0f, shortcuts %.0f, "
                "Uninstall entry with the registration run and the uninstall log %.0f\n",
                "", f.steps.placement, f.steps.shortcuts, f.steps.rest);
    if (f.memory_samples == 0)
        return;
    std::printf("  %-10s peak memory of Setup.exe (%d samples): working set %.1f MiB (%.1f MiB beyond the program "
                "file's %.1f MiB), private bytes %.1f MiB\n",
                "", f.memory_samples, Mib(f.peak_working_set), Mib(f.peak_working_set) - Mib(f.program_bytes),
                Mib(f.program_bytes), Mib(f.peak_pagefile));
}

std::string StepsText(const InstallSteps& steps) {
    return Format("%.0f", steps.placement) + " ms placement with the archive test, " + Format("%.0f", steps.shortcuts) +
           " ms shortcuts, " + Format("%.0f", steps.rest) +
           " ms Uninstall entry with the registration run and the uninstall log";
}

int Usage() {
    std::fprintf(stderr, "usage: setup_bench --payload ARCHIVE --nsis INSTALLER --few-files ARCHIVE [--rounds N] "
                         "[--table FILE]\n");
    return 2;
}

// Starts of Setup.exe (its start page) and of the minimal dialog (its dialog) per round, in turns.
constexpr int StartsPerRound = 3;

} // namespace

int wmain(int argc, wchar_t** argv) {
    std::wstring payload_path, nsis_path, few_files_path, table_path;
    int rounds = 3;
    for (int i = 1; i < argc; ++i) {
        const std::wstring arg = argv[i];
        if (arg == L"--payload" && i + 1 < argc)
            payload_path = argv[++i];
        else if (arg == L"--nsis" && i + 1 < argc)
            nsis_path = argv[++i];
        else if (arg == L"--few-files" && i + 1 < argc)
            few_files_path = argv[++i];
        else if (arg == L"--table" && i + 1 < argc)
            table_path = argv[++i];
        else if (arg == L"--rounds" && i + 1 < argc)
            rounds = std::max(1, _wtoi(argv[++i]));
        else
            return Usage();
    }
    if (payload_path.empty() || nsis_path.empty() || few_files_path.empty())
        return Usage();
    setvbuf(stdout, nullptr, _IONBF, 0);
    // Wine starts the process of its desktop (explorer.exe) when a process first asks for the
    // desktop; started while ovpack.exe's output pipe is open, it would inherit the pipe's
    // write end and hold it, and the read of that output would never end.
    GetDesktopWindow();

    try {
        const std::wstring scratch = ScratchFolder();
        RemoveFolder(scratch);
        CreateDirectoryW(scratch.c_str(), nullptr);

        // Sizes of the program as built, as stripped, and without the payload it carries.
        const std::uint64_t setup_size = FileSize(SETUP_EXE), demo_payload = PayloadResourceSize(SETUP_EXE);
        const std::uint64_t stripped_size = FileSize(SETUP_STRIPPED_EXE);
        const std::uint64_t stripped_payload = PayloadResourceSize(SETUP_STRIPPED_EXE);
        std::printf("Setup.exe: %.1f KiB with its %.1f KiB demo payload, %.1f KiB without it; stripped copy: %.1f KiB, "
                    "%.1f KiB without the payload\n",
                    setup_size / 1024.0, demo_payload / 1024.0, (setup_size - demo_payload) / 1024.0,
                    stripped_size / 1024.0, (stripped_size - stripped_payload) / 1024.0);

        // The copy that carries the large payload.
        const std::string payload = ovtest::ReadWholeFile(payload_path);
        const std::wstring large_setup = scratch + L"\\SetupLarge.exe";
        double begin = NowMs();
        e2e::MakeSetupWithPayload(large_setup, payload);
        const double make_ms = NowMs() - begin;
        bool same = false;
        const std::uint64_t large_size = FileSize(large_setup);
        const std::uint64_t large_resource = PayloadResourceSize(large_setup, &payload, &same);
        std::printf("copy with the large payload (UpdateResourceW): %.1f MiB archive, made in %.2f s; the copy is "
                    "%.1f MiB, %.1f KiB without the payload; its resource %s the archive\n",
                    Mib(payload.size()), make_ms / 1000.0, Mib(large_size), (large_size - large_resource) / 1024.0,
                    same ? "holds exactly" : "DOES NOT HOLD");
        // The copy whose payload has the large payload's bytes in the demo's number of files.
        const std::wstring few_files_setup = scratch + L"\\SetupFewFiles.exe";
        const std::string few_files_payload = ovtest::ReadWholeFile(few_files_path);
        e2e::MakeSetupWithPayload(few_files_setup, few_files_payload);
        // The NSIS installer of the same files runs from the same folder as that copy.
        const std::wstring peer = scratch + L"\\SetupNsis.exe";
        if (!CopyFileW(nsis_path.c_str(), peer.c_str(), FALSE))
            throw std::runtime_error("cannot copy the NSIS installer " + robot::utf8(nsis_path));
        const std::vector<ListedFile> listing = ListPayload(payload_path);
        std::printf("NSIS installer of the same %zu files (SetCompressor /SOLID bzip2): %.1f MiB\n", listing.size(),
                    Mib(FileSize(peer)));

        // The large payload: interleaved rounds, so that a change of the machine's load during
        // the run affects every program alike; each keeps its best round.
        std::printf("\nlarge payload, %d interleaved rounds:\n", rounds);
        std::optional<InstallFigures> best;
        double best_extract = 1e300, best_peer = 1e300, worst_gap = 0, first_page = 1e300;
        double best_setup_start = 1e300, best_dialog_start = 1e300;
        std::string extract_output;
        PeerFigures first_peer;
        bool peer_traces = false;
        for (int round = 1; round <= rounds; ++round) {
            std::printf("round %d:\n", round);
            const InstallFigures install = Install(large_setup, false);
            PrintInstallation("large", install);
            const PeerFigures nsis = InstallPeer(peer, round == 1 ? &listing : nullptr);
            std::printf("  %-10s NSIS installer /S %.2f s (exit code %lu), %d files placed", "", nsis.ms / 1000.0,
                        nsis.exit_code, nsis.files);
            if (round == 1)
                std::printf(", %d of %d with the archive's CRC", nsis.matching, nsis.checked);
            std::printf(", %s, %d temporary folders left\n",
                        nsis.traces ? "REGISTRY KEYS LEFT BEHIND" : "no registry keys left", nsis.temporaries);
            const ExtractFigures extract = Extract(payload_path, scratch);
            std::printf("  %-10s ovpack.exe extract %.2f s (exit code %lu: %s)\n", "", extract.ms / 1000.0,
                        extract.exit_code, extract.output.c_str());
            std::vector<double> setup_starts, dialog_starts;
            std::printf("  %-10s start to first window (ms), Setup.exe / minimal dialog:", "");
            for (int start = 0; start < StartsPerRound; ++start) {
                setup_starts.push_back(StartToFirstWindow(SETUP_EXE, StartPageMark));
                dialog_starts.push_back(StartToFirstWindow(MINIMAL_DIALOG_EXE, 0));
                std::printf(" %.0f / %.0f", setup_starts.back(), dialog_starts.back());
            }
            std::printf("\n");
            if (!best || install.install_ms < best->install_ms)
                best = install;
            if (round == 1)
                first_peer = nsis;
            peer_traces = peer_traces || nsis.traces;
            best_extract = std::min(best_extract, extract.ms);
            best_peer = std::min(best_peer, nsis.ms);
            best_setup_start = std::min(best_setup_start, *std::min_element(setup_starts.begin(), setup_starts.end()));
            best_dialog_start =
                std::min(best_dialog_start, *std::min_element(dialog_starts.begin(), dialog_starts.end()));
            worst_gap = std::max(worst_gap, install.gaps.longest_overall);
            first_page = std::min(first_page, install.first_page_ms);
            extract_output = extract.output;
        }

        // The demo payload: one normal installation and one extraction (after the large rounds, so
        // that neither starts Wine cold).
        std::printf("\ndemo payload (the normal Setup.exe), one round:\n");
        const InstallFigures demo = Install(SETUP_EXE, false);
        const ExtractFigures demo_extract = Extract(robot::wide(OV_SETUP_PAYLOAD_FILE), scratch);
        PrintInstallation("demo", demo);
        std::printf(
            "  %-10s ovpack.exe extract %.2f s (exit code %lu: %s); time ratio installation / extraction %.2f\n", "",
            demo_extract.ms / 1000.0, demo_extract.exit_code, demo_extract.output.c_str(),
            demo.install_ms / demo_extract.ms);
        const double demo_follow_up = demo.steps.shortcuts + demo.steps.rest;
        if (demo.steps.shortcuts >= 0 && demo.steps.rest >= 0)
            std::printf(
                "  %-10s steps that the extraction does not take (shortcuts, Uninstall entry, registration run, "
                "uninstall log): %.0f ms; the installation up to them %.2f s, %.2f times the extraction\n",
                "", demo_follow_up, (demo.install_ms - demo_follow_up) / 1000.0,
                (demo.install_ms - demo_follow_up) / demo_extract.ms);

        // Memory: one more installation of each payload, untimed, its counters sampled.
        std::printf("\nmemory: one untimed installation of each payload, Setup.exe's memory read every 20 ms:\n");
        const InstallFigures large_memory = Install(large_setup, true);
        PrintInstallation("large", large_memory);
        const InstallFigures demo_memory = Install(SETUP_EXE, true);
        PrintInstallation("demo", demo_memory);
        const InstallFigures few_files_memory = Install(few_files_setup, true);
        PrintInstallation("few files", few_files_memory);
        const SIZE_T peak_working_set = large_memory.peak_working_set, peak_pagefile = large_memory.peak_pagefile;

        const double extract_ratio = best->install_ms / best_extract, peer_ratio = best->install_ms / best_peer;
        const double start_ratio = best_setup_start / best_dialog_start;
        // Setup.exe's sections are aligned to pages in the file, so Wine maps the program instead
        // of reading it into private memory: its private bytes (the pagefile peak) are what the
        // installation itself uses. The working set holds the pages of the file that were read,
        // the whole payload among them: there, what the installation uses is the peak beyond the
        // file's size.
        const double large_beyond_ws = Mib(peak_working_set) - Mib(large_size);
        const double large_beyond_pf = Mib(peak_pagefile);
        const double demo_beyond_ws = Mib(demo_memory.peak_working_set) - Mib(setup_size);
        const double demo_beyond_pf = Mib(demo_memory.peak_pagefile);
        const double few_files_beyond_pf = Mib(few_files_memory.peak_pagefile);
        const int more_files = large_memory.files - few_files_memory.files;

        std::printf("\nsummary (large payload: %s; best of %d rounds)\n", extract_output.c_str(), rounds);
        std::printf("  installation %.2f s, ovpack.exe extract %.2f s: time ratio %.2f (goal <= 1.15)\n",
                    best->install_ms / 1000.0, best_extract / 1000.0, extract_ratio);
        std::printf("  installation %.2f s, NSIS installer of the same files %.2f s: time ratio %.2f (goal <= 1.0)\n",
                    best->install_ms / 1000.0, best_peer / 1000.0, peer_ratio);
        std::printf("  longest pump gap over the whole installation, registration run included: %.0f ms over all "
                    "rounds (goal < 50 ms); demo payload %.0f ms\n",
                    worst_gap, demo.gaps.longest_overall);
        std::printf("  start to first page: %.0f ms (large payload, best round), %.0f ms (demo payload)\n", first_page,
                    demo.first_page_ms);
        std::printf("  start to first window, best of %d: Setup.exe %.0f ms, minimal dialog %.0f ms: ratio %.2f (goal "
                    "<= 1.5)\n",
                    rounds * StartsPerRound, best_setup_start, best_dialog_start, start_ratio);
        std::printf("  Setup.exe without its payload: %.1f KiB as built, %.1f KiB stripped\n",
                    (setup_size - demo_payload) / 1024.0, (stripped_size - stripped_payload) / 1024.0);
        std::printf("  peak memory of Setup.exe: large payload %.1f MiB working set / %.1f MiB pagefile, demo payload "
                    "%.1f / %.1f MiB (ratio %.2f / %.2f)\n",
                    Mib(peak_working_set), Mib(peak_pagefile), Mib(demo_memory.peak_working_set),
                    Mib(demo_memory.peak_pagefile),
                    double(peak_working_set) / double(std::max<SIZE_T>(demo_memory.peak_working_set, 1)),
                    double(peak_pagefile) / double(std::max<SIZE_T>(demo_memory.peak_pagefile, 1)));
        std::printf("  working set beyond the program file's size / private bytes: large payload %.1f / %.1f MiB, "
                    "demo payload %.1f / %.1f MiB; difference %+.1f / %+.1f MiB (goal: within 2 MiB)\n",
                    large_beyond_ws, large_beyond_pf, demo_beyond_ws, demo_beyond_pf, large_beyond_ws - demo_beyond_ws,
                    large_beyond_pf - demo_beyond_pf);
        std::printf(
            "  private bytes, the same bytes in fewer files: %.1f MiB with the large payload's bytes in %d files "
            "(%.1f MiB archive), %+.1f MiB to the demo payload's %d files; the large payload's %d more files "
            "add %+.1f MiB (%.2f KiB a file)\n",
            few_files_beyond_pf, few_files_memory.files, Mib(few_files_payload.size()),
            few_files_beyond_pf - demo_beyond_pf, demo_memory.files, more_files, large_beyond_pf - few_files_beyond_pf,
            more_files > 0 ? (large_beyond_pf - few_files_beyond_pf) * 1024.0 / more_files : 0.0);

        if (!table_path.empty()) {
            const std::string rounds_text = std::to_string(rounds);
            std::vector<TableRow> rows;
            rows.push_back(
                {"installation time, large payload: Setup.exe / `ovpack.exe extract` (best of " + rounds_text + ")",
                 Format("%.2f s", best->install_ms / 1000.0), Format("%.2f s", best_extract / 1000.0),
                 Format("%.2f", extract_ratio), "<= 1.15", extract_ratio <= 1.15});
            const double demo_ratio = demo.install_ms / demo_extract.ms;
            rows.push_back({"installation time, demo payload: Setup.exe / `ovpack.exe extract` (one round)",
                            Format("%.2f s", demo.install_ms / 1000.0), Format("%.2f s", demo_extract.ms / 1000.0),
                            Format("%.2f", demo_ratio), "<= 1.15", demo_ratio <= 1.15});
            rows.push_back(
                {"installation time, large payload: Setup.exe / NSIS installer `/S` (best of " + rounds_text + ")",
                 Format("%.2f s", best->install_ms / 1000.0), Format("%.2f s", best_peer / 1000.0),
                 Format("%.2f", peer_ratio), "<= 1.0", peer_ratio <= 1.0});
            rows.push_back({"start to first window: Setup.exe's start page / minimal dialog (best of " +
                                std::to_string(rounds * StartsPerRound) + ")",
                            Format("%.0f ms", best_setup_start), Format("%.0f ms", best_dialog_start),
                            Format("%.2f", start_ratio), "<= 1.5", start_ratio <= 1.5});
            rows.push_back(
                {"longest pump gap, whole installation with its registration run (worst of " + rounds_text + ")",
                 Format("%.0f ms", worst_gap), "-", "-", "< 50 ms", worst_gap < 50});
            const double ws_difference = large_beyond_ws - demo_beyond_ws;
            const double pf_difference = large_beyond_pf - demo_beyond_pf;
            rows.push_back({"peak working set beyond the program file: large payload / demo payload",
                            Format("%.1f MiB", large_beyond_ws), Format("%.1f MiB", demo_beyond_ws),
                            Format("%+.1f MiB", ws_difference), "within 2 MiB", std::abs(ws_difference) <= 2.0});
            rows.push_back({"peak private bytes (pagefile): large payload / demo payload",
                            Format("%.1f MiB", large_beyond_pf), Format("%.1f MiB", demo_beyond_pf),
                            Format("%+.1f MiB", pf_difference), "within 2 MiB", std::abs(pf_difference) <= 2.0});
            rows.push_back({"peak private bytes, apart: the large payload's bytes in the demo's number of files / demo "
                            "payload (what grows with the bytes)",
                            Format("%.1f MiB", few_files_beyond_pf), Format("%.1f MiB", demo_beyond_pf),
                            Format("%+.1f MiB", few_files_beyond_pf - demo_beyond_pf), "-", std::nullopt});
            rows.push_back(
                {"peak private bytes, apart: large payload / its bytes in the demo's number of files (what "
                 "grows with the files: " +
                     std::to_string(more_files) + " more)",
                 Format("%.1f MiB", large_beyond_pf), Format("%.1f MiB", few_files_beyond_pf),
                 Format("%+.1f MiB", large_beyond_pf - few_files_beyond_pf) +
                     Format(" (%.2f KiB a file)",
                            more_files > 0 ? (large_beyond_pf - few_files_beyond_pf) * 1024.0 / more_files : 0.0),
                 "-", std::nullopt});
            const double shipped_kib = (setup_size - demo_payload) / 1024.0;
            rows.push_back({"Setup.exe as built (stripped; its debug information in Setup.exe.debug) without its "
                            "payload / stripped again",
                            Format("%.1f KiB", shipped_kib),
                            Format("%.1f KiB", (stripped_size - stripped_payload) / 1024.0), "-", "<= 1024 KiB",
                            shipped_kib <= 1024.0});
            std::vector<std::string> notes = {
                "Large payload: " + extract_output + " (" + Format("%.1f MiB", Mib(payload.size())) +
                    " archive); interleaved rounds, each from a machine without the product; the best round of each "
                    "program counts (the worst for the pump gap).",
                "Setup.exe's installation time runs from the click on Install to the status line's \"Click on "
                "'Next' to continue.\" and includes what the NSIS installer does not do: it reads every file back "
                "and compares its CRC, keeps the installation journal on disk, writes the uninstall log, the "
                "Uninstall entry, the links and the document type, and waits for the product's registration run.",
                "The NSIS installer (makensis 3.08, `SetCompressor /SOLID bzip2`, no uninstaller, no registry "
                "entries) puts the same files into the same folders (the product's folder under Program Files and "
                "the all-users application data); its time is its process's lifetime, its start and the check of "
                "its own data included. First round: " +
                    std::to_string(first_peer.matching) + " of " + std::to_string(first_peer.checked) +
                    " files in place with the archive's CRC; registry keys left behind: " +
                    (peer_traces ? "YES" : "none") + ".",
                "Start to first window: Setup.exe as built (its demo payload) to its start page, from the "
                "process's creation time (GetProcessTimes) to the window on screen, polled every millisecond, "
                "three starts of each program per round in turns, both started the same way by the robot; the "
                "minimal dialog (bench/setup/minimal_dialog.cpp) is built with the same toolchain, static runtime, "
                "link options and manifest (common controls 6) and shows one dialog from a resource template.",
                "Peak memory: one more installation of each payload, not timed, with Setup.exe's counters "
                "(GetProcessMemoryInfo) read every 20 ms from its start to its last page; the highest usage seen "
                "counts (Wine answers the peak counters with the usage at the moment asked). Wine maps Setup.exe (its "
                "sections are aligned to pages in the file), so its private bytes do not hold the program file; its "
                "working "
                "set holds the pages of the file that were read, the whole payload among them, so that figure is "
                "the peak beyond the file's size (large payload: " +
                    Format("%.1f MiB", Mib(large_size)) + " file; demo: " + Format("%.1f MiB", Mib(setup_size)) +
                    "). The rows \"apart\" add one more such installation, of a payload with the large payload's bytes "
                    "in as many files as the demo's (made with it by setup_bench.sh): the difference to the demo is "
                    "what "
                    "grows with the bytes (the goal: none); the rest grows with the number of files: what the "
                    "installation keeps for each file (the archive's list of entries, the journal, the log's lines).",
                "Where the installation's time goes, from the texts its status line shows (read with each probe "
                "of the pump): large payload, best round: " +
                    StepsText(best->steps) + "; demo payload: " + StepsText(demo.steps) +
                    ". The baseline takes none of the steps after the placement; its time includes its process's "
                    "start.",
                "Size: `python3 bench/size/size_breakdown.py build/win/Setup.map` shows what each library and "
                "object brings in.",
            };
            WriteTable(table_path, "# Setup.exe benchmark under Wine", rows, notes);
            std::printf("\ntable: %s\n", robot::utf8(table_path).c_str());
        }
        RemoveFolder(scratch);
        e2e::RemoveProduct();
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "setup_bench: %s\n", e.what());
        e2e::RemoveProduct();
        return 1;
    }
}
