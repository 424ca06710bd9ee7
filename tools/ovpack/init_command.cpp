// ovpack init FOLDER [--output MANIFEST] [--main FILE] [--uninstaller FILE] [--force]
// Writes the manifest of a staged folder: every file under it, in sorted order, installed under
// <InstallPath> with its sub-folders, kind 0; the file given with --main is the main program
// (kind 1), the one given with --uninstaller the uninstaller (kind 2), both named relative to
// FOLDER. The manifest goes beside the folder (FOLDER.manifest) unless --output names it; its
// sources are relative to the manifest's folder, as "ovpack build" reads them.
#include "tools/ovpack/commands.hpp"
#include "tools/ovpack/console.hpp"
#include "tools/ovpack/failure.hpp"
#include "tools/ovpack/manifest.hpp"
#include "tools/ovpack/text.hpp"

#include <boost/filesystem.hpp>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>

namespace ov::tools {

namespace {

namespace fs = boost::filesystem;

// The path's components, from `base` down to `path`, as UTF-8 ("sub/dir/file.txt").
std::vector<std::string> relative_components(const fs::path& path, const fs::path& base) {
    std::vector<std::string> parts;
    for (const fs::path& part : path.lexically_relative(base))
        parts.push_back(utf8_from_path(part));
    return parts;
}

std::string joined(const std::vector<std::string>& parts, std::size_t count, char separator) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        if (i)
            text += separator;
        text += parts[i];
    }
    return text;
}

// A relative file name given on the command line, in the '/' form the walk produces.
std::string normal_relative(std::string name) {
    std::replace(name.begin(), name.end(), '\\', '/');
    while (name.rfind("./", 0) == 0)
        name.erase(0, 2);
    return name;
}

} // namespace

int init_command(const arguments& args) {
    std::string folder_text, output_text, main_program, uninstaller;
    bool force = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        auto value = [&](const char* option) -> std::string {
            if (i + 1 >= args.size())
                throw usage_error(std::string(option) + " needs a value");
            return args[++i];
        };
        if (arg == "--output")
            output_text = value("--output");
        else if (arg == "--main")
            main_program = normal_relative(value("--main"));
        else if (arg == "--uninstaller")
            uninstaller = normal_relative(value("--uninstaller"));
        else if (arg == "--force")
            force = true;
        else if (!arg.empty() && arg[0] == '-')
            throw usage_error("unknown option " + arg);
        else if (folder_text.empty())
            folder_text = arg;
        else
            throw usage_error("init takes one folder");
    }
    if (folder_text.empty())
        throw usage_error("init takes the staged folder");

    const fs::path folder = fs::absolute(path_from_utf8(folder_text)).lexically_normal();
    boost::system::error_code error;
    if (!fs::is_directory(folder, error))
        throw command_failure(folder_text, "not a folder", invalid_input());
    fs::path manifest = folder;
    manifest += ".manifest";
    if (!output_text.empty())
        manifest = fs::absolute(path_from_utf8(output_text)).lexically_normal();
    const std::string manifest_name = output_text.empty() ? utf8_from_path(manifest) : output_text;
    if (!force && fs::exists(manifest, error))
        throw command_failure(manifest_name, "the manifest exists already (--force replaces it)", invalid_input());

    // Every regular file under the folder, sorted by its relative path: the same folder gives the
    // same manifest, hence the same archive.
    std::map<std::string, std::vector<std::string>> files;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (it->path() == manifest)
            continue;
        if (fs::is_regular_file(it->symlink_status())) {
            std::vector<std::string> parts = relative_components(it->path(), folder);
            files.emplace(joined(parts, parts.size(), '/'), std::move(parts));
        }
    }
    if (error)
        throw command_failure(folder_text, "cannot read the folder (" + error.message() + ")",
                              std::make_error_code(std::errc::io_error));
    if (files.empty())
        throw command_failure(folder_text, "the folder holds no file", invalid_input());
    for (const auto& [option, name] : {std::pair{"--main", main_program}, std::pair{"--uninstaller", uninstaller}})
        if (!name.empty() && !files.count(name))
            throw usage_error(std::string(option) + " " + name + ": no such file in " + folder_text);

    const fs::path manifest_folder = manifest.parent_path();
    std::ostringstream text;
    text << "# Manifest of " << folder_text << " (ovpack init): KIND<TAB>DESTINATION<TAB>SOURCE\n"
         << "# kinds: 0 file, 1 main program, 2 uninstaller, 3 shared data (kept when present),\n"
         << "# 4 sample (not installed by an update), 5 temporary (deleted at the end)\n";
    std::size_t counts[3] = {};
    for (const auto& [relative, parts] : files) {
        const int kind = relative == main_program ? 1 : relative == uninstaller ? 2 : 0;
        ++counts[kind];
        std::string destination = "<InstallPath>";
        if (parts.size() > 1)
            destination += "\\" + joined(parts, parts.size() - 1, '\\');
        std::vector<std::string> source = relative_components(folder / path_from_utf8(relative), manifest_folder);
        text << kind << '\t' << destination << '\t' << joined(source, source.size(), '/') << '\n';
    }

    {
        std::ofstream out(manifest.c_str(), std::ios::binary | std::ios::trunc);
        out << text.str();
        out.close();
        if (!out)
            throw command_failure(manifest_name, "cannot write the manifest",
                                  std::make_error_code(std::errc::io_error));
    }
    // What was written must be what "ovpack build" accepts.
    read_manifest(manifest);
    write_out(manifest_name + ": " + std::to_string(files.size()) + " entries (" + std::to_string(counts[1]) +
              " main program, " + std::to_string(counts[2]) + " uninstaller)\n");
    return exit_success;
}

} // namespace ov::tools
