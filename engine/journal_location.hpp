// Where the journal of an installation under way lies: a value under HKEY_LOCAL_MACHINE, which
// only administrators can write, names the run's backup folder while the run lasts. The setup
// program's next start finds an interrupted installation through it, and the uninstaller
// refuses to run while it is there.
#pragma once

#include <string>

namespace ov {

// The key (under HKEY_LOCAL_MACHINE) and value that name the backup folder of a run under way.
std::wstring JournalLocationKey();
// The maker's key above it ("Software\\Orvane & Drey").
std::wstring JournalMakerKey();
inline constexpr wchar_t JournalLocationValue[] = L"InterruptedInstallation";

// The folder the location value names, or empty when there is none.
std::wstring ReadJournalLocation();
// Removes the location value (and its key and the maker's key when they are left empty);
// defined with the journal's writer.
void RemoveJournalLocation();

} // namespace ov
