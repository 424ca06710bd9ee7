/*
 * Records each display call of the installation sequence in a list the tests read back, and
 * prepares and clears the machine around each sequence test. Every display override goes through
 * Record, which appends a DisplayCall and then hands it to on_call, so a test can inspect the
 * machine at the moment of the call. After the run, LogText, LastStatus, ProgressPositions and
 * Count query that list. SetUp clears the uninstall entry and desktop items, makes a scratch
 * folder, takes a per-process instance lock and publishes the record path and mutex name through
 * environment variables. TearDown undoes this, and MakeRun builds a run that points at the
 * fixture's folders, lock and journal.
 */
#include "tests/engine_sequence/recording_display.hpp"

#include "engine/uninstall_key.hpp"
#include "support/identity.hpp"
#include "support/language.hpp"

#include <shlobj.h>
#include <shlwapi.h>

namespace ovtest {

// The call is appended before on_call runs, and on_call gets calls.back(), so a callback that
// reads LogText or Count already sees the current call.
void RecordingDisplay::Record(DisplayCall call) {
    calls.push_back(call);
    if (on_call)
        on_call(calls.back());
}

// An empty text counts as a separator even when separator is false, so LogText turns it into
// "<separator>\r\n". A separator call with text gives "<separator>text\r\n".
void RecordingDisplay::AppendLogLine(const std::wstring& text, bool separator) {
    Record({separator || text.empty() ? DisplayCall::Separator : DisplayCall::Log, text});
}

void RecordingDisplay::SetStatusText(const std::wstring& text) { Record({DisplayCall::Status, text}); }

void RecordingDisplay::SetStatusPathText(const std::wstring& text) { Record({DisplayCall::StatusPath, text}); }

void RecordingDisplay::ShowProgress() { Record({DisplayCall::ShowProgress, {}}); }

// Progress calls carry no text, and the percent is stored exactly as given, with no clamping.
void RecordingDisplay::SetProgress(int percent) { Record({DisplayCall::Progress, {}, percent}); }

std::wstring RecordingDisplay::LogText() const {
    std::wstring log;
    for (const DisplayCall& call : calls) {
        // Log texts are joined with no line end added, because the sequence sends its own:
        // "Preparing Installation..." followed by "OK\r\n" makes one line. Status and progress
        // calls add nothing to the log.
        if (call.kind == DisplayCall::Log)
            log += call.text;
        else if (call.kind == DisplayCall::Separator)
            log += L"<separator>" + call.text + L"\r\n";
    }
    return log;
}

std::wstring RecordingDisplay::LastStatus() const {
    // Walking backwards makes the first status or status-path call found the latest one. With no
    // status call at all, the result is an empty string.
    for (auto call = calls.rbegin(); call != calls.rend(); ++call) {
        if (call->kind == DisplayCall::Status || call->kind == DisplayCall::StatusPath)
            return call->text;
    }
    return {};
}

std::vector<int> RecordingDisplay::ProgressPositions() const {
    std::vector<int> positions;
    for (const DisplayCall& call : calls) {
        if (call.kind == DisplayCall::Progress)
            positions.push_back(call.percent);
    }
    return positions;
}

std::size_t RecordingDisplay::Count(DisplayCall::Kind kind) const {
    std::size_t count = 0;
    // The comparison yields 0 or 1 for each call, and these are summed.
    for (const DisplayCall& call : calls)
        count += call.kind == kind;
    return count;
}

std::wstring CopyingLine(const std::wstring& path) {
    // Only a space triggers quoting. "C:\a b\x" gives Copying File  "C:\a b\x"..., while "C:\ab"
    // gives Copying File  C:\ab.... Two spaces follow "File".
    const bool blank = path.find(L' ') != std::wstring::npos;
    return L"Copying File  " + (blank ? L"\"" + path + L"\"" : path) + L"...";
}

namespace {

std::wstring CommonDesktop() {
    wchar_t path[MAX_PATH] = {};
    // Falls back to the user's desktop when there is no common desktop. If neither is found the
    // result is empty, and SampleFolder and DesktopLink become relative names.
    if (!SHGetSpecialFolderPathW(nullptr, path, CSIDL_COMMON_DESKTOPDIRECTORY, FALSE) &&
        !SHGetSpecialFolderPathW(nullptr, path, CSIDL_DESKTOPDIRECTORY, FALSE))
        return {};
    return path;
}

void CleanMachine() {
    // The registry entry is always removed. The desktop items are removed only when a desktop was
    // found, so nothing is deleted by a relative name.
    SHDeleteKeyW(HKEY_LOCAL_MACHINE, UninstallEntryPath().c_str());
    if (!CommonDesktop().empty()) {
        RemoveTree(SampleFolder());
        // The read-only attribute is cleared first, because DeleteFileW fails on a read-only file.
        SetFileAttributesW(DesktopLink().c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(DesktopLink().c_str());
    }
}

} // namespace

std::wstring SampleFolder() { return CommonDesktop() + L"\\Vestrilo Examples"; }

std::wstring DesktopLink() { return CommonDesktop() + L"\\Vestrilo 1.22.lnk"; }

std::wstring UninstallEntryPath() { return std::wstring(ov::UninstallKeyPath) + L"\\" + ov::GetUninstallKeyName(); }

std::wstring ReadWideFile(const std::wstring& path) {
    const std::string bytes = ReadWholeFile(path);
    // The raw bytes are read as UTF-16 code units with no check for a byte order mark. An odd
    // trailing byte is dropped by the integer division.
    return std::wstring(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / sizeof(wchar_t));
}

void SequenceTest::SetUp() {
    ov::SetLanguage(ov::LanguageEnglish);
    // Cleaning comes first, so leftovers of an aborted earlier test cannot affect this one.
    CleanMachine();
    scratch = std::make_unique<ScratchFolder>(L"sequence");
    install_folder = *scratch / L"Orvane & Drey\\Vestrilo 1";
    start_menu_folder = *scratch / L"Programs\\Orvane & Drey\\Vestrilo 1";
    record_path = *scratch / L"registration.txt";
    const std::wstring mutex_name = L"OvTestSequence." + std::to_wstring(GetCurrentProcessId());
    lock = std::make_unique<ov::InstanceLock>(mutex_name);
    ASSERT_TRUE(lock->TryAcquire());
    SetEnvironmentVariableW(L"OV_TEST_RECORD", record_path.c_str());
    SetEnvironmentVariableW(L"OV_TEST_MUTEX", ov::MakeGlobalName(mutex_name).c_str());
    SetEnvironmentVariableW(L"OV_TEST_EXIT_CODE", nullptr);
}

void SequenceTest::TearDown() {
    CleanMachine();
    // The lock and scratch folder are released only after the machine is cleaned. temp_folder is
    // non-empty only when a run stored a path there.
    lock.reset();
    scratch.reset();
    if (!temp_folder.empty())
        RemoveTree(temp_folder);
    for (const wchar_t* name : {L"OV_TEST_RECORD", L"OV_TEST_MUTEX", L"OV_TEST_EXIT_CODE"})
        SetEnvironmentVariableW(name, nullptr);
}

ov::InstallRun SequenceTest::MakeRun() {
    ov::InstallRun run;
    run.install_folder = install_folder;
    run.start_menu_folder = start_menu_folder;
    run.start_menu_shortcut = true;
    run.desktop_shortcut = false;
    // temp_folder, the lock and the journal are passed as pointers into the fixture, so the
    // fixture must outlive the run. A folder the run stores in temp_folder is the one TearDown
    // removes.
    run.temp_folder = &temp_folder;
    run.instance_lock = lock.get();
    run.journal = &journal;
    return run;
}

} // namespace ovtest
