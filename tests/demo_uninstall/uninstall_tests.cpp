// Uninstall.exe of the demo product, run as the Uninstall entry runs it, against a small
// installation made by hand in a scratch folder: the real Uninstall.exe and Vestrilo.exe
// (read-only, as the installer leaves them), a language file, shared data (kind 3, kept),
// shortcuts made by the engine, the Uninstall key under a test-only name, the document type
// written by Vestrilo.exe's own registration run, and Uninstall.ulog in the installer's
// format. The test answers the uninstaller's message box as a user would.
#include "engine/shortcuts.hpp"
#include "engine/uninstall_key.hpp"
#include "engine/uninstall_log.hpp"
#include "support/identity.hpp"
#include "tests/common/tampered_log.hpp"
#include "tests/common/temp_directory.hpp"
#include "tests/common/tree_snapshot.hpp"

#include <gtest/gtest.h>

#include <windows.h>
#include <shlwapi.h>

#include <cstdlib>
#include <filesystem>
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

std::wstring SpecialFolder(int csidl) {
    wchar_t path[MAX_PATH] = {};
    return SHGetSpecialFolderPathW(nullptr, path, csidl, FALSE) ? std::wstring(path) : std::wstring();
}

// Removes a folder tree, read-only files too; missing is fine.
void RemoveTree(const std::wstring& root) {
    std::error_code ignored;
    if (!root.empty() && PathIsDirectoryW(root.c_str()))
        std::filesystem::remove_all(root, ignored);
}

// The installation the uninstaller is to remove. The uninstaller acts only inside the
// product's places, so the parts outside its folder lie where the installer puts them:
//   <scratch>\Maker\Product\     the program folder (Uninstall.exe, Vestrilo.exe, Uninstall.ulog)
//   <scratch>\Maker\Product\Lang\en.dll
//   <scratch>\Maker\notes.txt     the user's file in a listed folder, not listed
//   <CommonData>\Orvane & Drey\uninstaller test N\Textures\   shared data: shared.bmp (kind 3,
//                                 kept) and tile.bmp (kind 4)
//   <Programs>\Vestrilo uninstaller test N\   two start-menu shortcuts
//   <CommonDesktop>\Vestrilo uninstaller test N.lnk   the desktop shortcut
//   <scratch>\Desktop\            a folder the installation did not make: the user's other.txt,
//                                 and not-made.vsx listed with ok 0
//   <scratch>\tmp\                the uninstaller's temporary folder
// The Uninstall key is the product's own; the machine lock keeps other tests away from it.
class Installation {
public:
    explicit Installation(const std::wstring& tag)
        : root_(tag), key_name_(ov::GetUninstallKeyName()),
          test_name_(L"uninstaller test " + std::to_wstring(GetCurrentProcessId())),
          data_(SpecialFolder(CSIDL_COMMON_APPDATA) + L"\\Orvane & Drey\\" + test_name_),
          start_(SpecialFolder(CSIDL_COMMON_PROGRAMS) + L"\\Vestrilo " + test_name_),
          desktop_link_(SpecialFolder(CSIDL_COMMON_DESKTOPDIRECTORY) + L"\\Vestrilo " + test_name_ + L".lnk") {}
    ~Installation() {
        SHDeleteKeyW(HKEY_LOCAL_MACHINE, UninstallSubkey(key_name_).c_str());
        if (registered_)
            RemoveRegistration();
        RemoveTree(data_);
        RemoveTree(start_);
        SetFileAttributesW(desktop_link_.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(desktop_link_.c_str());
    }

    std::wstring operator/(const std::wstring& relative) const { return root_ / relative; }
    const std::wstring& root() const { return root_.path(); }
    const std::wstring& key_name() const { return key_name_; }
    const std::wstring& data() const { return data_; }
    const std::wstring& start() const { return start_; }
    const std::wstring& desktop_link() const { return desktop_link_; }
    std::wstring uninstaller() const { return root_ / L"Maker\\Product\\Uninstall.exe"; }
    std::wstring log_path() const { return root_ / L"Maker\\Product\\Uninstall.ulog"; }
    std::wstring install_folder() const { return root_ / L"Maker\\Product"; }
    // Lines added at the end of the log (numbered on from the installation's own).
    std::wstring (*extra_lines)(std::size_t first, const void* context) = nullptr;
    const void* extra_context = nullptr;

    // Makes everything on disk and in the registry; entries_ lists what the log will hold.
    void Make() {
        ASSERT_FALSE(data_.empty() || start_.empty() || desktop_link_.empty());
        for (const wchar_t* folder : {L"Desktop", L"tmp"})
            ASSERT_TRUE(CreateDirectoryW((root_ / folder).c_str(), nullptr));
        for (const wchar_t* folder : {L"Maker", L"Maker\\Product"})
            Folder(root_ / folder);
        Program(WindowsPath(UNINSTALL_EXE), L"Maker\\Product\\Uninstall.exe", 2);
        Program(WindowsPath(VESTRILO_EXE), L"Maker\\Product\\Vestrilo.exe", 1);
        Folder(root_ / L"Maker\\Product\\Lang");
        File(root_ / L"Maker\\Product\\Lang\\en.dll", 0, true);
        SHCreateDirectoryExW(nullptr, (SpecialFolder(CSIDL_COMMON_APPDATA) + L"\\Orvane & Drey").c_str(), nullptr);
        Folder(data_);
        Folder(data_ + L"\\Textures");
        File(data_ + L"\\Textures\\shared.bmp", 3, true);
        File(data_ + L"\\Textures\\tile.bmp", 4, true);
        File(root_ / L"Desktop\\not-made.vsx", 4, false);
        ASSERT_TRUE(ovtest::WriteFileWithAttributes(root_ / L"Maker\\notes.txt", "the user's own notes"));
        ASSERT_TRUE(ovtest::WriteFileWithAttributes(root_ / L"Desktop\\other.txt", "not the product's"));

        Folder(start_);
        const std::wstring program = root_ / L"Maker\\Product\\Vestrilo.exe";
        Shortcut(ov::JournalEntryKind::ProgramShortcut, program, start_, L"Vestrilo 1.22");
        Shortcut(ov::JournalEntryKind::UninstallShortcut, uninstaller(), start_, L"Uninstall Vestrilo");
        entries_.push_back({ov::JournalEntryKind::DesktopShortcut, -1, false, L""}); // one that failed
        const std::wstring desktop = desktop_link_.substr(0, desktop_link_.find_last_of(L'\\'));
        const std::wstring link_name = desktop_link_.substr(desktop.size() + 1);
        Shortcut(ov::JournalEntryKind::DesktopShortcut, program, desktop, link_name.substr(0, link_name.size() - 4));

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
        const std::wstring shortcut_line = L"Shortcut Path : " + start_;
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
        if (extra_lines)
            text += extra_lines(entries_.size(), extra_context);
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
    // A folder the installation made (a test may have made it already, to put a victim in it).
    void Folder(const std::wstring& path) {
        ASSERT_TRUE(CreateDirectoryW(path.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS) << Narrow(path);
        entries_.push_back({ov::JournalEntryKind::Directory, -1, true, path});
    }
    void File(const std::wstring& path, int kind, bool ok) {
        ASSERT_TRUE(ovtest::WriteFileWithAttributes(path, "content of " + Narrow(path)));
        entries_.push_back({ov::JournalEntryKind::File, kind, ok, path});
    }
    void Program(const std::wstring& built, const std::wstring& relative, int kind) {
        ASSERT_TRUE(CopyFileW(built.c_str(), (root_ / relative).c_str(), TRUE)) << Narrow(built);
        ASSERT_TRUE(SetFileAttributesW((root_ / relative).c_str(), FILE_ATTRIBUTE_READONLY));
        entries_.push_back({ov::JournalEntryKind::File, kind, true, root_ / relative});
    }
    void Shortcut(ov::JournalEntryKind kind, const std::wstring& target, const std::wstring& folder,
                  const std::wstring& title) {
        std::wstring made;
        ASSERT_TRUE(ov::CreateShortcut(target, folder, title, &made));
        ASSERT_TRUE(PathExists(made));
        entries_.push_back({kind, -1, true, made});
    }

    ovtest::ScratchFolder root_;
    std::wstring key_name_;
    std::wstring test_name_;
    std::wstring data_;
    std::wstring start_;
    std::wstring desktop_link_;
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
    EXPECT_TRUE(WaitUntil([&] { return ovtest::FolderIsEmpty(installation / L"tmp"); }))
        << "the temporary folder still holds something";

    const std::set<std::wstring> expected = {
        L"Desktop", L"Desktop\\not-made.vsx", L"Desktop\\other.txt", // ok 0, and not listed
        L"Maker",   L"Maker\\notes.txt",                             // not listed: Maker is not empty
        L"tmp"};
    // Shared data (kind 3) is kept, so its folders stay; the links and their folder go.
    EXPECT_EQ(PathsUnder(installation.data()), (std::set<std::wstring>{L"Textures", L"Textures\\shared.bmp"}));
    EXPECT_FALSE(PathExists(installation.start()));
    EXPECT_FALSE(PathExists(installation.desktop_link()));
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
    EXPECT_TRUE(WaitUntil([&] { return ovtest::FolderIsEmpty(installation / L"tmp"); }))
        << "the temporary folder still holds something";
}

// Lines a standard user added to the log, each aimed at something that is not the product's:
// the uninstaller removes the product and leaves every one of them alone.
TEST_F(DemoUninstaller, LinesOutsideTheProductsPlacesAreLeftAlone) {
    Installation installation(L"uninstall-tampered");
    ASSERT_TRUE(CreateDirectoryW((installation / L"Outside").c_str(), nullptr));
    ASSERT_TRUE(SHCreateDirectoryExW(nullptr, installation.start().c_str(), nullptr) == ERROR_SUCCESS);
    ASSERT_TRUE(CreateDirectoryW((installation / L"Maker").c_str(), nullptr));
    const ovtest::TamperedLog tampered(installation / L"Outside", installation.install_folder(), installation.start());
    ASSERT_EQ(tampered.Damage(), "");
    installation.extra_lines = [](std::size_t first, const void* context) {
        return static_cast<const ovtest::TamperedLog*>(context)->LogLines(first);
    };
    installation.extra_context = &tampered;
    ASSERT_NO_FATAL_FAILURE(installation.Make());

    const run_result run = RunUninstaller(installation.uninstaller(), installation / L"tmp", {IDYES});
    ASSERT_EQ(run.boxes.size(), 1u);
    EXPECT_EQ(run.exit_code, 0u);
    EXPECT_TRUE(WaitUntil([&] { return !PathExists(installation.uninstaller()); })) << "the uninstaller is still there";
    EXPECT_EQ(tampered.Damage(), "");
}

} // namespace
