// Starting a program, and waiting for its end and its exit code.
#include "tests/robot/robot.hpp"

#include "tests/common/quote_argument.hpp"

#include <cwchar>
#include <map>

namespace ov::robot {

namespace {

std::string error_text(DWORD error)
{
    return "error " + std::to_string(error);
}

struct no_case_less {
    bool operator()(const std::wstring& a, const std::wstring& b) const
    {
        return CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_LESS_THAN;
    }
};

// The robot's environment with the extra variables, as a block for CreateProcessW (sorted by
// name, as Windows keeps it).
std::wstring environment_block(const std::vector<std::pair<std::wstring, std::wstring>>& extra)
{
    std::map<std::wstring, std::wstring, no_case_less> variables;
    std::vector<std::wstring> drive_entries; // "=C:=C:\..." entries keep their place in front
    wchar_t* strings = GetEnvironmentStringsW();
    for (const wchar_t* entry = strings; *entry; entry += wcslen(entry) + 1) {
        const std::wstring text(entry);
        const std::size_t equals = text.find(L'=', 1);
        if (text[0] == L'=' || equals == std::wstring::npos)
            drive_entries.push_back(text);
        else
            variables[text.substr(0, equals)] = text.substr(equals + 1);
    }
    FreeEnvironmentStringsW(strings);
    for (const auto& [name, value] : extra) {
        if (name.empty() || name.find(L'=') != std::wstring::npos)
            throw failure("not an environment variable name: '" + utf8(name) + "'");
        variables.erase(name);
        variables[name] = value;
    }
    std::wstring block;
    for (const std::wstring& entry : drive_entries)
        block += entry + L'\0';
    for (const auto& [name, value] : variables)
        block += name + L'=' + value + L'\0';
    block += L'\0';
    return block;
}

} // namespace

process process::start(const std::wstring& path, const start_options& options)
{
    std::wstring command_line = ovtest::QuoteArgument(path);
    for (const std::wstring& arg : options.arguments)
        command_line += L' ' + ovtest::QuoteArgument(arg);
    std::wstring environment;
    if (!options.environment.empty())
        environment = environment_block(options.environment);
    // The program's standard handles are NUL, and they are the only handles it inherits: it
    // must not hold the robot's output open (Wine would otherwise hand it the robot's own
    // descriptors, and a script reading the robot's output would wait for the program's end).
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    HANDLE nul = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                             OPEN_EXISTING, 0, nullptr);
    if (nul == INVALID_HANDLE_VALUE)
        throw failure("cannot open NUL: " + error_text(GetLastError()));
    SIZE_T list_size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &list_size);
    std::vector<char> list_memory(list_size);
    auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(list_memory.data());
    const bool listed = InitializeProcThreadAttributeList(attributes, 1, 0, &list_size) &&
                        UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, &nul, sizeof nul,
                                                  nullptr, nullptr);
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = startup.StartupInfo.hStdOutput = startup.StartupInfo.hStdError = nul;
    startup.lpAttributeList = listed ? attributes : nullptr;
    PROCESS_INFORMATION info{};
    const DWORD flags = CREATE_UNICODE_ENVIRONMENT | (options.suspended ? CREATE_SUSPENDED : 0) |
                        (options.detached ? DETACHED_PROCESS : 0) | (listed ? EXTENDED_STARTUPINFO_PRESENT : 0);
    const BOOL started = CreateProcessW(path.c_str(), command_line.data(), nullptr, nullptr, TRUE, flags,
                                        environment.empty() ? nullptr : environment.data(),
                                        options.working_folder.empty() ? nullptr : options.working_folder.c_str(),
                                        &startup.StartupInfo, &info);
    const DWORD start_error = GetLastError();
    if (listed)
        DeleteProcThreadAttributeList(attributes);
    CloseHandle(nul);
    if (!started)
        throw failure("cannot start " + utf8(path) + ": " + error_text(start_error));
    if (!options.suspended) {
        CloseHandle(info.hThread);
        info.hThread = nullptr;
    }
    return process(info.dwProcessId, info.hProcess, info.hThread);
}

process process::open(DWORD id)
{
    HANDLE handle = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE, FALSE, id);
    if (!handle)
        throw failure("no process " + std::to_string(id) + ": " + error_text(GetLastError()));
    return process(id, handle, nullptr);
}

process::process(process&& other) noexcept
    : id_(std::exchange(other.id_, 0)), handle_(std::exchange(other.handle_, nullptr)),
      thread_(std::exchange(other.thread_, nullptr))
{
}

process& process::operator=(process&& other) noexcept
{
    if (this != &other) {
        this->~process();
        id_ = std::exchange(other.id_, 0);
        handle_ = std::exchange(other.handle_, nullptr);
        thread_ = std::exchange(other.thread_, nullptr);
    }
    return *this;
}

process::~process()
{
    if (thread_)
        CloseHandle(thread_);
    if (handle_)
        CloseHandle(handle_);
}

void process::resume()
{
    if (!thread_)
        return;
    ResumeThread(thread_);
    CloseHandle(thread_);
    thread_ = nullptr;
}

std::optional<DWORD> process::exit_code() const
{
    if (WaitForSingleObject(handle_, 0) != WAIT_OBJECT_0)
        return std::nullopt;
    DWORD code = 0;
    if (!GetExitCodeProcess(handle_, &code))
        throw failure("cannot read the exit code of process " + std::to_string(id_) + ": " +
                      error_text(GetLastError()));
    return code;
}

DWORD process::wait_exit(milliseconds timeout) const
{
    std::optional<DWORD> code;
    wait_until([&] { return (code = exit_code()).has_value(); }, "the end of process " + std::to_string(id_),
               timeout);
    return *code;
}

void process::terminate(UINT code) const
{
    if (handle_ && !exit_code()) {
        TerminateProcess(handle_, code);
        WaitForSingleObject(handle_, 5000);
    }
}

} // namespace ov::robot
