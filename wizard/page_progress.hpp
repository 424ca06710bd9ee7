// Page 4 of the wizard: the summary of the chosen options before the installation, then the
// installation's own log, progress bar and status line while it runs on this page.
#pragma once

#include "engine/install_display.hpp"
#include "framework/controls.hpp"
#include "wizard/wizard_page.hpp"

#include <functional>
#include <istream>
#include <memory>

class CDlgInstall : public CWizardPage, public ov::InstallDisplay {
public:
    CDlgInstall();

    BOOL OnInitDialog() override;
    void UpdateTexts() override;
    void GrowControls(int dx, int dy) override;

    // Runs the whole installation from the setup context on this thread, writing into this
    // page; true when the product's files were placed.
    bool RunInstallation();

    // The display the installation writes into.
    void AppendLogLine(const std::wstring& text, bool separator = false) override;
    void SetStatusText(const std::wstring& text) override;
    void SetStatusPathText(const std::wstring& text) override;
    void ShowProgress() override;
    void SetProgress(int percent) override;
    void HoldLog(bool hold) override;
    void FlushLog() override;
    bool KeepAlive() override;
    HWND OwnerWindow() const override;

    CEdit m_log;
    CProgressCtrl m_progress;
    // Where the installation reads its payload from; empty: the program's own archive.
    std::function<std::unique_ptr<std::istream>()> m_openPayload;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    // Empties the log and lists the chosen options.
    void WriteOptionSummary();

private:
    // Appends `text` at the end of the log box and scrolls.
    void InsertAtEnd(const std::wstring& text);

    // Shows the status line's path text kept back while the log is held.
    void ShowHeldStatus();

    bool m_holdLog = false;
    std::wstring m_heldLog;    // log text not yet in the box while it is held
    std::wstring m_heldStatus; // path text for the status line, not yet shown
    bool m_statusHeld = false;
};
