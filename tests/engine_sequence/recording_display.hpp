// A display that records every call of the installation sequence in order, and the fixture
// the sequence tests share: a scratch install folder with a blank in its path, a start-menu
// folder, an instance lock of the test's own, and the registry key and desktop items the
// sequence writes, removed before and after each test.
#pragma once

#include "engine/install_display.hpp"
#include "engine/install_sequence.hpp"
#include "engine/journal.hpp"
#include "framework/pump.hpp"
#include "support/instances.hpp"
#include "tests/common/tree_snapshot.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ovtest {

struct DisplayCall {
    enum Kind { Log, Separator, Status, StatusPath, ShowProgress, Progress } kind;
    std::wstring text;
    int percent = 0;
};

class RecordingDisplay : public ov::InstallDisplay {
public:
    void AppendLogLine(const std::wstring& text, bool separator) override;
    void SetStatusText(const std::wstring& text) override;
    void SetStatusPathText(const std::wstring& text) override;
    void ShowProgress() override;
    void SetProgress(int percent) override;
    // Pumps as the progress page does: the tests see the messages the sequence hands on.
    bool KeepAlive() override { return AfxPumpPendingMessages() != FALSE; }
    HWND OwnerWindow() const override { return nullptr; }

    // The log as the page would hold it, a separator line written as "<separator>\r\n".
    std::wstring LogText() const;
    // The text of the last status call (plain or path form).
    std::wstring LastStatus() const;
    std::vector<int> ProgressPositions() const;
    std::size_t Count(DisplayCall::Kind kind) const;

    std::vector<DisplayCall> calls;
    // Called after each call is recorded (the test looks at the machine at that moment).
    std::function<void(const DisplayCall&)> on_call;

private:
    void Record(DisplayCall call);
};

// "Copying File  <path>...": the path in double quotes when it holds a blank.
std::wstring CopyingLine(const std::wstring& path);

// The common desktop's "Vestrilo Examples" folder, where the sample files go.
std::wstring SampleFolder();
// The desktop shortcut the sequence makes.
std::wstring DesktopLink();
// HKLM path of the product's Uninstall entry.
std::wstring UninstallEntryPath();
// The file contents as UTF-16 (the stand-in program's record).
std::wstring ReadWideFile(const std::wstring& path);

class SequenceTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A run of the full payload (the program's own archive resource) into `install_folder`.
    ov::InstallRun MakeRun();
    bool Run(ov::InstallRun& run) { return ov::RunInstallation(display, run); }

    std::unique_ptr<ScratchFolder> scratch;
    std::wstring install_folder; // holds blanks: "...\Orvane & Drey\Vestrilo 1"
    std::wstring start_menu_folder;
    std::wstring record_path; // what the stand-in program writes
    std::wstring temp_folder;
    std::unique_ptr<ov::InstanceLock> lock;
    ov::InstallJournal journal;
    RecordingDisplay display;
};

} // namespace ovtest
