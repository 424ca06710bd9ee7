// Uninstall.exe of the demo product, run as the Uninstall entry runs it, against a small
// installation made by hand in a scratch folder: the real Uninstall.exe and Vestrilo.exe
// (read-only, as the installer leaves them), a language file, shared data (kind 3, kept),
// shortcuts made by the engine, the Uninstall key under a test-only name, the document type
// written by Vestrilo.exe's own registration run, and Uninstall.ulog in the installer's
// format. The test answers the uninstaller's message box as a user would.
#include "engine/shortcuts.hpp"
#include "engine/uninstall_key.hpp"
#include "engine/uninstall_log.hpp"
#include "tests/common/temp_directory.hpp"
#include "tests/common/tree_snapshot.hpp"

#include <gtest/gtest.h>

#include <windows.h>
#include <shlwapi.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace {

using ovtest::PathExists;

// Limits for waiting on the other process; a run that needs them has failed.
constexpr DWORD kWaitMs = 60000;

std::wstring WindowsPath(const char* unix_path) {
    std::wstring path = L"Z:";
    for (const char* c = unix_path; *c; ++c)
        path += *c == '/' ? L'\\' : static_cast<wchar_t>(static_cast<unsigned char>(*c));
    return path;
}

std::string Narrow(const std::wstring& text) { return ovtest::Narrow(text); }

bool ClassesKeyExists(const std::wstring& subkey) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, (L"Software\\Classes\\" + subkey).c_str(), 0, KEY_READ, &key) !=
        ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

bool RegistrationPresent() { return ClassesKeyExists(L".vestrilo") || ClassesKeyExists(L"Vestrilo.Document"); }

void RemoveRegistration() {
    SHDeleteKeyW(HKEY_LOCAL_MACHINE, L"Software\\Classes\\.vestrilo");
    SHDeleteKeyW(HKEY_LOCAL_MACHINE, L"Software\\Classes\\Vestrilo.Document");
}

std::wstring UninstallSubkey(const std::wstring& name) { return std::wstring(ov::UninstallKeyPath) + L"\\" + name; }

bool UninstallKeyExists(const std::wstring& name) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, UninstallSubkey(name).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

// Runs a program to its end; its exit code, or -1 when it cannot be started or does not end.
DWORD RunToEnd(const std::wstring& program, const std::wstring& arguments) {
    std::wstring command = L"\"" + program + L"\"" + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process))
        return static_cast<DWORD>(-1);
    DWORD code = static_cast<DWORD>(-1);
    if (WaitForSingleObject(process.hProcess, kWaitMs) == WAIT_OBJECT_0)
        GetExitCodeProcess(process.hProcess, &code);
    else
        TerminateProcess(process.hProcess, 99);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return code;
}

// One line of the log: index, kind, value, ok flag and path, in the installer's own format.
struct logged {
    ov::JournalEntryKind kind;
    int value;
    bool ok;
    std::wstring path;
};

// The installation the uninstaller is to remove, laid out under a scratch folder:
//   Maker\Product\            the program folder (Uninstall.exe, Vestrilo.exe, Uninstall.ulog)
//   Maker\Product\Lang\en.dll
//   Maker\notes.txt           the user's file in a listed folder, not listed
//   Common\Textures\          shared data: shared.bmp (kind 3, kept) and tile.bmp (kind 4)
//   Start\Product\            two start-menu shortcuts
//   Desktop\                  a folder the installation did not make: a desktop shortcut, the
//                             user's other.txt, and not-made.vsx listed with ok 0
//   tmp\                      the uninstaller's temporary folder
class Installation {
public:
    explicit Installation(const std::wstring& tag)
        : root_(tag), key_name_(L"Vestrilo uninstaller test " + std::to_wstring(GetCurrentProcessId())) {}
    ~Installation() {
        SHDeleteKeyW(HKEY_LOCAL_MACHINE, UninstallSubkey(key_name_).c_str());
        if (registered_)
            RemoveRegistration();
    }

    std::wstring operator/(const std::wstring& relative) const { return root_ / relative; }
    const std::wstring& root() const { return root_.path(); }
    const std::wstring& key_name() const { return key_name_; }
    std::wstring uninstaller() const { return root_ / L"Maker\\Product\\Uninstall.exe"; }
    std::wstring log_path() const { return root_ / L"Maker\\Product\\Uninstall.ulog"; }

    // Makes everything on disk and in the registry; entries_ lists what the log will hold.
    void Make() {
        for (const wchar_t* folder : {L"Desktop", L"tmp"})
            ASSERT_TRUE(CreateDirectoryW((root_ / folder).c_str(), nullptr));
        for (const wchar_t* folder : {L"Maker", L"Maker\\Product"})
            Folder(folder);
        Program(WindowsPath(UNINSTALL_EXE), L"Maker\\Product\\Uninstall.exe", 2);
        Program(WindowsPath(VESTRILO_EXE), L"Maker\\Product\\Vestrilo.exe", 1);
        Folder(L"Maker\\Product\\Lang");
        File(L"Maker\\Product\\Lang\\en.dll", 0, true);
        Folder(L"Common");
        Folder(L"Common\\Textures");
        File(L"Common\\Textures\\shared.bmp", 3, true);
        File(L"Common\\Textures\\tile.bmp", 4, true);
        File(L"Desktop\\not-made.vsx", 4, false);
        ASSERT_TRUE(ovtest::WriteFileWithAttributes(root_ / L"Maker\\notes.txt", "the user's own notes"));
        ASSERT_TRUE(ovtest::WriteFileWithAttributes(root_ / L"Desktop\\other.txt", "not the product's"));

        Folder(L"Start");
        Folder(L"Start\\Product");
        const std::wstring program = root_ / L"Maker\\Product\\Vestrilo.exe";
        Shortcut(ov::JournalEntryKind::ProgramShortcut, program, L"Start\\Product", L"Vestrilo 1.22");
        Shortcut(ov::JournalEntryKind::UninstallShortcut, uninstaller(), L"Start\\Product", L"Uninstall Vestrilo");
        entries_.push_back({ov::JournalEntryKind::DesktopShortcut, -1, false, L""}); // one that failed
        Shortcut(ov::JournalEntryKind::DesktopShortcut, program, L"Desktop", L"Vestrilo 1.22");

        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, UninstallSubkey(key_name_).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                  nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        ASSERT_EQ(ov::SetRegistryValue(key, {L"UninstallString", REG_SZ, uninstaller()}), ERROR_SUCCESS);
        RegCloseKey(key);
        entries_.push_back({ov::JournalEntryKind::UninstallKey, -1, true, ov::UninstallKeyLogPrefix + key_name_});

        // The registration run of the installed program, as the installer makes it.
        registered_ = true;
        ASSERT_EQ(RunToEnd(program, L" /Register /Background"), static_cast<DWORD>(-10));
        ASSERT_TRUE(RegistrationPresent());
        entries_.push_back({ov::JournalEntryKind::Registration, -1, true, ov::RegistrationLogPath});

        ASSERT_TRUE(WriteLog(LogText()));
    }

    // The log as the installer writes it: UTF-16 with byte order mark, six header lines, one
    // line per entry, each ended by CR LF.
    std::wstring LogText() const {
        const std::wstring shortcut_line = L"Shortcut Path : " + (root_ / L"Start\\Product");
        std::wstring text = L"// Uninstall Log File v1\r\n"
                            L"// ############ WARNING: Do not delete or modify this file. ############\r\n"
                            L"// Install Vestrilo 1.22\r\n";
        text += L"// Install Path : " + (root_ / L"Maker\\Product") + L"\r\n";
        text += L"// " + shortcut_line + L"\r\n";
        text += L"// " + std::wstring(shortcut_line.size(), L'-') + L"\r\n";
        for (std::size_t n = 0; n < entries_.size(); ++n) {
            ov::JournalEntry entry;
            entry.kind = entries_[n].kind;
            entry.value = entries_[n].value;
            entry.ok = entries_[n].ok;
            entry.path = entries_[n].path;
            text += ov::FormatLogEntryLine(n, entry) + L"\r\n";
        }
        return text;
    }

    // Writes `text` as the log (byte order mark first), read-only as the installer leaves it.
    bool WriteLog(const std::wstring& text, bool drop_last_byte = false) const {
        std::string bytes = "\xFF\xFE";
        bytes.append(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
        if (drop_last_byte)
            bytes.pop_back();
        return ovtest::WriteFileWithAttributes(log_path(), bytes, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE);
    }

private:
    void Folder(const std::wstring& relative) {
        ASSERT_TRUE(CreateDirectoryW((root_ / relative).c_str(), nullptr));
        entries_.push_back({ov::JournalEntryKind::Directory, -1, true, root_ / relative});
    }
    void File(const std::wstring& relative, int kind, bool ok) {
        ASSERT_TRUE(ovtest::WriteFileWithAttributes(root_ / relative, "content of " + Narrow(relative)));
        entries_.push_back({ov::JournalEntryKind::File, kind, ok, root_ / relative});
    }
    void Program(const std::wstring& built, const std::wstring& relative, int kind) {
        ASSERT_TRUE(CopyFileW(built.c_str(), (root_ / relative).c_str(), TRUE)) << Narrow(built);
        ASSERT_TRUE(SetFileAttributesW((root_ / relative).c_str(), FILE_ATTRIBUTE_READONLY));
        entries_.push_back({ov::JournalEntryKind::File, kind, true, root_ / relative});
    }
    void Shortcut(ov::JournalEntryKind kind, const std::wstring& target, const std::wstring& folder,
                  const std::wstring& title) {
        std::wstring made;
        ASSERT_TRUE(ov::CreateShortcut(target, root_ / folder, title, &made));
        ASSERT_TRUE(PathExists(made));
        entries_.push_back({kind, -1, true, made});
    }

    ovtest::ScratchFolder root_;
    std::wstring key_name_;
    std::vector<logged> entries_;
    bool registered_ = false;
};

// A message box of the process `process_id` ("#32770", visible), or none.
HWND FindMessageBox(DWORD process_id) {
    struct search {
        DWORD process_id;
        HWND box;
    } found{process_id, nullptr};
    EnumWindows(
        [](HWND window, LPARAM param) -> BOOL CALLBACK {
            auto* s = reinterpret_cast<search*>(param);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            wchar_t name[16] = {};
            if (owner == s->process_id && GetClassNameW(window, name, 16) && lstrcmpW(name, L"#32770") == 0 &&
                IsWindowVisible(window)) {
                s->box = window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found.box;
}

struct shown_box {
    std::wstring caption;
    std::wstring text;
};

struct run_result {
    std::vector<shown_box> boxes; // the message boxes, in the order they came
    DWORD exit_code = static_cast<DWORD>(-1);
};

// Starts the uninstaller as the Uninstall entry does (no arguments), with `temp` as its
// temporary folder, answers its message boxes with `buttons` in turn and waits for its end.
run_result RunUninstaller(const std::wstring& program, const std::wstring& temp, std::vector<int> buttons) {
    run_result result;
    std::wstring command = L"\"" + program + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    {
        ovtest::TempDirectoryOverride temp_for_child(temp);
        if (!CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                            &process)) {
            ADD_FAILURE() << "the uninstaller cannot be started: " << GetLastError();
            return result;
        }
    }
    const ULONGLONG give_up = GetTickCount64() + kWaitMs;
    HWND answered = nullptr;
    while (GetTickCount64() < give_up && WaitForSingleObject(process.hProcess, 50) == WAIT_TIMEOUT) {
        HWND box = FindMessageBox(process.dwProcessId);
        if (!box || box == answered)
            continue;
        if (result.boxes.size() == buttons.size()) {
            wchar_t text[2048] = {};
            GetDlgItemTextW(box, 0xFFFF, text, 2048);
            ADD_FAILURE() << "an unexpected message box: " << Narrow(text);
            break;
        }
        shown_box shown;
        wchar_t text[2048] = {};
        GetWindowTextW(box, text, 2048);
        shown.caption = text;
        text[0] = 0;
        GetDlgItemTextW(box, 0xFFFF, text, 2048);
        shown.text = text;
        const int button = buttons[result.boxes.size()];
        result.boxes.push_back(shown);
        PostMessageW(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(box, button)));
        answered = box;
    }
    if (WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0)
        GetExitCodeProcess(process.hProcess, &result.exit_code);
    else
        TerminateProcess(process.hProcess, 99);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return result;
}

// The relative paths under `root`, sorted.
std::set<std::wstring> PathsUnder(const std::wstring& root) {
    std::set<std::wstring> paths;
    for (const auto& [path, item] : ovtest::TakeSnapshot(root))
        paths.insert(path);
    return paths;
}

bool FolderIsEmpty(const std::wstring& folder) { return ovtest::TakeSnapshot(folder).empty(); }

// Waits, within the time limit, until `done` holds; answers whether it did.
template <typename Condition> bool WaitUntil(Condition done) {
    const ULONGLONG give_up = GetTickCount64() + kWaitMs;
    while (!done()) {
        if (GetTickCount64() > give_up)
            return false;
        Sleep(100);
    }
    return true;
}

class DemoUninstaller : public ::testing::Test {
protected:
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display)
            GTEST_SKIP() << "no X display for the uninstaller's message box (the Wine session script provides one)";
        if (RegistrationPresent())
            GTEST_SKIP() << "the prefix already has a .vestrilo registration; it is left untouched";
    }
};

TEST_F(DemoUninstaller, YesRemovesWhatTheLogListsAndThenItself) {
    Installation installation(L"uninstall-yes");
    ASSERT_NO_FATAL_FAILURE(installation.Make());

    const run_result run = RunUninstaller(installation.uninstaller(), installation / L"tmp", {IDYES});
    ASSERT_EQ(run.boxes.size(), 1u);
    EXPECT_EQ(Narrow(run.boxes[0].caption), "Uninstall Vestrilo");
    EXPECT_NE(run.boxes[0].text.find(L"Vestrilo 1.22"), std::wstring::npos) << Narrow(run.boxes[0].text);
    EXPECT_EQ(run.exit_code, 0u);

    // The uninstaller's own file and folder go after it has ended, and its copy in the
    // temporary folder after that.
    EXPECT_TRUE(WaitUntil([&] { return !PathExists(installation / L"Maker\\Product"); }))
        << "the program folder is still there";
    EXPECT_TRUE(WaitUntil([&] { return FolderIsEmpty(installation / L"tmp"); }))
        << "the temporary folder still holds something";

    const std::set<std::wstring> expected = {
        L"Common",  L"Common\\Textures",      L"Common\\Textures\\shared.bmp", // kind 3: kept, so its folders stay
        L"Desktop", L"Desktop\\not-made.vsx", L"Desktop\\other.txt",           // ok 0, and not listed
        L"Maker",   L"Maker\\notes.txt",                                       // not listed: Maker is not empty
        L"tmp"};
    const std::set<std::wstring> left = PathsUnder(installation.root());
    std::string report;
    for (const std::wstring& path : left)
        report += Narrow(path) + "\n";
    EXPECT_EQ(left, expected) << "left behind:\n" << report;
    EXPECT_FALSE(UninstallKeyExists(installation.key_name()));
    EXPECT_FALSE(RegistrationPresent());
}

TEST_F(DemoUninstaller, NoLeavesEverythingAsItWas) {
    Installation installation(L"uninstall-no");
    ASSERT_NO_FATAL_FAILURE(installation.Make());
    const ovtest::TreeSnapshot before = ovtest::TakeSnapshot(installation.root());

    const run_result run = RunUninstaller(installation.uninstaller(), installation / L"tmp", {IDNO});
    ASSERT_EQ(run.boxes.size(), 1u);
    EXPECT_EQ(Narrow(run.boxes[0].caption), "Uninstall Vestrilo");
    EXPECT_EQ(run.exit_code, 1u);
    EXPECT_EQ(ovtest::DescribeDifferences(before, ovtest::TakeSnapshot(installation.root())), "");
    EXPECT_TRUE(UninstallKeyExists(installation.key_name()));
    EXPECT_TRUE(RegistrationPresent());
}

// A log that cannot be read to its end is refused as a whole: removing part of what it lists
// would leave the rest without any record.
struct damaged_case {
    const char* name;
    std::wstring (*damage)(const std::wstring& log); // the log's new text; empty: no log at all
    const wchar_t* reason;                           // part of the refusal's text
    bool odd_byte_count = false;                     // the file loses its last byte too
};

std::wstring NoLog(const std::wstring&) { return {}; }
std::wstring NewerFormat(const std::wstring& log) {
    std::wstring text = log;
    text.replace(text.find(L"File v1"), 7, L"File v2");
    return text;
}
std::wstring MissingInstallPath(const std::wstring& log) {
    std::wstring text = log;
    text.replace(text.find(L"Install Path : "), 15, L"Folder: ");
    return text;
}
std::wstring UnknownKindInTheMiddle(const std::wstring& log) {
    std::wstring text = log;
    text.replace(text.find(L":0100:1 -- "), 5, L":0700"); // the language file's line
    return text;
}
// Without its line feed, and with the last byte gone as well, the file ends inside the CR's
// code unit: a write cut short (a last line merely without line end is complete).
std::wstring CutLastLine(const std::wstring& log) { return log.substr(0, log.size() - 1); }

TEST_F(DemoUninstaller, AnUnreadableLogIsRefusedAndNothingIsRemoved) {
    const damaged_case cases[] = {
        {"no log", NoLog, L"does not exist"},
        {"format version 2", NewerFormat, L"unsupported format version"},
        {"no install path line", MissingInstallPath, L"Install Path"},
        {"an entry of an unknown kind", UnknownKindInTheMiddle, L"malformed entry line at line 12"},
        {"a cut last line", CutLastLine, L"file ends inside a UTF-16 code unit", true},
    };
    for (const damaged_case& c : cases) {
        SCOPED_TRACE(c.name);
        Installation installation(L"uninstall-damaged");
        ASSERT_NO_FATAL_FAILURE(installation.Make());
        const std::wstring text = c.damage(installation.LogText());
        SetFileAttributesW(installation.log_path().c_str(), FILE_ATTRIBUTE_NORMAL);
        if (text.empty())
            ASSERT_TRUE(DeleteFileW(installation.log_path().c_str()));
        else
            ASSERT_TRUE(installation.WriteLog(text, c.odd_byte_count));
        const ovtest::TreeSnapshot before = ovtest::TakeSnapshot(installation.root());

        const run_result run = RunUninstaller(installation.uninstaller(), installation / L"tmp", {IDOK});
        ASSERT_EQ(run.boxes.size(), 1u);
        EXPECT_EQ(Narrow(run.boxes[0].caption), "Uninstall Vestrilo");
        EXPECT_NE(run.boxes[0].text.find(c.reason), std::wstring::npos) << Narrow(run.boxes[0].text);
        EXPECT_NE(run.boxes[0].text.find(L"Nothing was removed."), std::wstring::npos) << Narrow(run.boxes[0].text);
        EXPECT_EQ(run.exit_code, 2u);
        EXPECT_EQ(ovtest::DescribeDifferences(before, ovtest::TakeSnapshot(installation.root())), "");
        EXPECT_TRUE(UninstallKeyExists(installation.key_name()));
        EXPECT_TRUE(RegistrationPresent());
    }
}

// A listed file that cannot be deleted (another program holds it open) is not passed over in
// silence: the uninstaller says so, ends with code 3 and keeps its log and itself, so that it
// can be run again; a second run then finishes the job.
TEST_F(DemoUninstaller, AnItemThatCannotBeRemovedKeepsTheLogForASecondRun) {
    Installation installation(L"uninstall-held");
    ASSERT_NO_FATAL_FAILURE(installation.Make());
    const std::wstring held = installation / L"Maker\\Product\\Lang\\en.dll";
    HANDLE holder = CreateFileW(held.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);

    const run_result first = RunUninstaller(installation.uninstaller(), installation / L"tmp", {IDYES, IDOK});
    CloseHandle(holder);
    ASSERT_EQ(first.boxes.size(), 2u);
    EXPECT_NE(first.boxes[1].text.find(L"1 of the items"), std::wstring::npos) << Narrow(first.boxes[1].text);
    EXPECT_EQ(first.exit_code, 3u);
    EXPECT_TRUE(PathExists(held));
    EXPECT_TRUE(PathExists(installation.log_path()));
    EXPECT_TRUE(PathExists(installation.uninstaller()));
    EXPECT_FALSE(PathExists(installation / L"Maker\\Product\\Vestrilo.exe"));
    EXPECT_FALSE(UninstallKeyExists(installation.key_name()));

    const run_result second = RunUninstaller(installation.uninstaller(), installation / L"tmp", {IDYES});
    EXPECT_EQ(second.boxes.size(), 1u);
    EXPECT_EQ(second.exit_code, 0u);
    EXPECT_TRUE(WaitUntil([&] { return !PathExists(installation / L"Maker\\Product"); }))
        << "the program folder is still there";
    EXPECT_TRUE(WaitUntil([&] { return FolderIsEmpty(installation / L"tmp"); }))
        << "the temporary folder still holds something";
}

} // namespace
