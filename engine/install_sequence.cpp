// The installation's steps in their order: the temporary folder, the file placement with its
// rollback, then the steps that may fail without undoing the installation (program
// protection, shortcuts, the Uninstall entry, the registration run, the uninstall log).
#include "engine/install_sequence.hpp"

#include "engine/install_observer.hpp"
#include "engine/disk_journal.hpp"
#include "engine/folder_security.hpp"
#include "engine/install_pacer.hpp"
#include "support/text_ids.hpp"
#include "engine/paced_archive_buffer.hpp"
#include "engine/product_places.hpp"
#include "engine/registration_run.hpp"
#include "engine/run_folder_name.hpp"
#include "engine/shortcuts.hpp"
#include "engine/temp_area.hpp"
#include "engine/uninstall_key.hpp"
#include "engine/uninstall_log.hpp"
#include "engine/wait_cursor.hpp"
#include "payload/extract.hpp"
#include "payload/resource_stream.hpp"
#include "support/identity.hpp"

#include <shlwapi.h>

#include <functional>
#include <sstream>
#include <system_error>

namespace ov {
namespace {

const std::wstring LineEnd = L"\r\n";

// The longest temporary directory accepted: GetTempFileNameW needs 14 more characters.
constexpr DWORD MaxTempPathLength = MAX_PATH - 14;

void LogVerdict(InstallDisplay& display, bool ok) {
    display.AppendLogLine(LoadText(ok ? TextOk : TextFailed) + LineEnd);
}

// The run's temporary folder below the system's temporary directory; false with the error
// number when there is none that fits.
bool NameTempFolder(std::wstring& folder, DWORD& error) {
    wchar_t path[MAX_PATH] = {};
    SetLastError(ERROR_SUCCESS);
    const DWORD length = GetTempPathW(MAX_PATH, path);
    if (length == 0 || length > MaxTempPathLength) {
        error = GetLastError();
        return false;
    }
    // A name that does not fit would leave the system's temporary directory itself as the
    // run's folder, which the clean-up removes.
    const std::wstring name = NewRunFolderName();
    if (name.empty() || !PathAppendW(path, name.c_str())) {
        error = GetLastError();
        return false;
    }
    folder = path;
    return true;
}

// The folder of the run's backups, below the system's own temporary folder and changeable by
// administrators only: the user's temporary folder is the user's, and a program of the user
// could replace a backup there before it is put back. False with the error number when it
// cannot be made.
bool MakeBackupFolder(std::wstring& folder, DWORD& error) {
    wchar_t windows[MAX_PATH] = {};
    const UINT length = GetSystemWindowsDirectoryW(windows, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        error = length == 0 ? GetLastError() : ERROR_FILENAME_EXCED_RANGE;
        return false;
    }
    SECURITY_ATTRIBUTES* const security = BackupFolderSecurity();
    if (!security) {
        error = GetLastError();
        return false;
    }
    const std::wstring base = std::wstring(windows) + L"\\Temp";
    CreateDirectoryW(base.c_str(), nullptr);
    // A name somebody took beforehand is never used: the folder must be made here.
    for (int attempt = 0; attempt < 4; ++attempt) {
        const std::wstring name = NewRunFolderName();
        if (name.empty()) {
            error = GetLastError();
            return false;
        }
        folder = base + L"\\" + name;
        if (folder.size() > MaxTempPathLength) {
            error = ERROR_FILENAME_EXCED_RANGE;
            return false;
        }
        if (CreateDirectoryW(folder.c_str(), security))
            return true;
        error = GetLastError();
        if (error != ERROR_ALREADY_EXISTS)
            return false;
    }
    return false;
}

std::unique_ptr<std::istream> OpenPayload(const InstallRun& run) {
    std::unique_ptr<std::istream> source =
        run.open_payload
            ? run.open_payload()
            : open_resource_stream(MAKEINTRESOURCEW(payload_resource_type), MAKEINTRESOURCEW(payload_resource_name));
    // No archive at all fails the archive test like an empty one.
    if (!source)
        source = std::make_unique<std::istringstream>(std::string());
    return source;
}

// The installed programs are made read-only; failures are ignored.
void ProtectProgram(const std::wstring& path) {
    if (path.empty())
        return;
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES)
        SetFileAttributesW(path.c_str(), attributes | FILE_ATTRIBUTE_READONLY);
}

// What the steps after the placement work with.
struct FollowUp {
    InstallDisplay& display;
    InstallJournal& journal;
    const InstallRun& run;
    const InstalledPrograms& programs;
    // Set once the uninstall log's writing begins: it merges the earlier installation's entries
    // into this run's and drops the backups, after which the journal cannot undo the run.
    bool& journal_merged;
};

bool MakeProductShortcuts(const FollowUp& f) {
    const ShortcutPlan plan =
        ProductShortcutPlan(f.programs.program_path, f.programs.uninstaller_path, f.run.start_menu_folder,
                            f.run.start_menu_shortcut, f.run.desktop_shortcut);
    return MakeShortcuts(f.journal, plan, f.display.OwnerWindow(),
                         [&display = f.display] { return display.KeepAlive(); });
}

// The Uninstall entry and the registration run share one log line.
bool RegisterProduct(const FollowUp& f) {
    const bool entry_ok =
        WriteUninstallEntry(f.journal, ProductUninstallEntry(f.programs.program_path, f.programs.uninstaller_path));
    // The windows stay alive while the product registers itself; the frame keeps its buttons
    // disabled, so nothing the user does meanwhile can start anything.
    f.display.KeepAlive();
    f.journal.NoteRegistration(f.programs.program_path);
    const bool run_ok = RunRegistration(f.journal, f.programs.program_path, f.run.instance_lock,
                                        [&display = f.display] { return display.KeepAlive(); });
    return entry_ok && run_ok;
}

bool WriteUninstallLog(const FollowUp& f) {
    // A path cut to the buffer would put the log beside another file.
    if (f.programs.uninstaller_path.size() >= MAX_PATH)
        return false;
    wchar_t path[MAX_PATH] = {};
    lstrcpynW(path, f.programs.uninstaller_path.c_str(), MAX_PATH);
    if (!PathRemoveFileSpecW(path) || !PathAppendW(path, UninstallLogName))
        return false;
    f.journal_merged = true;
    try {
        return WriteLog(f.journal, path, f.run.install_folder, f.run.start_menu_folder);
    } catch (...) {
        // The journal can no longer undo the run without taking the earlier installation's
        // files too: a failure here is a failed log, as any other, and the backups go as they
        // would have gone.
        for (JournalEntry& entry : f.journal.current_entries) {
            if (!entry.backup.empty()) {
                SetFileAttributesW(entry.backup.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileW(entry.backup.c_str());
                entry.backup.clear();
            }
        }
        return false;
    }
}

bool WithShortcuts(const InstallRun& run) { return run.start_menu_shortcut || run.desktop_shortcut; }
bool Always(const InstallRun&) { return true; }

// The steps after the placement, in their order: each shows its text in the status line and
// the log, and its verdict ends the log line. None of them undoes the installation.
struct FollowUpStep {
    UINT text;
    bool (*applies)(const InstallRun& run);
    bool (*run)(const FollowUp& f);
};
constexpr FollowUpStep FollowUpSteps[] = {
    {TextShortcuts, WithShortcuts, MakeProductShortcuts},
    {TextRegistry, Always, RegisterProduct},
    {TextInstallationData, Always, WriteUninstallLog},
};

void RunFollowUpSteps(const FollowUp& f) {
    for (const FollowUpStep& step : FollowUpSteps) {
        if (!step.applies(f.run))
            continue;
        // The steps do not pump themselves: the windows get their messages between them.
        f.display.KeepAlive();
        const std::wstring text = LoadText(step.text);
        f.display.SetStatusText(text);
        f.display.AppendLogLine(text);
        LogVerdict(f.display, step.run(f));
    }
}

// An exception ended the steps: the line in progress ends in "Failed", every change recorded
// so far is undone and the status line names a failure of no known category.
void FailAfterException(InstallDisplay& display, InstallJournal& journal) noexcept {
    try {
        journal.ClosePending(false);
        journal.RollBack();
    } catch (...) {
    }
    try {
        LogVerdict(display, false);
        const std::error_code unknown = std::make_error_code(std::io_errc::stream); // code text "7"
        display.SetStatusText(LoadText(TextInstallationFailed, {FailureCodeText(unknown)}));
    } catch (...) {
    }
}

} // namespace

bool RunInstallation(InstallDisplay& display, InstallRun& run) {
    InstallJournal own_journal;
    InstallJournal& journal = run.journal ? *run.journal : own_journal;

    display.AppendLogLine(std::wstring(), true);
    WaitCursor wait;
    display.SetStatusText(LoadText(TextPreparing));

    // Files go nowhere but below a full local path.
    if (!IsPlainFullPath(std::u16string(run.install_folder.begin(), run.install_folder.end()))) {
        const std::wstring message =
            LoadText(TextInstallationFailed, {FolderCodeText(ERROR_BAD_PATHNAME, L"InstallPath")});
        display.SetStatusText(message);
        display.AppendLogLine(message + LineEnd);
        return false;
    }
    std::wstring temp_folder;
    DWORD error = 0;
    if (!NameTempFolder(temp_folder, error)) {
        const std::wstring message = LoadText(TextInstallationFailed, {TempPathCodeText(error)});
        display.SetStatusText(message);
        display.AppendLogLine(message + LineEnd);
        return false;
    }
    if (run.temp_folder)
        *run.temp_folder = temp_folder;
    // The preparation takes tens of milliseconds on a busy machine (random names, the backup
    // folder with its access list, the journal file): the windows answer between its steps.
    display.KeepAlive();
    std::wstring backup_folder;
    if (!MakeBackupFolder(backup_folder, error)) {
        const std::wstring message = LoadText(TextInstallationFailed, {FolderCodeText(error, L"CreateDirectory")});
        display.SetStatusText(message);
        display.AppendLogLine(message + LineEnd);
        return false;
    }
    if (run.backup_folder)
        *run.backup_folder = backup_folder;
    // The journal on disk goes beside the backups. At the end the run is over, complete or
    // rolled back: the journal goes, and the folder when it is empty (a backup that could not
    // be put back stays in it).
    DiskJournal disk;
    struct BackupFolder {
        InstallJournal& journal;
        DiskJournal& disk;
        std::wstring folder;
        ~BackupFolder() {
            journal.backup_folder.clear();
            journal.disk = nullptr;
            disk.Finish();
            RemoveDirectoryW(folder.c_str());
        }
    } backups{journal, disk, backup_folder};
    journal.backup_folder = backup_folder;
    // Without a journal on disk the run goes on as before: only an interruption is not undone.
    if (disk.Open(backup_folder, run.update ? 2 : run.earlier_installation ? 1 : 0)) {
        journal.disk = &disk;
        disk.Write({L"I", run.install_folder});
        disk.Write({L"M", run.start_menu_folder});
        disk.Write({L"T", temp_folder});
    }
    display.KeepAlive();

    const std::wstring sample_folder = LoadText(TextSampleFolder, {GetProductText(true)});
    bool result = false;
    {
        // Destroyed in reverse order at the end: the archive is closed, then the temporary
        // files and folder are removed.
        TempArea temp_area(temp_folder);
        display.SetProgress(0);
        display.ShowProgress();
        const std::unique_ptr<std::istream> archive = OpenPayload(run);
        InstallPacer pacer(display);
        // The bzip2 decoder reads a whole compressed block before it writes anything: the
        // windows are also kept alive while it reads.
        PacedArchiveBuffer paced(*archive->rdbuf(), [&pacer] { pacer.FlushLogAndPumpIfDue(); });
        std::istream source(&paced);

        InstalledPrograms programs;
        InstallObserver observer(display, pacer, journal, source, run.earlier_installation, run.update, programs);
        // A log line for every file: the display may append them in larger pieces meanwhile.
        struct HeldLog {
            InstallDisplay& display;
            explicit HeldLog(InstallDisplay& d) : display(d) { display.HoldLog(true); }
            ~HeldLog() { display.HoldLog(false); }
        };
        bool journal_merged = false;
        try {
            bool placed = false;
            {
                HeldLog held(display);
                placed = extract_payload(source, run.install_folder, sample_folder, temp_folder, std::ref(observer),
                                         [&pacer] { pacer.FlushLogAndPumpIfDue(); });
            }
            if (!placed) {
                journal.RollBack();
            } else {
                ProtectProgram(programs.program_path);
                ProtectProgram(programs.uninstaller_path);
                RunFollowUpSteps({display, journal, run, programs, journal_merged});
                display.SetStatusText(LoadText(TextClickToContinue, {LoadText(TextNext)}));
                result = true;
            }
        } catch (...) {
            // Whatever escaped the steps (the payload code passes on exceptions of its own
            // kinds, and memory can run out anywhere) fails the installation, and a failed
            // installation leaves nothing behind: what the journal recorded is undone. Once the
            // uninstall log has been written the installation is complete and recorded; what
            // failed after it was only its display.
            if (journal_merged) {
                result = true;
            } else {
                FailAfterException(display, journal);
                result = false;
            }
        }
    }
    return result;
}

} // namespace ov
