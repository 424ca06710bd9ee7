// Stands in for the product's main program in the registration run. It appends to the file
// named by OV_TEST_RECORD one line each: its command line, its current folder, and whether the
// mutex named by OV_TEST_MUTEX could be taken ("free" or "held"). It ends with the exit code
// in OV_TEST_EXIT_CODE (default -10, a successful registration).
#include <windows.h>

#include <cstdlib>
#include <string>

namespace {

std::wstring Variable(const wchar_t* name)
{
    wchar_t value[4096] = {};
    const DWORD length = GetEnvironmentVariableW(name, value, 4096);
    return length && length < 4096 ? std::wstring(value, length) : std::wstring();
}

std::wstring MutexState(const std::wstring& name)
{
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

} // namespace

int wmain()
{
    const std::wstring record = Variable(L"OV_TEST_RECORD");
    if (!record.empty()) {
        wchar_t folder[MAX_PATH] = {};
        GetCurrentDirectoryW(MAX_PATH, folder);
        const std::wstring text = std::wstring(GetCommandLineW()) + L"\n" + folder + L"\n" +
                                  MutexState(Variable(L"OV_TEST_MUTEX")) + L"\n";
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
