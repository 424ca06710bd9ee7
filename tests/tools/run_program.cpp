/*
 * Starts a program of the build as a child process with UTF-8 arguments, sends its standard output
 * and standard error to two files in a scratch folder, waits for it to end, and returns its exit
 * code with the bytes of both files read back. On Windows the command line is built from quoted
 * wide arguments, and the child inherits two file handles opened as inheritable. Elsewhere a
 * forked child points descriptors 0, 1 and 2 at /dev/null and the two files before execv. The
 * helpers u8, path_u8 and build_path turn paths into UTF-8 text and back, converting to wide text
 * on Windows and passing it through unchanged elsewhere.
 */
#include "tests/tools/run_program.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#ifdef _WIN32
#include "tests/common/quote_argument.hpp"

#include <windows.h>
#else
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace ovtest {

namespace {

// Reads in binary mode, so CRLF pairs reach the caller unchanged. A file that cannot be opened
// gives an empty string.
std::string read_all(const boost::filesystem::path& path) {
    std::ifstream in(path.c_str(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

#ifdef _WIN32
std::wstring wide(const std::string& utf8) {
    if (utf8.empty())
        return {};
    // The first call, with no buffer, returns the number of UTF-16 units needed. The string is
    // sized to that and the second call fills it, so no terminator is added. Empty input returns
    // early because a zero length makes the call fail.
    std::wstring text(MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), text.data(),
                        static_cast<int>(text.size()));
    return text;
}

HANDLE inheritable_file(const boost::filesystem::path& path) {
    // bInheritHandle TRUE is what lets CreateProcessW, with inheritance on, hand the handle to the
    // child. CREATE_ALWAYS truncates any file left by an earlier run.
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    return CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
}
#endif

} // namespace

#ifdef _WIN32
std::string u8(const boost::filesystem::path& path) {
    const std::wstring& text = path.native();
    if (text.empty())
        return {};
    // Uses the same two passes as wide: it measures first, then converts into a string of exactly
    // that size.
    std::string utf8(
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr),
        '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(),
                        static_cast<int>(utf8.size()), nullptr, nullptr);
    return utf8;
}

boost::filesystem::path path_u8(const std::string& text) { return boost::filesystem::path(wide(text)); }

boost::filesystem::path build_path(const std::string& unix_path) {
    // The Unix root is drive Z: and slashes become backslashes, so /build/bin/tool becomes
    // Z:\build\bin\tool.
    std::wstring path = L"Z:" + wide(unix_path);
    for (wchar_t& c : path)
        if (c == L'/')
            c = L'\\';
    return path;
}

program_result run_program(const boost::filesystem::path& program, const std::vector<std::string>& args,
                           const boost::filesystem::path& scratch) {
    program_result result;
    // Under Wine the first process of a session that touches the window system starts the
    // desktop process, which takes over that process's standard handles and keeps them after it
    // ends: its output files could not be removed. The test process starts the desktop itself.
    static const HWND desktop = GetDesktopWindow();
    (void)desktop;
    // Fresh names for every run, so that a run can never read an earlier run's output.
    static int run = 0;
    // The counter lives as long as the test process, so the first run writes program1.out and
    // program1.err and the second writes program2.*.
    ++run;
    const boost::filesystem::path out_file = scratch / (L"program" + std::to_wstring(run) + L".out");
    const boost::filesystem::path err_file = scratch / (L"program" + std::to_wstring(run) + L".err");
    // CreateProcessW hands the command line over as it is, so the program path is quoted as the
    // first argument for the child to parse.
    std::wstring command_line = ovtest::QuoteArgument(program.native());
    for (const std::string& arg : args)
        command_line += L" " + ovtest::QuoteArgument(wide(arg));
    HANDLE out = inheritable_file(out_file), err = inheritable_file(err_file);
    // If either file cannot be made, the run ends here, before any child exists, with exit code
    // -1.
    if (out == INVALID_HANDLE_VALUE || err == INVALID_HANDLE_VALUE) {
        ADD_FAILURE() << "cannot create the output files in " << u8(scratch) << ": error " << GetLastError();
        return result;
    }
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    // The child gets no standard input.
    startup.hStdInput = INVALID_HANDLE_VALUE;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process = {};
    // Detached: no console (and no console host holding on to the output files after the exit).
    const BOOL started = CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, TRUE, DETACHED_PROCESS,
                                        nullptr, nullptr, &startup, &process);
    // Saved before the CloseHandle calls, which can change the last error.
    const DWORD start_error = GetLastError();
    // The parent's copies are closed at once. The child keeps its inherited handles, so the files
    // are complete when it ends.
    CloseHandle(out);
    CloseHandle(err);
    if (!started) {
        ADD_FAILURE() << "cannot start " << u8(program) << ": error " << start_error;
        return result;
    }
    // There is no timeout: a program that never ends stops the test here.
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    // A code above INT_MAX, such as an exception status, comes out negative.
    result.exit_code = static_cast<int>(code);
    result.out = read_all(out_file);
    result.err = read_all(err_file);
    return result;
}
#else
std::string u8(const boost::filesystem::path& path) { return path.native(); }

boost::filesystem::path path_u8(const std::string& text) { return boost::filesystem::path(text); }

boost::filesystem::path build_path(const std::string& unix_path) { return boost::filesystem::path(unix_path); }

program_result run_program(const boost::filesystem::path& program, const std::vector<std::string>& args,
                           const boost::filesystem::path& scratch) {
    program_result result;
    // Fixed names: each run truncates and reuses the same two files.
    const boost::filesystem::path out_file = scratch / "program.out", err_file = scratch / "program.err";
    std::vector<char*> argv;
    std::string program_text = program.native();
    // execv takes argv[0] as the file to run, so the program path is both the file and the child's
    // argv[0].
    argv.push_back(program_text.data());
    // execv needs non-const char pointers. These copies and program_text outlive the execv call,
    // because the child runs in a copy of this frame.
    std::vector<std::string> copies(args);
    for (std::string& arg : copies)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    const pid_t child = fork();
    // The files are opened only in the child, so the parent never holds them.
    if (child == 0) {
        const int out = open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int in = open("/dev/null", O_RDONLY);
        // 126 marks that the output files or /dev/null could not be opened.
        if (out < 0 || err < 0 || in < 0)
            _exit(126);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        // execv returns only when it fails. _exit then ends the child copy without running the
        // test framework's exit handlers.
        execv(argv[0], argv.data());
        _exit(127);
    }
    // A fork failure leaves the exit code at -1.
    if (child < 0) {
        ADD_FAILURE() << "cannot fork";
        return result;
    }
    int status = 0;
    waitpid(child, &status, 0);
    // A child killed by a signal reports 128 plus the signal number: for example SIGKILL (9) gives
    // 137.
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.out = read_all(out_file);
    result.err = read_all(err_file);
    // A program that itself exits with 127 is also reported as not started.
    if (result.exit_code == 127)
        ADD_FAILURE() << "cannot start " << program_text;
    return result;
}
#endif

} // namespace ovtest
