// Installations that place every file: the log, the status line, the files, the journal,
// the uninstall log, the temporary folder, and the registration run with the instance mutex.
#include "tests/engine_sequence/recording_display.hpp"

#include "engine/install_pacer.hpp"
#include "engine/registration_run.hpp"
#include "engine/uninstall_log.hpp"
#include "payload/resource_stream.hpp"

#include <shlwapi.h>

#include <algorithm>
#include <map>
#include <regex>
#include <thread>

using namespace ov;
using ovtest::DisplayCall;
using ovtest::PathExists;
using ovtest::ReadWholeFile;

namespace {

// Whether another thread could take the mutex right now.
bool MutexFreeForOthers(HANDLE mutex) {
    bool free = false;
    std::thread other([&] {
        const DWORD wait = WaitForSingleObject(mutex, 0);
        free = wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED;
        if (free)
            ReleaseMutex(mutex);
    });
    other.join();
    return free;
}

std::vector<std::wstring> Lines(const std::wstring& text) {
    std::vector<std::wstring> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find(L'\n', start)) != std::wstring::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

std::map<std::wstring, const JournalEntry*> FileEntries(const InstallJournal& journal) {
    std::map<std::wstring, const JournalEntry*> files;
    for (const JournalEntry& entry : journal.current_entries) {
        if (entry.kind == JournalEntryKind::File)
            files[entry.path] = &entry;
    }
    return files;
}

const JournalEntry* EntryOfKind(const InstallJournal& journal, JournalEntryKind kind) {
    for (const JournalEntry& entry : journal.current_entries) {
        if (entry.kind == kind)
            return &entry;
    }
    return nullptr;
}

class InstallSequence : public ovtest::SequenceTest {};

// A window that counts the messages it is given.
constexpr UINT TestMessage = WM_APP + 7;
int dispatched = 0;
HANDLE dispatch_event = nullptr; // set by each handled TestMessage when not null

LRESULT CALLBACK CountingProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == TestMessage) {
        ++dispatched;
        if (dispatch_event)
            SetEvent(dispatch_event);
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

HWND CountingWindow() {
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = CountingProc;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = L"OvTestCountingWindow";
    RegisterClassW(&window_class);
    return CreateWindowExW(0, L"OvTestCountingWindow", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
}

// Messages posted while the archive is tested, and while a file is placed, are handled before
// the installation goes on once the last pump is InstallPacer::PumpIntervalMs ago: the windows
// stay alive. (Small files are placed faster than that; they do not pump each.)
TEST_F(InstallSequence, PumpsMessagesDuringTheArchiveTestAndDuringThePlacementWhenDue) {
    const HWND window = CountingWindow();
    ASSERT_NE(window, nullptr);
    dispatched = 0;
    int during_test = -1, at_first_file_end = -1;
    bool file_begun = false;
    display.on_call = [&](const DisplayCall& call) {
        if (call.kind != DisplayCall::Log)
            return;
        if (call.text == L"Preparing Installation...") {
            PostMessageW(window, TestMessage, 0, 0); // to be handled while the archive is tested
        } else if (call.text == L"OK\r\n" && during_test < 0) {
            during_test = dispatched;
        } else if (call.text.rfind(L"Copying File  ", 0) == 0 && !file_begun) {
            file_begun = true;
            PostMessageW(window, TestMessage, 0, 0);         // to be handled once file_begin is answered
            Sleep(DWORD(InstallPacer::PumpIntervalMs) + 10); // a file that takes a while: a pump is due
        } else if (call.text == L"OK\r\n" && file_begun && at_first_file_end < 0) {
            at_first_file_end = dispatched;
        }
    };
    InstallRun run = MakeRun();
    run.start_menu_shortcut = false;

    ASSERT_TRUE(Run(run));
    DestroyWindow(window);

    EXPECT_EQ(during_test, 1);
    EXPECT_EQ(at_first_file_end, 2);
    EXPECT_EQ(dispatched, 2);
}

// The product's registration run pings the window and waits for the answer: the sequence
// hands the messages that arrive during the run to the windows instead of waiting blindly.
TEST_F(InstallSequence, PumpsMessagesWhileTheRegistrationRuns) {
    const HWND window = CountingWindow();
    ASSERT_NE(window, nullptr);
    const std::wstring event_name = L"OvTestRegistrationPing." + std::to_wstring(GetCurrentProcessId());
    dispatch_event = CreateEventW(nullptr, FALSE, FALSE, event_name.c_str());
    ASSERT_NE(dispatch_event, nullptr);
    const std::wstring ping = std::to_wstring(reinterpret_cast<UINT_PTR>(window)) + L" " + event_name;
    SetEnvironmentVariableW(L"OV_TEST_PING", ping.c_str());
    dispatched = 0;

    InstallRun run = MakeRun();
    const bool installed = Run(run);
    SetEnvironmentVariableW(L"OV_TEST_PING", nullptr);
    CloseHandle(dispatch_event);
    dispatch_event = nullptr;
    DestroyWindow(window);

    ASSERT_TRUE(installed);
    const std::vector<std::wstring> record = Lines(ovtest::ReadWideFile(record_path));
    ASSERT_EQ(record.size(), 4u);
    EXPECT_EQ(record[3], L"answered");
    EXPECT_EQ(dispatched, 1);
    EXPECT_NE(display.LogText().find(L"Registry Data Writing...OK"), std::wstring::npos)
        << ovtest::Narrow(display.LogText());
}

TEST_F(InstallSequence, PlacesEveryFileAndLogsEveryStepOk) {
    InstallRun run = MakeRun();
    run.desktop_shortcut = true;
    const std::wstring f = install_folder;
    bool temporary_file_during_run = false;
    display.on_call = [&](const DisplayCall& call) {
        if (call.kind == DisplayCall::Status && call.text == L"Shortcuts Creation...")
            temporary_file_during_run = PathExists(temp_folder + L"\\helper.tmp");
    };

    ASSERT_TRUE(Run(run));

    const std::wstring expected =
        L"<separator>\r\n"
        L"Preparing Installation...OK\r\n" +
        ovtest::CopyingLine(f + L"\\Uninstall.exe") + L"OK\r\n" + ovtest::CopyingLine(f + L"\\Vestrilo.exe") +
        L"OK\r\n" + ovtest::CopyingLine(f + L"\\readme.txt") + L"OK\r\n" +
        ovtest::CopyingLine(f + L"\\docs\\guide.txt") + L"OK\r\n" + ovtest::CopyingLine(f + L"\\shared.dat") +
        L"OK\r\n" + ovtest::CopyingLine(ovtest::SampleFolder() + L"\\sample.txt") + L"OK\r\n" +
        ovtest::CopyingLine(temp_folder + L"\\helper.tmp") + L"OK\r\n" +
        L"Shortcuts Creation...OK\r\n"
        L"Registry Data Writing...OK\r\n"
        L"Installation Data Writing...OK\r\n";
    EXPECT_EQ(display.LogText(), expected);
    EXPECT_NE(display.LogText().find(L"Copying File  \"" + f + L"\\Vestrilo.exe\"..."), std::wstring::npos);
    EXPECT_EQ(display.LastStatus(), L"Click on 'Next' to continue.");
    EXPECT_EQ(display.Count(DisplayCall::ShowProgress), 1u);
    const std::vector<int> positions = display.ProgressPositions();
    ASSERT_FALSE(positions.empty());
    EXPECT_EQ(positions.front(), 0);
    EXPECT_EQ(positions.back(), 100);
    EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));

    // The files, the two programs read-only.
    EXPECT_EQ(ReadWholeFile(f + L"\\readme.txt"), "read me\n");
    EXPECT_EQ(ReadWholeFile(f + L"\\docs\\guide.txt"), "a guide in a subfolder\n");
    EXPECT_EQ(ReadWholeFile(f + L"\\shared.dat"), "shared data as shipped\n");
    EXPECT_EQ(ReadWholeFile(ovtest::SampleFolder() + L"\\sample.txt"), "a sample\n");
    EXPECT_TRUE(GetFileAttributesW((f + L"\\Vestrilo.exe").c_str()) & FILE_ATTRIBUTE_READONLY);
    EXPECT_TRUE(GetFileAttributesW((f + L"\\Uninstall.exe").c_str()) & FILE_ATTRIBUTE_READONLY);
    EXPECT_FALSE(GetFileAttributesW((f + L"\\readme.txt").c_str()) & FILE_ATTRIBUTE_READONLY);
    EXPECT_TRUE(PathExists(start_menu_folder + L"\\Vestrilo 1.22.lnk"));
    EXPECT_TRUE(PathExists(start_menu_folder + L"\\Uninstall Vestrilo.lnk"));
    EXPECT_TRUE(PathExists(ovtest::DesktopLink()));
    // The entry names the programs the placement found (entry kinds 1 and 2).
    const auto entry_value = [](const wchar_t* name) {
        wchar_t value[MAX_PATH * 2] = {};
        DWORD size = sizeof value;
        SHGetValueW(HKEY_LOCAL_MACHINE, ovtest::UninstallEntryPath().c_str(), name, nullptr, value, &size);
        return std::wstring(value);
    };
    EXPECT_EQ(entry_value(L"DisplayIcon"), f + L"\\Vestrilo.exe,0");
    EXPECT_EQ(entry_value(L"UninstallString"), f + L"\\Uninstall.exe");

    // The temporary folder: named for this run, its file there during the run, gone after.
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    ASSERT_EQ(temp_folder.rfind(temp, 0), 0u) << temp_folder;
    const std::wstring name = temp_folder.substr(wcslen(temp));
    EXPECT_TRUE(std::regex_match(
        name, std::wregex(L"orvane_\\{[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}\\}")))
        << name;
    EXPECT_TRUE(temporary_file_during_run);
    EXPECT_FALSE(PathExists(temp_folder));

    // The journal: every change recorded and completed, the temporary file not at all.
    const auto files = FileEntries(journal);
    const std::map<std::wstring, std::int32_t> expected_files = {
        {f + L"\\Uninstall.exe", 2},   {f + L"\\Vestrilo.exe", 1}, {f + L"\\readme.txt", 0},
        {f + L"\\docs\\guide.txt", 0}, {f + L"\\shared.dat", 3},   {ovtest::SampleFolder() + L"\\sample.txt", 4}};
    ASSERT_EQ(files.size(), expected_files.size());
    for (const auto& [path, kind] : expected_files) {
        ASSERT_EQ(files.count(path), 1u) << ovtest::Narrow(path);
        EXPECT_EQ(files.at(path)->value, kind) << ovtest::Narrow(path);
        EXPECT_TRUE(files.at(path)->ok) << ovtest::Narrow(path);
    }
    for (JournalEntryKind kind :
         {JournalEntryKind::ProgramShortcut, JournalEntryKind::UninstallShortcut, JournalEntryKind::DesktopShortcut,
          JournalEntryKind::UninstallKey, JournalEntryKind::Registration}) {
        const JournalEntry* entry = EntryOfKind(journal, kind);
        ASSERT_NE(entry, nullptr) << static_cast<int>(kind);
        EXPECT_TRUE(entry->ok) << static_cast<int>(kind);
    }
    EXPECT_FALSE(journal.pending);

    // The uninstall log beside the uninstaller reads back with the same files.
    const std::wstring log_path = f + L"\\Uninstall.ulog";
    ASSERT_TRUE(PathExists(log_path));
    InstallJournal next;
    ReadLog(next, log_path.c_str());
    EXPECT_EQ(next.previous_install_folder, f);
    for (const auto& [path, kind] : expected_files)
        EXPECT_TRUE(HasInstalledFile(next, path)) << ovtest::Narrow(path);

    // The registration run: its command line, its folder, the mutex free while it ran and
    // owned again afterwards.
    const std::vector<std::wstring> record = Lines(ovtest::ReadWideFile(record_path));
    ASSERT_EQ(record.size(), 3u);
    EXPECT_EQ(record[0], L"\"" + f + L"\\Vestrilo.exe\" /Register /Background");
    EXPECT_EQ(record[1], f);
    EXPECT_EQ(record[2], L"free");
    EXPECT_TRUE(lock->owned);
    EXPECT_FALSE(MutexFreeForOthers(lock->handle));
}

// A registration run that does not register leaves the installation in place, and the
// mutex is the setup program's again.
struct RegistrationCase {
    const char* name;
    const wchar_t* exit_code; // of the stand-in program; null: the broken payload
    bool program_starts;
};

class RegistrationRun : public ovtest::SequenceTest, public ::testing::WithParamInterface<RegistrationCase> {};

TEST_P(RegistrationRun, FailsOnlyTheRegistryLine) {
    const RegistrationCase& c = GetParam();
    // A folder without blanks: the log shows its paths bare.
    install_folder = *scratch / L"Vestrilo";
    ASSERT_EQ(install_folder.find(L' '), std::wstring::npos);
    InstallRun run = MakeRun();
    run.start_menu_shortcut = false;
    if (c.exit_code) {
        SetEnvironmentVariableW(L"OV_TEST_EXIT_CODE", c.exit_code);
    } else {
        run.open_payload = [] {
            return std::unique_ptr<std::istream>(
                open_resource_stream(MAKEINTRESOURCEW(payload_resource_type), MAKEINTRESOURCEW(135)));
        };
    }

    ASSERT_TRUE(Run(run));

    const std::wstring log = display.LogText();
    EXPECT_NE(log.find(L"Copying File  " + install_folder + L"\\Vestrilo.exe...OK\r\n"), std::wstring::npos)
        << ovtest::Narrow(log);
    EXPECT_EQ(log.find(L"Shortcuts Creation..."), std::wstring::npos);
    const std::wstring tail = L"Registry Data Writing...Failed\r\nInstallation Data Writing...OK\r\n";
    ASSERT_GE(log.size(), tail.size());
    EXPECT_EQ(log.substr(log.size() - tail.size()), tail) << ovtest::Narrow(log);
    EXPECT_EQ(display.LastStatus(), L"Click on 'Next' to continue.");
    const JournalEntry* registration = EntryOfKind(journal, JournalEntryKind::Registration);
    ASSERT_NE(registration, nullptr);
    EXPECT_FALSE(registration->ok);
    const JournalEntry* key = EntryOfKind(journal, JournalEntryKind::UninstallKey);
    ASSERT_NE(key, nullptr);
    EXPECT_TRUE(key->ok);
    EXPECT_EQ(PathExists(record_path), c.program_starts);
    EXPECT_TRUE(lock->owned);
    EXPECT_FALSE(MutexFreeForOthers(lock->handle));
}

INSTANTIATE_TEST_SUITE_P(Cases, RegistrationRun,
                         ::testing::Values(RegistrationCase{"ExitZero", L"0", true},
                                           RegistrationCase{"ExitOne", L"1", true},
                                           RegistrationCase{"NotAProgram", nullptr, false}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

// The registration run starts the program the installation placed, by its full path: a bare
// name would be looked for in the current folder (the download folder) first.
TEST_F(InstallSequence, TheRegistrationRunStartsNoProgramByABareName) {
    install_folder = *scratch / L"Vestrilo";
    InstallRun run = MakeRun();
    run.start_menu_shortcut = false;
    ASSERT_TRUE(Run(run));
    ASSERT_TRUE(PathExists(record_path)); // the stand-in program records its run
    ASSERT_TRUE(DeleteFileW(record_path.c_str()));

    wchar_t before[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, before);
    ASSERT_TRUE(SetCurrentDirectoryW(install_folder.c_str()));
    InstallJournal other;
    const bool started = RunRegistration(other, L"Vestrilo.exe", nullptr, [] { return true; });
    SetCurrentDirectoryW(before);
    EXPECT_FALSE(started);
    EXPECT_FALSE(PathExists(record_path));
}
