#include "demo/uninstall/self_removal.hpp"

#include "demo/uninstall/removal.hpp"

#include <windows.h>

#include <cwchar>

namespace demo {

namespace {

// How long the copy waits for the uninstaller to end, and for its file to become deletable
// (the system may hold a program's file a moment after its process ended).
constexpr DWORD kParentWaitMs = 120000;
constexpr int kDeleteAttempts = 100;
constexpr DWORD kDeleteRetryMs = 100;

std::wstring TempFolder() {
    wchar_t buffer[MAX_PATH + 1] = {};
    const DWORD length = GetTempPathW(MAX_PATH + 1, buffer);
    return length > 0 && length <= MAX_PATH ? std::wstring(buffer, length) : std::wstring();
}

// Command-line quoting of a path: no path holds a quote, but a trailing backslash would
// escape the closing one.
std::wstring Quoted(std::wstring path) {
    while (path.size() > 3 && path.back() == L'\\')
        path.pop_back();
    return L"\"" + path + L"\"";
}

bool ScheduleForRestart(const std::wstring& program, const std::vector<std::wstring>& folders) {
    SetFileAttributesW(program.c_str(), FILE_ATTRIBUTE_NORMAL);
    const bool scheduled = MoveFileExW(program.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT) != FALSE;
    for (const std::wstring& folder : folders)
        MoveFileExW(folder.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
    return scheduled;
}

// Copies `program` to a new name in the temporary folder and starts it for the finishing
// work. The copy's only handle that outlives this process is the one its own process inherits.
bool StartCopy(const std::wstring& program, const std::vector<std::wstring>& folders) {
    const std::wstring temp = TempFolder();
    wchar_t copy[MAX_PATH] = {};
    if (temp.empty() || !GetTempFileNameW(temp.c_str(), L"ovu", 0, copy))
        return false;
    if (!CopyFileW(program.c_str(), copy, FALSE)) {
        DeleteFileW(copy);
        return false;
    }
    SetFileAttributesW(copy, FILE_ATTRIBUTE_NORMAL); // the installed program is read-only

    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    HANDLE copy_file = CreateFileW(copy, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, &inheritable, OPEN_EXISTING,
                                   FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (copy_file == INVALID_HANDLE_VALUE) {
        DeleteFileW(copy);
        return false;
    }
    HANDLE self = OpenProcess(SYNCHRONIZE, TRUE, GetCurrentProcessId());
    bool started = false;
    if (self) {
        std::wstring command = Quoted(copy) + L" " + FinishSwitch + L" " +
                               std::to_wstring(reinterpret_cast<UINT_PTR>(self)) + L" " + Quoted(program);
        for (const std::wstring& folder : folders)
            command += L" " + Quoted(folder);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process{};
        // The copy works in the temporary folder, so that it holds none of the folders it removes.
        started = CreateProcessW(copy, command.data(), nullptr, nullptr, TRUE, 0, nullptr, temp.c_str(), &startup,
                                 &process) != FALSE;
        if (started) {
            CloseHandle(process.hThread);
            CloseHandle(process.hProcess);
        }
        CloseHandle(self);
    }
    CloseHandle(copy_file); // not started: this was the last handle, and the copy is deleted
    return started;
}

} // namespace

bool ScheduleSelfRemoval(const std::wstring& program, const std::vector<std::wstring>& folders) {
    return StartCopy(program, folders) || ScheduleForRestart(program, folders);
}

int FinishSelfRemoval(const std::vector<std::wstring>& args) {
    if (args.size() < 2)
        return 2;
    const auto parent = reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(std::wcstoull(args[0].c_str(), nullptr, 10)));
    if (!parent || WaitForSingleObject(parent, kParentWaitMs) == WAIT_FAILED)
        return 2;
    CloseHandle(parent);

    bool deleted = false;
    for (int attempt = 0; attempt < kDeleteAttempts && !deleted; ++attempt) {
        deleted = DeleteListedFile(args[1]);
        if (!deleted)
            Sleep(kDeleteRetryMs);
    }
    for (std::size_t i = 2; i < args.size(); ++i)
        RemoveDirectoryW(args[i].c_str());
    return deleted ? 0 : 1;
}

} // namespace demo
