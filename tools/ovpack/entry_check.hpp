// What the installer refuses in an archive entry, checked by the maker's tool with the
// payload library's own rules: a destination that does not begin with a known placeholder or
// leaves its folder, and a source whose file name cannot be created. An archive with such an
// entry fails every installation, so build and verify refuse it and extract names it.
#pragma once

#include "payload/payload_entry.hpp"

#include <cstddef>
#include <string>

namespace ov::tools {

// Why the installer would refuse `entry`, or an empty string when it would place it.
std::string installer_refusal(const stored_entry& entry);

// "entry N ("SOURCE" to "DESTINATION")", N counted from 1.
std::string describe_entry(std::size_t index, const stored_entry& entry);

} // namespace ov::tools
