// The product's document type (".vestrilo" files, program id "Vestrilo.Document"), registered
// for all users under HKEY_LOCAL_MACHINE\Software\Classes. Vestrilo.exe writes it in its
// registration run; Uninstall.exe takes it away again. Both go through these two functions, so
// that what one writes is exactly what the other removes.
#pragma once

#include <string>

namespace demo {

inline constexpr wchar_t DocumentClassesKey[] = L"Software\\Classes";
inline constexpr wchar_t DocumentExtension[] = L".vestrilo";
inline constexpr wchar_t DocumentProgId[] = L"Vestrilo.Document";

// Writes the extension key (default value: the program id) and the program id's key with its
// description, icon (`program`,0) and open command ("`program`" "%1"). False when a key or
// value cannot be written.
bool RegisterDocumentType(const std::wstring& program);

// Removes the program id's key with everything below it, and the extension key when it still
// names the program id (another program may have claimed the extension since). Keys that are
// already gone count as removed. False when a key that is there cannot be removed.
bool UnregisterDocumentType();

} // namespace demo
