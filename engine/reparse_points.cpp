#include "engine/reparse_points.hpp"

namespace ov {
namespace {

// The reparse tags that stand for another name carry this bit (IsReparseTagNameSurrogate).
constexpr DWORD NameSurrogateBit = 0x20000000;

bool IsLink(const std::wstring& path, DWORD attributes) {
    if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return false;
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW(path.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return true; // a reparse point whose kind cannot be read is not trusted
    FindClose(search);
    // A reparse point without a tag does not exist on Windows; a system that reports one
    // stands a link there.
    return found.dwReserved0 == 0 || (found.dwReserved0 & NameSurrogateBit) != 0;
}

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// Where the first component below the root begins: after "C:\" or "\\server\share\".
std::size_t FirstComponent(const std::wstring& path) {
    if (path.size() >= 3 && path[1] == L':' && IsSeparator(path[2]))
        return 3;
    if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
        std::size_t at = 2;
        for (int part = 0; part < 2 && at < path.size(); ++part) {
            while (at < path.size() && !IsSeparator(path[at]))
                ++at;
            ++at;
        }
        return at;
    }
    return 0;
}

} // namespace

bool IsReachedThroughLink(const std::wstring& path) {
    std::size_t at = FirstComponent(path);
    while (at < path.size()) {
        std::size_t end = at;
        while (end < path.size() && !IsSeparator(path[end]))
            ++end;
        if (end > at) {
            const std::wstring part = path.substr(0, end);
            const DWORD attributes = GetFileAttributesW(part.c_str());
            if (attributes == INVALID_FILE_ATTRIBUTES)
                return false;
            if (IsLink(part, attributes))
                return true;
        }
        at = end + 1;
    }
    return false;
}

} // namespace ov
