// The start-up sequence of the setup program: everything between the checks that run before
// the application object exists and the wizard.
#include "app/install_app.hpp"

#include "app/startup_checks.hpp"
#include "engine/disk_journal.hpp"
#include "engine/uninstall_key.hpp"
#include "framework/msgbox.hpp"
#include "support/errors.hpp"
#include "support/identity.hpp"
#include "support/instances.hpp"
#include "support/language.hpp"
#include "support/security.hpp"
#include "support/text_ids.hpp"

#include <shlwapi.h>

namespace {

// Languages the user's locale may choose at start-up: French, English, German, Spanish.
constexpr std::uint32_t StartupLanguageMask = 0xF;

// The language an earlier installation recorded ("OvLanguage" of its Uninstall key), or -1
// when there is none or it is not one of the four start-up languages.
int EarlierInstallationLanguage(const std::wstring& productKeyName) {
    const std::wstring key = std::wstring(ov::UninstallKeyPath) + L"\\" + productKeyName;
    DWORD type = 0;
    DWORD value = 0;
    DWORD bytes = sizeof value;
    if (SHGetValueW(HKEY_LOCAL_MACHINE, key.c_str(), L"OvLanguage", &type, &value, &bytes) != ERROR_SUCCESS ||
        type != REG_DWORD || bytes != sizeof value) {
        return -1;
    }
    return value <= ov::LanguageSpanish ? static_cast<int>(value) : -1;
}

} // namespace

BOOL CInstallApp::InitInstance() {
    // A start-up check that should have run did not: nothing here can be trusted.
    if (!SystemCheckPassed()) {
        ov::ShowErrorBox(static_cast<DWORD>(E_UNEXPECTED));
        return FALSE;
    }
    // One setup program at a time.
    if (!m_instanceLock.TryAcquire()) {
        ov::ShowErrorBox(ERROR_BUSY);
        return FALSE;
    }
    CWinApp::InitInstance();

    // The interface language: the user's, unless an earlier installation recorded one.
    ov::SetLanguage(ov::LanguageFromUser(StartupLanguageMask));
    if (const int earlier = EarlierInstallationLanguage(m_productKeyName); earlier >= 0) {
        ov::SetLanguage(earlier);
    }
    if (!ov::HasInterfaceTranslation(ov::GetLanguage())) {
        ov::SetLanguage(ov::LanguageEnglish);
    }
    SetAppName(ov::GetApplicationTitle(true).c_str());

    if (!ov::IsAdministrator()) {
        AfxMessageBox(ov::LoadText(ov::TextNeedAdministrator).c_str(), MB_ICONEXCLAMATION | MB_OK);
        return FALSE;
    }

    // The product (or another program of its family) must not run while it is installed.
    for (;;) {
        const unsigned running = ov::IsInstanceRegistered() ? ov::RunningCount() : 0;
        if (running <= 1) {
            break;
        }
        const std::wstring text = ov::LoadText(ov::TextCloseProduct, {ov::GetProductText(true)});
        if (AfxMessageBox(text.c_str(), MB_RETRYCANCEL | MB_ICONEXCLAMATION) == IDCANCEL) {
            return FALSE;
        }
    }

    // An installation that was cut off is undone before anything else looks at the machine.
    const ov::RecoveryReport recovery = ov::RecoverInterruptedInstallation();
    if (recovery.found && !recovery.rolled_back && !recovery.completed) {
        std::wstring text = ov::LoadText(ov::TextInterruptedKept, {recovery.folder});
        for (const std::wstring& line : recovery.lines) {
            text += L"\n" + line;
        }
        AfxMessageBox(text.c_str(), MB_ICONEXCLAMATION | MB_OK);
        return FALSE;
    }
    if (recovery.rolled_back) {
        m_recoveryLog.push_back(ov::LoadText(ov::TextInterruptedRolledBack, {std::to_wstring(recovery.lines.size())}));
        m_recoveryLog.insert(m_recoveryLog.end(), recovery.lines.begin(), recovery.lines.end());
    }

    if (!DetermineInstallState()) {
        const std::wstring text = ov::LoadText(ov::TextUnreadableVersion, {ov::GetProductText(true)});
        AfxMessageBox(text.c_str(), MB_ICONEXCLAMATION | MB_OK);
        return FALSE;
    }
    ReadEarlierFolders();
    ApplyDefaultFolders();

    m_startMenuShortcut = true;
    m_desktopShortcut = true;
    m_advancedMethod = false;

    if (m_runWizard) {
        m_runWizard(*this);
    }
    return FALSE;
}
