// A DLL that someone placed beside a program under the name of a system DLL. It only leaves a
// mark when it is loaded: a file beside itself named after it with ".loaded" appended, holding
// the path of the program that loaded it. The product's programs must never load one.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason != DLL_PROCESS_ATTACH)
        return TRUE;
    wchar_t mark[MAX_PATH + 8];
    const DWORD length = GetModuleFileNameW(instance, mark, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return TRUE;
    lstrcatW(mark, L".loaded");
    wchar_t program[MAX_PATH] = {};
    const DWORD program_length = GetModuleFileNameW(nullptr, program, MAX_PATH);
    HANDLE file =
        CreateFileW(mark, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        SetFilePointer(file, 0, nullptr, FILE_END);
        DWORD written = 0;
        WriteFile(file, program, program_length * sizeof(wchar_t), &written, nullptr);
        WriteFile(file, L"\n", sizeof(wchar_t), &written, nullptr);
        CloseHandle(file);
    }
    return TRUE;
}
