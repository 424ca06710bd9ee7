// The steps the scenarios share: a temporary folder of their own for the programs they start,
// a whole installation through the wizard, the folder browser driven from outside, the
// uninstall log read back, and the product's uninstaller run as the system's list of programs
// runs it.
#pragma once

#include "tests/common/scratch_folder.hpp"
#include "tests/robot/robot.hpp"
#include "tests/setup_e2e/setup_session.hpp"

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

namespace scen {

using Environment = std::vector<std::pair<std::wstring, std::wstring>>;

// An empty folder below the user's temporary folder that the started programs take as theirs
// (TEMP and TMP), so that what they leave there is seen and nothing of other tests is.
class ProgramTemp {
public:
    ProgramTemp();
    const std::wstring& path() const { return folder_.path(); }
    Environment environment(Environment more = {}) const;

private:
    ovtest::ScratchFolder folder_;
};

// Install on the progress page, then Next and Exit: the program ends with 0.
void InstallFromProgressPage(const e2e::SetupSession& setup);

// A quick installation from the first page to the exit.
void InstallQuick(const Environment& environment, const std::wstring& program = SETUP_EXE);

// The folder browser the page opened (a "#32770" of the program owned by the frame, with a
// tree view); null if none.
HWND FindFolderBrowser(const e2e::SetupSession& setup);
// Selects `folder` in the browser as the program itself does (BFFM_SETSELECTIONW with the path
// in the program's memory).
void SelectInBrowser(const e2e::SetupSession& setup, HWND browser, const std::wstring& folder);
// The same, then presses OK and waits for the browser to close.
void ChooseInBrowser(const e2e::SetupSession& setup, HWND browser, const std::wstring& folder);
// The browser's edit box, where the program shows the folder it would answer; null if none.
HWND BrowserEdit(HWND browser);
// Whether this runs on Wine (its ntdll names its version).
bool RunningOnWine();

// The uninstall log's lines, read as UTF-16 after its byte order mark.
std::vector<std::wstring> ReadLogLines(const std::wstring& path);

struct LogEntry {
    int kind = -1;
    int value = 0;
    bool ok = false;
    std::wstring path;
};
// The entries of an uninstall log as the maker's tool reads them (ovpack.exe log).
std::vector<LogEntry> ReadLogEntries(const std::wstring& path);

// Runs the product's uninstaller (the Uninstall entry's "UninstallString"), answers its
// question `answer` and waits for its exit code; after a removal, waits (with a limit) until its
// copy in the temporary folder has deleted the uninstaller and itself.
DWORD RunUninstaller(const std::wstring& uninstall_string, const Environment& environment, int answer,
                     const std::wstring& temp_folder);

} // namespace scen
