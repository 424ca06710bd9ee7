// Uninstall.exe, the demo product's uninstaller, started without arguments from the product's
// entry among the installed programs (or its start-menu shortcut). It reads Uninstall.ulog
// beside itself, asks the user, and removes what that log lists, newest entry first: shortcuts,
// the document type registration, the Uninstall registry key and the files (shared data of
// kind 3 stays), then the folders that are empty, the log and, after it has ended, itself.
//
// Exit codes: 0 removed; 1 the user said No; 2 the log cannot be read (nothing was removed);
// 3 some listed items could not be removed (the log and the uninstaller stay, so that it can
// be run again); 4 an installation was cut off and has not been undone yet (nothing was
// removed: the setup program undoes it at its next start).
#include "demo/common/command_line.hpp"
#include "demo/common/module_path.hpp"
#include "demo/uninstall/log_reading.hpp"
#include "demo/uninstall/removal.hpp"
#include "demo/uninstall/self_removal.hpp"
#include "engine/journal_location.hpp"
#include "engine/uninstall_log.hpp"

#include <windows.h>

#include <string>
#include <vector>

namespace {

const wchar_t kCaption[] = L"Uninstall Vestrilo";

enum ExitCode { Removed = 0, Declined = 1, LogUnreadable = 2, PartlyRemoved = 3, InstallationInterrupted = 4 };

int Ask(const std::wstring& text, UINT style) {
    return MessageBoxW(nullptr, text.c_str(), kCaption, style | MB_SETFOREGROUND);
}

std::wstring FolderOf(const std::wstring& path) {
    const std::size_t separator = path.find_last_of(L"\\/");
    return separator == std::wstring::npos ? std::wstring() : path.substr(0, separator);
}

// Leaves the product's folders, so that the current folder (a shortcut starts the uninstaller
// in its own folder) does not keep them from being removed.
void LeaveProductFolders() {
    wchar_t temp[MAX_PATH + 1] = {};
    if (GetTempPathW(MAX_PATH + 1, temp))
        SetCurrentDirectoryW(temp);
}

int Uninstall() {
    // Removing files while an interrupted installation's journal still names them would leave
    // its rollback with nothing sound to put back.
    if (!ov::ReadJournalLocation().empty()) {
        Ask(L"An interrupted installation is not undone yet: start Setup again first. Nothing was removed.",
            MB_OK | MB_ICONERROR);
        return InstallationInterrupted;
    }
    const std::wstring self = demo::ModulePath();
    const std::wstring log_path = FolderOf(self) + L"\\" + ov::UninstallLogName;
    LeaveProductFolders();

    const demo::uninstall_log log = demo::ReadUninstallLog(log_path);
    if (!log.readable) {
        Ask(L"The uninstall log \"" + log_path + L"\" cannot be read: " + log.problem + L".\n\nNothing was removed.",
            MB_OK | MB_ICONERROR);
        return LogUnreadable;
    }
    std::wstring product = demo::ToWide(*log.contents.title);
    if (product.empty())
        product = L"Vestrilo";
    if (Ask(L"Do you want to remove " + product + L" and all of its components from this computer?",
            MB_YESNO | MB_ICONQUESTION) != IDYES)
        return Declined;

    // A line outside the product's places is not the product's, whatever the log says.
    const std::vector<ov::LogEntryLine> entries = demo::ProductEntries(log.contents, FolderOf(self));
    demo::removal_result removal = demo::RemoveListedItems(entries, self);
    if (removal.failures == 0 && !demo::DeleteListedFile(log_path))
        ++removal.failures;
    const std::vector<std::wstring> remaining = demo::RemoveListedFolders(entries);
    if (removal.failures > 0) {
        Ask(std::to_wstring(removal.failures) + L" of the items of " + product +
                L" could not be removed. Close the programs that may be using them and run the uninstaller again.",
            MB_OK | MB_ICONWARNING);
        return PartlyRemoved;
    }
    if (removal.self_listed)
        demo::ScheduleSelfRemoval(self, remaining);
    return Removed;
}

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int) {
    const std::vector<std::wstring> args = demo::CommandLineArguments();
    if (!args.empty() && lstrcmpiW(args[0].c_str(), demo::FinishSwitch) == 0)
        return demo::FinishSelfRemoval(std::vector<std::wstring>(args.begin() + 1, args.end()));
    return Uninstall();
}
