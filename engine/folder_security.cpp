#include "engine/folder_security.hpp"

#include <sddl.h>

namespace ov {
namespace {

// Security attributes for a descriptor text, made once and kept for the life of the process.
struct KeptSecurity {
    SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE};
    explicit KeptSecurity(const wchar_t* text) {
        if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(text, SDDL_REVISION_1,
                                                                  &attributes.lpSecurityDescriptor, nullptr))
            attributes.lpSecurityDescriptor = nullptr;
    }
    SECURITY_ATTRIBUTES* get() { return attributes.lpSecurityDescriptor ? &attributes : nullptr; }
};

} // namespace

SECURITY_ATTRIBUTES* CreatedFolderSecurity() {
    static KeptSecurity security(CreatedFolderSecurityText);
    return security.get();
}

SECURITY_ATTRIBUTES* BackupFolderSecurity() {
    static KeptSecurity security(BackupFolderSecurityText);
    return security.get();
}

} // namespace ov
