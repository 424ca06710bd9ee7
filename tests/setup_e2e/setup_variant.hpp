// Copies of Setup.exe that carry another payload: the same program with its archive resource
// (type 260, name 134) replaced, as a maker would build it with another manifest. Damaged
// archives, other products' files and large payloads are made this way without building the
// program again.
#pragma once

#include <string>

namespace e2e {

// Copies SETUP_EXE to `copy` and replaces its payload by `payload` (the archive's bytes).
// Throws std::runtime_error when the copy or the resource update fails.
void MakeSetupWithPayload(const std::wstring& copy, const std::string& payload);

} // namespace e2e
