// The identity of the product the setup program installs: the only place its constants are
// compiled in. They come from the product's project file (demo/vestrilo.ovproj for the demo
// product), which the build turns into product_identity.h in the setup program's build folder
// (cmake/SetupProgram.cmake); each setup program compiles this file with its own header and
// links it before the libraries, so that one set of library objects serves every product.
#include "support/identity.hpp"

#include "product_identity.h"

namespace ov {

extern const wchar_t product_name[] = L"" OV_PRODUCT_NAME;
extern const wchar_t product_title[] = L"" OV_PRODUCT_TITLE;
extern const wchar_t short_version_text[] = L"" OV_PRODUCT_VERSION_TEXT;
extern const std::uint16_t version_parts[4] = {OV_PRODUCT_VERSION_PARTS};
extern const wchar_t maker_folder[] = L"" OV_PRODUCT_PUBLISHER;
extern const wchar_t uninstall_key_name[] = L"" OV_PRODUCT_KEY_NAME;
extern const wchar_t maker_about_url[] = L"" OV_PRODUCT_ABOUT_URL;
extern const wchar_t maker_help_url[] = L"" OV_PRODUCT_HELP_URL;
extern const wchar_t maker_update_url[] = L"" OV_PRODUCT_UPDATE_URL;
extern const wchar_t maker_telephone[] = L"" OV_PRODUCT_PHONE;
extern const std::uint64_t own_version_number =
    PackVersion(version_parts[0], version_parts[1], version_parts[2], version_parts[3]);

} // namespace ov
