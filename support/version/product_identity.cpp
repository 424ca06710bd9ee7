// The version of the product the setup program installs. The only place it is compiled in: a
// build of another version (an older setup program for update tests, for example) compiles this
// file again with OV_PRODUCT_VERSION_PARTS and OV_PRODUCT_SHORT_VERSION defined and links it
// before the libraries.
#include "support/identity.hpp"

#ifndef OV_PRODUCT_VERSION_PARTS
#define OV_PRODUCT_VERSION_PARTS 1, 22, 0, 1
#endif
#ifndef OV_PRODUCT_SHORT_VERSION
#define OV_PRODUCT_SHORT_VERSION L"1.22"
#endif

namespace ov {

extern const wchar_t short_version_text[] = OV_PRODUCT_SHORT_VERSION;
extern const std::uint16_t version_parts[4] = {OV_PRODUCT_VERSION_PARTS};
extern const std::uint64_t own_version_number =
    PackVersion(version_parts[0], version_parts[1], version_parts[2], version_parts[3]);

} // namespace ov
