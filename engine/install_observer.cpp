#include "engine/install_observer.hpp"

#include "engine/install_sequence.hpp"
#include "engine/reparse_points.hpp"
#include "support/text_ids.hpp"
#include "engine/temp_area.hpp"
#include "engine/uninstall_log.hpp"
#include "payload/compress_error.hpp"
#include "payload/payload_extractor.hpp"
#include "support/security.hpp"

#include <shlwapi.h>

#include <system_error>

namespace ov {
namespace {

const std::wstring LineEnd = L"\r\n";

// The path as the log shows it: in double quotes when it holds a blank. Paths too long for
// the shell's buffer are quoted by hand the same way.
std::wstring QuotedPath(const std::wstring& path) {
    if (path.find(L' ') == std::wstring::npos)
        return path;
    if (path.size() + 2 < MAX_PATH) {
        wchar_t buffer[MAX_PATH] = {};
        lstrcpynW(buffer, path.c_str(), MAX_PATH);
        PathQuoteSpacesW(buffer);
        return buffer;
    }
    return L"\"" + path + L"\"";
}

// Users may change the shared data the installer placed. The grant goes to no file reached
// through a link and to no file with a second name (a hard link somebody made to another
// file would open that file to them).
void GrantSharedAccess(const std::wstring& path) {
    if (IsReachedThroughLink(path))
        return;
    const HANDLE file = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool single_name = GetFileInformationByHandle(file, &info) && info.nNumberOfLinks == 1;
    CloseHandle(file);
    if (single_name)
        GrantFileAccess(path, SharedFileAccess);
}

} // namespace

InstallObserver::InstallObserver(InstallDisplay& display, InstallPacer& pacer, InstallJournal& journal,
                                 std::istream& source, bool earlier_installation, bool update,
                                 InstalledPrograms& programs)
    : display_(&display), pacer_(&pacer), journal_(&journal), source_(&source),
      earlier_installation_(earlier_installation), update_(update), programs_(&programs) {}

notification::result InstallObserver::operator()(const notification& n) {
    // Whatever happens, the windows get their pending messages before the placement goes on.
    // Progress comes for every 4096 bytes, and files begin and end hundreds of times a second
    // where they are small: those pump only when the last pump is InstallPacer::PumpIntervalMs
    // ago. Pumping for every small file, or every time the bar moves, costs more than placing
    // the file under Wine, and the windows cannot tell the difference.
    struct PumpAfter {
        InstallObserver* observer;
        bool frequent;
        ~PumpAfter() {
            if (frequent)
                observer->pacer_->FlushLogAndPumpIfDue();
            else
                observer->pacer_->FlushLogAndPump();
        }
    } pump{this, n.get_if<notification::progress>() != nullptr || n.get_if<notification::file_end>() != nullptr ||
                     n.get_if<notification::file_begin>() != nullptr};
    return Handle(n);
}

notification::result InstallObserver::Handle(const notification& n) {
    if (n.get_if<notification::start>()) {
        OnStart();
    } else if (const auto* begin = n.get_if<notification::file_begin>()) {
        return OnFileBegin(begin->entry);
    } else if (const auto* end = n.get_if<notification::file_end>()) {
        OnFileEnd(end->entry);
    } else if (const auto* progress = n.get_if<notification::progress>()) {
        OnProgress(progress->position, progress->total);
    } else if (const auto* error = n.get_if<notification::error>()) {
        OnError(error->failure);
        return notification::result::abort;
    }
    return notification::result::proceed;
}

void InstallObserver::OnProgress(std::uint64_t position, std::uint64_t total) {
    // The bar is told only about a position it does not show yet.
    const int percent = ProgressPercent(position, total);
    if (percent == shown_percent_)
        return;
    display_->SetProgress(percent);
    shown_percent_ = percent;
}

void InstallObserver::OnStart() {
    const std::wstring preparing = LoadText(TextPreparing);
    display_->SetStatusText(preparing);
    display_->AppendLogLine(preparing);
    // Seen while the archive is tested; the windows answer once more before it starts, as the
    // steps since the click on Install took a while.
    pacer_->FlushLogAndPump();
    // The whole archive is decompressed once before anything is written. That takes a while
    // for a large archive: the windows are kept alive between its blocks.
    if (!verify_payload(*source_, [pacer = pacer_] { pacer->FlushLogAndPumpIfDue(); }))
        throw std::system_error(make_error_code(compress_errc::unknown_error));
    source_->clear();
    source_->seekg(0, std::ios_base::beg);
    display_->AppendLogLine(LoadText(TextOk) + LineEnd);
}

notification::result InstallObserver::OnFileBegin(const payload_entry& entry) {
    const std::wstring path = entry.destination.wstring();
    const std::uint32_t kind = entry.kind;
    BackupMode mode = BackupMode::Move;

    // Nothing is written, backed up or opened to users through a link somebody else placed:
    // the log names the file, and the placement fails and is rolled back.
    if (IsReachedThroughLink(path)) {
        display_->AppendLogLine(LoadText(TextCopyingFile, {QuotedPath(path)}));
        throw std::system_error(static_cast<int>(ErrorReachedThroughLink), std::system_category());
    }

    if (kind == kind_main_program)
        programs_->program_path = path;
    else if (kind == kind_uninstaller)
        programs_->uninstaller_path = path;

    if (kind == kind_shared_data) {
        // What the user may have changed is never overwritten.
        mode = BackupMode::Copy;
        if (earlier_installation_ && HasInstalledFile(*journal_, path)) {
            // Installed before: its entry in the earlier log stays and is merged into the new one.
            GrantSharedAccess(path);
            return notification::result::skip;
        }
        if (PathFileExistsW(path.c_str())) {
            // There already: from now on it counts as installed. The installer did not make
            // it, so it opens it to nobody.
            journal_->BeginFile(path, static_cast<std::int32_t>(kind), mode);
            journal_->Complete(true);
            return notification::result::skip;
        }
    } else if (kind == kind_sample) {
        if (update_)
            return notification::result::skip;
    } else if (kind == kind_temporary) {
        if (TempArea* area = TempArea::Active())
            area->Add(path);
        journal_->NoteTemporaryFile(path);
    }

    const std::wstring message = LoadText(TextCopyingFile, {QuotedPath(path)});
    if (kind != kind_temporary)
        journal_->BeginFile(path, static_cast<std::int32_t>(kind), mode);
    display_->SetStatusPathText(message);
    display_->AppendLogLine(message);
    return notification::result::proceed;
}

void InstallObserver::OnFileEnd(const payload_entry& entry) {
    if (entry.kind == kind_shared_data)
        GrantSharedAccess(entry.destination.wstring());
    if (entry.kind != kind_temporary)
        journal_->Complete(true);
    display_->AppendLogLine(LoadText(TextOk) + LineEnd);
}

void InstallObserver::OnError(const extraction_failure& failure) {
    journal_->Complete(false);
    display_->AppendLogLine(LoadText(TextFailed) + LineEnd);
    display_->SetStatusText(LoadText(TextInstallationFailed, {FailureCodeText(failure.code)}));
}

} // namespace ov
