#include "engine/product_places.hpp"

#include <algorithm>
#include <cwctype>

namespace ov {
namespace {

constexpr std::size_t MaxPathLength = 260;

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

char16_t Folded(char16_t c) {
    if (c < 0x80)
        return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
    return static_cast<char16_t>(std::towupper(static_cast<wint_t>(c)));
}

bool SameText(std::u16string_view a, std::u16string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char16_t x, char16_t y) { return Folded(x) == Folded(y); });
}

bool ContainsText(std::u16string_view text, std::u16string_view part) {
    if (part.empty() || part.size() > text.size())
        return false;
    for (std::size_t at = 0; at + part.size() <= text.size(); ++at)
        if (SameText(text.substr(at, part.size()), part))
            return true;
    return false;
}

// The components of a path, the drive ("C:") first; empty ones (a trailing separator) dropped.
std::vector<std::u16string_view> Components(std::u16string_view path) {
    std::vector<std::u16string_view> parts;
    std::size_t begin = 0;
    while (begin <= path.size()) {
        std::size_t end = begin;
        while (end < path.size() && !IsSeparator(path[end]))
            ++end;
        if (end > begin)
            parts.push_back(path.substr(begin, end - begin));
        begin = end + 1;
    }
    return parts;
}

// CON, PRN, AUX, NUL, COM1 to COM9 and LPT1 to LPT9, with or without an extension, name a
// device wherever they stand.
bool IsDeviceName(std::u16string_view name) {
    const std::u16string_view base = name.substr(0, name.find(u'.'));
    for (std::u16string_view device : {u"CON", u"PRN", u"AUX", u"NUL"})
        if (SameText(base, device))
            return true;
    return base.size() == 4 && (SameText(base.substr(0, 3), u"COM") || SameText(base.substr(0, 3), u"LPT")) &&
           base[3] >= u'1' && base[3] <= u'9';
}

bool IsValidComponent(std::u16string_view name) {
    if (name.empty() || name == u"." || name == u".." || IsDeviceName(name))
        return false;
    if (name.back() == u'.' || name.back() == u' ')
        return false;
    for (char16_t c : name)
        if (c < 0x20 || std::u16string_view(u"<>:\"|?*").find(c) != std::u16string_view::npos)
            return false;
    return true;
}

// Whether the first components of `path` are those of `folder`.
bool StartsWithFolder(const std::vector<std::u16string_view>& path, const std::vector<std::u16string_view>& folder) {
    if (folder.empty() || path.size() < folder.size())
        return false;
    for (std::size_t i = 0; i < folder.size(); ++i)
        if (!SameText(path[i], folder[i]))
            return false;
    return true;
}

bool EndsWithLink(std::u16string_view path) {
    return path.size() > 4 && SameText(path.substr(path.size() - 4), u".lnk");
}

// The item directly on a desktop that `path` is or lies in, when its name carries the
// product's name: 1 for the item itself, 2 for something inside it, 0 otherwise.
int DesktopItemDepth(const ProductPlaces& places, std::u16string_view path) {
    const auto parts = Components(path);
    for (const std::u16string& desktop : places.desktops) {
        const auto base = Components(desktop);
        if (parts.size() > base.size() && StartsWithFolder(parts, base) &&
            ContainsText(parts[base.size()], places.product_name))
            return parts.size() == base.size() + 1 ? 1 : 2;
    }
    return 0;
}

bool InsideAnyFolder(const ProductPlaces& places, std::u16string_view path) {
    return std::any_of(places.folders.begin(), places.folders.end(),
                       [&](const std::u16string& folder) { return IsInsideFolder(path, folder); });
}

// A folder the installation may have made on the way to one of the product's folders: the
// folder itself or one above it, the drive's root excepted.
bool IsOnWayToFolder(const ProductPlaces& places, std::u16string_view path) {
    const auto parts = Components(path);
    if (parts.size() < 2)
        return false;
    return std::any_of(places.folders.begin(), places.folders.end(),
                       [&](const std::u16string& folder) { return StartsWithFolder(Components(folder), parts); });
}

} // namespace

bool IsPlainFullPath(std::u16string_view path) {
    if (path.size() < 3 || path.size() >= MaxPathLength)
        return false;
    const char16_t drive = Folded(path[0]);
    if (drive < u'A' || drive > u'Z' || path[1] != u':' || !IsSeparator(path[2]))
        return false;
    std::size_t begin = 3;
    while (begin < path.size()) {
        std::size_t end = begin;
        while (end < path.size() && !IsSeparator(path[end]))
            ++end;
        // A trailing separator ends the loop; an empty component in between is refused.
        if (!IsValidComponent(path.substr(begin, end - begin)))
            return false;
        begin = end + 1;
    }
    return true;
}

bool IsInsideFolder(std::u16string_view path, std::u16string_view folder) {
    if (!IsPlainFullPath(path) || !IsPlainFullPath(folder))
        return false;
    const auto parts = Components(path);
    const auto base = Components(folder);
    return parts.size() > base.size() && StartsWithFolder(parts, base);
}

bool IsSamePlace(std::u16string_view a, std::u16string_view b) {
    if (!IsPlainFullPath(a) || !IsPlainFullPath(b))
        return false;
    const auto left = Components(a);
    const auto right = Components(b);
    return left.size() == right.size() && StartsWithFolder(left, right);
}

bool PlaceAllows(const ProductPlaces& places, const LogEntryLine& line) {
    const std::u16string_view path = line.path;
    switch (line.kind) {
    case 0: // a folder
        return IsPlainFullPath(path) &&
               (InsideAnyFolder(places, path) || IsOnWayToFolder(places, path) || DesktopItemDepth(places, path) > 0);
    case 1: // a file
        return IsPlainFullPath(path) && (InsideAnyFolder(places, path) || DesktopItemDepth(places, path) == 2);
    case 2: // the program's and the uninstaller's start-menu links, the desktop link
    case 3:
    case 4:
        if (path.empty())
            return true; // never made: nothing to act on
        return IsPlainFullPath(path) && EndsWithLink(path) &&
               (InsideAnyFolder(places, path) || DesktopItemDepth(places, path) == 1);
    case 5: // the Uninstall key
        return !places.uninstall_key_line.empty() && SameText(path, places.uninstall_key_line);
    case 6: // the product's registration run
        return true;
    default:
        return false;
    }
}

std::size_t KeepProductEntries(const ProductPlaces& places, std::vector<LogEntryLine>& entries) {
    const auto kept = std::stable_partition(entries.begin(), entries.end(),
                                            [&](const LogEntryLine& line) { return PlaceAllows(places, line); });
    const auto dropped = static_cast<std::size_t>(entries.end() - kept);
    entries.erase(kept, entries.end());
    return dropped;
}

} // namespace ov
