// Makes the installer benchmark's large payload once (native, run by setup_bench.sh): about
// SIZE_MB of generated files (the same bytes as the payload benchmark's), about 2,000 of them,
// most under <InstallPath> and a few (shared data) under <CommonData>, plus the demo product's
// two programs, so that the installation runs every step, its registration run included.
// From the same file list it writes the script of an NSIS installer (bzip2, solid) that puts the
// same files into the same folders, and builds it with makensis: the benchmark's peer.
// It also makes a payload of as many bytes in as many files as the demo product has, which
// tells the memory that grows with the bytes from the memory that grows with the files.
// Usage: setup_bench_payload FOLDER SIZE_MB PROGRAM_FOLDER MAKENSIS; prints the archive's path,
// the NSIS installer's and the few-file archive's, one a line.
#include "bench/common/bench_content.hpp"

#include <boost/filesystem.hpp>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <sys/wait.h>

namespace fs = boost::filesystem;

namespace {

constexpr std::size_t file_count = 2000;
constexpr std::size_t few_file_count = 52;    // with the two programs, the demo product's 54 entries
constexpr std::size_t common_data_every = 50; // one file in 50 is shared data

// One file of the payload: its kind, its destination folder (with its placeholder) and its
// source below the content folder.
struct payload_file {
    int kind;
    std::string destination;
    std::string source;
};

std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

void run(const std::string& command, const char* what) {
    const int status = std::system(command.c_str());
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed: %s\n", what, command.c_str());
        std::exit(1);
    }
}

// The destination folder as the NSIS installer names it: <InstallPath> is its $INSTDIR (the
// product's folder under Program Files, as Setup.exe's default), <CommonData> the all-users
// application data folder ($APPDATA once the script chose the all-users context).
std::string nsis_folder(const std::string& destination) {
    std::string folder = destination;
    for (const auto& [placeholder, variable] :
         {std::pair<std::string, std::string>{"<InstallPath>", "$INSTDIR"}, {"<CommonData>", "$APPDATA"}})
        if (folder.rfind(placeholder, 0) == 0)
            folder = variable + folder.substr(placeholder.size());
    return folder;
}

void write_nsis_script(const fs::path& script, const std::vector<payload_file>& files) {
    std::ofstream nsi(script.string(), std::ios::binary);
    nsi << "; The benchmark's peer: the same files as the large payload, into the same folders.\n"
           "Unicode true\n"
           "SetCompressor /SOLID bzip2\n"
           "Name \"Vestrilo 1.22\"\n"
           "OutFile \"bench_nsis.exe\"\n"
           "InstallDir \"$PROGRAMFILES\\Orvane & Drey\\Vestrilo 1\"\n"
           "RequestExecutionLevel admin\n"
           "Page directory\n"
           "Page instfiles\n"
           "Section\n"
           "  SetShellVarContext all\n";
    std::string folder;
    for (const payload_file& file : files) {
        const std::string target = nsis_folder(file.destination);
        if (target != folder)
            nsi << "  SetOutPath \"" << (folder = target) << "\"\n";
        nsi << "  File \"content/" << file.source << "\"\n";
    }
    nsi << "SectionEnd\n";
}

// Generates `count` files of `total` bytes in all (with the two programs) below `content` and
// writes their manifest; returns the file list.
std::vector<payload_file> make_content(const fs::path& content, std::size_t count, std::uint64_t total,
                                       const fs::path& programs) {
    fs::remove_all(content);
    fs::create_directories(content / "program");
    std::vector<payload_file> files;
    for (const char* program : {"Vestrilo.exe", "Uninstall.exe"})
        fs::copy_file(programs / program, content / "program" / program);
    files.push_back({1, "<InstallPath>", "program/Vestrilo.exe"});
    files.push_back({2, "<InstallPath>", "program/Uninstall.exe"});
    ov::bench::size_sequence sizes(count, total);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t size = sizes.next();
        const std::string relative = "d" + std::to_string(i / 100) + "/f" + std::to_string(i) + ".bin";
        fs::create_directories((content / relative).parent_path());
        std::ofstream file((content / relative).string(), std::ios::binary);
        const std::string bytes = ov::bench::file_content(i, size);
        file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (i % common_data_every == common_data_every - 1)
            files.push_back({3, "<CommonData>\\Orvane & Drey\\Bench\\d" + std::to_string(i / 100), relative});
        else
            files.push_back({0, "<InstallPath>\\Data\\d" + std::to_string(i / 100), relative});
    }
    {
        std::ofstream manifest((content / "manifest.txt").string(), std::ios::binary);
        for (const payload_file& file : files)
            manifest << file.kind << "\t" << file.destination << "\t" << file.source << "\n";
    }
    return files;
}

// Builds the archive of `content`'s manifest, under a temporary name until it is complete.
void build_archive(const fs::path& content, const fs::path& archive) {
    const fs::path partial = archive.string() + ".partial";
    run(std::string(OVPACK_PATH) + " build " + quoted(content / "manifest.txt") + " " + quoted(partial) + " >&2",
        "ovpack build");
    fs::rename(partial, archive);
}

// The payloads and the NSIS installer, made once: their paths.
struct made_payloads {
    fs::path archive, peer, few_files;
};

made_payloads make_payloads(const fs::path& folder, std::uint64_t total, const fs::path& programs,
                            const std::string& makensis) {
    const made_payloads made{folder / "bench.payload", folder / "bench_nsis.exe", folder / "bench_few_files.payload"};
    if (!fs::exists(made.archive) || !fs::exists(made.peer)) {
        std::fprintf(stderr, "making the %.0f MB payload and its NSIS installer (once) in %s\n", total / 1048576.0,
                     folder.string().c_str());
        fs::remove_all(folder);
        const fs::path content = folder / "content";
        const std::vector<payload_file> files = make_content(content, file_count, total, programs);
        // makensis reads the script's paths from the script's folder and writes bench_nsis.exe there.
        write_nsis_script(folder / "bench.nsi", files);
        run(quoted(makensis) + " -V2 " + quoted(folder / "bench.nsi") + " >&2", "makensis");
        build_archive(content, made.archive);
        fs::remove_all(content); // the archives and the NSIS installer are all the benchmark needs
    }
    if (!fs::exists(made.few_files)) {
        std::fprintf(stderr, "making the %.0f MB payload in %zu files (once) in %s\n", total / 1048576.0,
                     few_file_count + 2, folder.string().c_str());
        const fs::path content = folder / "content-few";
        make_content(content, few_file_count, total, programs);
        build_archive(content, made.few_files);
        fs::remove_all(content);
    }
    return made;
}

} // namespace

int main(int argc, char** argv) {
    const long size_mb = argc == 5 ? std::atol(argv[2]) : 0;
    if (size_mb <= 0) {
        std::fprintf(stderr, "usage: setup_bench_payload FOLDER SIZE_MB PROGRAM_FOLDER MAKENSIS\n");
        return 2;
    }
    const made_payloads made = make_payloads(argv[1], static_cast<std::uint64_t>(size_mb) << 20, argv[3], argv[4]);
    std::printf("%s\n%s\n%s\n", made.archive.string().c_str(), made.peer.string().c_str(),
                made.few_files.string().c_str());
    return 0;
}
