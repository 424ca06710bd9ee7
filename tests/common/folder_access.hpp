// Test helper (Windows, header-only): who may change a file or folder, read back from its
// access list.
#pragma once

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <string>
#include <vector>

namespace ovtest {

// The accounts (as "S-1-..." texts) that the object's access list lets in at all, and those it
// lets change it (write, append, delete, change the list or the owner); nothing when the list
// cannot be read.
struct AccessHolders {
    bool read = false;
    std::vector<std::wstring> allowed;
    std::vector<std::wstring> may_change;
};

inline AccessHolders ReadAccessHolders(const std::wstring& path) {
    AccessHolders holders;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr,
                              &descriptor) != ERROR_SUCCESS)
        return holders;
    holders.read = dacl != nullptr;
    constexpr DWORD change = FILE_WRITE_DATA | FILE_APPEND_DATA | DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE |
                             GENERIC_ALL | FILE_DELETE_CHILD;
    for (DWORD i = 0; dacl && i < dacl->AceCount; ++i) {
        void* ace = nullptr;
        if (!GetAce(dacl, i, &ace) || static_cast<ACE_HEADER*>(ace)->AceType != ACCESS_ALLOWED_ACE_TYPE)
            continue;
        auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
        wchar_t* text = nullptr;
        if (!ConvertSidToStringSidW(&allowed->SidStart, &text))
            continue;
        holders.allowed.push_back(text);
        if (allowed->Mask & change)
            holders.may_change.push_back(text);
        LocalFree(text);
    }
    LocalFree(descriptor);
    return holders;
}

// The accounts of everybody who is no administrator: Everyone, Authenticated Users, Users.
inline bool IsOrdinaryUsers(const std::wstring& sid) {
    return sid == L"S-1-1-0" || sid == L"S-1-5-11" || sid == L"S-1-5-32-545";
}

} // namespace ovtest
