#include "tools/ovpack/entry_check.hpp"

#include "payload/payload_header.hpp"
#include "payload/shell_folder.hpp"
#include "tools/ovpack/text.hpp"

#include <system_error>

namespace ov::tools {

namespace {

namespace fs = boost::filesystem;

// An absolute folder of the machine's kind, for resolving destinations without looking at
// this machine's folders.
fs::path stand_in_folder(const char* name) {
#ifdef _WIN32
    return fs::path(L"C:\\") / name;
#else
    return fs::path("/") / name;
#endif
}

// The special folders answered from a table of stand-ins while an entry is resolved; the
// table is emptied afterwards (the shell is then asked again).
class stand_in_special_folders {
public:
    stand_in_special_folders() {
        for (int id : {csidl::personal, csidl::desktop_directory, csidl::common_desktop_directory, csidl::appdata,
                       csidl::common_appdata, csidl::windows, csidl::system, csidl::program_files,
                       csidl::program_files_common, csidl::common_documents})
            set_special_folder(id, stand_in_folder("special") / std::to_string(id));
    }
    ~stand_in_special_folders() { clear_special_folders(); }
    stand_in_special_folders(const stand_in_special_folders&) = delete;
    stand_in_special_folders& operator=(const stand_in_special_folders&) = delete;
};

// Why resolve_entry refused the destination, in words.
std::string destination_refusal(const std::u16string& destination) {
    const std::size_t end = destination.find_first_of(u"\\/");
    const std::u16string first = destination.substr(0, end);
    const std::string shown = "destination \"" + utf8_from_utf16(destination) + "\"";
    // The first component must be bracketed. "<>" passes this test and falls through to the
    // unknown-placeholder message.
    if (first.size() < 2 || first.front() != u'<' || first.back() != u'>')
        return shown + " does not begin with a placeholder such as <InstallPath>";
    // begin <= size lets the loop visit an empty last part: "<InstallPath>\" yields
    // "<InstallPath>" and then "".
    for (std::size_t begin = 0; begin <= destination.size();) {
        const std::size_t stop = destination.find_first_of(u"\\/", begin);
        const std::u16string part =
            destination.substr(begin, stop == std::u16string::npos ? std::u16string::npos : stop - begin);
        if (part == u"..")
            return shown + " leaves its folder (\"..\")";
        // A folder below the placeholder that the file-name rule refuses.
        if (begin > 0 && !part.empty() && part != u".") {
            try {
                entry_file_name(part);
            } catch (const std::system_error&) {
                return shown + " has the folder name \"" + utf8_from_utf16(part) +
                       "\", which is not a valid folder name (a device name such as CON or NUL, a name ending "
                       "in a dot or a blank, or a character Windows forbids)";
            }
        }
        if (stop == std::u16string::npos)
            break;
        begin = stop + 1;
    }
    // Reached when no component is ".." and no folder name fails, so the placeholder is taken as
    // the cause.
    return shown + " begins with the unknown placeholder " + utf8_from_utf16(first);
}

} // namespace

std::string installer_refusal(const stored_entry& entry) {
    try {
        entry_file_name(entry.source);
    } catch (const std::system_error&) {
        return "source \"" + utf8_from_utf16(entry.source) +
               "\" does not end in a valid file name (empty, \".\", \"..\", a device name such as CON or NUL, a name "
               "ending "
               "in a dot or a blank, or a character Windows forbids)";
    }
    const stand_in_special_folders folders;
    placeholder_folders given;
    given.installation = stand_in_folder("install");
    given.sample = stand_in_folder("sample");
    given.temporary = stand_in_folder("temporary");
    try {
        resolve_entry(entry, given);
    } catch (const std::system_error&) {
        return destination_refusal(entry.destination);
    }
    return {};
}

std::string describe_entry(std::size_t index, const stored_entry& entry) {
    return "entry " + std::to_string(index + 1) + " (\"" + utf8_from_utf16(entry.source) + "\" to \"" +
           utf8_from_utf16(entry.destination) + "\")";
}

} // namespace ov::tools
