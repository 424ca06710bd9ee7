// Starting a program, and waiting for its end and its exit code.
#include "tests/robot/robot.hpp"

#include "tests/common/quote_argument.hpp"

#include <cwchar>
#include <map>

namespace ov::robot {

namespace {

std::string error_text(DWORD error) { return "error " + std::to_string(error); }

// Ordinal and case-insensitive, so Path and PATH are one key in the map, matching how Windows
// treats variable names.
struct no_case_less {
    bool operator()(const std::wstring& a, const std::wstring& b) const {
        return CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_LESS_THAN;
    }
};

// The robot's environment with the extra variables, as a block for CreateProcessW (sorted by
// name, as Windows keeps it).
std::wstring environment_block(const std::vector<std::pair<std::wstring, std::wstring>>& extra) {
    std::map<std::wstring, std::wstring, no_case_less> variables;
    std::vector<std::wstring> drive_entries; // "=C:=C:\..." entries keep their place in front
    wchar_t* strings = GetEnvironmentStringsW();
    for (const wchar_t* entry = strings; *entry; entry += wcslen(entry) + 1) {
        const std::wstring text(entry);
        // The search for '=' starts at 1 because drive entries such as =C:=C:\... begin with one.
        // An entry that starts with '=' or has no '=' is kept as it is, ahead of the sorted
        // variables.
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
        // Erasing first matters because assigning to an existing key keeps that key's spelling.
        // With Path in the environment and path given, only the erase makes the block carry path.
        variables.erase(name);
        variables[name] = value;
    }
    std::wstring block;
    for (const std::wstring& entry : drive_entries)
        block += entry + L'\0';
    for (const auto& [name, value] : variables)
        block += name + L'=' + value + L'\0';
    // The block ends with an empty string, so the last entry is followed by two nulls.
    block += L'\0';
    return block;
}

// A job whose processes end when its last handle closes (should the robot itself end), with a
// completion port that reports its processes' ends.
void make_job(HANDLE& job, HANDLE& port) {
    // A completion port not tied to any file, with one concurrent thread; the job sends its
    // process events here.
    job = CreateJobObjectW(nullptr, nullptr);
    port = CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1);
    if (!job || !port)
        throw failure("cannot make a job for the program: " + error_text(GetLastError()));
    JOBOBJECT_ASSOCIATE_COMPLETION_PORT association{job, port};
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    // Closing the last job handle kills every process still in the job.
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject(job, JobObjectAssociateCompletionPortInformation, &association, sizeof association) ||
        !SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits))
        throw failure("cannot set up the program's job: " + error_text(GetLastError()));
}

} // namespace

process process::start(const std::wstring& path, const start_options& options) {
    // Each argument is quoted on its own and joined with single spaces after the quoted path.
    std::wstring command_line = ovtest::QuoteArgument(path);
    for (const std::wstring& arg : options.arguments)
        command_line += L' ' + ovtest::QuoteArgument(arg);
    std::wstring environment;
    // With no extra variables, environment stays empty and a null block is passed below, so the
    // program inherits the robot's environment unchanged.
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
    // This first call only reports the size a one-attribute list needs; it is expected to fail.
    InitializeProcThreadAttributeList(nullptr, 1, 0, &list_size);
    std::vector<char> list_memory(list_size);
    auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(list_memory.data());
    // If the list cannot be made, the program starts with no handle list and no
    // EXTENDED_STARTUPINFO_PRESENT, though its standard handles are still NUL.
    const bool listed =
        InitializeProcThreadAttributeList(attributes, 1, 0, &list_size) &&
        UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, &nul, sizeof nul, nullptr, nullptr);
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = startup.StartupInfo.hStdOutput = startup.StartupInfo.hStdError = nul;
    startup.lpAttributeList = listed ? attributes : nullptr;
    HANDLE job = nullptr, port = nullptr;
    if (options.owned) {
        try {
            make_job(job, port);
        } catch (...) {
            // make_job may have made one of the two handles before failing, so each is closed if
            // present, NUL too, before the failure is rethrown.
            if (job)
                CloseHandle(job);
            if (port)
                CloseHandle(port);
            CloseHandle(nul);
            throw;
        }
    }
    PROCESS_INFORMATION info{};
    // An owned program starts suspended so that it is in its job before it can start another.
    const DWORD flags = CREATE_UNICODE_ENVIRONMENT | (options.suspended || job ? CREATE_SUSPENDED : 0) |
                        (options.detached ? DETACHED_PROCESS : 0) | (listed ? EXTENDED_STARTUPINFO_PRESENT : 0);
    const wchar_t* folder = options.working_folder.empty() ? nullptr : options.working_folder.c_str();
    void* block = environment.empty() ? nullptr : environment.data();
    // Inheritance must be TRUE for NUL to reach the program as its standard handles.
    const BOOL started = options.token
                             ? CreateProcessAsUserW(options.token, path.c_str(), command_line.data(), nullptr, nullptr,
                                                    TRUE, flags, block, folder, &startup.StartupInfo, &info)
                             : CreateProcessW(path.c_str(), command_line.data(), nullptr, nullptr, TRUE, flags, block,
                                              folder, &startup.StartupInfo, &info);
    // The error is read at once, before the cleanup calls below can replace it.
    const DWORD start_error = GetLastError();
    if (listed)
        DeleteProcThreadAttributeList(attributes);
    // The program holds its own copy of NUL by now, so the robot's is closed either way.
    CloseHandle(nul);
    if (!started) {
        if (job) {
            CloseHandle(job);
            CloseHandle(port);
        }
        throw failure("cannot start " + utf8(path) + ": " + error_text(start_error));
    }
    process program(info.dwProcessId, info.hProcess, info.hThread);
    // The handles are stored in program before the assignment, so a throw from it still closes
    // them through program's destructor.
    program.job_ = job;
    program.job_port_ = port;
    if (job && !AssignProcessToJobObject(job, info.hProcess))
        throw failure("cannot put " + utf8(path) + " into its job: " + error_text(GetLastError()));
    // With suspended set, the program stays suspended until the caller calls resume(). Otherwise
    // it is resumed here, after it has joined its job.
    if (!options.suspended)
        program.resume();
    return program;
}

process process::open(DWORD id) {
    // Only the rights the object uses: waiting, reading the exit code and terminating. An opened
    // process has no thread and no job, so resume does nothing and terminate acts on this process
    // alone.
    HANDLE handle = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE, FALSE, id);
    if (!handle)
        throw failure("no process " + std::to_string(id) + ": " + error_text(GetLastError()));
    return process(id, handle, nullptr);
}

process::process(process&& other) noexcept
    : id_(std::exchange(other.id_, 0)), handle_(std::exchange(other.handle_, nullptr)),
      thread_(std::exchange(other.thread_, nullptr)), job_(std::exchange(other.job_, nullptr)),
      job_port_(std::exchange(other.job_port_, nullptr)) {}

// The destructor runs on this object first, ending its own job group and closing its handles. Then
// it takes the other's handles, leaving other empty so its destructor does nothing.
process& process::operator=(process&& other) noexcept {
    if (this != &other) {
        this->~process();
        id_ = std::exchange(other.id_, 0);
        handle_ = std::exchange(other.handle_, nullptr);
        thread_ = std::exchange(other.thread_, nullptr);
        job_ = std::exchange(other.job_, nullptr);
        job_port_ = std::exchange(other.job_port_, nullptr);
    }
    return *this;
}

process::~process() {
    // The group is ended first because end_group waits on handle_, which is closed below.
    if (job_)
        end_group();
    if (thread_)
        CloseHandle(thread_);
    if (handle_)
        CloseHandle(handle_);
}

void process::end_group() {
    // Only when the main program has already ended does this wait, up to settle_time, for the
    // job's last process. A program still running is ended at once.
    if (handle_ && WaitForSingleObject(handle_, 0) == WAIT_OBJECT_0) {
        // The program ended: a helper it started (the uninstaller's self-removal) may still be
        // finishing its work; give the job's last process time to end by itself.
        const auto deadline = std::chrono::steady_clock::now() + settle_time;
        for (;;) {
            const auto left = std::chrono::duration_cast<milliseconds>(deadline - std::chrono::steady_clock::now());
            DWORD message = 0;
            ULONG_PTR key = 0;
            LPOVERLAPPED detail = nullptr;
            // The loop ends when the time is up, when the port gives nothing within the time left,
            // or when the job reports no active process. Other job messages, such as a process
            // starting or ending, go round again.
            if (left.count() <= 0 ||
                !GetQueuedCompletionStatus(job_port_, &message, &key, &detail, static_cast<DWORD>(left.count())) ||
                message == JOB_OBJECT_MSG_ACTIVE_PROCESS_ZERO)
                break;
        }
    }
    // The job is ended in every case, so a helper still running after the settle time is killed
    // with exit code 99. The main program then gets up to 5 s to end.
    TerminateJobObject(job_, 99);
    if (handle_)
        WaitForSingleObject(handle_, 5000);
    CloseHandle(job_);
    CloseHandle(job_port_);
    // Cleared so the destructor does not end the group a second time.
    job_ = job_port_ = nullptr;
}

void process::resume() {
    if (!thread_)
        return;
    // The thread handle is only needed to resume, so it is closed here and a second call returns
    // at once.
    ResumeThread(thread_);
    CloseHandle(thread_);
    thread_ = nullptr;
}

std::optional<DWORD> process::exit_code() const {
    // A zero timeout only polls: the result is nullopt while the process runs, and its exit code
    // once it has ended.
    if (WaitForSingleObject(handle_, 0) != WAIT_OBJECT_0)
        return std::nullopt;
    DWORD code = 0;
    if (!GetExitCodeProcess(handle_, &code))
        throw failure("cannot read the exit code of process " + std::to_string(id_) + ": " +
                      error_text(GetLastError()));
    return code;
}

DWORD process::wait_exit(milliseconds timeout) const {
    std::optional<DWORD> code;
    // code is filled inside the predicate, so once wait_until returns it holds the exit code. On a
    // timeout wait_until throws, and *code is never reached.
    wait_until([&] { return (code = exit_code()).has_value(); }, "the end of process " + std::to_string(id_), timeout);
    return *code;
}

void process::terminate(UINT code) const {
    // With a job, the whole group is killed, helpers included. Without one, the single process is
    // killed only if it has not ended yet. The job handle stays open, so the destructor still runs
    // end_group.
    if (job_)
        TerminateJobObject(job_, code);
    else if (handle_ && !exit_code())
        TerminateProcess(handle_, code);
    if (handle_)
        WaitForSingleObject(handle_, 5000);
}

} // namespace ov::robot
