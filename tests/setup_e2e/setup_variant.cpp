/*
 * Builds a copy of the setup program whose payload resource is replaced, so tests can run the same
 * program on other archives.
 */
#include "tests/setup_e2e/setup_variant.hpp"

#include <windows.h>

#include <stdexcept>

namespace e2e {

void MakeSetupWithPayload(const std::wstring& copy, const std::string& payload) {
    if (!CopyFileW(SETUP_EXE, copy.c_str(), FALSE))
        throw std::runtime_error("Setup.exe cannot be copied");
    // The copy keeps the source's attributes, so a read-only flag is cleared before the resources
    // are written.
    SetFileAttributesW(copy.c_str(), FILE_ATTRIBUTE_NORMAL);
    HANDLE update = BeginUpdateResourceW(copy.c_str(), FALSE);
    if (!update)
        throw std::runtime_error("the copy's resources cannot be opened for update");
    const BOOL replaced =
        UpdateResourceW(update, MAKEINTRESOURCEW(260), MAKEINTRESOURCEW(134), MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL),
                        const_cast<char*>(payload.data()), DWORD(payload.size()));
    // Passing !replaced as the discard flag drops the pending update when UpdateResourceW failed.
    if (!EndUpdateResourceW(update, !replaced) || !replaced)
        throw std::runtime_error("the copy's payload cannot be replaced");
}

} // namespace e2e
