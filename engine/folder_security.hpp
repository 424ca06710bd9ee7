// The access list of the folders the installation creates. They hold programs that the
// installer and later the uninstaller run as administrator, so they do not take the access of
// the folder above them (a folder such as C:\Apps gives every signed-in user the right to
// change what it holds): administrators and the system may change them, users read and run.
#pragma once

#include <windows.h>

namespace ov {

// The descriptor in the system's descriptor language: protected from inheritance; full access
// for Administrators and SYSTEM, read and execute for Users; each inherited by sub-folders and
// files.
inline constexpr wchar_t CreatedFolderSecurityText[] = L"D:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;0x1200a9;;;BU)";

// The folder of a run's backups: administrators and SYSTEM only, so that nobody else can
// replace a backup between the moment it is made and the moment it is put back.
inline constexpr wchar_t BackupFolderSecurityText[] = L"D:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)";

// Security attributes carrying CreatedFolderSecurityText, made once; null when the system cannot make it
// (the folder then gets the default access, as before).
SECURITY_ATTRIBUTES* CreatedFolderSecurity();
// The same for BackupFolderSecurityText.
SECURITY_ATTRIBUTES* BackupFolderSecurity();

} // namespace ov
