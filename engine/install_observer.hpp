// What the installation does with each notification of the file placement: journal actions
// for the files, the log lines and status line of the progress page, the progress bar, and
// the special entry kinds (shared data, samples, temporary files). After every notification
// it keeps the windows alive through the pacer (after a progress notification, which comes
// for every 4096 bytes, and after a file's end, which the next file's beginning follows at
// once, only when the bar moved or a while has passed).
#pragma once

#include "engine/install_display.hpp"
#include "engine/install_pacer.hpp"
#include "engine/journal.hpp"
#include "payload/notification.hpp"

#include <cstdint>
#include <istream>
#include <string>

namespace ov {

// Full paths of the payload's main program (entry kind 1) and uninstaller (kind 2), filled as
// the files are written; the steps after the placement work with them.
struct InstalledPrograms {
    std::wstring program_path;
    std::wstring uninstaller_path;
};

// Handed to the placement by reference (std::ref): the object the run holds is the one whose
// state changes.
class InstallObserver {
public:
    // `pacer` keeps the windows alive. `source` is the archive the placement reads: the
    // observer tests it as a whole at `start` and rewinds it. `earlier_installation`: an
    // earlier installation exists (shared data it installed is kept); `update`: sample files
    // are not installed. `programs` receives the paths of the main program and uninstaller.
    InstallObserver(InstallDisplay& display, InstallPacer& pacer, InstallJournal& journal, std::istream& source,
                    bool earlier_installation, bool update, InstalledPrograms& programs);

    notification::result operator()(const notification& n);

private:
    notification::result Handle(const notification& n);
    void OnStart();
    notification::result OnFileBegin(const payload_entry& entry);
    void OnFileEnd(const payload_entry& entry);
    void OnError(const extraction_failure& failure);
    void OnProgress(std::uint64_t position, std::uint64_t total);

    InstallDisplay* display_;
    InstallPacer* pacer_;
    InstallJournal* journal_;
    std::istream* source_;
    bool earlier_installation_;
    bool update_;
    InstalledPrograms* programs_;
    int shown_percent_ = -1;
};

} // namespace ov
