// The security module against the real Windows security calls (under Wine): account
// identifiers, access lists, the administrator test, process privileges and file access
// lists written and read back from real files.
//
// Every check reads the result back through the linked advapi32, independently of the
// module's own run-time bound functions.
#include "support/security.hpp"
#include "tests/common/scratch_folder.hpp"
#include "tests/common/sid_text.hpp"

#include <gtest/gtest.h>

#include <sddl.h>
#include <windows.h>

#include <sstream>
#include <string>
#include <vector>

using ovtest::SidText;

namespace {

// ------------------------------------------------------------------------------------------
// Small tools

// A SID from its text form, freed at the end.
struct sid_from_text {
    PSID sid = nullptr;
    // ConvertStringSidToSidW allocates the SID with LocalAlloc, which is why the destructor frees
    // it with LocalFree; when the text does not parse, sid stays null, and the tests check for
    // that before using it.
    explicit sid_from_text(const wchar_t* text) { ConvertStringSidToSidW(text, &sid); }
    ~sid_from_text() { LocalFree(sid); }
};

// Copies each wide character into one char by value. The texts passed here are SID strings and
// privilege names, which are plain ASCII, so the narrow text reads the same.
std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// Closes the token when the scope ends, so a failed ASSERT that returns early does not leave the
// handle open. A null value means nothing was opened.
struct token_handle {
    HANDLE value = nullptr;
    ~token_handle() {
        if (value)
            CloseHandle(value);
    }
};

// ------------------------------------------------------------------------------------------
// Errors and binding

TEST(SecurityErrors, HResultFromWin32) {
    struct row {
        DWORD error;
        HRESULT expected;
    };
    // The rows show the conversion rule. 0 stays 0. A Win32 code keeps only its low 16 bits, ORed
    // with 0x80070000, so ERROR_ACCESS_DENIED (5) becomes 0x80070005 and 0x12345 becomes
    // 0x80072345. A value that already has the top bit set, such as 0x80004005, passes through
    // unchanged.
    for (const row& r :
         {row{0, 0}, row{ERROR_ACCESS_DENIED, HRESULT(0x80070005)}, row{ERROR_INSUFFICIENT_BUFFER, HRESULT(0x8007007A)},
          row{0x12345, HRESULT(0x80072345)}, row{DWORD(0x80004005), HRESULT(0x80004005)}}) {
        EXPECT_EQ(ov::HResultFromWin32(r.error), r.expected) << r.error;
    }
    const ov::security_error error(E_NOTIMPL);
    EXPECT_EQ(error.hresult(), E_NOTIMPL);
    // The error code must point at the single hresult_category object, so categories are compared
    // by address.
    EXPECT_EQ(&error.code().category(), &ov::hresult_category());
    // The category names the code; the sentence for it is SystemErrorText's.
    EXPECT_STREQ(ov::hresult_category().name(), "HRESULT");
    // The category's message is "HRESULT 0x" followed by the code in eight hex digits. E_NOTIMPL
    // is 0x80004001.
    EXPECT_EQ(error.code().message(), "HRESULT 0x80004001");
    EXPECT_EQ(ov::security_error(HRESULT(0x80070005)).code().message(), "HRESULT 0x80070005");
}

TEST(Advapi32Binding, FindsPresentFunctionsAndRefusesMissingOnes) {
    // BindAdvapi32 must return exactly the address GetProcAddress gives for advapi32. A name that
    // is not exported throws security_error with E_NOTIMPL instead of returning null.
    const FARPROC bound = ov::security_detail::BindAdvapi32("OpenProcessToken");
    EXPECT_EQ(bound, GetProcAddress(GetModuleHandleW(L"advapi32.dll"), "OpenProcessToken"));
    EXPECT_NE(bound, nullptr);
    try {
        ov::security_detail::BindAdvapi32("OvNoSuchSecurityFunction");
        ADD_FAILURE() << "a missing function was bound";
    } catch (const ov::security_error& error) {
        EXPECT_EQ(error.hresult(), E_NOTIMPL);
    }
}

// ------------------------------------------------------------------------------------------
// Identifiers and one-entry lists

TEST(WellKnownSid, FixedAccounts) {
    struct row {
        int selector;
        const wchar_t* sid;
    };
    // The four named selectors map to fixed SIDs. The selectors 6 and -1 also give Everyone
    // (S-1-1-0), so these two values fall back to Everyone rather than failing.
    for (const row& r : {row{ov::account_administrators, L"S-1-5-32-544"}, row{ov::account_users, L"S-1-5-32-545"},
                         row{ov::account_authenticated_users, L"S-1-5-11"}, row{ov::account_everyone, L"S-1-1-0"},
                         row{6, L"S-1-1-0"}, row{-1, L"S-1-1-0"}}) {
        const ov::security_identifier sid = ov::WellKnownSid(r.selector);
        ASSERT_TRUE(sid) << r.selector;
        EXPECT_TRUE(IsValidSid(sid.get()));
        EXPECT_EQ(SidText(sid.get()), r.sid) << r.selector;
        // length() must equal GetLengthSid, so the object records the SID's real byte size and not
        // its buffer size.
        EXPECT_EQ(sid.length(), GetLengthSid(sid.get()));
    }
}

TEST(WellKnownSid, CurrentUserFromTokenAndByName) {
    token_handle token;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token.value));
    DWORD size = 0;
    // This first call only reports the needed size, and it fails by design. The buffer is
    // allocated in DWORDs so that TOKEN_USER is aligned, plus one DWORD for rounding: a size of 44
    // gives 12 DWORDs, which is 48 bytes.
    GetTokenInformation(token.value, TokenUser, nullptr, 0, &size);
    std::vector<DWORD> buffer(size / sizeof(DWORD) + 1);
    ASSERT_TRUE(
        GetTokenInformation(token.value, TokenUser, buffer.data(), DWORD(buffer.size() * sizeof(DWORD)), &size));
    const std::wstring expected = SidText(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid);

    ov::security_identifier from_token = ov::WellKnownSid(ov::account_token_user);
    EXPECT_EQ(SidText(from_token.get()), expected);

    // Moving hands the memory over.
    ov::security_identifier moved = std::move(from_token);
    // After the move the source tests false and the target holds the same SID.
    EXPECT_FALSE(from_token);
    EXPECT_EQ(SidText(moved.get()), expected);

    ov::security_identifier by_name;
    // Looking up DOMAIN\name depends on the account database, so a throw here skips the test
    // rather than failing it.
    try {
        by_name = ov::WellKnownSid(ov::account_current_user_by_name);
    } catch (const ov::security_error& error) {
        GTEST_SKIP() << "looking the user up by DOMAIN\\name failed here (HRESULT 0x" << std::hex << error.hresult()
                     << ")";
    }
    EXPECT_EQ(SidText(by_name.get()), expected);
}

TEST(SingleEntryAcl, OneAllowedEntryOfTheExactSize) {
    struct row {
        const wchar_t* sid;
        DWORD mask;
    };
    for (const row& r :
         {row{L"S-1-1-0", MUTEX_ALL_ACCESS}, row{L"S-1-5-32-544", 3}, row{L"S-1-5-21-1-2-3-1000", 0x13019F}}) {
        const sid_from_text sid(r.sid);
        ASSERT_NE(sid.sid, nullptr);
        const ov::access_list acl = ov::SingleEntryAcl(sid.sid, r.mask);
        ASSERT_TRUE(acl);
        EXPECT_TRUE(IsValidAcl(acl.get()));
        EXPECT_EQ(acl.get()->AclRevision, ACL_REVISION);
        // The size is 16 plus the SID. That is 8 bytes of ACL header, plus 8 bytes of ACE header
        // and mask before SidStart. S-1-1-0 has one sub-authority (12 bytes), giving 28.
        // S-1-5-21-1-2-3-1000 has five sub-authorities (28 bytes), giving 44.
        EXPECT_EQ(acl.get()->AclSize, 16 + GetLengthSid(sid.sid));
        ASSERT_EQ(acl.get()->AceCount, 1);
        void* entry = nullptr;
        ASSERT_TRUE(GetAce(acl.get(), 0, &entry));
        const auto* ace = static_cast<ACCESS_ALLOWED_ACE*>(entry);
        EXPECT_EQ(ace->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
        EXPECT_EQ(ace->Header.AceFlags, 0);
        EXPECT_EQ(ace->Mask, r.mask);
        // SidStart is the first DWORD of the SID stored inside the entry, so the SID is read in
        // place from there.
        EXPECT_EQ(SidText(const_cast<DWORD*>(&ace->SidStart)), r.sid);
    }
}

TEST(ObjectSecurity, DescriptorCarriesTheOneEntryList) {
    const ov::object_security security(ov::account_everyone, SEMAPHORE_ALL_ACCESS);
    EXPECT_EQ(security.attributes.nLength, sizeof(SECURITY_ATTRIBUTES));
    EXPECT_FALSE(security.attributes.bInheritHandle);
    // The attributes point at the object's own descriptor member, and that descriptor's DACL is
    // the object's own acl. Both are pointers into this object, so it must stay alive while the
    // attributes are used.
    EXPECT_EQ(security.attributes.lpSecurityDescriptor, &security.descriptor);
    EXPECT_TRUE(IsValidSecurityDescriptor(const_cast<SECURITY_DESCRIPTOR*>(&security.descriptor)));
    BOOL present = FALSE, defaulted = TRUE;
    PACL dacl = nullptr;
    ASSERT_TRUE(
        GetSecurityDescriptorDacl(const_cast<SECURITY_DESCRIPTOR*>(&security.descriptor), &present, &dacl, &defaulted));
    EXPECT_TRUE(present);
    EXPECT_FALSE(defaulted);
    EXPECT_EQ(dacl, security.acl.get());
}

// ------------------------------------------------------------------------------------------
// Administrator test

bool DirectAdministratorMembership() {
    const sid_from_text administrators(L"S-1-5-32-544");
    BOOL member = FALSE;
    // With a null token, CheckTokenMembership checks the calling thread's effective token: its
    // impersonation token if it has one, else the process token. A failed call is counted as not a
    // member.
    if (!CheckTokenMembership(nullptr, administrators.sid, &member))
        return false;
    return member != FALSE;
}

TEST(IsAdministrator, AgreesWithTheTokenAndBothMethodsAgree) {
    const bool expected = DirectAdministratorMembership();
    EXPECT_EQ(ov::IsAdministrator(), expected);
    EXPECT_EQ(ov::security_detail::IsAdministratorByMembership(), expected);
    EXPECT_EQ(ov::security_detail::IsAdministratorByAccessCheck(), expected);
    // The access-check method impersonates only for its own duration.
    HANDLE thread_token = nullptr;
    // ERROR_NO_TOKEN proves the thread carries no impersonation token any more, so the
    // access-check method reverted to itself before returning.
    EXPECT_FALSE(OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &thread_token));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_TOKEN));
    if (thread_token)
        CloseHandle(thread_token);
}

TEST(IsAdministrator, AnswersNoUnderATokenWithoutAdministrators) {
    if (!DirectAdministratorMembership())
        GTEST_SKIP() << "this user is no administrator; the test needs one to restrict";
    // A copy of the process token in which Administrators only denies, worn by this thread.
    token_handle process;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_DUPLICATE | TOKEN_QUERY, &process.value));
    const sid_from_text administrators(L"S-1-5-32-544");
    SID_AND_ATTRIBUTES disable{administrators.sid, 0};
    token_handle restricted;
    // Administrators is passed as a SID to disable, which makes it deny-only in the copy. The copy
    // is a primary token, so it is duplicated below as an impersonation token, which
    // SetThreadToken requires.
    if (!CreateRestrictedToken(process.value, 0, 1, &disable, 0, nullptr, 0, nullptr, &restricted.value))
        GTEST_SKIP() << "CreateRestrictedToken is refused here (error " << GetLastError() << ")";
    token_handle impersonation;
    ASSERT_TRUE(DuplicateTokenEx(restricted.value, TOKEN_QUERY | TOKEN_IMPERSONATE, nullptr, SecurityImpersonation,
                                 TokenImpersonation, &impersonation.value));
    ASSERT_TRUE(SetThreadToken(nullptr, impersonation.value));
    const bool direct = DirectAdministratorMembership();
    const bool answer = ov::IsAdministrator();
    // Reverting happens before any skip or check, so the thread never leaves the test still
    // wearing the restricted token.
    ASSERT_TRUE(RevertToSelf());
    if (direct)
        GTEST_SKIP() << "Wine ignores deny-only groups of a restricted token: CheckTokenMembership "
                        "still reports Administrators, so the non-administrator path cannot be "
                        "reached (Wine's user is always an administrator)";
    EXPECT_FALSE(answer);
    EXPECT_TRUE(ov::IsAdministrator()); // and yes again once the thread wears its own token
}

// ------------------------------------------------------------------------------------------
// Privileges

// The privileges of the process token: LUID and attributes, in the token's order.
std::vector<LUID_AND_ATTRIBUTES> ProcessPrivileges() {
    token_handle token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token.value))
        return {};
    DWORD size = 0;
    // The same two-call pattern as for TokenUser: ask for the size, then fill a DWORD-aligned
    // buffer of that size plus one DWORD.
    GetTokenInformation(token.value, TokenPrivileges, nullptr, 0, &size);
    std::vector<DWORD> buffer(size / sizeof(DWORD) + 1);
    if (!GetTokenInformation(token.value, TokenPrivileges, buffer.data(), DWORD(buffer.size() * sizeof(DWORD)), &size))
        return {};
    const auto* privileges = reinterpret_cast<TOKEN_PRIVILEGES*>(buffer.data());
    // Privileges is an array with PrivilegeCount elements, so the vector copies exactly that
    // range. Any failed call above gives an empty list instead.
    return {privileges->Privileges, privileges->Privileges + privileges->PrivilegeCount};
}

// Only the LUID's LowPart and the attributes are written, in the list's order. Two equal texts
// therefore also mean the same order.
std::string Describe(const std::vector<LUID_AND_ATTRIBUTES>& privileges) {
    std::ostringstream text;
    for (const auto& p : privileges)
        text << p.Luid.LowPart << ":" << p.Attributes << " ";
    return text.str();
}

// The attributes of a privilege in the process token; -1 when the token does not hold it.
long long PrivilegeAttributes(const wchar_t* name) {
    LUID luid{};
    if (!LookupPrivilegeValueW(nullptr, name, &luid))
        return -1;
    for (const auto& p : ProcessPrivileges())
        if (p.Luid.LowPart == luid.LowPart && p.Luid.HighPart == luid.HighPart)
            return p.Attributes;
    return -1;
}

TEST(EnablePrivilege, SwitchesBackupAndRestoreOnAndOff) {
    for (const wchar_t* name : {L"SeBackupPrivilege", L"SeRestorePrivilege"}) {
        SCOPED_TRACE(Narrow(name));
        const long long initial = PrivilegeAttributes(name);
        ASSERT_GE(initial, 0) << "the account does not hold the privilege";
        // Twice each way: switching to the state it already has is a separate path.
        for (const bool enable : {true, true, false, false, true}) {
            EXPECT_TRUE(ov::EnablePrivilege(name, enable)) << enable;
            const long long now = PrivilegeAttributes(name);
            EXPECT_EQ((now & SE_PRIVILEGE_ENABLED) != 0, enable) << "attributes " << now;
        }
        ASSERT_TRUE(ov::EnablePrivilege(name, (initial & SE_PRIVILEGE_ENABLED) != 0));
        EXPECT_EQ(PrivilegeAttributes(name), initial);
    }
}

TEST(EnablePrivilege, ReportsThePreviousStateAndLeavesTheTokenAsAsked) {
    // Every pair of states before and after: the answer tells the state before, the token
    // holds the asked one, and no other privilege moves.
    const wchar_t* name = L"SeBackupPrivilege";
    const long long initial = PrivilegeAttributes(name);
    ASSERT_GE(initial, 0) << "the account does not hold the privilege";
    for (const bool before : {false, true}) {
        for (const bool enable : {false, true}) {
            SCOPED_TRACE(testing::Message() << "before " << before << ", enable " << enable);
            ASSERT_TRUE(ov::EnablePrivilege(name, before));
            ASSERT_EQ((PrivilegeAttributes(name) & SE_PRIVILEGE_ENABLED) != 0, before);
            auto others = ProcessPrivileges();
            // The out-parameter starts as the opposite of the expected answer, so a call that
            // never writes it fails the check.
            bool was_enabled = !before;
            EXPECT_TRUE(ov::EnablePrivilege(name, enable, &was_enabled));
            EXPECT_EQ(was_enabled, before);
            EXPECT_EQ((PrivilegeAttributes(name) & SE_PRIVILEGE_ENABLED) != 0, enable);
            // The other privileges are untouched.
            auto now = ProcessPrivileges();
            LUID luid{};
            ASSERT_TRUE(LookupPrivilegeValueW(nullptr, name, &luid));
            // The privilege being changed is removed from both snapshots. What remains must be
            // identical in order and attributes, which proves only that one entry moved.
            auto drop = [&](std::vector<LUID_AND_ATTRIBUTES>& list) {
                std::erase_if(list, [&](const LUID_AND_ATTRIBUTES& p) {
                    return p.Luid.LowPart == luid.LowPart && p.Luid.HighPart == luid.HighPart;
                });
            };
            drop(others);
            drop(now);
            EXPECT_EQ(Describe(now), Describe(others));
        }
    }
    // Without the out-parameter, and a failed call leaves it untouched.
    EXPECT_TRUE(ov::EnablePrivilege(name, true));
    bool untouched = true;
    // A failed call is tried with the out-parameter preset to true and then to false. It must keep
    // whichever value it had, which shows it is not written on failure.
    EXPECT_FALSE(ov::EnablePrivilege(L"SeNoSuchThingPrivilege", false, &untouched));
    EXPECT_TRUE(untouched);
    untouched = false;
    EXPECT_FALSE(ov::EnablePrivilege(L"SeNoSuchThingPrivilege", false, &untouched));
    EXPECT_FALSE(untouched);
    ASSERT_TRUE(ov::EnablePrivilege(name, (initial & SE_PRIVILEGE_ENABLED) != 0));
    EXPECT_EQ(PrivilegeAttributes(name), initial);
}

TEST(EnablePrivilege, UnknownNameAnswersFalseAndChangesNothing) {
    const auto before = ProcessPrivileges();
    ASSERT_FALSE(before.empty());
    EXPECT_FALSE(ov::EnablePrivilege(L"SeNoSuchThingPrivilege", true));
    // An empty name must be refused in the same way as an unknown one.
    EXPECT_FALSE(ov::EnablePrivilege(L"", true));
    EXPECT_EQ(Describe(ProcessPrivileges()), Describe(before));
}

TEST(EnablePrivilege, PrivilegeNotHeldAnswersFalseAndChangesNothing) {
    const wchar_t* not_held = nullptr;
    for (const wchar_t* name : {L"SeCreateTokenPrivilege", L"SeTcbPrivilege", L"SeAssignPrimaryTokenPrivilege",
                                L"SeLockMemoryPrivilege", L"SeMachineAccountPrivilege", L"SeRelabelPrivilege",
                                L"SeTrustedCredManAccessPrivilege", L"SeSyncAgentPrivilege"}) {
        LUID luid{};
        // The test picks the first name the system knows but the process token lacks. Names the
        // system does not know at all are passed over, since those belong to the unknown-name
        // test.
        if (LookupPrivilegeValueW(nullptr, name, &luid) && PrivilegeAttributes(name) < 0) {
            not_held = name;
            break;
        }
    }
    if (!not_held)
        GTEST_SKIP() << "this account holds every privilege tried";
    const auto before = ProcessPrivileges();
    bool was_enabled = true;
    EXPECT_FALSE(ov::EnablePrivilege(not_held, true, &was_enabled)) << Narrow(not_held);
    // was_enabled started as true and must still be true, so a refused privilege leaves the
    // out-parameter unwritten.
    EXPECT_TRUE(was_enabled) << "untouched on failure";
    EXPECT_FALSE(ov::EnablePrivilege(not_held, false)) << Narrow(not_held);
    EXPECT_EQ(Describe(ProcessPrivileges()), Describe(before));
}

// ------------------------------------------------------------------------------------------
// File access

// One entry of an access list in a comparable text form: type, flags, mask, account.
struct entry {
    BYTE type;
    BYTE flags;
    DWORD mask;
    const wchar_t* sid;
};

// Gives, for example, "allow flags=0x0 mask=0x1f01ff S-1-5-32-545". std::hex stays in effect after
// the flags, so the mask is printed in hex too.
std::string EntryText(BYTE type, BYTE flags, DWORD mask, const std::wstring& sid) {
    std::ostringstream text;
    text << (type == ACCESS_ALLOWED_ACE_TYPE  ? "allow"
             : type == ACCESS_DENIED_ACE_TYPE ? "deny"
                                              : "?")
         << " flags=0x" << std::hex << int(flags) << " mask=0x" << mask << " " << Narrow(sid);
    return text.str();
}

std::vector<std::string> EntryTexts(const std::vector<entry>& entries) {
    std::vector<std::string> texts;
    for (const entry& e : entries)
        texts.push_back(EntryText(e.type, e.flags, e.mask, e.sid));
    return texts;
}

// The entries of a list in text form, in order.
std::vector<std::string> EntriesOf(PACL acl) {
    std::vector<std::string> entries;
    // A null list gives no entries. Every entry is read through the ACCESS_ALLOWED_ACE layout,
    // because a deny entry has the same header, mask and SidStart. An unreadable entry replaces
    // the whole result with a single marker, so any comparison fails.
    for (DWORD i = 0; acl && i < acl->AceCount; ++i) {
        void* ace = nullptr;
        if (!GetAce(acl, i, &ace))
            return {"unreadable entry"};
        const auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
        entries.push_back(EntryText(allowed->Header.AceType, allowed->Header.AceFlags, allowed->Mask,
                                    SidText(const_cast<DWORD*>(&allowed->SidStart))));
    }
    return entries;
}

// A list built by the system's own functions from entries.
struct built_acl {
    // 256 DWORDs give a 1024-byte list, which is room enough for the six-entry cases here.
    std::vector<DWORD> buffer = std::vector<DWORD>(256);
    bool ok = false;
    PACL get() { return reinterpret_cast<PACL>(buffer.data()); }
    explicit built_acl(const std::vector<entry>& entries) {
        if (!InitializeAcl(get(), DWORD(buffer.size() * sizeof(DWORD)), ACL_REVISION))
            return;
        for (const entry& e : entries) {
            // The Add functions copy the SID into the list, so this temporary may be freed at the
            // end of each pass.
            const sid_from_text sid(e.sid);
            const BOOL added = e.type == ACCESS_ALLOWED_ACE_TYPE
                                   ? AddAccessAllowedAceEx(get(), ACL_REVISION, e.flags, e.mask, sid.sid)
                                   : AddAccessDeniedAceEx(get(), ACL_REVISION, e.flags, e.mask, sid.sid);
            if (!added)
                return;
        }
        // ok becomes true only when the list was initialised and every entry was added. Callers
        // assert it before using get().
        ok = true;
    }
};

// A file's list as read back: present, its entries, and the descriptor's control bits.
struct file_dacl {
    bool read = false;
    // A descriptor may report a list present with a null pointer, which is a null DACL. That
    // counts as having no list, and entries stays empty.
    bool present = false;
    std::vector<std::string> entries;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
};

file_dacl ReadFileDacl(const std::wstring& path) {
    file_dacl result;
    DWORD size = 0;
    // The first call only reports the size. The buffer is in DWORDs so the descriptor it receives
    // is aligned.
    GetFileSecurityW(path.c_str(), DACL_SECURITY_INFORMATION, nullptr, 0, &size);
    std::vector<DWORD> buffer(size / sizeof(DWORD) + 1);
    if (!GetFileSecurityW(path.c_str(), DACL_SECURITY_INFORMATION, buffer.data(), DWORD(buffer.size() * sizeof(DWORD)),
                          &size))
        return result;
    BOOL present = FALSE, defaulted = FALSE;
    PACL dacl = nullptr;
    DWORD revision = 0;
    if (!GetSecurityDescriptorDacl(buffer.data(), &present, &dacl, &defaulted) ||
        !GetSecurityDescriptorControl(buffer.data(), &result.control, &revision))
        return result;
    result.read = true;
    result.present = present && dacl;
    if (result.present)
        result.entries = EntriesOf(dacl);
    return result;
}

// Writes a list (or no list at all) with the given control bits to a file.
bool WriteFileDacl(const std::wstring& path, const std::vector<entry>* entries, SECURITY_DESCRIPTOR_CONTROL control) {
    // Even with no entries a list is built, so the call still fails if InitializeAcl fails.
    built_acl acl(entries ? *entries : std::vector<entry>{});
    if (!acl.ok)
        return false;
    SECURITY_DESCRIPTOR descriptor;
    InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION);
    // With entries null, the descriptor says a list is present but its pointer is null. The file
    // then has no list at all, which is the has_list false case.
    SetSecurityDescriptorDacl(&descriptor, TRUE, entries ? acl.get() : nullptr, FALSE);
    if (control)
        SetSecurityDescriptorControl(&descriptor, control, control);
    return SetFileSecurityW(path.c_str(), DACL_SECURITY_INFORMATION, &descriptor) != FALSE;
}

// An empty file in the scratch folder.
std::wstring NewFile(const ovtest::ScratchFolder& folder, const std::wstring& name) {
    const std::wstring file = folder / name;
    // CREATE_ALWAYS makes an empty file, replacing any earlier one. The path is returned even when
    // creation failed, and the later read-back assertions then stop the test.
    HANDLE handle = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE)
        CloseHandle(handle);
    return file;
}

// INHERITED_ACE marks an entry as coming from the parent. folder_inherit marks an entry that
// passes on to both files and subfolders.
constexpr BYTE inherited = INHERITED_ACE;
constexpr BYTE folder_inherit = OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE;
constexpr BYTE allow = ACCESS_ALLOWED_ACE_TYPE;
constexpr BYTE deny = ACCESS_DENIED_ACE_TYPE;
constexpr DWORD full = FILE_ALL_ACCESS;
constexpr DWORD read_execute = FILE_GENERIC_READ | FILE_GENERIC_EXECUTE;
// The well-known SIDs of Users, Administrators, the local system account and Everyone.
const wchar_t* const users = L"S-1-5-32-545";
const wchar_t* const admins = L"S-1-5-32-544";
const wchar_t* const system_account = L"S-1-5-18";
const wchar_t* const everyone = L"S-1-1-0";

struct grant_case {
    const char* label;
    // When has_list is false, the old descriptor carries no list and `before` is ignored.
    bool has_list;
    std::vector<entry> before;
    SECURITY_DESCRIPTOR_CONTROL control;
    DWORD mask;
    // The expected list after granting mask to Users, in order.
    std::vector<entry> after;
    SECURITY_DESCRIPTOR_CONTROL control_kept; // the bits of `control` that must stay
};

const std::vector<grant_case>& GrantCases() {
    // The expected lists show the rule. Every Users entry, whether allowed, denied, own or
    // inherited, is removed. One allowed Users entry with the mask is then placed after the
    // remaining own entries and before the first inherited entry. In case one, Users' own
    // read_execute entry and its inherited entry both go, and the new entry lands between the deny
    // entry and the system account's inherited entry.
    static const std::vector<grant_case> cases = {
        {"automatically inherited list with own and inherited Users entries",
         true,
         {{allow, folder_inherit, full, admins},
          {allow, 0, read_execute, users},
          {deny, 0, FILE_WRITE_DATA, everyone},
          {allow, inherited, full, system_account},
          {allow, inherited, read_execute, users},
          {allow, inherited | OBJECT_INHERIT_ACE, full, admins}},
         SE_DACL_AUTO_INHERITED,
         ov::SharedFileAccess,
         {{allow, folder_inherit, full, admins},
          {deny, 0, FILE_WRITE_DATA, everyone},
          {allow, 0, ov::SharedFileAccess, users},
          {allow, inherited, full, system_account},
          {allow, inherited | OBJECT_INHERIT_ACE, full, admins}},
         SE_DACL_AUTO_INHERITED},
        {"protected list",
         true,
         {{allow, 0, full, system_account}, {allow, 0, read_execute, users}, {allow, 0, full, admins}},
         SE_DACL_PROTECTED,
         read_execute | DELETE,
         {{allow, 0, full, system_account}, {allow, 0, full, admins}, {allow, 0, read_execute | DELETE, users}},
         SE_DACL_PROTECTED},
        {"denying Users entry replaced, no inherited entries",
         true,
         {{deny, 0, DELETE, users}, {allow, 0, full, admins}},
         0,
         ov::SharedFileAccess,
         {{allow, 0, full, admins}, {allow, 0, ov::SharedFileAccess, users}},
         0},
        {"only inherited entries",
         true,
         {{allow, inherited, full, system_account}, {allow, inherited, full, users}},
         SE_DACL_AUTO_INHERITED,
         ov::SharedFileAccess,
         {{allow, 0, ov::SharedFileAccess, users}, {allow, inherited, full, system_account}},
         SE_DACL_AUTO_INHERITED},
        {"empty list", true, {}, 0, ov::SharedFileAccess, {{allow, 0, ov::SharedFileAccess, users}}, 0},
        {"no list at all", false, {}, 0, ov::SharedFileAccess, {{allow, 0, ov::SharedFileAccess, users}}, 0},
    };
    return cases;
}

// The list itself, built from real lists by the system's functions.
class GrantListCase : public ::testing::TestWithParam<size_t> {};

TEST_P(GrantListCase, PlacesOneUsersEntryBetweenOwnAndInheritedEntries) {
    const grant_case& c = GrantCases()[GetParam()];
    SCOPED_TRACE(c.label);
    built_acl old_list(c.before);
    ASSERT_TRUE(old_list.ok);
    const sid_from_text users_sid(users);
    const ov::access_list granted =
        ov::security_detail::ListGrantingAccess(c.has_list ? old_list.get() : nullptr, users_sid.sid, c.mask);
    ASSERT_TRUE(granted);
    EXPECT_TRUE(IsValidAcl(granted.get()));
    EXPECT_EQ(EntriesOf(granted.get()), EntryTexts(c.after));

    // Granting again to the result changes nothing: still exactly one Users entry.
    const ov::access_list again = ov::security_detail::ListGrantingAccess(granted.get(), users_sid.sid, c.mask);
    EXPECT_EQ(EntriesOf(again.get()), EntryTexts(c.after));
}

// GrantCases is a function-local static, so its size is ready while the parameter range is built
// during static registration.
INSTANTIATE_TEST_SUITE_P(Lists, GrantListCase, ::testing::Range<size_t>(0, GrantCases().size()));

TEST(GrantFileAccess, KeepsAutomaticInheritanceElseProtection) {
    struct row {
        SECURITY_DESCRIPTOR_CONTROL old_control, expected;
    };
    // The rows show the rule. Old SE_DACL_AUTO_INHERITED gives SE_DACL_AUTO_INHERIT_REQ plus
    // SE_DACL_AUTO_INHERITED, and it wins even when SE_DACL_PROTECTED is also set. Otherwise
    // SE_DACL_PROTECTED is kept. SE_DACL_PRESENT, SE_DACL_AUTO_INHERIT_REQ alone, and the SACL
    // bits all give 0.
    for (const row& r :
         {row{0, 0}, row{SE_DACL_PRESENT, 0},
          row{SE_DACL_AUTO_INHERITED, SE_DACL_AUTO_INHERIT_REQ | SE_DACL_AUTO_INHERITED},
          row{SE_DACL_PROTECTED, SE_DACL_PROTECTED},
          row{SE_DACL_AUTO_INHERITED | SE_DACL_PROTECTED, SE_DACL_AUTO_INHERIT_REQ | SE_DACL_AUTO_INHERITED},
          row{SE_DACL_AUTO_INHERIT_REQ, 0}, row{SE_SACL_AUTO_INHERITED | SE_SACL_PROTECTED, 0}}) {
        EXPECT_EQ(ov::security_detail::InheritanceControlFor(r.old_control), r.expected) << std::hex << r.old_control;
    }
}

// The descriptor GrantFileAccess writes, built from the old descriptor's parts: checked as data,
// since Wine keeps no access lists on files.
TEST_P(GrantListCase, TheDescriptorCarriesTheGrantingListAndTheInheritanceBits) {
    const grant_case& c = GrantCases()[GetParam()];
    SCOPED_TRACE(c.label);
    built_acl old_list(c.before);
    // A descriptor without a list may still hand back a pointer: it must not be used.
    built_acl decoy({{allow, 0, full, admins}, {deny, 0, DELETE, everyone}});
    ASSERT_TRUE(old_list.ok && decoy.ok);
    const sid_from_text users_sid(users);
    SECURITY_DESCRIPTOR_CONTROL expected_bits = 0;
    // These expected bits follow the same rule as InheritanceControlFor in the table test above.
    if (c.control & SE_DACL_AUTO_INHERITED)
        expected_bits = SE_DACL_AUTO_INHERIT_REQ | SE_DACL_AUTO_INHERITED;
    else if (c.control & SE_DACL_PROTECTED)
        expected_bits = SE_DACL_PROTECTED;

    ov::security_detail::granting_descriptor granted = ov::security_detail::DescriptorGrantingAccess(
        c.has_list, c.has_list ? old_list.get() : decoy.get(), c.control, users_sid.sid, c.mask);
    // Moved, as a caller may: the descriptor still points at its own list.
    const ov::security_detail::granting_descriptor moved = std::move(granted);
    auto* descriptor = const_cast<SECURITY_DESCRIPTOR*>(&moved.descriptor);
    EXPECT_TRUE(IsValidSecurityDescriptor(descriptor));
    BOOL present = FALSE, defaulted = TRUE;
    PACL list = nullptr;
    ASSERT_TRUE(GetSecurityDescriptorDacl(descriptor, &present, &list, &defaulted));
    EXPECT_TRUE(present);
    EXPECT_FALSE(defaulted);
    EXPECT_EQ(list, moved.list.get());
    EXPECT_EQ(EntriesOf(list), EntryTexts(c.after));
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ASSERT_TRUE(GetSecurityDescriptorControl(descriptor, &control, &revision));
    EXPECT_EQ(control & (SE_DACL_AUTO_INHERIT_REQ | SE_DACL_AUTO_INHERITED | SE_DACL_PROTECTED), expected_bits)
        << std::hex << control;
    // SE_SELF_RELATIVE must be clear, because the descriptor holds pointers to its parts rather
    // than offsets.
    EXPECT_EQ(control & SE_SELF_RELATIVE, 0) << "an absolute descriptor";
}

TEST(GrantFileAccess, TheDescriptorKeepsAutomaticInheritanceOverProtection) {
    const sid_from_text users_sid(users);
    built_acl empty({});
    ASSERT_TRUE(empty.ok);
    // SE_SACL_PROTECTED is passed as well, to show that only DACL bits carry over. Apart from
    // SE_DACL_PRESENT, the result holds just the two auto-inheritance bits.
    const auto granted = ov::security_detail::DescriptorGrantingAccess(
        true, empty.get(), SE_DACL_AUTO_INHERITED | SE_DACL_PROTECTED | SE_SACL_PROTECTED, users_sid.sid,
        ov::SharedFileAccess);
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ASSERT_TRUE(
        GetSecurityDescriptorControl(const_cast<SECURITY_DESCRIPTOR*>(&granted.descriptor), &control, &revision));
    EXPECT_EQ(control & ~SE_DACL_PRESENT, SE_DACL_AUTO_INHERIT_REQ | SE_DACL_AUTO_INHERITED) << std::hex << control;
}

// The whole operation on real files, read back through GetFileSecurityW.
class GrantFileCase : public ::testing::TestWithParam<size_t> {};

TEST_P(GrantFileCase, WritesTheListToTheFile) {
    const grant_case& c = GrantCases()[GetParam()];
    SCOPED_TRACE(c.label);
    ovtest::ScratchFolder folder(L"security");
    const std::wstring file = NewFile(folder, L"shared.dat");
    // The old list and control bits are written first, through the test's own helper, so
    // GrantFileAccess starts from a known descriptor.
    ASSERT_TRUE(WriteFileDacl(file, c.has_list ? &c.before : nullptr, c.control)) << GetLastError();

    // Judge the module only where the system keeps what is written.
    const file_dacl written = ReadFileDacl(file);
    ASSERT_TRUE(written.read);
    // The file is compared with what was written. If the system changed the list or dropped the
    // bits, the module cannot be judged on this system.
    if ((c.has_list && written.entries != EntryTexts(c.before)) || (!c.has_list && written.present))
        GTEST_SKIP() << "this system does not keep a file's access list (Wine 8 turns it into "
                        "Unix permission bits and reads back a list made from them)";
    if ((written.control & c.control) != c.control)
        GTEST_SKIP() << "this system does not keep the list's control bits 0x" << std::hex << c.control
                     << " (read back 0x" << written.control << ")";

    ASSERT_TRUE(ov::GrantFileAccess(file, c.mask));
    const file_dacl granted = ReadFileDacl(file);
    ASSERT_TRUE(granted.read);
    EXPECT_TRUE(granted.present);
    EXPECT_EQ(granted.entries, EntryTexts(c.after));
    // Only the bits listed in control_kept must survive. A list that was not protected must not
    // come back protected.
    EXPECT_EQ(granted.control & c.control_kept, c.control_kept);
    if (!(c.control & SE_DACL_PROTECTED)) {
        EXPECT_EQ(granted.control & SE_DACL_PROTECTED, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, GrantFileCase, ::testing::Range<size_t>(0, GrantCases().size()));

TEST(GrantFileAccess, SucceedsOnAFileWithItsDefaultListAndKeepsItsContent) {
    ovtest::ScratchFolder folder(L"security");
    const std::wstring file = NewFile(folder, L"data.bin");
    {
        HANDLE handle =
            CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(handle, INVALID_HANDLE_VALUE);
        DWORD written = 0;
        WriteFile(handle, "abc", 3, &written, nullptr);
        CloseHandle(handle);
    }
    const file_dacl before = ReadFileDacl(file);
    ASSERT_TRUE(before.read);
    ASSERT_TRUE(ov::GrantFileAccess(file, ov::SharedFileAccess));
    const file_dacl after = ReadFileDacl(file);
    ASSERT_TRUE(after.read);
    // The file's own entries are all still there, in their order.
    std::vector<std::string> kept;
    // Entries naming the Users SID are removed from both snapshots. Everything else must be
    // unchanged in content and order, because the module only replaces Users' entries.
    for (const std::string& e : after.entries)
        if (e.find(Narrow(users)) == std::string::npos)
            kept.push_back(e);
    std::vector<std::string> expected_kept;
    for (const std::string& e : before.entries)
        if (e.find(Narrow(users)) == std::string::npos)
            expected_kept.push_back(e);
    EXPECT_EQ(kept, expected_kept);

    HANDLE handle = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    char content[4] = {};
    DWORD read = 0;
    ReadFile(handle, content, 3, &read, nullptr);
    CloseHandle(handle);
    // The data read back must be the same three bytes written before the grant.
    EXPECT_EQ(std::string(content, read), "abc");
}

TEST(GrantFileAccess, MissingFileAnswersFalseAndCreatesNothing) {
    ovtest::ScratchFolder folder(L"security");
    const std::wstring missing = folder.path() + L"\\missing.dat";
    // A missing file must give false, and the grant must not create the file as a side effect. An
    // empty path must also give false.
    EXPECT_FALSE(ov::GrantFileAccess(missing, ov::SharedFileAccess));
    EXPECT_EQ(GetFileAttributesW(missing.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_FALSE(ov::GrantFileAccess(L"", ov::SharedFileAccess));
}

} // namespace
