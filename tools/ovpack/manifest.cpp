/*
 * Turns a manifest file into checked entries. read_manifest reads the whole file, drops a UTF-8
 * byte order mark, splits it on LF, trims a trailing CR and skips empty and '#' rows. Each
 * remaining row goes to a new line_checker labelled "NAME:LINE". The checker splits the row on
 * tabs, checks the kind, destination and source, and applies the installer's own rules
 * (entry_file_name and installer_refusal) to decide whether the entry would be accepted. The first
 * bad line ends the read with a command_failure; source files are resolved to paths but never
 * opened.
 */
#include "tools/ovpack/manifest.hpp"

#include "payload/file_stream.hpp"
#include "payload/payload_header.hpp"
#include "tools/ovpack/entry_check.hpp"
#include "tools/ovpack/failure.hpp"
#include "tools/ovpack/text.hpp"

#include <algorithm>
#include <sstream>
#include <string_view>

namespace ov::tools {

namespace {

// Splits on any one of the separator characters and keeps empty fields: "a\t\tb" gives three
// parts, "" gives one empty part, and a trailing separator adds a final empty part.
std::vector<std::string_view> split(std::string_view text, std::string_view separators) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find_first_of(separators, start);
        parts.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos)
            return parts;
        start = end + 1;
    }
}

// Only one to three ASCII digits pass, so stoul cannot throw or overflow and signs or spaces are
// refused; "007" parses as 7, while "6" fails the max_entry_kind test.
bool parse_kind(std::string_view text, std::uint32_t& kind) {
    if (text.empty() || text.size() > 3 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    kind = static_cast<std::uint32_t>(std::stoul(std::string(text)));
    return kind <= max_entry_kind;
}

// A source whose file name the installer can create (the installer refuses the others).
bool valid_file_name(const std::u16string& source) {
    // entry_file_name signals a refused name by throwing std::system_error; any other exception
    // passes through to the caller.
    try {
        entry_file_name(source);
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

class line_checker {
public:
    line_checker(std::string where) : where_(std::move(where)) {}

    [[noreturn]] void refuse(const std::string& what) const { throw command_failure(where_, what, invalid_input()); }

    manifest_entry parse(std::string_view text, std::size_t line, const boost::filesystem::path& folder) const {
        // Because split keeps empty fields, an extra or trailing tab yields four fields and the
        // line is refused rather than cut short.
        const std::vector<std::string_view> fields = split(text, "\t");
        if (fields.size() != 3)
            refuse("malformed line: expected KIND<TAB>DESTINATION<TAB>SOURCE, found " + std::to_string(fields.size()) +
                   " field(s)");
        manifest_entry entry;
        entry.line = line;
        if (!parse_kind(fields[0], entry.kind))
            refuse("bad kind \"" + std::string(fields[0]) + "\": expected a number from 0 to " +
                   std::to_string(max_entry_kind));

        std::u16string ignored;
        entry.destination = std::string(fields[1]);
        // The conversion only proves the destination is valid UTF-8; its output in ignored is
        // thrown away.
        if (!utf16_from_utf8(entry.destination, ignored))
            refuse("malformed line: the destination is not valid UTF-8");
        if (entry.destination.empty())
            refuse("malformed line: empty destination directory");
        // Both '\\' and '/' separate components here, so "a/../b" and "a\\..\\b" are refused,
        // while a component such as "..x" is allowed.
        for (std::string_view component : split(entry.destination, "\\/"))
            if (component == "..")
                refuse("destination \"" + entry.destination + "\" leaves its folder (\"..\")");

        std::string source(fields[2]);
        // Backslashes become '/' before the checks, so the stored source and the file-name test
        // see one separator form; error messages still quote the field as written.
        std::replace(source.begin(), source.end(), '\\', '/');
        std::u16string source16;
        if (!utf16_from_utf8(source, source16))
            refuse("malformed line: the source is not valid UTF-8");
        if (!valid_file_name(source16))
            refuse("source \"" + std::string(fields[2]) + "\" does not end in a valid file name");
        // The rest of what the installer refuses (a destination without a known placeholder), by
        // the installer's own rules.
        stored_entry stored;
        stored.source = source16;
        // This conversion cannot fail, because the same destination already passed the UTF-8 test
        // above.
        utf16_from_utf8(entry.destination, stored.destination);
        if (const std::string refusal = installer_refusal(stored); !refusal.empty())
            refuse(refusal + ": the installer would refuse this entry");
        entry.source = source;
        const boost::filesystem::path relative = path_from_utf8(source);
        // A relative source resolves against the manifest's folder; an absolute one is used as is,
        // and entry.source keeps the normalised text either way.
        entry.source_file = relative.is_absolute() ? relative : folder / relative;
        return entry;
    }

private:
    std::string where_;
};

} // namespace

std::vector<manifest_entry> read_manifest(const boost::filesystem::path& manifest) {
    const std::string name = utf8_from_path(manifest);
    input_file_stream stream(manifest);
    if (!stream.is_open())
        throw command_failure(name, "cannot open the manifest", last_file_error());
    std::ostringstream content;
    content << stream.rdbuf();
    // Copying from the buffer leaves the stream's state alone: a failed read shows only in the
    // recorded error.
    if (stream.bad() || recorded_file_error())
        throw command_failure(name, "cannot read the manifest", last_file_error());
    std::string text = content.str();
    // A text shorter than three bytes simply does not match, so empty and tiny manifests are
    // handled.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0)
        text.erase(0, 3);

    const boost::filesystem::path folder = manifest.parent_path();
    std::vector<manifest_entry> entries;
    std::size_t line = 0;
    // The counter advances for every row, skipped ones included, so reported numbers match
    // physical lines in the file.
    for (std::string_view row : split(text, "\n")) {
        ++line;
        if (!row.empty() && row.back() == '\r')
            row.remove_suffix(1);
        if (row.empty() || row.front() == '#')
            continue;
        entries.push_back(line_checker(name + ":" + std::to_string(line)).parse(row, line, folder));
    }
    return entries;
}

} // namespace ov::tools
