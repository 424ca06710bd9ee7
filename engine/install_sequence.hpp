// The installation: the ordered steps that place the payload's files and make every other
// change (shortcuts, the Uninstall entry, the product's registration run, the uninstall log),
// each recorded in the journal, with a rollback of everything when a file cannot be placed.
// Runs on the user-interface thread and keeps the windows alive by pumping their messages after
// every notification of the file placement.
#pragma once

#include "engine/install_display.hpp"
#include "engine/journal.hpp"
#include "support/instances.hpp"

#include <windows.h>

#include <cstdint>
#include <functional>
#include <istream>
#include <memory>
#include <string>

namespace ov {

// What one run reads from, and writes into, the setup context.
struct InstallRun {
    std::wstring install_folder;
    std::wstring start_menu_folder;
    bool start_menu_shortcut = true;
    bool desktop_shortcut = true;
    bool earlier_installation = false;     // the installation state is not Fresh
    bool update = false;                   // the installation state is Update: no sample files
    std::wstring* temp_folder = nullptr;   // set by the run ("<temp>\orvane_{uuid}")
    std::wstring* backup_folder = nullptr; // set by the run ("<Windows>\Temp\orvane_{uuid}")
    InstanceLock* instance_lock = nullptr; // released around the registration run
    InstallJournal* journal = nullptr;
    // Opens the payload (the program's archive resource by default; tests give their own).
    std::function<std::unique_ptr<std::istream>()> open_payload;
};

// The whole sequence. True when the product's files were placed (later steps may have failed,
// which the log shows); false when the installation failed and was undone.
bool RunInstallation(InstallDisplay& display, InstallRun& run);

// --- Pieces of the sequence, usable on their own ---

// The progress position for `done` of `total` bytes: rounded to the nearest percent, and 99
// rather than 100 while done < total.
int ProgressPercent(std::uint64_t done, std::uint64_t total);

// The short code text of a placement failure: "1:%08X" for a Windows error, "2:%08X" for a
// C library error, the decimal value for the archive's own codes, "7" for anything else.
std::wstring FailureCodeText(const std::error_code& code);

// The code text of a temporary folder that cannot be used: "%08x (GetTempPath)".
std::wstring TempPathCodeText(DWORD error);
// The same for another operation on a folder: "%08x (OPERATION)".
std::wstring FolderCodeText(DWORD error, const wchar_t* operation);

} // namespace ov
