// The name of one installation's temporary folder: "orvane_{" + a new random UUID + "}".
#pragma once

#include <string>

namespace ov {

// A new name at every call, with the UUID in its 36-character lower-case form; empty when
// the system gives no random bytes.
std::wstring NewRunFolderName();

} // namespace ov
