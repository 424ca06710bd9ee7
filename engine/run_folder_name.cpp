// Windows XP has no bcrypt.dll: the random UUID takes its bytes from CryptGenRandom (advapi32).
#define BOOST_UUID_RANDOM_PROVIDER_FORCE_WINCRYPT
#include "engine/run_folder_name.hpp"

#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid.hpp>
#include <boost/uuid/uuid_io.hpp>

#include <exception>

namespace ov {

std::wstring NewRunFolderName() {
    try {
        boost::uuids::random_generator generate;
        return L"orvane_{" + boost::uuids::to_wstring(generate()) + L"}";
    } catch (const std::exception&) {
        return {}; // no random source (the system's error stays in GetLastError)
    }
}

} // namespace ov
