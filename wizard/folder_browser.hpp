// The folder browser of the folder pages.
#pragma once

#include <string>

namespace ov {

std::wstring browse_folder(const std::wstring& initial, const std::wstring& sub_folder, const std::wstring& title);
std::wstring browse_program_folder(const std::wstring& initial, const std::wstring& sub_folder,
                                   const std::wstring& title);

} // namespace ov
