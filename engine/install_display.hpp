// What the installation sequence shows while it runs: the operations of the progress page's log
// box, status line and progress bar. The wizard's progress page implements them; tests use a
// recording display.
#pragma once

#include <windows.h>

#include <string>

namespace ov {

class InstallDisplay {
public:
    virtual ~InstallDisplay() = default;

    // Appends `text` at the end of the log as it is (no line break added); with `separator`
    // (or an empty text), a line of dashes as wide as the log with `text`, if any, in its middle.
    virtual void AppendLogLine(const std::wstring& text, bool separator = false) = 0;
    // The status line shows `text`.
    virtual void SetStatusText(const std::wstring& text) = 0;
    // The status line shows `text` shortened as a path, with an ellipsis, to fit it.
    virtual void SetStatusPathText(const std::wstring& text) = 0;
    // Shows the progress bar (hidden until the copying starts).
    virtual void ShowProgress() = 0;
    // The progress bar's position, 0 to 100.
    virtual void SetProgress(int percent) = 0;
    // While `hold` is set, log text may be kept back and appended in larger pieces (a long
    // log box is slow to append to line by line), and the status line's path text may be
    // kept back the same way (a text set by SetStatusText replaces it); FlushLog shows what
    // was kept back, and so does clearing `hold`. The final texts are the same either way.
    virtual void HoldLog(bool hold) { (void)hold; }
    virtual void FlushLog() {}
    // Handles the thread's pending window messages, so that the windows stay alive while the
    // installation works on their thread; false once the program has been told to end.
    virtual bool KeepAlive() = 0;
    // The window the sequence's shell calls are made for (may be null).
    virtual HWND OwnerWindow() const = 0;
};

} // namespace ov
