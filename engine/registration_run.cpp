#include "engine/registration_run.hpp"

#include "engine/wait_cursor.hpp"

#include <shlobj.h>
#include <shlwapi.h>

#include <vector>

namespace ov {

std::wstring RegistrationCommandLine(const std::wstring& program_path) {
    if (program_path.empty() || program_path.size() + 2 >= MAX_PATH)
        return {};
    wchar_t quoted[MAX_PATH] = {};
    lstrcpynW(quoted, program_path.c_str(), MAX_PATH);
    PathQuoteSpacesW(quoted);
    return std::wstring(quoted) + L" /Register /Background";
}

namespace {

// Waits for the process's end, handing the thread's window messages to `pump` as they arrive.
void WaitPumping(HANDLE process, const MessagePump& pump) {
    for (bool pumping = static_cast<bool>(pump); pumping;) {
        const DWORD woke = MsgWaitForMultipleObjectsEx(1, &process, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        if (woke == WAIT_OBJECT_0)
            return;
        pumping = woke == WAIT_OBJECT_0 + 1 && pump();
    }
    WaitForSingleObject(process, INFINITE);
}

// Starts the command and waits for its end; its exit code, 0 when it cannot be read. False
// when the process cannot be created.
bool RunAndWait(const std::wstring& command_line, const std::wstring& program_path, const MessagePump& pump,
                DWORD& exit_code) {
    wchar_t folder[MAX_PATH] = {};
    lstrcpynW(folder, program_path.c_str(), MAX_PATH);
    PathRemoveFileSpecW(folder);

    std::vector<wchar_t> command(command_line.begin(), command_line.end());
    command.push_back(L'\0');
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOWNOACTIVATE;
    PROCESS_INFORMATION process{};
    // The program is named by its full path: no search through the current folder or the
    // path, where another Vestrilo.exe may wait.
    if (PathIsRelativeW(program_path.c_str()))
        return false;
    if (!CreateProcessW(program_path.c_str(), command.data(), nullptr, nullptr, FALSE, HIGH_PRIORITY_CLASS, nullptr,
                        folder[0] ? folder : nullptr, &startup, &process))
        return false;
    WaitPumping(process.hProcess, pump);
    if (!GetExitCodeProcess(process.hProcess, &exit_code))
        exit_code = 0;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

} // namespace

bool RunRegistration(InstallJournal& journal, const std::wstring& program_path, InstanceLock* lock,
                     const MessagePump& pump) {
    journal.BeginRegistration();
    const std::wstring command_line = RegistrationCommandLine(program_path);

    // The product's programs wait for the instance mutex: let go of it while one runs.
    if (lock && lock->owned && lock->handle) {
        ReleaseMutex(lock->handle);
        lock->owned = false;
    }
    DWORD exit_code = 0;
    const bool started = !command_line.empty() && RunAndWait(command_line, program_path, pump, exit_code);
    if (lock)
        lock->TryAcquire();

    if (!started) {
        journal.Complete(false);
        return false;
    }
    const bool registered = exit_code == RegistrationSuccessCode;
    journal.Complete(registered);
    if (registered) {
        // The program registered its file types: the shell is told to read them again.
        WaitCursor wait;
        SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_FLUSH, nullptr, nullptr);
    }
    return registered;
}

} // namespace ov
