// The installation's steps in their order: the temporary folder, the file placement with its
// rollback, then the steps that may fail without undoing the installation (program
// protection, shortcuts, the Uninstall entry, the registration run, the uninstall log).
#include "engine/install_sequence.hpp"

#include "engine/install_observer.hpp"
#include "engine/install_pacer.hpp"
#include "support/text_ids.hpp"
#include "engine/paced_archive_buffer.hpp"
#include "engine/registration_run.hpp"
#include "engine/run_folder_name.hpp"
#include "engine/shortcuts.hpp"
#include "engine/temp_area.hpp"
#include "engine/uninstall_key.hpp"
#include "engine/uninstall_log.hpp"
#include "engine/wait_cursor.hpp"
#include "framework/pump.hpp"
#include "payload/extract.hpp"
#include "payload/resource_stream.hpp"
#include "support/identity.hpp"

#include <shlwapi.h>

#include <sstream>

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

void CreateShortcutsStep(InstallDisplay& display, InstallJournal& journal, const InstallRun& run) {
    if (!run.start_menu_shortcut && !run.desktop_shortcut)
        return;
    const std::wstring text = LoadText(TextShortcuts);
    display.SetStatusText(text);
    display.AppendLogLine(text);
    const ShortcutPlan plan = ProductShortcutPlan(display.program_path, display.uninstaller_path, run.start_menu_folder,
                                                  run.start_menu_shortcut, run.desktop_shortcut);
    LogVerdict(display, MakeShortcuts(journal, plan, display.OwnerWindow()));
}

// The Uninstall entry and the registration run share one log line.
void RegistrationStep(InstallDisplay& display, InstallJournal& journal, const InstallRun& run) {
    const std::wstring text = LoadText(TextRegistry);
    display.SetStatusText(text);
    display.AppendLogLine(text);
    const bool entry_ok =
        WriteUninstallEntry(journal, ProductUninstallEntry(display.program_path, display.uninstaller_path));
    // The windows stay alive while the product registers itself; the frame keeps its buttons
    // disabled, so nothing the user does meanwhile can start anything.
    AfxPumpPendingMessages();
    const bool run_ok = RunRegistration(journal, display.program_path, run.instance_lock,
                                        [] { return AfxPumpPendingMessages() != FALSE; });
    LogVerdict(display, entry_ok && run_ok);
}

void UninstallLogStep(InstallDisplay& display, InstallJournal& journal, const InstallRun& run) {
    const std::wstring text = LoadText(TextInstallationData);
    display.SetStatusText(text);
    display.AppendLogLine(text);
    bool ok = false;
    // A path cut to the buffer would put the log beside another file.
    if (display.uninstaller_path.size() < MAX_PATH) {
        wchar_t path[MAX_PATH] = {};
        lstrcpynW(path, display.uninstaller_path.c_str(), MAX_PATH);
        if (PathRemoveFileSpecW(path) && PathAppendW(path, UninstallLogName))
            ok = WriteLog(journal, path, run.install_folder, run.start_menu_folder);
    }
    LogVerdict(display, ok);
}

} // namespace

bool RunInstallation(InstallDisplay& display, InstallRun& run) {
    InstallJournal own_journal;
    InstallJournal& journal = run.journal ? *run.journal : own_journal;

    display.program_path.clear();
    display.uninstaller_path.clear();
    display.AppendLogLine(std::wstring(), true);
    WaitCursor wait;
    display.SetStatusText(LoadText(TextPreparing));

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
        PacedArchiveBuffer paced(*archive->rdbuf(), [&pacer] { pacer.PumpIfDue(); });
        std::istream source(&paced);

        const InstallObserver observer(display, pacer, journal, source, run.earlier_installation, run.update);
        // A log line for every file: the display may append them in larger pieces meanwhile.
        struct HeldLog {
            InstallDisplay& display;
            explicit HeldLog(InstallDisplay& d) : display(d) { display.HoldLog(true); }
            ~HeldLog() { display.HoldLog(false); }
        };
        bool placed = false;
        {
            HeldLog held(display);
            placed = extract_payload(source, run.install_folder, sample_folder, temp_folder, observer);
        }
        if (!placed) {
            journal.RollBack();
        } else {
            ProtectProgram(display.program_path);
            ProtectProgram(display.uninstaller_path);
            // The steps after the placement do not pump themselves: the windows get their
            // messages between them.
            AfxPumpPendingMessages();
            CreateShortcutsStep(display, journal, run);
            AfxPumpPendingMessages();
            RegistrationStep(display, journal, run);
            AfxPumpPendingMessages();
            UninstallLogStep(display, journal, run);
            display.SetStatusText(LoadText(TextClickToContinue, {LoadText(TextNext)}));
            result = true;
        }
    }
    return result;
}

} // namespace ov
