// Test helper (Windows, header-only): a start-menu folder of the test's own inside the machine's
// Programs folder, the only place an earlier installation's start-menu folder is taken from.
// Made by the constructor, removed with what it holds by the destructor.
#pragma once

#include <windows.h>
#include <shlobj.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace ovtest {

class ProgramsSubfolder {
public:
    explicit ProgramsSubfolder(const std::wstring& name) {
        wchar_t programs[MAX_PATH] = {};
        if (SHGetSpecialFolderPathW(nullptr, programs, CSIDL_COMMON_PROGRAMS, TRUE))
            path_ = std::wstring(programs) + L"\\" + name + L" " + std::to_wstring(GetCurrentProcessId());
        if (!path_.empty())
            SHCreateDirectoryExW(nullptr, path_.c_str(), nullptr);
    }
    ~ProgramsSubfolder() {
        std::error_code ignored;
        if (!path_.empty())
            std::filesystem::remove_all(path_, ignored);
    }
    ProgramsSubfolder(const ProgramsSubfolder&) = delete;
    ProgramsSubfolder& operator=(const ProgramsSubfolder&) = delete;

    const std::wstring& path() const { return path_; }

private:
    std::wstring path_;
};

} // namespace ovtest
