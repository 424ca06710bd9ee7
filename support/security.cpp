// The security module. Every advapi32 function goes through a wrapper that binds it on first
// use and turns its failure into a security_error; the public operations catch those.
#include "support/security.hpp"

#include <cstddef>
#include <cstdio>
#include <new>
#include <vector>

namespace ov {

// ---------------------------------------------------------------------------------------
// Errors

namespace {

// Gives the setup program its Windows security operations: the administrator test, switching a
// privilege, well-known account identifiers, single-entry access lists for new objects, and
// granting the Users group access to a file. Every advapi32 function is reached through an
// advapi32_function object that looks its address up on first call through BindAdvapi32, which
// finds advapi32 once and keeps it for the process. A missing function or a failed call becomes a
// security_error carrying an HRESULT; the public operations IsAdministrator, EnablePrivilege and
// GrantFileAccess catch everything and answer false. Identifiers own their memory in
// security_identifier and access lists own a zeroed DWORD buffer in access_list.
class hresult_category_impl : public std::error_category {
public:
    const char* name() const noexcept override { return "HRESULT"; }
    // The int is printed as its unsigned bit pattern, so E_FAIL, negative as an int, gives
    // "HRESULT 0x80004005".
    std::string message(int value) const override {
        char text[32];
        std::snprintf(text, sizeof text, "HRESULT 0x%08lX", static_cast<unsigned long>(value));
        return text;
    }
};

[[noreturn]] void Throw(HRESULT hr) { throw security_error(hr); }

// A Windows call failed: its last error as HRESULT. A call that fails without setting an
// error still has to fail, so 0 becomes E_FAIL.
[[noreturn]] void ThrowLastError() {
    // For example ERROR_ACCESS_DENIED (5) becomes 0x80070005.
    const HRESULT hr = HResultFromWin32(GetLastError());
    Throw(hr == S_OK ? E_FAIL : hr);
}

} // namespace

const std::error_category& hresult_category() noexcept {
    static const hresult_category_impl category;
    return category;
}

security_error::security_error(HRESULT hr) : std::system_error(static_cast<int>(hr), hresult_category()) {}

HRESULT HResultFromWin32(DWORD error) noexcept {
    const auto value = static_cast<HRESULT>(error);
    // A positive code keeps its low 16 bits under the failure bit and the Win32 facility (5 gives
    // 0x80070005); 0 stays S_OK, and a value already negative as an HRESULT passes through
    // unchanged.
    return value > 0 ? static_cast<HRESULT>((error & 0xFFFF) | 0x80070000) : value;
}

// ---------------------------------------------------------------------------------------
// Run-time binding of advapi32

namespace {

HMODULE g_advapi32 = nullptr; // found once, kept for the life of the process

// Prefers the copy already loaded, then the system folder's by full path; when nothing loads it
// throws E_UNEXPECTED and leaves the cache empty, so the next call tries again.
HMODULE Advapi32() {
    if (g_advapi32)
        return g_advapi32;
    HMODULE module = GetModuleHandleW(L"advapi32.dll");
    if (!module) {
        wchar_t folder[MAX_PATH];
        const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
        if (length > 0 && length < MAX_PATH) {
            std::wstring path(folder, length);
            path += L"\\advapi32.dll";
            module = LoadLibraryW(path.c_str());
        }
        if (!module)
            module = LoadLibraryW(L"advapi32.dll");
        if (!module)
            Throw(E_UNEXPECTED);
    }
    g_advapi32 = module;
    return module;
}

// One advapi32 function, looked up by name on first use.
template <class Function> class advapi32_function {
public:
    // A constexpr constructor with constant arguments makes the objects below
    // constant-initialised, so they can be used from any dynamic initialiser, whatever the order
    // of initialisation.
    explicit constexpr advapi32_function(const char* name) : name_(name) {}
    // Callers write p_Name()(arguments): the first call binds, later ones return the stored
    // address; a failed binding throws E_NOTIMPL and stores nothing, so each later call tries
    // again.
    Function* operator()() {
        if (!address_)
            address_ = reinterpret_cast<Function*>(reinterpret_cast<void*>(security_detail::BindAdvapi32(name_)));
        return address_;
    }

private:
    const char* name_;
    Function* address_ = nullptr;
};

// decltype of the SDK declaration gives each pointer the exact signature, calling convention
// included.
advapi32_function<decltype(::OpenProcessToken)> p_OpenProcessToken{"OpenProcessToken"};
advapi32_function<decltype(::OpenThreadToken)> p_OpenThreadToken{"OpenThreadToken"};
advapi32_function<decltype(::GetTokenInformation)> p_GetTokenInformation{"GetTokenInformation"};
advapi32_function<decltype(::GetFileSecurityW)> p_GetFileSecurityW{"GetFileSecurityW"};
advapi32_function<decltype(::SetFileSecurityW)> p_SetFileSecurityW{"SetFileSecurityW"};
advapi32_function<decltype(::LookupPrivilegeValueW)> p_LookupPrivilegeValueW{"LookupPrivilegeValueW"};
advapi32_function<decltype(::AdjustTokenPrivileges)> p_AdjustTokenPrivileges{"AdjustTokenPrivileges"};
advapi32_function<decltype(::AllocateAndInitializeSid)> p_AllocateAndInitializeSid{"AllocateAndInitializeSid"};
advapi32_function<decltype(::CopySid)> p_CopySid{"CopySid"};
advapi32_function<decltype(::LookupAccountNameW)> p_LookupAccountNameW{"LookupAccountNameW"};
advapi32_function<decltype(::GetAce)> p_GetAce{"GetAce"};
advapi32_function<decltype(::AddAce)> p_AddAce{"AddAce"};
advapi32_function<decltype(::AddAccessAllowedAce)> p_AddAccessAllowedAce{"AddAccessAllowedAce"};
advapi32_function<decltype(::InitializeAcl)> p_InitializeAcl{"InitializeAcl"};
advapi32_function<decltype(::GetAclInformation)> p_GetAclInformation{"GetAclInformation"};
advapi32_function<decltype(::InitializeSecurityDescriptor)> p_InitializeSecurityDescriptor{
    "InitializeSecurityDescriptor"};
advapi32_function<decltype(::GetSecurityDescriptorDacl)> p_GetSecurityDescriptorDacl{"GetSecurityDescriptorDacl"};
advapi32_function<decltype(::SetSecurityDescriptorDacl)> p_SetSecurityDescriptorDacl{"SetSecurityDescriptorDacl"};
advapi32_function<decltype(::SetSecurityDescriptorGroup)> p_SetSecurityDescriptorGroup{"SetSecurityDescriptorGroup"};
advapi32_function<decltype(::SetSecurityDescriptorOwner)> p_SetSecurityDescriptorOwner{"SetSecurityDescriptorOwner"};
advapi32_function<decltype(::GetSecurityDescriptorControl)> p_GetSecurityDescriptorControl{
    "GetSecurityDescriptorControl"};
advapi32_function<decltype(::SetSecurityDescriptorControl)> p_SetSecurityDescriptorControl{
    "SetSecurityDescriptorControl"};
advapi32_function<decltype(::CheckTokenMembership)> p_CheckTokenMembership{"CheckTokenMembership"};
advapi32_function<decltype(::AccessCheck)> p_AccessCheck{"AccessCheck"};
advapi32_function<decltype(::ImpersonateSelf)> p_ImpersonateSelf{"ImpersonateSelf"};
advapi32_function<decltype(::IsValidSid)> p_IsValidSid{"IsValidSid"};
advapi32_function<decltype(::GetLengthSid)> p_GetLengthSid{"GetLengthSid"};
advapi32_function<decltype(::EqualSid)> p_EqualSid{"EqualSid"};
advapi32_function<decltype(::FreeSid)> p_FreeSid{"FreeSid"};
advapi32_function<decltype(::IsValidSecurityDescriptor)> p_IsValidSecurityDescriptor{"IsValidSecurityDescriptor"};
advapi32_function<decltype(::RevertToSelf)> p_RevertToSelf{"RevertToSelf"};

// A FALSE result becomes a security_error built from the thread's last error.
void Check(BOOL result) {
    if (!result)
        ThrowLastError();
}

// ---- Wrappers: each throws on failure -------------------------------------------------

HANDLE OpenProcessTokenFor(DWORD access) {
    HANDLE token = nullptr;
    Check(p_OpenProcessToken()(GetCurrentProcess(), access, &token));
    return token;
}

// The thread's token for querying, or the process token when the thread has none.
HANDLE OpenThreadTokenForQuery() {
    HANDLE token = nullptr;
    // OpenAsSelf is TRUE, so opening the token is checked against the process's own context rather
    // than the impersonated one.
    if (p_OpenThreadToken()(GetCurrentThread(), TOKEN_QUERY, TRUE, &token))
        return token;
    // ERROR_NO_TOKEN only means the thread is not impersonating; any other error throws.
    if (GetLastError() != ERROR_NO_TOKEN)
        ThrowLastError();
    return OpenProcessTokenFor(TOKEN_QUERY);
}

// The TOKEN_USER block of a token, in a DWORD-aligned buffer.
std::vector<DWORD> GetTokenUserInformation(HANDLE token) {
    DWORD size = 0;
    // The first call asks only for the size and is expected to fail with
    // ERROR_INSUFFICIENT_BUFFER.
    if (!p_GetTokenInformation()(token, TokenUser, nullptr, 0, &size) && GetLastError() != ERROR_INSUFFICIENT_BUFFER)
        ThrowLastError();
    // The size is rounded up to whole DWORDs plus one spare: 44 bytes give 11 + 1 = 12 DWORDs, 48
    // bytes.
    std::vector<DWORD> buffer((size + sizeof(DWORD) - 1) / sizeof(DWORD) + 1);
    Check(p_GetTokenInformation()(token, TokenUser, buffer.data(), static_cast<DWORD>(buffer.size() * sizeof(DWORD)),
                                  &size));
    return buffer;
}

// The file's security descriptor holding its discretionary list.
std::vector<DWORD> GetFileDaclDescriptor(const std::wstring& path) {
    DWORD size = 0;
    // The same two-call pattern as GetTokenUserInformation; only the discretionary list is asked
    // for.
    if (!p_GetFileSecurityW()(path.c_str(), DACL_SECURITY_INFORMATION, nullptr, 0, &size) &&
        GetLastError() != ERROR_INSUFFICIENT_BUFFER)
        ThrowLastError();
    std::vector<DWORD> buffer((size + sizeof(DWORD) - 1) / sizeof(DWORD) + 1);
    Check(p_GetFileSecurityW()(path.c_str(), DACL_SECURITY_INFORMATION, buffer.data(),
                               static_cast<DWORD>(buffer.size() * sizeof(DWORD)), &size));
    return buffer;
}

void SetFileDacl(const std::wstring& path, PSECURITY_DESCRIPTOR descriptor) {
    Check(p_SetFileSecurityW()(path.c_str(), DACL_SECURITY_INFORMATION, descriptor));
}

LUID LookupPrivilege(const std::wstring& name) {
    LUID luid{};
    Check(p_LookupPrivilegeValueW()(nullptr, name.c_str(), &luid));
    return luid;
}

// AdjustTokenPrivileges answers true even when a privilege was not assigned; the last error
// then tells.
void AdjustPrivileges(HANDLE token, TOKEN_PRIVILEGES* state, TOKEN_PRIVILEGES* previous, DWORD previous_size) {
    DWORD returned = 0;
    // Clearing the last error first keeps an error left by an earlier call from being read as
    // ERROR_NOT_ALL_ASSIGNED below.
    SetLastError(ERROR_SUCCESS);
    // The previous state is asked for only when there is a buffer for it; otherwise both its size
    // and the returned-length pointer are zero.
    Check(p_AdjustTokenPrivileges()(token, FALSE, state, previous ? previous_size : 0, previous,
                                    previous ? &returned : nullptr));
    if (GetLastError() != ERROR_SUCCESS)
        ThrowLastError();
}

void InitializeDescriptor(SECURITY_DESCRIPTOR* descriptor) {
    Check(p_InitializeSecurityDescriptor()(descriptor, SECURITY_DESCRIPTOR_REVISION));
}

// Like every use of a bound function, these can throw when advapi32 lacks the function.
DWORD LengthOf(PSID sid) { return p_GetLengthSid()(sid); }

bool Equal(PSID a, PSID b) { return p_EqualSid()(a, b) != FALSE; }

// Closes a token handle when the scope ends.
struct token_handle {
    HANDLE value = nullptr;
    ~token_handle() {
        if (value)
            CloseHandle(value);
    }
};

} // namespace

// Shared by every advapi32_function; a name advapi32 does not export throws E_NOTIMPL.
FARPROC security_detail::BindAdvapi32(const char* name) {
    const FARPROC address = GetProcAddress(Advapi32(), name);
    if (!address)
        Throw(E_NOTIMPL);
    return address;
}

// ---------------------------------------------------------------------------------------
// Identifiers and access lists

security_identifier::security_identifier(security_identifier&& other) noexcept
    : sid_(other.sid_), from_allocate_(other.from_allocate_) {
    // The source is left empty so its destructor frees nothing; the ownership flag travels with
    // the pointer.
    other.sid_ = nullptr;
}

security_identifier& security_identifier::operator=(security_identifier&& other) noexcept {
    // Without this guard a self-move would free the very SID it keeps.
    if (this != &other) {
        reset();
        sid_ = other.sid_;
        from_allocate_ = other.from_allocate_;
        other.sid_ = nullptr;
    }
    return *this;
}

security_identifier::~security_identifier() { reset(); }

void security_identifier::reset() noexcept {
    if (!sid_)
        return;
    // Each SID is freed by the allocator that made it: FreeSid for AllocateAndInitializeSid
    // results, delete[] for copy_of's DWORD buffers.
    if (from_allocate_) {
        try {
            p_FreeSid()(sid_);
        } catch (const security_error&) {
            // FreeSid missing while AllocateAndInitializeSid exists: nothing we can free with.
        }
    } else {
        delete[] static_cast<DWORD*>(sid_);
    }
    sid_ = nullptr;
}

// An empty identifier has length 0 without calling advapi32.
DWORD security_identifier::length() const { return sid_ ? LengthOf(sid_) : 0; }

// Takes ownership of a SID from AllocateAndInitializeSid; the result frees it with FreeSid.
security_identifier security_identifier::from_allocated(PSID sid) noexcept {
    security_identifier result;
    result.sid_ = sid;
    result.from_allocate_ = true;
    return result;
}

security_identifier security_identifier::copy_of(PSID sid) {
    // A null or malformed SID throws E_UNEXPECTED before its length is read.
    if (!sid || !p_IsValidSid()(sid))
        Throw(E_UNEXPECTED);
    const DWORD length = LengthOf(sid);
    security_identifier result;
    // Rounded up to whole DWORDs: the 16-byte Administrators SID (8 fixed bytes + 2
    // sub-authorities × 4) takes 4.
    auto* buffer = new (std::nothrow) DWORD[(length + sizeof(DWORD) - 1) / sizeof(DWORD)];
    if (!buffer)
        Throw(E_OUTOFMEMORY);
    // The buffer is owned by result before CopySid runs, so a throw there still frees it.
    result.sid_ = buffer;
    result.from_allocate_ = false;
    Check(p_CopySid()(length, result.sid_, sid));
    return result;
}

access_list::access_list(DWORD size)
    : buffer_(new (std::nothrow) DWORD[(size + sizeof(DWORD) - 1) / sizeof(DWORD)]()), size_(size) {
    if (!buffer_)
        Throw(E_OUTOFMEMORY);
}

namespace {

// count is the number of sub-authorities used; the unused six are passed as 0. A failed call
// throws with sid still null, so nothing leaks.
security_identifier AllocateSid(SID_IDENTIFIER_AUTHORITY authority, BYTE count, DWORD first, DWORD second = 0) {
    PSID sid = nullptr;
    Check(p_AllocateAndInitializeSid()(&authority, count, first, second, 0, 0, 0, 0, 0, 0, &sid));
    return security_identifier::from_allocated(sid);
}

// The logged-on user's account, looked up by its DOMAIN\name.
security_identifier CurrentUserByName() {
    // Secur32 is loaded from the system folder by full path and freed by holder when the function
    // leaves.
    wchar_t folder[MAX_PATH];
    const UINT folder_length = GetSystemDirectoryW(folder, MAX_PATH);
    if (folder_length == 0 || folder_length >= MAX_PATH)
        ThrowLastError();
    const std::wstring path = std::wstring(folder, folder_length) + L"\\Secur32.dll";
    HMODULE secur32 = LoadLibraryW(path.c_str());
    if (!secur32)
        ThrowLastError();
    struct library {
        HMODULE module;
        ~library() { FreeLibrary(module); }
    } holder{secur32};

    using GetUserNameExW_function = BOOLEAN WINAPI(int, LPWSTR, PULONG);
    // NameSamCompatible: the DOMAIN\name form that LookupAccountNameW accepts.
    constexpr int name_sam_compatible = 2;
    auto* get_user_name =
        reinterpret_cast<GetUserNameExW_function*>(reinterpret_cast<void*>(GetProcAddress(secur32, "GetUserNameExW")));
    if (!get_user_name)
        Throw(E_NOTIMPL);
    ULONG name_length = 0;
    // Asked with no buffer, the call reports the length needed, terminator included; a zero length
    // means it failed.
    get_user_name(name_sam_compatible, nullptr, &name_length);
    if (name_length == 0)
        ThrowLastError();
    std::wstring name(name_length, L'\0');
    if (!get_user_name(name_sam_compatible, name.data(), &name_length))
        ThrowLastError();
    // After success name_length counts the characters without the terminator, so the resize drops
    // it.
    name.resize(name_length);

    DWORD sid_size = 0, domain_size = 0;
    // Again a size query first, then the real lookup into a DWORD-rounded SID buffer and a domain
    // buffer one character longer.
    SID_NAME_USE use{};
    if (!p_LookupAccountNameW()(nullptr, name.c_str(), nullptr, &sid_size, nullptr, &domain_size, &use) &&
        GetLastError() != ERROR_INSUFFICIENT_BUFFER)
        ThrowLastError();
    std::vector<DWORD> sid((sid_size + sizeof(DWORD) - 1) / sizeof(DWORD) + 1);
    std::wstring domain(domain_size + 1, L'\0');
    sid_size = static_cast<DWORD>(sid.size() * sizeof(DWORD));
    domain_size = static_cast<DWORD>(domain.size());
    Check(p_LookupAccountNameW()(nullptr, name.c_str(), sid.data(), &sid_size, domain.data(), &domain_size, &use));
    // Only a user account is accepted; a group or alias of the same name throws E_UNEXPECTED.
    if (use != SidTypeUser)
        Throw(E_UNEXPECTED);
    // The SID lives in the local vector, so it is copied into an owned buffer before the vector
    // goes.
    return security_identifier::copy_of(sid.data());
}

security_identifier TokenUserSid() {
    // The thread's impersonation token when there is one, else the process token; token_handle
    // closes it.
    token_handle token{OpenThreadTokenForQuery()};
    const std::vector<DWORD> information = GetTokenUserInformation(token.value);
    const auto* user = reinterpret_cast<const TOKEN_USER*>(information.data());
    // User.Sid points into information, so it is copied before that buffer is released.
    return security_identifier::copy_of(user->User.Sid);
}

} // namespace

// The ones built with AllocateSid are Administrators (S-1-5-32-544), Users (S-1-5-32-545),
// Authenticated Users (S-1-5-11), and, for any selector not listed, Everyone (S-1-1-0).
security_identifier WellKnownSid(int selector) {
    const SID_IDENTIFIER_AUTHORITY nt_authority = SECURITY_NT_AUTHORITY;
    const SID_IDENTIFIER_AUTHORITY world_authority = SECURITY_WORLD_SID_AUTHORITY;
    switch (selector) {
    case account_administrators:
        return AllocateSid(nt_authority, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS);
    case account_users:
        return AllocateSid(nt_authority, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_USERS);
    case account_authenticated_users:
        return AllocateSid(nt_authority, 1, SECURITY_AUTHENTICATED_USER_RID);
    case account_current_user_by_name:
        return CurrentUserByName();
    case account_token_user:
        return TokenUserSid();
    default:
        return AllocateSid(world_authority, 1, SECURITY_WORLD_RID);
    }
}

access_list SingleEntryAcl(PSID sid, DWORD mask) {
    // 8 bytes of ACL header plus 8 of ACCESS_ALLOWED_ACE before its SID: for the 12-byte Everyone
    // SID, 28 bytes.
    const DWORD size = 16 + LengthOf(sid);
    access_list acl(size);
    Check(p_InitializeAcl()(acl.get(), size, ACL_REVISION));
    Check(p_AddAccessAllowedAce()(acl.get(), ACL_REVISION, mask, sid));
    return acl;
}

object_security::object_security(int account, DWORD mask)
    : sid(WellKnownSid(account)), acl(SingleEntryAcl(sid.get(), mask)) {
    InitializeDescriptor(&descriptor);
    Check(p_SetSecurityDescriptorDacl()(&descriptor, TRUE, acl.get(), FALSE));
    attributes.nLength = sizeof attributes;
    // attributes points at this object's own descriptor, which points at its acl, so the pointers
    // hold only while the object stays where it is.
    attributes.lpSecurityDescriptor = &descriptor;
    attributes.bInheritHandle = FALSE;
}

// ---------------------------------------------------------------------------------------
// Administrator test

bool security_detail::IsAdministratorByMembership() {
    const security_identifier administrators = WellKnownSid(account_administrators);
    BOOL member = FALSE;
    // A null token makes CheckTokenMembership use the calling thread's impersonation token, or the
    // process token when it has none.
    Check(p_CheckTokenMembership()(nullptr, administrators.get(), &member));
    return member != FALSE;
}

// The fallback when the membership test throws: builds a descriptor granting Administrators read
// and write and asks AccessCheck whether the token gets read.
bool security_detail::IsAdministratorByAccessCheck() {
    // Impersonating gives the thread a token AccessCheck accepts; without it the process
    // token is used and the check fails, which answers false.
    bool impersonating = false;
    try {
        Check(p_ImpersonateSelf()(SecurityImpersonation));
        impersonating = true;
    } catch (const security_error&) {
    }
    struct revert {
        bool active;
        ~revert() {
            if (active) {
                try {
                    p_RevertToSelf()();
                } catch (const security_error&) {
                }
            }
        }
    } reverter{impersonating};

    token_handle token{OpenThreadTokenForQuery()};
    const security_identifier administrators = WellKnownSid(account_administrators);
    // Private bits for the private object checked here; the mapping below turns the generic rights
    // into them.
    constexpr DWORD read_access = 1, write_access = 2;
    const access_list acl = SingleEntryAcl(administrators.get(), read_access | write_access);

    SECURITY_DESCRIPTOR descriptor;
    InitializeDescriptor(&descriptor);
    Check(p_SetSecurityDescriptorDacl()(&descriptor, TRUE, acl.get(), FALSE));
    // AccessCheck wants a descriptor with an owner and a group, so both are set to Administrators.
    Check(p_SetSecurityDescriptorGroup()(&descriptor, administrators.get(), FALSE));
    Check(p_SetSecurityDescriptorOwner()(&descriptor, administrators.get(), FALSE));
    if (!p_IsValidSecurityDescriptor()(&descriptor))
        Throw(E_UNEXPECTED);

    GENERIC_MAPPING mapping{read_access, write_access, 0, read_access | write_access};
    // Room for a count, a control word and one LUID_AND_ATTRIBUTES: 4 + 4 + 12 = 20 bytes.
    DWORD privileges[5] = {}; // a PRIVILEGE_SET of 20 bytes
    DWORD privileges_size = sizeof privileges;
    DWORD granted = 0;
    BOOL status = FALSE;
    Check(p_AccessCheck()(&descriptor, token.value, read_access, &mapping, reinterpret_cast<PPRIVILEGE_SET>(privileges),
                          &privileges_size, &granted, &status));
    // Check covers only the call failing; whether access was granted is status.
    return status != FALSE;
}

bool IsAdministrator() noexcept {
    try {
        // A false answer from the membership test is final; the access check runs only when it
        // throws, for example with E_NOTIMPL where CheckTokenMembership is missing.
        return security_detail::IsAdministratorByMembership();
    } catch (...) {
    }
    try {
        return security_detail::IsAdministratorByAccessCheck();
    } catch (...) {
        return false;
    }
}

// ---------------------------------------------------------------------------------------
// Privileges

bool EnablePrivilege(const std::wstring& privilege, bool enable, bool* was_enabled) noexcept {
    try {
        // The process token, not the thread's: privileges are changed for the whole process.
        token_handle token{OpenProcessTokenFor(TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY)};
        const LUID luid = LookupPrivilege(privilege);

        // One adjustment straight to the asked state: it changes the token only when it
        // succeeds (it fails, changing nothing, when the account does not hold the privilege),
        // and reports the state it replaced.
        TOKEN_PRIVILEGES request{};
        request.PrivilegeCount = 1;
        request.Privileges[0].Luid = luid;
        // Attributes 0 disables the privilege.
        request.Privileges[0].Attributes = enable ? SE_PRIVILEGE_ENABLED : 0;
        TOKEN_PRIVILEGES previous{};
        AdjustPrivileges(token.value, &request, &previous, sizeof previous);

        // Only a privilege whose state changed is reported: none means it already was as asked.
        if (was_enabled)
            *was_enabled =
                previous.PrivilegeCount > 0 ? (previous.Privileges[0].Attributes & SE_PRIVILEGE_ENABLED) != 0 : enable;
        return true;
    } catch (...) {
        return false;
    }
}

// ---------------------------------------------------------------------------------------
// File access

namespace {

// The identifier an entry is about, or null for entry types that carry none we know.
PSID SidOfAce(const ACE_HEADER* header) {
    const auto* bytes = reinterpret_cast<const BYTE*>(header);
    DWORD offset = 0;
    switch (header->AceType) {
    case ACCESS_ALLOWED_ACE_TYPE:
    case ACCESS_DENIED_ACE_TYPE:
    case SYSTEM_AUDIT_ACE_TYPE:
    case SYSTEM_ALARM_ACE_TYPE:
    case ACCESS_ALLOWED_CALLBACK_ACE_TYPE:
    case ACCESS_DENIED_CALLBACK_ACE_TYPE:
    case SYSTEM_AUDIT_CALLBACK_ACE_TYPE:
        // Plain entries hold their SID right after header and mask, at offset 8.
        offset = offsetof(ACCESS_ALLOWED_ACE, SidStart);
        break;
    case ACCESS_ALLOWED_OBJECT_ACE_TYPE:
    case ACCESS_DENIED_OBJECT_ACE_TYPE:
    case SYSTEM_AUDIT_OBJECT_ACE_TYPE:
    case SYSTEM_ALARM_OBJECT_ACE_TYPE:
    case ACCESS_ALLOWED_CALLBACK_OBJECT_ACE_TYPE:
    case ACCESS_DENIED_CALLBACK_OBJECT_ACE_TYPE:
    case SYSTEM_AUDIT_CALLBACK_OBJECT_ACE_TYPE: {
        const auto* object = reinterpret_cast<const ACCESS_ALLOWED_OBJECT_ACE*>(header);
        // Object entries hold it after mask and flags and then each GUID the flags say is present:
        // offset 12, 28 or 44.
        offset = offsetof(ACCESS_ALLOWED_OBJECT_ACE, ObjectType);
        if (object->Flags & ACE_OBJECT_TYPE_PRESENT)
            offset += sizeof(GUID);
        if (object->Flags & ACE_INHERITED_OBJECT_TYPE_PRESENT)
            offset += sizeof(GUID);
        break;
    }
    default:
        return nullptr;
    }
    // The fixed part of a SID (revision, count, authority) must lie inside the entry.
    if (offset + 8 > header->AceSize)
        return nullptr;
    PSID sid = const_cast<BYTE*>(bytes + offset);
    const DWORD sub_authorities = reinterpret_cast<const SID*>(sid)->SubAuthorityCount;
    // Each sub-authority adds 4 bytes: two of them need 16 bytes from the offset.
    if (offset + 8 + 4 * sub_authorities > header->AceSize)
        return nullptr;
    return sid;
}

bool IsEntryFor(const ACE_HEADER* header, PSID sid) {
    const PSID entry_sid = SidOfAce(header);
    // An entry without a readable SID never matches, so it is always kept.
    return entry_sid && Equal(entry_sid, sid);
}

void GrantFileAccessOrThrow(const std::wstring& path, DWORD mask) {
    const security_identifier users = WellKnownSid(account_users);

    // old_list below points into old_descriptor, which has to stay alive until the new list has
    // copied its entries.
    std::vector<DWORD> old_descriptor = GetFileDaclDescriptor(path);
    BOOL present = FALSE, defaulted = FALSE;
    PACL old_list = nullptr;
    Check(p_GetSecurityDescriptorDacl()(old_descriptor.data(), &present, &old_list, &defaulted));
    SECURITY_DESCRIPTOR_CONTROL old_control = 0;
    DWORD revision = 0;
    Check(p_GetSecurityDescriptorControl()(old_descriptor.data(), &old_control, &revision));
    security_detail::granting_descriptor granted =
        security_detail::DescriptorGrantingAccess(present != FALSE, old_list, old_control, users.get(), mask);
    // Only the discretionary list is written; granted owns the list the descriptor points at and
    // lives until this call returns.
    SetFileDacl(path, &granted.descriptor);
}

} // namespace

security_detail::granting_descriptor security_detail::DescriptorGrantingAccess(bool list_present, PACL old_list,
                                                                               SECURITY_DESCRIPTOR_CONTROL old_control,
                                                                               PSID sid, DWORD mask) {
    granting_descriptor granted;
    // A list pointer that comes with "not present" means nothing: the file has no list.
    granted.list = ListGrantingAccess(list_present ? old_list : nullptr, sid, mask);
    InitializeDescriptor(&granted.descriptor);
    // The new list is always present and not defaulted, even when the file had none.
    Check(p_SetSecurityDescriptorDacl()(&granted.descriptor, TRUE, granted.list.get(), FALSE));
    const SECURITY_DESCRIPTOR_CONTROL control = InheritanceControlFor(old_control);
    // The control is set only when it carries bits to keep; bits of interest and bits set are the
    // same, so each named bit is turned on.
    if (control)
        Check(p_SetSecurityDescriptorControl()(&granted.descriptor, control, control));
    return granted;
}

access_list security_detail::ListGrantingAccess(PACL old_list, PSID sid, DWORD mask) {
    ACL_SIZE_INFORMATION old_size{};
    old_size.AclBytesInUse = sizeof(ACL); // an empty list
    if (old_list)
        Check(p_GetAclInformation()(old_list, &old_size, sizeof old_size, AclSizeInformation));

    // The old bytes in use plus one allowed entry: with no old list, 8 + 8 + 16 for the Users SID
    // gives 32; dropped entries only leave the size unused.
    const DWORD new_size = old_size.AclBytesInUse + 8 + LengthOf(sid);
    access_list new_list(new_size);
    Check(p_InitializeAcl()(new_list.get(), new_size, ACL_REVISION));

    // The explicit entries come first, the inherited ones last; the new entry goes between.
    const DWORD count = old_list ? old_size.AceCount : 0;
    auto copy_entry = [&](const ACE_HEADER* header) {
        // Every existing entry for sid, allowed or denied, explicit or inherited, is left out, so
        // the new entry alone decides its access.
        if (!IsEntryFor(header, sid))
            Check(p_AddAce()(new_list.get(), ACL_REVISION, MAXDWORD, const_cast<ACE_HEADER*>(header), header->AceSize));
    };
    DWORD index = 0;
    for (; index < count; ++index) {
        void* entry = nullptr;
        Check(p_GetAce()(old_list, index, &entry));
        const auto* header = static_cast<const ACE_HEADER*>(entry);
        // The first inherited entry ends the explicit part; everything from it on is copied after
        // the new entry, whatever its flags.
        if (header->AceFlags & INHERITED_ACE)
            break;
        copy_entry(header);
    }
    Check(p_AddAccessAllowedAce()(new_list.get(), ACL_REVISION, mask, sid));
    for (; index < count; ++index) {
        void* entry = nullptr;
        Check(p_GetAce()(old_list, index, &entry));
        copy_entry(static_cast<const ACE_HEADER*>(entry));
    }
    return new_list;
}

SECURITY_DESCRIPTOR_CONTROL security_detail::InheritanceControlFor(SECURITY_DESCRIPTOR_CONTROL old_control) noexcept {
    // An auto-inherited list asks to stay inherited, a protected one stays protected, any other
    // gets no control bits.
    if (old_control & SE_DACL_AUTO_INHERITED)
        return SE_DACL_AUTO_INHERIT_REQ | SE_DACL_AUTO_INHERITED;
    if (old_control & SE_DACL_PROTECTED)
        return SE_DACL_PROTECTED;
    return 0;
}

bool GrantFileAccess(const std::wstring& path, DWORD mask) noexcept {
    try {
        // Any failure, thrown as security_error or otherwise, answers false.
        GrantFileAccessOrThrow(path, mask);
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace ov
