// The product's places on this machine (see ProductPlaces), and the checks of the folders an
// uninstall log's header names: both come from a file that may have been changed.
#pragma once

#include "engine/product_places.hpp"

#include <string>

namespace ov {

struct ProductPlaceNames {
    std::wstring install_folder;     // the installation folder, already accepted
    std::wstring shortcut_folder;    // the start-menu folder, already accepted, or empty
    std::wstring maker_folder;       // the maker's folder below the shared-data folders
    std::wstring product_name;       // carried by the product's desktop link and samples folder
    std::wstring uninstall_key_name; // the product's subkey of the Uninstall key
};

// The installation folder, the start-menu folder, the maker's folder below the machine's and
// the user's application-data folders, the machine's and the user's desktops.
ProductPlaces MachineProductPlaces(const ProductPlaceNames& names);

// The installation folder a log's header names, when the log lies in it (or below it);
// otherwise the log's own folder, which is where the installation put it.
std::wstring AcceptedInstallFolder(const std::wstring& logged, const std::wstring& log_folder);

// The start-menu folder a log's header names, when it lies inside the machine's or the
// user's Programs folder; otherwise empty.
std::wstring AcceptedShortcutFolder(const std::wstring& logged);

std::u16string ToUtf16(const std::wstring& text);

} // namespace ov
