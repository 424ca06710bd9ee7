/*
 * Shared steps for the scenario tests: they drive a SetupSession through a quick installation,
 * find and steer the setup program's folder browser, read the uninstall log either as raw UTF-16
 * lines or as entries parsed from ovpack.exe's "log" output, and run the uninstaller while
 * answering its message box. ProgramTemp gives each started program its own temporary folder
 * through the environment it builds. Failed steps throw std::runtime_error instead of reporting
 * through gtest.
 */
#include "tests/setup_scenarios/scenario_steps.hpp"

#include "tests/common/run_process.hpp"
#include "tests/common/tree_snapshot.hpp"

#include <shlobj.h>

#include <sstream>
#include <stdexcept>

namespace scen {
namespace robot = ov::robot;
using e2e::Page;
using e2e::SetupSession;

namespace {
constexpr int StatusLine = 1003, LogBox = 1015;
}

ProgramTemp::ProgramTemp() : folder_(L"scenario-programs") {}

// Appends TEMP and TMP, both set to path(), after any entries the caller passed in.
Environment ProgramTemp::environment(Environment more) const {
    more.emplace_back(L"TEMP", path());
    more.emplace_back(L"TMP", path());
    return more;
}

// The session must already be heading to the progress page: Next starts the installation, Next on
// completion reaches the final page, and Cancel leaves it; an incomplete run or a nonzero exit
// code throws.
void InstallFromProgressPage(const SetupSession& setup) {
    setup.WaitForPage(Page::Progress);
    setup.Click(IDOK);
    if (setup.WaitForInstallationEnd() != e2e::InstallationComplete)
        throw std::runtime_error("the installation did not complete");
    setup.Click(IDOK);
    setup.WaitForPage(Page::Final);
    setup.Click(IDCANCEL);
    if (setup.WaitExit() != 0)
        throw std::runtime_error("Setup.exe did not end with 0 after the installation");
}

// Passing the start and method pages with Next keeps every default choice, which makes it the
// quick installation.
void InstallQuick(const Environment& environment, const std::wstring& program) {
    SetupSession setup(environment, program);
    setup.WaitForPage(Page::Start);
    setup.Click(IDOK);
    setup.WaitForPage(Page::Method);
    setup.Click(IDOK);
    InstallFromProgressPage(setup);
}

namespace {
// Input and result for FindBrowser: the process and frame that own the dialog, and the dialog
// found, which stays null when none matches.
struct BrowserSearch {
    DWORD process = 0;
    HWND owner = nullptr;
    HWND found = nullptr;
};

// Sets the bool that `found` points to and stops the enumeration at the first tree-view child.
BOOL CALLBACK HasTree(HWND child, LPARAM found) {
    if (robot::class_of(child) == L"SysTreeView32") {
        *reinterpret_cast<bool*>(found) = true;
        return FALSE;
    }
    return TRUE;
}

// Skips every top-level window that is not a visible dialog of the setup process owned by its
// frame; returning FALSE stops EnumWindows at the first match.
BOOL CALLBACK FindBrowser(HWND window, LPARAM data) {
    auto* search = reinterpret_cast<BrowserSearch*>(data);
    if (robot::process_of(window) != search->process || !IsWindowVisible(window) ||
        robot::class_of(window) != robot::dialog_class || GetWindow(window, GW_OWNER) != search->owner)
        return TRUE;
    bool tree = false;
    EnumChildWindows(window, HasTree, reinterpret_cast<LPARAM>(&tree));
    if (!tree)
        return TRUE;
    search->found = window;
    return FALSE;
}
} // namespace

HWND FindFolderBrowser(const SetupSession& setup) {
    BrowserSearch search{setup.id(), setup.frame(), nullptr};
    EnumWindows(FindBrowser, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

void ChooseInBrowser(const SetupSession& setup, HWND browser, const std::wstring& folder) {
    SelectInBrowser(setup, browser, folder);
    // Once the folder is selected, OK closes the browser; either destroying or hiding it counts as
    // closed.
    robot::click(GetDlgItem(browser, IDOK));
    robot::wait_until([&] { return !IsWindow(browser) || !IsWindowVisible(browser); }, "the folder browser closed",
                      robot::default_timeout);
}

namespace {
// Keeps the first Edit child and stops the enumeration there.
BOOL CALLBACK FindEdit(HWND child, LPARAM found) {
    if (robot::class_of(child) != L"Edit")
        return TRUE;
    *reinterpret_cast<HWND*>(found) = child;
    return FALSE;
}
} // namespace

HWND BrowserEdit(HWND browser) {
    HWND edit = nullptr;
    EnumChildWindows(browser, FindEdit, reinterpret_cast<LPARAM>(&edit));
    return edit;
}

// Only Wine's ntdll exports wine_get_version, so its presence tells the two apart.
bool RunningOnWine() { return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

void SelectInBrowser(const SetupSession& setup, HWND browser, const std::wstring& folder) {
    // BFFM_SETSELECTIONW with wParam TRUE passes a path pointer that the browser reads in its own
    // process, so the string is copied into the setup program's memory first.
    HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_WRITE, FALSE, setup.id());
    if (!process)
        throw std::runtime_error("the setup program's memory cannot be opened");
    // The size includes the terminator, so "C:\A" (4 characters) needs 10 bytes.
    const SIZE_T bytes = (folder.size() + 1) * sizeof(wchar_t);
    void* remote = VirtualAllocEx(process, nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    SIZE_T written = 0;
    const bool copied =
        remote && WriteProcessMemory(process, remote, folder.c_str(), bytes, &written) && written == bytes;
    DWORD_PTR answer = 0;
    // The timeout bounds the wait on a hung browser, and the remote buffer is freed only after the
    // send has returned.
    const bool sent = copied && SendMessageTimeoutW(browser, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(remote),
                                                    SMTO_NORMAL, UINT(robot::read_deadline.count()), &answer);
    if (remote)
        VirtualFreeEx(process, remote, 0, MEM_RELEASE);
    CloseHandle(process);
    if (!sent)
        throw std::runtime_error("the folder cannot be selected in the browser");
}

std::vector<std::wstring> ReadLogLines(const std::wstring& path) {
    const std::string bytes = ovtest::ReadWholeFile(path);
    // Only a little-endian FF FE byte order mark is accepted.
    if (bytes.size() < 2 || bytes[0] != '\xFF' || bytes[1] != '\xFE')
        throw std::runtime_error("the uninstall log has no UTF-16 byte order mark");
    // Halving drops an odd trailing byte: 7 bytes after the mark give 2 characters.
    std::wstring text((bytes.size() - 2) / 2, L'\0');
    memcpy(text.data(), bytes.data() + 2, text.size() * 2);
    return e2e::Lines(text);
}

std::vector<LogEntry> ReadLogEntries(const std::wstring& path) {
    const auto read = ovtest::RunAndCapture(std::wstring(L"\"") + OVPACK_EXE + L"\" log \"" + path + L"\"");
    if (!read || read->exit_code != 0)
        throw std::runtime_error("ovpack.exe log failed");
    std::vector<LogEntry> entries;
    std::istringstream lines(read->output);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::vector<std::string> fields;
        std::istringstream split(line);
        for (std::string field; std::getline(split, field, '\t');)
            fields.push_back(field);
        // Header or malformed lines are skipped; a kept line maps field 1 and field 2 to integers,
        // field 3 "1" to true, and field 4 to wide text.
        if (fields.size() != 5 || fields[0].find_first_not_of("0123456789") != std::string::npos)
            continue;
        entries.push_back({std::stoi(fields[1]), std::stoi(fields[2]), fields[3] == "1", robot::wide(fields[4])});
    }
    return entries;
}

DWORD RunUninstaller(const std::wstring& uninstall_string, const Environment& environment, int answer,
                     const std::wstring& temp_folder) {
    robot::start_options options;
    options.environment = environment;
    robot::process uninstaller = robot::process::start(uninstall_string, options);
    robot::answer(robot::wait_for_message_box(uninstaller.id()), answer);
    const DWORD code = uninstaller.wait_exit(robot::milliseconds(60000));
    // The wait for the cleanup applies only when the removal was confirmed and the uninstaller
    // exited with 0.
    if (answer == IDYES && code == 0) {
        // The copy in the temporary folder deletes the uninstaller once it has ended, then goes.
        robot::wait_until([&] { return !ovtest::PathExists(uninstall_string) && ovtest::FolderIsEmpty(temp_folder); },
                          "the uninstaller and its copy in the temporary folder gone", robot::milliseconds(30000));
    }
    return code;
}

} // namespace scen
