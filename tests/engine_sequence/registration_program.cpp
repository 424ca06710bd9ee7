// Stands in for the product's main program in the registration run. It appends to the file
// named by OV_TEST_RECORD one line each: its command line, its current folder, and whether the
// mutex named by OV_TEST_MUTEX could be taken ("free" or "held"). It ends with the exit code
// in OV_TEST_EXIT_CODE (default -10, a successful registration). With OV_TEST_PING
// ("WINDOW EVENT": a window handle and an event name) it first posts WM_APP + 7 to that window
// and waits up to 10 s for the window's handler to set the event, and records a fourth line,
// "answered" or "unanswered": whether the setup program handled its messages meanwhile.
#include <windows.h>

#include <cstdlib>
#include <string>

namespace {

std::wstring Variable(const wchar_t* name) {
    wchar_t value[4096] = {};
    const DWORD length = GetEnvironmentVariableW(name, value, 4096);
    return length && length < 4096 ? std::wstring(value, length) : std::wstring();
}

std::wstring MutexState(const std::wstring& name) {
    if (name.empty())
        return L"none";
    HANDLE mutex = OpenMutexW(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, name.c_str());
    if (!mutex)
        return L"missing";
    const DWORD wait = WaitForSingleObject(mutex, 0);
    const bool taken = wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED;
    if (taken)
        ReleaseMutex(mutex);
    CloseHandle(mutex);
    return taken ? L"free" : L"held";
}

std::wstring Ping(const std::wstring& request) {
    if (request.empty())
        return {};
    wchar_t* rest = nullptr;
    const auto window = reinterpret_cast<HWND>(static_cast<UINT_PTR>(std::wcstoull(request.c_str(), &rest, 10)));
    HANDLE answered = OpenEventW(SYNCHRONIZE, FALSE, rest && *rest ? rest + 1 : L"");
    if (!answered || !PostMessageW(window, WM_APP + 7, 0, 0))
        return L"cannot ping\n";
    const bool seen = WaitForSingleObject(answered, 10000) == WAIT_OBJECT_0;
    CloseHandle(answered);
    return seen ? L"answered\n" : L"unanswered\n";
}

} // namespace

int wmain() {
    const std::wstring ping = Ping(Variable(L"OV_TEST_PING"));
    const std::wstring record = Variable(L"OV_TEST_RECORD");
    if (!record.empty()) {
        wchar_t folder[MAX_PATH] = {};
        GetCurrentDirectoryW(MAX_PATH, folder);
        const std::wstring text = std::wstring(GetCommandLineW()) + L"\n" + folder + L"\n" +
                                  MutexState(Variable(L"OV_TEST_MUTEX")) + L"\n" + ping;
        HANDLE file = CreateFileW(record.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            DWORD written = 0;
            WriteFile(file, text.data(), static_cast<DWORD>(text.size() * sizeof(wchar_t)), &written, nullptr);
            CloseHandle(file);
        }
    }
    const std::wstring code = Variable(L"OV_TEST_EXIT_CODE");
    return code.empty() ? -10 : std::wcstol(code.c_str(), nullptr, 10);
}
