// The catalogue's texts by name, for every layer: text N is asked for as TextBaseId + N
// (LoadText, ov::FormatText), and nothing else writes that sum. The comments give the English
// texts.
#pragma once

#include "support/language.hpp"

namespace ov {

inline constexpr UINT TextInstaller = TextBaseId + 0;               // "Installer"
inline constexpr UINT TextOkButton = TextBaseId + 1;                // "OK"
inline constexpr UINT TextCancel = TextBaseId + 2;                  // "Cancel"
inline constexpr UINT TextAboutItem = TextBaseId + 3;               // "About '%1'"
inline constexpr UINT TextExit = TextBaseId + 4;                    // "Exit"
inline constexpr UINT TextBack = TextBaseId + 5;                    // "Back"
inline constexpr UINT TextNext = TextBaseId + 6;                    // "Next"
inline constexpr UINT TextInstall = TextBaseId + 7;                 // "Install"
inline constexpr UINT TextBrowse = TextBaseId + 8;                  // "Browse..."
inline constexpr UINT TextStartMenu = TextBaseId + 9;               // "Start menu"
inline constexpr UINT TextFolderSelection = TextBaseId + 10;        // "Installation Folder Selection"
inline constexpr UINT TextOk = TextBaseId + 11;                     // "OK" (a log line's verdict)
inline constexpr UINT TextFailed = TextBaseId + 12;                 // "Failed"
inline constexpr UINT TextUninstallShortcut = TextBaseId + 13;      // "Uninstall %1"
inline constexpr UINT TextSelectLanguage = TextBaseId + 14;         // "Select Installation Langage"
inline constexpr UINT TextInstallationMethod = TextBaseId + 15;     // "Installation Method"
inline constexpr UINT TextQuickInstallation = TextBaseId + 16;      // "Quick Installation (Recommended)"
inline constexpr UINT TextAdvancedInstallation = TextBaseId + 17;   // "Advanced Installation"
inline constexpr UINT TextSampleFolder = TextBaseId + 18;           // "%1 Examples"
inline constexpr UINT TextProductInstallation = TextBaseId + 100;   // "'%1' Installation."
inline constexpr UINT TextUpdateFromTo = TextBaseId + 101;          // "Update from '%1' to '%2'."
inline constexpr UINT TextAlreadyInstalled = TextBaseId + 102;      // "'%1' is already installed."
inline constexpr UINT TextNewerInstalled = TextBaseId + 103;        // "A more recent Version (%1) is ..."
inline constexpr UINT TextConfirmReinstallation = TextBaseId + 104; // "Do you confirm Reinstallation ?"
inline constexpr UINT TextClickToContinueOrExit = TextBaseId + 105; // "Click on '%1' to continue or on '%2' ..."
inline constexpr UINT TextClickToContinue = TextBaseId + 106;       // "Click on '%1' to continue."
inline constexpr UINT TextClickToExit = TextBaseId + 107;           // "Click on '%1' to exit Installation."
inline constexpr UINT TextClickToStart = TextBaseId + 108;          // "Click on '%1' to start Installation."
inline constexpr UINT TextCopyright = TextBaseId + 109;             // "'%1' is protected by copyright law."
inline constexpr UINT TextConfirmExit = TextBaseId + 110;           // "Installation is not complete. ..."
inline constexpr UINT TextSelectFolder = TextBaseId + 111;          // "Select '%1' Installation Folder."
inline constexpr UINT TextMenuShortcut = TextBaseId + 112;          // "Create a Shortcut in the following Menu:"
inline constexpr UINT TextDesktopShortcut = TextBaseId + 113;       // "Create a Shortcut on the Desktop."
inline constexpr UINT TextPreparing = TextBaseId + 114;             // "Preparing Installation..."
inline constexpr UINT TextCopyingFile = TextBaseId + 115;           // "Copying File  %1..."
inline constexpr UINT TextShortcuts = TextBaseId + 117;             // "Shortcuts Creation..."
inline constexpr UINT TextRegistry = TextBaseId + 118;              // "Registry Data Writing..."
inline constexpr UINT TextInstallationData = TextBaseId + 119;      // "Installation Data Writing..."
inline constexpr UINT TextInstallationComplete = TextBaseId + 120;  // "Installation is complete."
inline constexpr UINT TextInstallationFailed = TextBaseId + 121;    // "Installation failed (Error Code %1)."
inline constexpr UINT TextInstallationOptions = TextBaseId + 122;   // "Installation Options"
inline constexpr UINT TextOptionFolder = TextBaseId + 123;          // "Installation Folder: %1."
inline constexpr UINT TextOptionMenuShortcut = TextBaseId + 124;    // "Creating a Shortcut in the Start Menu ..."
inline constexpr UINT TextOptionDesktopShortcut = TextBaseId + 125; // "Creating a Shortcut on the Desktop."
inline constexpr UINT TextNeedAdministrator = TextBaseId + 126;     // "You should have Administrator Rights ..."
inline constexpr UINT TextCloseProduct = TextBaseId + 127;          // "You should close '%1' before continuing ..."
inline constexpr UINT TextUnreadableVersion = TextBaseId + 128;     // "The Version of the installed '%1' cannot ..."
inline constexpr UINT TextUntranslatedInstaller = TextBaseId + 129; // "'%1' will be installed in the selected ..."

} // namespace ov
