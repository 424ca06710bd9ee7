// The one scratch folder of the tests (portable, header-only): a fresh folder below the
// temporary folder, named after the test's tag, the process and a number, removed with
// everything in it (read-only entries too) when the object goes.
//
//   ovtest::ScratchFolder scratch(L"sequence");
//   WriteSomething(scratch / L"Orvane & Drey\\Vestrilo 1");   // Windows-style text paths
//   extract(..., scratch.folder() / "installed");              // std::filesystem paths
#pragma once

#include <atomic>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace ovtest {

// Removes a folder tree, making read-only entries writable first; missing is fine.
inline void RemoveScratchTree(const std::filesystem::path& root) {
    std::error_code ignored;
    if (!std::filesystem::exists(std::filesystem::symlink_status(root, ignored)))
        return;
    for (std::filesystem::recursive_directory_iterator it(root, ignored), end; !ignored && it != end;
         it.increment(ignored))
        if (!it->is_symlink())
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_write,
                                         std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(root, ignored);
}

class ScratchFolder {
public:
    // `tag` names the test in the folder's name (any characters the file system takes).
    explicit ScratchFolder(const std::filesystem::path& tag) {
        static std::atomic<unsigned> count{0};
#ifdef _WIN32
        const unsigned long process = GetCurrentProcessId();
#else
        const unsigned long process = static_cast<unsigned long>(getpid());
#endif
        const std::filesystem::path base = std::filesystem::temp_directory_path();
        for (int attempt = 0;; ++attempt) {
            // Joined in the native form: no conversion through the C library's locale.
            std::filesystem::path name("ovtest-");
            name += tag;
            name += "-" + std::to_string(process) + "-" + std::to_string(count++);
            folder_ = base / name;
            std::error_code error;
            if (std::filesystem::create_directory(folder_, error))
                break;
            if (error || attempt > 1000)
                throw std::runtime_error("cannot create a scratch folder");
        }
#ifdef _WIN32
        path_ = folder_.wstring();
#endif
    }
    ~ScratchFolder() { RemoveScratchTree(folder_); }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& folder() const { return folder_; }
#ifdef _WIN32
    // The folder as text, and a path below it joined with a backslash.
    const std::wstring& path() const { return path_; }
    std::wstring operator/(const std::wstring& relative) const { return path_ + L"\\" + relative; }
#endif

private:
    std::filesystem::path folder_;
#ifdef _WIN32
    std::wstring path_;
#endif
};

} // namespace ovtest
