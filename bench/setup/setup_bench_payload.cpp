// Makes the installer benchmark's large payload once (native, run by setup_bench.sh): about
// SIZE_MB of generated files (the same bytes as the payload benchmark's), about 2,000 of them,
// most under <InstallPath> and a few (shared data) under <CommonData>, plus the demo product's
// two programs, so that the installation runs every step, its registration run included.
// Usage: setup_bench_payload FOLDER SIZE_MB PROGRAM_FOLDER; prints the archive's path.
#include "bench/common/bench_content.hpp"

#include <boost/filesystem.hpp>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <sys/wait.h>

namespace fs = boost::filesystem;

namespace {

constexpr std::size_t file_count = 2000;
constexpr std::size_t common_data_every = 50; // one file in 50 is shared data

std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

fs::path make_payload(const fs::path& folder, std::uint64_t total, const fs::path& programs) {
    const fs::path archive = folder / "bench.payload";
    if (fs::exists(archive))
        return archive;
    std::fprintf(stderr, "making the %.0f MB payload (once) in %s\n", total / 1048576.0, folder.string().c_str());
    fs::remove_all(folder);
    const fs::path content = folder / "content";
    fs::create_directories(content / "program");
    std::ofstream manifest((content / "manifest.txt").string(), std::ios::binary);
    for (const char* program : {"Vestrilo.exe", "Uninstall.exe"})
        fs::copy_file(programs / program, content / "program" / program);
    manifest << "1\t<InstallPath>\tprogram/Vestrilo.exe\n2\t<InstallPath>\tprogram/Uninstall.exe\n";
    ov::bench::size_sequence sizes(file_count, total);
    for (std::size_t i = 0; i < file_count; ++i) {
        const std::size_t size = sizes.next();
        const std::string relative = "d" + std::to_string(i / 100) + "/f" + std::to_string(i) + ".bin";
        fs::create_directories((content / relative).parent_path());
        std::ofstream file((content / relative).string(), std::ios::binary);
        const std::string bytes = ov::bench::file_content(i, size);
        file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (i % common_data_every == common_data_every - 1)
            manifest << "3\t<CommonData>\\Orvane & Drey\\Bench\\d" << i / 100 << "\t" << relative << "\n";
        else
            manifest << "0\t<InstallPath>\\Data\\d" << i / 100 << "\t" << relative << "\n";
    }
    manifest.close();
    const fs::path partial = folder / "bench.payload.partial";
    const std::string command =
        std::string(OVPACK_PATH) + " build " + quoted(content / "manifest.txt") + " " + quoted(partial) + " >&2";
    const int status = std::system(command.c_str());
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "ovpack build failed\n");
        std::exit(1);
    }
    fs::rename(partial, archive);
    fs::remove_all(content); // the archive is all the benchmark needs
    return archive;
}

} // namespace

int main(int argc, char** argv) {
    const long size_mb = argc == 4 ? std::atol(argv[2]) : 0;
    if (size_mb <= 0) {
        std::fprintf(stderr, "usage: setup_bench_payload FOLDER SIZE_MB PROGRAM_FOLDER\n");
        return 2;
    }
    std::printf("%s\n", make_payload(argv[1], static_cast<std::uint64_t>(size_mb) << 20, argv[3]).string().c_str());
    return 0;
}
