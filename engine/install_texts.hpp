// The catalogue texts the installation shows in the progress page's log and status line.
#pragma once

#include "support/language.hpp"

namespace ov {

inline constexpr UINT TextNext = TextBaseId + 6;                 // "Next"
inline constexpr UINT TextOk = TextBaseId + 11;                  // "OK"
inline constexpr UINT TextFailed = TextBaseId + 12;              // "Failed"
inline constexpr UINT TextSampleFolder = TextBaseId + 18;        // "%1 Examples"
inline constexpr UINT TextClickToContinue = TextBaseId + 106;    // "Click on '%1' to continue."
inline constexpr UINT TextPreparing = TextBaseId + 114;          // "Preparing Installation..."
inline constexpr UINT TextCopyingFile = TextBaseId + 115;        // "Copying File  %1..."
inline constexpr UINT TextShortcuts = TextBaseId + 117;          // "Shortcuts Creation..."
inline constexpr UINT TextRegistry = TextBaseId + 118;           // "Registry Data Writing..."
inline constexpr UINT TextInstallationData = TextBaseId + 119;   // "Installation Data Writing..."
inline constexpr UINT TextInstallationFailed = TextBaseId + 121; // "Installation failed (Error Code %1)."

} // namespace ov
