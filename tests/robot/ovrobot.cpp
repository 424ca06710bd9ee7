// ovrobot: the robot for scripts, one action per call.
//   ovrobot start PATH [--env NAME=VALUE]... [--cwd DIR] [-- ARG...]   prints the process id
//   ovrobot wait-window PID [--class NAME] [--timeout MS]              prints the caption
//   ovrobot text PID ID | state PID ID | click PID ID | type PID ID TEXT | select PID ID INDEX
//   ovrobot key PID enter|escape|tab|space|up|down|left|right
//   ovrobot msgbox PID [--timeout MS] | answer PID BUTTON
//   ovrobot menu PID | shot PID FILE.bmp | wait-exit PID [--timeout MS]
//   ovrobot responsiveness PID --for MS
// Exit codes: 0 done, 1 failure (a message on stderr), 2 usage.
#include "tests/robot/robot.hpp"

#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <cwchar>
#include <fstream>
#include <map>

using namespace ov::robot;

namespace {

// Printed after the message of every usage_error, just before wmain returns 2.
constexpr char usage_text[] =
    "usage: ovrobot start PATH [--env NAME=VALUE]... [--cwd DIR] [-- ARG...]\n"
    "       ovrobot wait-window PID [--class NAME] [--timeout MS]\n"
    "       ovrobot text PID ID | state PID ID | click PID ID | type PID ID TEXT | select PID ID INDEX\n"
    "       ovrobot key PID enter|escape|tab|space|up|down|left|right\n"
    "       ovrobot msgbox PID [--timeout MS] | answer PID yes|no|ok|cancel|retry|...\n"
    "       ovrobot menu PID | shot PID FILE.bmp | wait-exit PID [--timeout MS]\n"
    "       ovrobot responsiveness PID --for MS\n";

// A separate type lets wmain tell bad command lines (exit 2 with the usage text) from failures of
// the action itself (exit 1).
class usage_error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Writes the bytes and a single LF. With stdout in binary mode (see wmain), no CR is added.
void print(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
}

// One line whatever the text holds: backslash, tab, CR and LF written as \\ \t \r \n.
std::string one_line(const std::wstring& text) {
    std::string escaped;
    // Escapes work on the UTF-8 bytes. Multi-byte sequences never contain these ASCII bytes, so
    // non-ASCII text passes through unchanged.
    for (char c : utf8(text)) {
        switch (c) {
        case '\\':
            escaped += "\\\\";
            break;
        case '\t':
            escaped += "\\t";
            break;
        case '\r':
            escaped += "\\r";
            break;
        case '\n':
            escaped += "\\n";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

// Parses the whole text as a base-10 integer. wcstoll skips leading white space and takes a sign,
// so " -5" is accepted, while "12x" and "" throw a usage_error that names `what`.
long long number(const std::wstring& text, const char* what) {
    wchar_t* end = nullptr;
    const long long value = std::wcstoll(text.c_str(), &end, 10);
    // `end` points at the first character wcstoll did not use, so anything after the digits makes
    // the text not a number.
    if (text.empty() || *end)
        throw usage_error(std::string("not a number for ") + what + ": '" + utf8(text) + "'");
    return value;
}

// The arguments after the action: positional ones, and options with a value.
struct arguments {
    std::vector<std::wstring> positional;
    // A multimap keeps every value of a repeated option, so start can read each --env given.
    std::multimap<std::wstring, std::wstring> options;
    std::vector<std::wstring> rest; // after "--"

    // A value given for the option, or empty when the option was not given.
    std::optional<std::wstring> option(const std::wstring& name) const {
        auto found = options.find(name);
        return found == options.end() ? std::nullopt : std::optional(found->second);
    }
    milliseconds timeout() const {
        const auto value = option(L"--timeout");
        // The value is in milliseconds. Without the option, the wait uses default_timeout.
        return value ? milliseconds(number(*value, "--timeout")) : default_timeout;
    }
};

// Starts at argv[2], since argv[1] is the action. Each "--name" must be in known_options and
// consumes the next argument as its value, so "--timeout 500" uses two entries. Everything after a
// bare "--" goes to `rest` unparsed, even words that begin with "--".
arguments parse(int argc, wchar_t** argv, const std::vector<std::wstring>& known_options) {
    arguments result;
    for (int i = 2; i < argc; ++i) {
        const std::wstring arg = argv[i];
        if (arg == L"--") {
            result.rest.assign(argv + i + 1, argv + argc);
            break;
        }
        if (arg.rfind(L"--", 0) == 0) {
            bool known = false;
            for (const auto& name : known_options)
                known = known || name == arg;
            // For example, "wait-exit 42 --timeout" ends on the option with no value, so i + 1 >=
            // argc and it throws.
            if (!known || i + 1 >= argc)
                throw usage_error("unknown option or missing value: " + utf8(arg));
            result.options.emplace(arg, argv[++i]);
        } else {
            result.positional.push_back(arg);
        }
    }
    return result;
}

// Each action takes an exact number of positional arguments, so extra words are refused as well as
// missing ones.
void expect_count(const arguments& args, std::size_t count) {
    if (args.positional.size() != count)
        throw usage_error("expected " + std::to_string(count) + " arguments");
}

// Relies on expect_count having run first, so at(0) exists.
DWORD pid_of(const arguments& args) { return static_cast<DWORD>(number(args.positional.at(0), "PID")); }

// The program's dialog-class window, waited for two seconds unless the caller says otherwise.
HWND frame_of(DWORD pid, milliseconds timeout = milliseconds(2000)) {
    return wait_for_window(pid, dialog_class, timeout);
}

int control_id(const arguments& args) { return static_cast<int>(number(args.positional.at(1), "ID")); }

// Where `keep` leaves the exit code of a program that `start` started.
std::wstring exit_code_file(DWORD pid) {
    wchar_t folder[MAX_PATH + 1] = {};
    // GetTempPathW returns a path ending in a backslash, so the name is appended directly. For pid
    // 1234 it ends in "ovrobot-exit-1234.txt".
    GetTempPathW(MAX_PATH + 1, folder);
    return std::wstring(folder) + L"ovrobot-exit-" + std::to_wstring(pid) + L".txt";
}

// start creates this event before launching the keeper, and keep signals it once it holds the
// program's handle.
std::wstring kept_event_name(DWORD pid) { return L"Local\\ovrobot-kept-" + std::to_wstring(pid); }

std::wstring own_path() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        // GetModuleFileNameW returns the buffer size when the path is cut off, so the buffer
        // doubles (260, 520, ...) until the whole path fits.
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

// The program started, suspended until a detached `ovrobot keep PID` holds it open: its exit
// code then stays readable for a later `wait-exit`, even after this call and the program end.
int start(const arguments& args) {
    expect_count(args, 1);
    start_options options;
    // The program stays suspended until the keeper holds a handle to it, so even a program that
    // ends at once leaves its exit code for the keeper.
    options.suspended = true;
    options.owned = false; // it outlives this call
    options.arguments = args.rest;
    if (auto folder = args.option(L"--cwd"))
        options.working_folder = *folder;
    for (const auto& [name, value] : args.options) {
        if (name != L"--env")
            continue;
        const std::size_t equals = value.find(L'=');
        if (equals == std::wstring::npos || equals == 0)
            throw usage_error("--env wants NAME=VALUE, not '" + utf8(value) + "'");
        options.environment.emplace_back(value.substr(0, equals), value.substr(equals + 1));
    }
    process program = process::start(args.positional[0], options);
    DeleteFileW(exit_code_file(program.id()).c_str()); // a file left by an earlier process of this id
    // Manual-reset and unsignalled. It exists before the keeper starts, so keep's OpenEventW finds
    // it.
    HANDLE kept = CreateEventW(nullptr, TRUE, FALSE, kept_event_name(program.id()).c_str());
    start_options keeper_options;
    keeper_options.arguments = {L"keep", std::to_wstring(program.id())};
    keeper_options.detached = true;
    keeper_options.owned = false;
    try {
        process keeper = process::start(own_path(), keeper_options);
        // Stops at whichever comes first: the keeper signalling, or the keeper ending (its exit
        // code is no longer empty). The check below tells the two apart.
        wait_until([&] { return WaitForSingleObject(kept, 0) == WAIT_OBJECT_0 || keeper.exit_code(); },
                   "the keeper of process " + std::to_string(program.id()), default_timeout);
        if (WaitForSingleObject(kept, 0) != WAIT_OBJECT_0)
            throw failure("the keeper of process " + std::to_string(program.id()) + " ended early");
    } catch (...) {
        CloseHandle(kept);
        program.terminate();
        throw;
    }
    CloseHandle(kept);
    // Resumed only after the keeper holds the program open.
    program.resume();
    print(std::to_string(program.id()));
    return 0;
}

// Internal: holds the program open until it ends, then writes its exit code.
int keep(const arguments& args) {
    expect_count(args, 1);
    const DWORD pid = pid_of(args);
    // Opened before the event is signalled, so start resumes the program only once this handle
    // keeps its exit code readable.
    process program = process::open(pid);
    HANDLE kept = OpenEventW(EVENT_MODIFY_STATE, FALSE, kept_event_name(pid).c_str());
    // Without the event, for example when keep is run by hand, it still waits and writes the file.
    if (kept) {
        SetEvent(kept);
        CloseHandle(kept);
    }
    // The keeper lives exactly as long as the program does.
    WaitForSingleObject(program.handle(), INFINITE);
    const DWORD code = program.exit_code().value_or(0);
    const std::wstring file = exit_code_file(pid);
    // Written under a temporary name first, then renamed over the final name.
    const std::wstring partial = file + L".part";
    {
        std::ofstream out(partial.c_str(), std::ios::binary);
        out << static_cast<int>(code) << '\n';
    }
    MoveFileExW(partial.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING); // readers never see half a file
    return 0;
}

int wait_exit(const arguments& args) {
    expect_count(args, 1);
    const DWORD pid = pid_of(args);
    std::optional<process> program;
    try {
        // Opening fails once the program and its keeper have both ended. The catch then falls back
        // to the keeper's file.
        program.emplace(process::open(pid));
    } catch (const failure&) {
        // Ended, and its keeper too: the keeper's file has the exit code.
        std::ifstream in(exit_code_file(pid).c_str());
        int code = 0;
        // Rethrows the original failure when the file is missing or holds no number.
        if (!(in >> code))
            throw;
        print(std::to_string(code));
        return 0;
    }
    // Cast to int like the keeper's file, so a large code such as 0xC0000005 prints as the same
    // negative number on both paths.
    print(std::to_string(static_cast<int>(program->wait_exit(args.timeout()))));
    return 0;
}

// Dispatches on argv[1]. Each branch parses only its own options, checks its argument count,
// prints its result and returns 0. Every error leaves as an exception for wmain.
int run(int argc, wchar_t** argv) {
    if (argc < 2)
        throw usage_error("no action");
    const std::wstring action = argv[1];
    if (action == L"start")
        return start(parse(argc, argv, {L"--env", L"--cwd"}));
    if (action == L"keep")
        return keep(parse(argc, argv, {}));
    if (action == L"wait-exit")
        return wait_exit(parse(argc, argv, {L"--timeout"}));
    if (action == L"wait-window") {
        const arguments args = parse(argc, argv, {L"--class", L"--timeout"});
        expect_count(args, 1);
        // --class replaces the dialog class when given.
        HWND window = wait_for_window(pid_of(args), args.option(L"--class").value_or(dialog_class), args.timeout());
        print(one_line(text_of(window)));
        return 0;
    }
    if (action == L"text" || action == L"state" || action == L"click") {
        const arguments args = parse(argc, argv, {});
        expect_count(args, 2);
        HWND found = control(frame_of(pid_of(args)), control_id(args));
        if (action == L"text") {
            print(one_line(text_of(found)));
        } else if (action == L"state") {
            const control_state state = state_of(found);
            // Five tab-separated fields, for example "OK\tenabled\tunchecked\tvisible\tButton".
            print(one_line(state.text) + '\t' + (state.enabled ? "enabled" : "disabled") + '\t' +
                  (state.checked ? "checked" : "unchecked") + '\t' + (state.visible ? "visible" : "hidden") + '\t' +
                  utf8(state.class_name));
        } else {
            click(found);
        }
        return 0;
    }
    if (action == L"type" || action == L"select") {
        const arguments args = parse(argc, argv, {});
        expect_count(args, 3);
        HWND found = control(frame_of(pid_of(args)), control_id(args));
        if (action == L"type")
            type_text(found, args.positional[2]);
        else
            select_entry(found, static_cast<int>(number(args.positional[2], "INDEX")));
        return 0;
    }
    if (action == L"key") {
        const arguments args = parse(argc, argv, {});
        expect_count(args, 2);
        const auto which = key_named(args.positional[1]);
        if (!which)
            throw usage_error("unknown key: " + utf8(args.positional[1]));
        const DWORD pid = pid_of(args);
        HWND box = find_message_box(pid);
        // A key goes to the message box when one shows, and otherwise to the frame.
        press_key(box ? box : frame_of(pid), *which);
        return 0;
    }
    if (action == L"msgbox") {
        const arguments args = parse(argc, argv, {L"--timeout"});
        expect_count(args, 1);
        const message_box_info info = read_message_box(wait_for_message_box(pid_of(args), args.timeout()));
        std::string buttons;
        for (int id : info.buttons)
            buttons += (buttons.empty() ? "" : " ") + std::string(button_name(id));
        print("caption: " + one_line(info.caption));
        print("text: " + one_line(info.text));
        print(std::string("icon: ") + name_of(info.icon));
        print("buttons: " + buttons);
        return 0;
    }
    if (action == L"answer") {
        const arguments args = parse(argc, argv, {});
        expect_count(args, 2);
        const auto button = button_named(args.positional[1]);
        if (!button)
            throw usage_error("unknown button: " + utf8(args.positional[1]));
        HWND box = find_message_box(pid_of(args));
        if (!box)
            throw failure("process " + utf8(args.positional[0]) + " shows no message box");
        answer(box, *button);
        return 0;
    }
    if (action == L"menu") {
        const arguments args = parse(argc, argv, {});
        expect_count(args, 1);
        for (const menu_item& item : system_menu_items(frame_of(pid_of(args))))
            print(item.separator
                      ? std::string("-")
                      : std::to_string(item.command) + '\t' + one_line(item.text) + (item.grayed ? "\tgrayed" : ""));
        return 0;
    }
    if (action == L"shot") {
        const arguments args = parse(argc, argv, {});
        expect_count(args, 2);
        const DWORD pid = pid_of(args);
        HWND box = find_message_box(pid);
        // Takes a picture of the message box when one shows, and otherwise of the frame.
        save_picture(box ? box : frame_of(pid), args.positional[1]);
        return 0;
    }
    if (action == L"responsiveness") {
        const arguments args = parse(argc, argv, {L"--for"});
        expect_count(args, 1);
        // --for has no default, unlike --timeout.
        const auto period = args.option(L"--for");
        if (!period)
            throw usage_error("responsiveness wants --for MS");
        const responsiveness measured =
            measure_responsiveness(frame_of(pid_of(args)), milliseconds(number(*period, "--for")));
        print("longest_ms=" + std::to_string(measured.longest.count()) + " probes=" + std::to_string(measured.probes) +
              " unanswered=" + std::to_string(measured.unanswered));
        return 0;
    }
    throw usage_error("unknown action: " + utf8(action));
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    _setmode(_fileno(stdout), _O_BINARY); // lines end in LF alone, as scripts read them
    try {
        const int code = run(argc, argv);
        // Flushes before returning, so everything printed is out before the exit code is seen.
        std::fflush(stdout);
        return code;
    } catch (const usage_error& e) {
        // The message comes first, then the whole usage text, which already ends in a newline.
        std::fprintf(stderr, "ovrobot: %s\n%s", e.what(), usage_text);
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "ovrobot: %s\n", e.what());
        return 1;
    }
}
