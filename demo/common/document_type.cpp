/*
 * Writes and removes the document type's keys under HKEY_LOCAL_MACHINE, with each helper joining
 * DocumentClassesKey and a subkey into the full key. Registration writes four default values in
 * order. Unregistration deletes the program id's tree, then deletes the extension key only while
 * its default value still names that id. Both then tell the shell that file associations changed.
 */
#include "demo/common/document_type.hpp"

#include <windows.h>
#include <shlobj.h>
#include <shlwapi.h>

namespace demo {

namespace {

// Sets the default value of HKLM\Software\Classes\<subkey>, creating the key.
bool SetClassesDefault(const std::wstring& subkey, const std::wstring& value) {
    const std::wstring key = std::wstring(DocumentClassesKey) + L"\\" + subkey;
    HKEY handle = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &handle, nullptr) !=
        ERROR_SUCCESS)
        return false;
    // The byte count includes the terminating null: a 5-character value is (5 + 1) * 2 = 12 bytes.
    const LONG status = RegSetValueExW(handle, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                       static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(handle);
    return status == ERROR_SUCCESS;
}

// The default value of HKLM\Software\Classes\<subkey>; empty when there is none.
std::wstring ClassesDefault(const std::wstring& subkey) {
    const std::wstring key = std::wstring(DocumentClassesKey) + L"\\" + subkey;
    wchar_t value[256] = {};
    // One character is held back so the zero-filled buffer keeps a terminator even when the stored
    // string fills the rest.
    DWORD size = sizeof value - sizeof(wchar_t);
    DWORD type = 0;
    if (SHGetValueW(HKEY_LOCAL_MACHINE, key.c_str(), nullptr, &type, value, &size) != ERROR_SUCCESS || type != REG_SZ)
        return {};
    return value;
}

// SHDeleteKeyW rather than RegDeleteTreeW: the product runs on Windows XP too.
bool DeleteClassesKey(const std::wstring& subkey) {
    const std::wstring key = std::wstring(DocumentClassesKey) + L"\\" + subkey;
    const DWORD status = SHDeleteKeyW(HKEY_LOCAL_MACHINE, key.c_str());
    return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
}

} // namespace

bool RegisterDocumentType(const std::wstring& program) {
    if (program.empty())
        return false;
    const std::wstring quoted = L"\"" + program + L"\"";
    const std::wstring prog_id = DocumentProgId;
    // The && chain stops at the first failed write, so later keys are not attempted; the
    // notification still runs either way.
    const bool written = SetClassesDefault(DocumentExtension, prog_id) &&
                         SetClassesDefault(prog_id, L"Vestrilo Document") &&
                         SetClassesDefault(prog_id + L"\\DefaultIcon", program + L",0") &&
                         SetClassesDefault(prog_id + L"\\shell\\open\\command", quoted + L" \"%1\"");
    SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
    return written;
}

bool UnregisterDocumentType() {
    bool removed = DeleteClassesKey(DocumentProgId);
    if (ClassesDefault(DocumentExtension) == DocumentProgId)
        removed = DeleteClassesKey(DocumentExtension) && removed;
    SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
    return removed;
}

} // namespace demo
