// Benchmark of Setup.exe under Wine (not a test: it prints figures, it asserts nothing).
//
// A copy of Setup.exe carries a large payload (--payload, made by setup_bench.sh); the
// benchmark installs it through the wizard as a user would (quick installation, driven by the
// robot) and extracts the same archive with ovpack.exe, in interleaved rounds (--rounds N,
// default 3), each from a machine without the product. It prints:
//   - the time ratio installation / extraction (goal: at most 1.15),
//   - the longest gap between two passes of the frame's message pump during the whole
//     installation, the product's registration run included (goal: under 100 ms), and the
//     longest outside that run,
//   - the time from the process's start to the start page on screen,
//   - Setup.exe's size without its payload, as built and stripped,
//   - Setup.exe's peak memory during the installation, for the large and the demo payload,
// and the same figures for one installation of the demo payload (the normal Setup.exe).
#include "bench/setup/install_watch.hpp"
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

struct InstallFigures {
    double first_page_ms = 0;
    double install_ms = 0;
    bench::Gaps gaps;
    bool run_seen = false;
    int files = 0;  // files on disk afterwards (the uninstall log not counted)
    int logged = 0; // "Copying File" lines of the log that end in OK
    int failed = 0; // log lines that end in "Failed"
    SIZE_T peak_working_set = 0, peak_pagefile = 0;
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
InstallFigures Install(const std::wstring& program) {
    e2e::RemoveProduct();
    InstallFigures figures;
    figures.program_bytes = FileSize(program);
    e2e::SetupSession setup({}, program);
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
    probe.Start(setup.frame());
    const double begin = NowMs();
    setup.Click(Next); // Install
    robot::wait_for_text(setup.frame(), StatusLine, Installed, robot::milliseconds(1800000));
    figures.install_ms = NowMs() - begin;
    probe.Stop();
    registration.Stop();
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

    // Right before the exit, while the process still runs.
    if (HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, setup.id())) {
        PROCESS_MEMORY_COUNTERS counters{};
        counters.cb = sizeof counters;
        if (GetProcessMemoryInfo(process, &counters, sizeof counters)) {
            figures.peak_working_set = counters.PeakWorkingSetSize;
            figures.peak_pagefile = counters.PeakPagefileUsage;
        }
        CloseHandle(process);
    }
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

void PrintInstallation(const char* label, const InstallFigures& f) {
    std::printf("  %-10s installation %7.2f s, start to first page %5.0f ms, %d files placed (%d logged)%s, exit code "
                "%lu\n",
                label, f.install_ms / 1000.0, f.first_page_ms, f.files, f.logged, f.failed ? " SOME STEPS FAILED" : "",
                f.exit_code);
    std::printf("  %-10s pump gaps: longest over the whole installation %4.0f ms (goal < 100 ms); outside the "
                "registration run %.0f ms at %.1f s, of %d probes; registration run %s %.0f ms, no pumping %.0f ms "
                "before it and %.0f ms after it\n",
                "", f.gaps.longest_overall, f.gaps.longest_outside, f.gaps.longest_at / 1000.0, f.gaps.probes,
                f.run_seen ? "seen," : "NOT SEEN,", f.gaps.run, f.gaps.before_run, f.gaps.after_run);
    std::printf("  %-10s peak memory of Setup.exe: working set %.1f MiB, pagefile %.1f MiB; beyond the program "
                "file's %.1f MiB: %.1f / %.1f MiB\n",
                "", Mib(f.peak_working_set), Mib(f.peak_pagefile), Mib(f.program_bytes),
                Mib(f.peak_working_set) - Mib(f.program_bytes), Mib(f.peak_pagefile) - Mib(f.program_bytes));
}

int Usage() {
    std::fprintf(stderr, "usage: setup_bench --payload ARCHIVE [--rounds N]\n");
    return 2;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    std::wstring payload_path;
    int rounds = 3;
    for (int i = 1; i < argc; ++i) {
        const std::wstring arg = argv[i];
        if (arg == L"--payload" && i + 1 < argc)
            payload_path = argv[++i];
        else if (arg == L"--rounds" && i + 1 < argc)
            rounds = std::max(1, _wtoi(argv[++i]));
        else
            return Usage();
    }
    if (payload_path.empty())
        return Usage();
    setvbuf(stdout, nullptr, _IONBF, 0);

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

        // The large payload: interleaved rounds, so that a change of the machine's load during
        // the run affects both alike; each keeps its best round.
        std::printf("\nlarge payload, %d interleaved rounds:\n", rounds);
        std::optional<InstallFigures> best;
        double best_extract = 1e300, worst_gap = 0, first_page = 1e300;
        SIZE_T peak_working_set = 0, peak_pagefile = 0;
        std::string extract_output;
        for (int round = 1; round <= rounds; ++round) {
            const InstallFigures install = Install(large_setup);
            const ExtractFigures extract = Extract(payload_path, scratch);
            std::printf("round %d:\n", round);
            PrintInstallation("large", install);
            std::printf("  %-10s ovpack.exe extract %.2f s (exit code %lu: %s)\n", "", extract.ms / 1000.0,
                        extract.exit_code, extract.output.c_str());
            if (!best || install.install_ms < best->install_ms)
                best = install;
            best_extract = std::min(best_extract, extract.ms);
            worst_gap = std::max(worst_gap, install.gaps.longest_overall);
            first_page = std::min(first_page, install.first_page_ms);
            peak_working_set = std::max(peak_working_set, install.peak_working_set);
            peak_pagefile = std::max(peak_pagefile, install.peak_pagefile);
            extract_output = extract.output;
        }

        // The demo payload: one normal installation and one extraction (after the large rounds, so
        // that neither starts Wine cold).
        std::printf("\ndemo payload (the normal Setup.exe), one round:\n");
        const InstallFigures demo = Install(SETUP_EXE);
        const ExtractFigures demo_extract = Extract(robot::wide(OV_SETUP_PAYLOAD_FILE), scratch);
        PrintInstallation("demo", demo);
        std::printf(
            "  %-10s ovpack.exe extract %.2f s (exit code %lu: %s); time ratio installation / extraction %.2f\n", "",
            demo_extract.ms / 1000.0, demo_extract.exit_code, demo_extract.output.c_str(),
            demo.install_ms / demo_extract.ms);

        std::printf("\nsummary (large payload: %s; best of %d rounds)\n", extract_output.c_str(), rounds);
        std::printf("  installation %.2f s, ovpack.exe extract %.2f s: time ratio %.2f (goal <= 1.15)\n",
                    best->install_ms / 1000.0, best_extract / 1000.0, best->install_ms / best_extract);
        std::printf("  longest pump gap over the whole installation, registration run included: %.0f ms over all "
                    "rounds (goal < 100 ms); demo payload %.0f ms\n",
                    worst_gap, demo.gaps.longest_overall);
        std::printf("  start to first page: %.0f ms (large payload, best round), %.0f ms (demo payload)\n", first_page,
                    demo.first_page_ms);
        std::printf("  Setup.exe without its payload: %.1f KiB as built, %.1f KiB stripped\n",
                    (setup_size - demo_payload) / 1024.0, (stripped_size - stripped_payload) / 1024.0);
        std::printf("  peak memory of Setup.exe: large payload %.1f MiB working set / %.1f MiB pagefile, demo payload "
                    "%.1f / %.1f MiB (ratio %.2f / %.2f)\n",
                    Mib(peak_working_set), Mib(peak_pagefile), Mib(demo.peak_working_set), Mib(demo.peak_pagefile),
                    double(peak_working_set) / double(std::max<SIZE_T>(demo.peak_working_set, 1)),
                    double(peak_pagefile) / double(std::max<SIZE_T>(demo.peak_pagefile, 1)));
        // Under Wine the whole program file, payload included, counts in both peaks (its loader
        // reads sections that are not page-aligned in the file, as MinGW's are not, into private
        // memory); what the installation itself uses is the peak beyond the file's size.
        std::printf("  the same beyond the program file's size: large payload %.1f / %.1f MiB, demo payload %.1f / "
                    "%.1f MiB\n",
                    Mib(peak_working_set) - Mib(large_size), Mib(peak_pagefile) - Mib(large_size),
                    Mib(demo.peak_working_set) - Mib(setup_size), Mib(demo.peak_pagefile) - Mib(setup_size));
        RemoveFolder(scratch);
        e2e::RemoveProduct();
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "setup_bench: %s\n", e.what());
        e2e::RemoveProduct();
        return 1;
    }
}
