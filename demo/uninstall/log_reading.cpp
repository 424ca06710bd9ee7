/*
 * Opens the log, feeds its bytes to the project's parser through a ReadFile-based source, and
 * decodes text without a byte order mark in the ANSI code page. The log is marked readable only
 * once the parser reached the end of the file and every header field is present. Otherwise problem
 * holds a sentence for the user, built from the open error or the parser's stop reason and line.
 */
#include "demo/uninstall/log_reading.hpp"

#include <windows.h>

namespace demo {

namespace {

// The bytes of an open file, read with ReadFile.
class FileByteSource : public ov::LogByteSource {
public:
    explicit FileByteSource(HANDLE file) : file_(file) {}
    std::ptrdiff_t Read(unsigned char* buffer, std::size_t size) override {
        DWORD got = 0;
        // -1 reports a failed ReadFile; at end of file ReadFile succeeds with got equal to 0.
        if (!ReadFile(file_, buffer, static_cast<DWORD>(size), &got, nullptr))
            return -1;
        return static_cast<std::ptrdiff_t>(got);
    }

private:
    HANDLE file_;
};

// A log saved without byte order mark is text in the system's ANSI code page.
std::u16string DecodeAnsi(std::string_view bytes) {
    if (bytes.empty())
        return {};
    const int size = static_cast<int>(bytes.size());
    // The first call only measures and the second converts; a failed measurement (0) gives an
    // empty string rather than a negative size.
    const int length = MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, bytes.data(), size, nullptr, 0);
    std::wstring wide(length > 0 ? length : 0, L'\0');
    if (length > 0)
        MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, bytes.data(), size, wide.data(), length);
    // Copies wchar_t units into char16_t one by one, which keeps the UTF-16 text unchanged since
    // wchar_t is 16 bits on Windows.
    return std::u16string(wide.begin(), wide.end());
}

// Widens byte by byte, without any code page conversion.
std::wstring Widen(const char* text) { return std::wstring(text, text + lstrlenA(text)); }

} // namespace

std::wstring ToWide(const std::u16string& text) { return std::wstring(text.begin(), text.end()); }

uninstall_log ReadUninstallLog(const std::wstring& path) {
    uninstall_log log;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        log.problem = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
                          ? std::wstring(L"the file does not exist")
                          : L"the file cannot be opened (error " + std::to_wstring(error) + L")";
        return log;
    }
    FileByteSource source(file);
    log.contents = ov::ParseUninstallLog(source, DecodeAnsi);
    CloseHandle(file);

    const ov::LogContents& contents = log.contents;
    if (contents.stop != ov::LogStop::EndOfFile) {
        log.problem = Widen(ov::DescribeLogStop(contents.stop)) + L" at line " + std::to_wstring(contents.stop_line);
        return log;
    }
    // The whole header must be there: an empty or cut-short file records nothing to trust.
    if (!contents.version || !contents.title || !contents.install_folder || !contents.shortcut_folder) {
        log.problem = L"the file ends before its header is complete";
        return log;
    }
    log.readable = true;
    return log;
}

} // namespace demo
