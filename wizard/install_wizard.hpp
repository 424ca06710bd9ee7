// The wizard as the application object runs it: the frame CInstallDlg, run modally as the
// application's main window, then destroyed.
#pragma once

class CInstallApp;

void RunInstallWizard(CInstallApp& app);
