/*
 * A file-scope pointer tracks the most recently constructed area; the destructor clears it only if
 * it still names this area, then deletes each listed file before removing the folder.
 */
#include "engine/temp_area.hpp"

#include <windows.h>

namespace ov {
namespace {

TempArea* active_area = nullptr;

} // namespace

TempArea::TempArea(std::wstring folder) : folder_(std::move(folder)) { active_area = this; }

TempArea::~TempArea() {
    if (active_area == this)
        active_area = nullptr;
    for (const std::wstring& file : files_)
        DeleteFileW(file.c_str());
    if (!folder_.empty())
        RemoveDirectoryW(folder_.c_str());
}

TempArea* TempArea::Active() { return active_area; }

} // namespace ov
