// The numbers and short texts the installation shows: the progress position and the code
// texts of a failed installation.
#include "engine/install_sequence.hpp"

#include "payload/compress_error.hpp"

#include <cmath>
#include <cstdio>

namespace ov {

int ProgressPercent(std::uint64_t done, std::uint64_t total) {
    // Every archive has a header, so the extraction never reports a zero total; nothing to do
    // is all done.
    if (total == 0 || done >= total)
        return 100;
    const double percent = std::floor(static_cast<double>(done) / static_cast<double>(total) * 100.0 + 0.5);
    // A full bar must mean the last byte is in place.
    return percent >= 100.0 ? 99 : static_cast<int>(percent);
}

std::wstring FailureCodeText(const std::error_code& code) {
    wchar_t text[32] = {};
    const unsigned value = static_cast<unsigned>(code.value());
    if (code.category() == std::system_category())
        std::swprintf(text, 32, L"1:%08X", value);
    else if (code.category() == std::generic_category())
        std::swprintf(text, 32, L"2:%08X", value);
    else if (code.category() == compress_category())
        std::swprintf(text, 32, L"%d", code.value());
    else
        return L"7";
    return text;
}

std::wstring FolderCodeText(DWORD error, const wchar_t* operation) {
    wchar_t text[48] = {};
    std::swprintf(text, 48, L"%08x (%ls)", static_cast<unsigned>(error), operation);
    return text;
}

std::wstring TempPathCodeText(DWORD error) { return FolderCodeText(error, L"GetTempPath"); }

} // namespace ov
