// ovpack as its users run it: a real process (natively, or ovpack.exe under Wine), real files,
// exit codes and the messages on stderr.
#include "tests/tools/run_program.hpp"

#include <gtest/gtest.h>

#include <boost/crc.hpp>
#include <boost/filesystem.hpp>
#include <boost/iostreams/device/back_inserter.hpp>
#include <boost/iostreams/filter/bzip2.hpp>
#include <boost/iostreams/filtering_stream.hpp>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace fs = boost::filesystem;
using ovtest::path_u8;
using ovtest::u8;

namespace {

// Computes the Boost CRC-32 of the bytes. It serves both for the expected list output and, with a
// chosen delta, for the archives that encode writes.
std::uint32_t crc32(const std::string& bytes) {
    boost::crc_32_type crc;
    crc.process_bytes(bytes.data(), bytes.size());
    return crc.checksum();
}

// Gives eight lowercase hex digits padded with zeros, as list prints them; for example 0x1f gives
// "0000001f". The buffer holds the eight digits plus the terminator.
std::string hex(std::uint32_t value) {
    char text[9];
    std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(value));
    return text;
}

// Deterministic content: text-like (compresses well) or noise (does not).
std::string content(std::size_t size, std::uint32_t seed, bool compressible) {
    std::string bytes;
    bytes.reserve(size);
    // A multiplicative constant spreads the seed, and the state then steps as a linear
    // congruential generator, so equal arguments always give equal bytes. Noise takes the top byte
    // of the state at each step. Text appends whole lines numbered by the current length modulo
    // 977, and the state advances without being used.
    std::uint32_t state = seed * 2654435761u + 1;
    while (bytes.size() < size) {
        state = state * 1664525u + 1013904223u;
        if (compressible)
            bytes += "line " + std::to_string(bytes.size() % 977) + " of the sample text\n";
        else
            bytes.push_back(static_cast<char>(state >> 24));
    }
    // The last text line may overshoot, so it is cut here to make the length exact.
    bytes.resize(size);
    return bytes;
}

// Creates any missing parent folders and replaces an existing file with the same name.
void write_file(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path.c_str(), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << u8(path);
}

// Returns the whole file as raw bytes. A file that cannot be opened reads as an empty string.
std::string read_file(const fs::path& path) {
    std::ifstream in(path.c_str(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Every regular file under `root`, relative, with '/' separators.
std::vector<std::string> files_under(const fs::path& root) {
    std::vector<std::string> files;
    // A missing root gives an empty list, and so does a root holding only folders, since only
    // regular files count. The tests use this to show that nothing was written.
    if (!fs::exists(root))
        return files;
    for (fs::recursive_directory_iterator it(root), end; it != end; ++it)
        if (fs::is_regular_file(it->status()))
            files.push_back(u8(it->path().lexically_relative(root).generic_path()));
    // Sorted so that the result equals a sorted expected list, whatever order the file system
    // lists entries in.
    std::sort(files.begin(), files.end());
    return files;
}

// An archive written by the test itself, so that it can be wrong in chosen ways.
struct raw_entry {
    // Paths are kept as UTF-16 code units; encode writes each unit as two bytes.
    std::u16string source, destination;
    std::uint32_t kind = 0;
    std::string data;
    std::uint32_t crc_delta = 0; // added to the true CRC
};

// Appends the low "bytes" bytes of value, least significant first; for example put(out, 0x0102, 4)
// appends 02 01 00 00.
void put(std::string& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// Lays out the archive as the tests expect ovpack to read it: an 8-byte header_size, a 4-byte
// entry count, the entry table, then each entry's data back to back in table order. A table entry
// holds the source length in UTF-16 units (4 bytes) and the units, the destination length and
// units, then kind (4), data size (8) and CRC-32 (4).
std::string encode(const std::vector<raw_entry>& entries) {
    std::string table;
    for (const raw_entry& e : entries) {
        put(table, e.source.size(), 4);
        for (char16_t c : e.source)
            put(table, c, 2);
        put(table, e.destination.size(), 4);
        for (char16_t c : e.destination)
            put(table, c, 2);
        put(table, e.kind, 4);
        put(table, e.data.size(), 8);
        // The sum wraps in 32 bits, so the stored CRC differs from the true one by exactly
        // crc_delta.
        put(table, crc32(e.data) + e.crc_delta, 4);
    }
    std::string archive;
    // header_size counts its own 8 bytes, the 4-byte count and the table, so an archive with no
    // entries has a header_size of 12.
    put(archive, 12 + table.size(), 8);
    put(archive, entries.size(), 4);
    archive += table;
    for (const raw_entry& e : entries)
        archive += e.data;
    return archive;
}

// The inner scope destroys the filtering stream before the return; that flushes the compressor and
// writes the end of the bzip2 stream into compressed.
std::string bzip2(const std::string& bytes) {
    std::string compressed;
    {
        boost::iostreams::filtering_ostream out;
        out.push(boost::iostreams::bzip2_compressor());
        out.push(boost::iostreams::back_inserter(compressed));
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    return compressed;
}

class Ovpack : public ::testing::Test {
protected:
    // Each test gets a fresh folder with a random name below the system temporary folder, and
    // TearDown removes the whole folder.
    void SetUp() override {
        scratch_ = fs::temp_directory_path() / fs::unique_path("ovpack-cli-%%%%-%%%%");
        fs::create_directories(scratch_);
    }
    void TearDown() override { fs::remove_all(scratch_); }

    // Runs the built ovpack with scratch_ passed to run_program. The result carries the exit code
    // and the captured streams as out and err.
    ovtest::program_result ovpack(const std::vector<std::string>& args) {
        return ovtest::run_program(ovtest::build_path(OVPACK_PATH), args, scratch_);
    }

    // The folder a test works in (the program's captured output lies beside it).
    fs::path work() const { return scratch_ / "work"; }

    // Maps each of the four placeholders the tests use to its own sub-folder of out: app, common,
    // samples and temp. These match the installed column of the round trip.
    std::vector<std::string> maps(const fs::path& out) const {
        return {"--map", "<InstallPath>=" + u8(out / "app"),    "--map", "<CommonData>=" + u8(out / "common"),
                "--map", "<SamplePath>=" + u8(out / "samples"), "--map", "<Temporary>=" + u8(out / "temp")};
    }

    fs::path scratch_;
};

// Describes one file of the round trip: its manifest line, its expected list line and where
// extract must place it.
struct manifest_row {
    std::uint32_t kind;
    std::string destination; // as written in the manifest
    std::string source;      // as written in the manifest
    std::string stored;      // as the archive stores it
    std::string data;
    std::string installed; // where extract puts it, below the output folder
};

TEST_F(Ovpack, BuildListVerifyExtractRoundTrip) {
    // The rows cover kinds 0 to 5, empty files at the start, middle and end, non-ASCII and
    // ampersand names, noise that does not compress, and 1.3 MB of text, which is more than one
    // 900 k block. A file installs as its destination folder plus only the source's file name, so
    // bin/Vestrilo.exe lands as app/Vestrilo.exe. The backslash source data\zero-middle.dat is
    // stored and listed as data/zero-middle.dat.
    const std::vector<manifest_row> rows = {
        {0, "<InstallPath>", "empty-first.txt", "empty-first.txt", "", "app/empty-first.txt"},
        {1, "<InstallPath>", "bin/Vestrilo.exe", "bin/Vestrilo.exe", content(300000, 1, false), "app/Vestrilo.exe"},
        {0, "<InstallPath>\\Données", "日本.txt", "日本.txt", "こんにちは, Données\n", "app/Données/日本.txt"},
        {3, "<CommonData>\\Orvane & Drey\\Modules", "data\\zero-middle.dat", "data/zero-middle.dat", "",
         "common/Orvane & Drey/Modules/zero-middle.dat"},
        {4, "<SamplePath>", "samples/big.txt", "samples/big.txt", content(1300000, 2, true), "samples/big.txt"},
        {5, "<Temporary>", "tmp/scratch.bin", "tmp/scratch.bin", content(5000, 3, false), "temp/scratch.bin"},
        {2, "<InstallPath>", "Uninstall.exe", "Uninstall.exe", content(70000, 4, false), "app/Uninstall.exe"},
        {0, "<InstallPath>\\Lang", "empty-last.txt", "empty-last.txt", "", "app/Lang/empty-last.txt"},
    };
    // A byte order mark, a comment, an empty line and one CR LF line end are all accepted.
    std::string manifest = "\xEF\xBB\xBF# test product\n\n";
    std::string expected_list;
    for (const manifest_row& row : rows) {
        std::string stored_path = row.stored;
        write_file(work() / "content" / path_u8(stored_path), row.data);
        manifest +=
            std::to_string(row.kind) + "\t" + row.destination + "\t" + row.source + (row.kind == 3 ? "\r\n" : "\n");
        // Each list line holds kind, size, CRC as eight hex digits, the destination as written and
        // the stored source, separated by tabs. The empty files list as "0\t0\t00000000\t...",
        // since the CRC-32 of no bytes is 0.
        expected_list += std::to_string(row.kind) + "\t" + std::to_string(row.data.size()) + "\t" +
                         hex(crc32(row.data)) + "\t" + row.destination + "\t" + row.stored + "\n";
    }
    write_file(work() / "content" / "manifest.txt", manifest);
    // The archive lies in a non-ASCII folder, so build must handle such a path for its output as
    // well as for its sources.
    const fs::path archive = work() / path_u8("Données") / path_u8("日本.payload");
    fs::create_directories(archive.parent_path());

    auto built = ovpack({"build", u8(work() / "content" / "manifest.txt"), u8(archive)});
    ASSERT_EQ(built.exit_code, 0) << built.err;
    EXPECT_TRUE(contains(built.out, "8 entries")) << built.out;
    EXPECT_EQ(read_file(archive).substr(0, 4), "BZh9") << "one bzip2 stream with 900 k blocks";

    auto listed = ovpack({"list", u8(archive)});
    ASSERT_EQ(listed.exit_code, 0) << listed.err;
    // The list output must match byte for byte, in manifest order.
    EXPECT_EQ(listed.out, expected_list);

    auto verified = ovpack({"verify", u8(archive)});
    EXPECT_EQ(verified.exit_code, 0) << verified.err;

    const fs::path out = work() / path_u8("sortie 日本");
    std::vector<std::string> args = {"extract", u8(archive)};
    for (const std::string& map : maps(out))
        args.push_back(map);
    auto extracted = ovpack(args);
    ASSERT_EQ(extracted.exit_code, 0) << extracted.err;
    // The count of 8 includes the two empty files.
    EXPECT_TRUE(contains(extracted.out, "8 files")) << extracted.out;
    std::vector<std::string> expected_files;
    for (const manifest_row& row : rows) {
        expected_files.push_back(row.installed);
        EXPECT_EQ(read_file(out / path_u8(row.installed)), row.data) << row.installed;
    }
    std::sort(expected_files.begin(), expected_files.end());
    // Comparing the whole tree shows that extract writes nothing besides the eight files.
    EXPECT_EQ(files_under(out), expected_files);
}

TEST_F(Ovpack, BuildingTwiceGivesTheSameBytes) {
    write_file(work() / "a.bin", content(200000, 7, false));
    write_file(work() / "b.txt", content(50000, 8, true));
    write_file(work() / "manifest.txt", "0\t<InstallPath>\ta.bin\n4\t<SamplePath>\tb.txt\n");
    // Two builds of the same manifest must give identical bytes, so nothing in the archive may
    // vary from one run to the next.
    ASSERT_EQ(ovpack({"build", u8(work() / "manifest.txt"), u8(work() / "one.payload")}).exit_code, 0);
    ASSERT_EQ(ovpack({"build", u8(work() / "manifest.txt"), u8(work() / "two.payload")}).exit_code, 0);
    EXPECT_EQ(read_file(work() / "one.payload"), read_file(work() / "two.payload"));
}

struct refused_line {
    const char* name;
    std::string line;    // written as line 3 of the manifest
    const char* message; // part of the error message
    const char* code;    // category and value
};

TEST_F(Ovpack, BuildRefusesABadManifestLineByNumberAndLeavesNoArchive) {
    write_file(work() / "good.txt", "good");
    fs::create_directories(work() / "folder");
    const refused_line cases[] = {
        {"missing source", "0\t<InstallPath>\tmissing.txt", "does not exist", "generic 2:"},
        {"source is a folder", "0\t<InstallPath>\tfolder", "not a regular file", "generic 22:"},
        {"kind out of range", "6\t<InstallPath>\tgood.txt", "bad kind \"6\"", "generic 22:"},
        {"kind not a number", "x\t<InstallPath>\tgood.txt", "bad kind \"x\"", "generic 22:"},
        {"kind missing", "\t<InstallPath>\tgood.txt", "bad kind \"\"", "generic 22:"},
        {"two fields", "0\t<InstallPath>", "malformed line", "generic 22:"},
        {"four fields", "0\t<InstallPath>\tgood.txt\textra", "malformed line", "generic 22:"},
        {"blanks instead of tabs", "0 <InstallPath> good.txt", "malformed line", "generic 22:"},
        {"empty destination", "0\t\tgood.txt", "empty destination", "generic 22:"},
        {"destination leaves its folder", "0\t<InstallPath>\\..\\x\tgood.txt", "leaves its folder", "generic 22:"},
        {"forbidden file name", "0\t<InstallPath>\tbad:name.txt", "valid file name", "generic 22:"},
        {"device file name", "0\t<InstallPath>\tNUL", "valid file name", "generic 22:"},
        {"device file name with an extension", "0\t<InstallPath>\tsub/con.txt", "valid file name", "generic 22:"},
        {"file name ending in a dot", "0\t<InstallPath>\tgood.txt.", "valid file name", "generic 22:"},
        {"file name ending in a blank", "0\t<InstallPath>\tgood.txt ", "valid file name", "generic 22:"},
        {"device folder", "0\t<InstallPath>\\LPT1\tgood.txt", "not a valid folder name", "generic 22:"},
        {"folder ending in a dot", "0\t<InstallPath>\\Lang.\tgood.txt", "not a valid folder name", "generic 22:"},
        {"no placeholder", "0\tPrograms\\Vestrilo\tgood.txt", "does not begin with a placeholder", "generic 22:"},
        {"placeholder not first", "0\tPrograms\\<InstallPath>\tgood.txt", "does not begin with a placeholder",
         "generic 22:"},
        {"unknown placeholder", "0\t<Nowhere>\\x\tgood.txt", "unknown placeholder <Nowhere>", "generic 22:"},
        {"placeholder of the wrong case", "0\t<installpath>\tgood.txt", "unknown placeholder <installpath>",
         "generic 22:"},
        {"invalid UTF-8", "0\t<InstallPath>\\\xC3\x28\tgood.txt", "UTF-8", "generic 22:"},
    };
    const fs::path out = work() / "out";
    fs::create_directories(out);
    const fs::path existing = out / "existing.payload";
    write_file(existing, "an older archive");
    for (const refused_line& c : cases) {
        write_file(work() / "manifest.txt",
                   "# line 1\n0\t<InstallPath>\tgood.txt\n" + c.line + "\n0\t<InstallPath>\tgood.txt\n");
        // Each bad manifest is built once to a new name and once over an existing archive.
        // Afterwards out must still hold only existing.payload with its old bytes, so a failed
        // build neither creates nor replaces a file.
        for (const fs::path& archive : {out / "new.payload", existing}) {
            auto result = ovpack({"build", u8(work() / "manifest.txt"), u8(archive)});
            EXPECT_EQ(result.exit_code, 1) << c.name;
            EXPECT_TRUE(contains(result.err, "manifest.txt:3:")) << c.name << ": " << result.err;
            EXPECT_TRUE(contains(result.err, c.message)) << c.name << ": " << result.err;
            EXPECT_TRUE(contains(result.err, c.code)) << c.name << ": " << result.err;
        }
        EXPECT_EQ(files_under(out), std::vector<std::string>{"existing.payload"}) << c.name;
        EXPECT_EQ(read_file(existing), "an older archive") << c.name;
    }
}

TEST_F(Ovpack, AnArchiveThatCannotBePutInPlaceLeavesNothingBehind) {
    // Everything is written (to a temporary name) before the final rename fails: the archive's
    // name is taken by a folder.
    write_file(work() / "a.bin", content(100000, 5, false));
    write_file(work() / "manifest.txt", "0\t<InstallPath>\ta.bin\n");
    const fs::path out = work() / "out";
    // A folder with something inside takes the archive's name, so the final rename fails.
    // files_under counts only regular files, so the empty list below means no temporary archive
    // was left, while the folder itself stays.
    fs::create_directories(out / "taken.payload" / "inside");
    auto result = ovpack({"build", u8(work() / "manifest.txt"), u8(out / "taken.payload")});
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_TRUE(contains(result.err, "taken.payload")) << result.err;
    EXPECT_TRUE(contains(result.err, "cannot put the archive in place")) << result.err;
    EXPECT_EQ(files_under(out), std::vector<std::string>{}) << "a temporary archive was left behind";
    EXPECT_TRUE(fs::is_directory(out / "taken.payload" / "inside"));
}

TEST_F(Ovpack, AFolderIsNoManifestAndNoArchive) {
    // A folder must not pass for an empty file: no empty archive is built from it, and it is not
    // read as an archive.
    const fs::path folder = work() / "folder";
    fs::create_directories(folder);
    const fs::path archive = work() / "out.payload";
    // Each command, given a folder where it expects a file, must exit with 1 and name that folder.
    const std::pair<std::vector<std::string>, const char*> cases[] = {
        {{"build", u8(folder), u8(archive)}, "cannot open the manifest"},
        {{"list", u8(folder)}, "cannot open the archive"},
        {{"verify", u8(folder)}, "cannot open the archive"},
        {{"extract", u8(folder), "--map", "<InstallPath>=" + u8(work() / "app")}, "cannot open the archive"},
    };
    for (const auto& [args, message] : cases) {
        auto result = ovpack(args);
        EXPECT_EQ(result.exit_code, 1) << args[0] << ": " << result.err;
        EXPECT_TRUE(contains(result.err, message)) << args[0] << ": " << result.err;
        EXPECT_TRUE(contains(result.err, u8(folder))) << args[0] << ": " << result.err;
    }
    // Neither the build's output nor the folder mapped for extract may appear.
    EXPECT_FALSE(fs::exists(archive));
    EXPECT_FALSE(fs::exists(work() / "app"));
}

TEST_F(Ovpack, UsageErrorsExitWithTwo) {
    // This is a valid archive with no entries (header_size 12, count 0), so each case below fails
    // on its arguments alone.
    write_file(work() / "a.payload", bzip2(encode({})));
    // The cases are: no command, an unknown command, wrong numbers of paths, --map without a value
    // or without '=', an unknown placeholder, the same placeholder twice, and an unknown option.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"frobnicate"},
        {"build", "only-one"},
        {"build", "a", "b", "c"},
        {"list"},
        {"verify", "a", "b"},
        {"extract"},
        {"extract", u8(work() / "a.payload"), "--map"},
        {"extract", u8(work() / "a.payload"), "--map", "<InstallPath>"},
        {"extract", u8(work() / "a.payload"), "--map", "<Nowhere>=x"},
        {"extract", u8(work() / "a.payload"), "--map", "<InstallPath>=x", "--map", "<InstallPath>=y"},
        {"extract", u8(work() / "a.payload"), "--force"},
    };
    for (const auto& args : cases) {
        auto result = ovpack(args);
        std::string shown;
        for (const std::string& a : args)
            shown += a + " ";
        // Usage errors exit with 2, while the failures in the other tests exit with 1.
        EXPECT_EQ(result.exit_code, 2) << shown;
        EXPECT_TRUE(contains(result.err, "usage")) << shown << ": " << result.err;
    }
    // The rejected mappings to x must leave no x inside work().
    EXPECT_FALSE(fs::exists(work() / "x"));
}

struct damaged_archive {
    const char* name;
    std::string bytes; // the archive file
    const char* reason;
    const char* code;
};

TEST_F(Ovpack, VerifyAndExtractRefuseDamagedArchivesWithTheReason) {
    // The two entries give table entries of 68 and 80 bytes, so header_size is 12 + 148 = 160,
    // which fits in byte 0; that is why the cases below can edit single bytes. The data areas are
    // 150000 and 90000 bytes.
    const std::vector<raw_entry> entries = {
        {u"first.bin", u"<InstallPath>", 0, content(150000, 11, false)},
        {u"second.txt", u"<InstallPath>\\Docs", 4, content(90000, 12, true)},
    };
    const std::string good = encode(entries);
    std::string flipped = bzip2(good);
    // Flips one bit in the middle of the compressed stream.
    flipped[flipped.size() / 2] ^= 0x10;
    std::string truncated = bzip2(good);
    // Drops the last 20 bytes of the compressed stream.
    truncated.resize(truncated.size() - 20);
    std::vector<raw_entry> wrong_crc = entries;
    wrong_crc[1].crc_delta = 1;
    std::string bad_header_size = good;
    bad_header_size[0] = 4; // header_size 4: smaller than the size field and the entry count
    // Byte 12 is the low byte of the first source length, which is 9 for first.bin. Setting it to
    // 0x7f makes that length 127 units, 254 bytes, far past header_size 160.
    std::string table_too_long = good;
    table_too_long[12] = '\x7f'; // the first source length runs far past header_size
    // Entries are numbered from 1 and named by source. Cutting 1000 bytes from 240000 bytes of
    // data ends inside the second entry's 90000 bytes. Cutting the archive to 20 bytes ends inside
    // the 160-byte header.
    const damaged_archive cases[] = {
        {"a flipped bit in the compressed data", flipped, "bzip2", "compress 6:"},
        {"compressed data cut short", truncated, "bzip2", "compress 6:"},
        {"not bzip2 at all", "this is not an archive", "bzip2", "compress 6:"},
        {"an entry whose CRC-32 is wrong", bzip2(encode(wrong_crc)), "entry 2 (\"second.txt\"", "compress 3:"},
        {"one byte after the last entry", bzip2(good + "x"), "after the last entry", "compress 7:"},
        {"data area cut short", bzip2(good.substr(0, good.size() - 1000)), "ends inside entry 2", "compress 7:"},
        {"archive ends inside the header", bzip2(good.substr(0, 20)), "header", "compress 7:"},
        {"header_size too small", bzip2(bad_header_size), "header_size", "compress 7:"},
        {"entry table past header_size", bzip2(table_too_long), "header", "compress 7:"},
    };
    const fs::path archive = work() / "damaged.payload";
    const fs::path out = work() / "out";
    // verify must report both the reason and the code, and extract must fail too. out is removed
    // after each case so that nothing carries over into the next one.
    for (const damaged_archive& c : cases) {
        write_file(archive, c.bytes);
        auto verified = ovpack({"verify", u8(archive)});
        EXPECT_EQ(verified.exit_code, 1) << c.name;
        EXPECT_TRUE(contains(verified.err, c.reason)) << c.name << ": " << verified.err;
        EXPECT_TRUE(contains(verified.err, c.code)) << c.name << ": " << verified.err;

        std::vector<std::string> args = {"extract", u8(archive)};
        for (const std::string& map : maps(out))
            args.push_back(map);
        auto extracted = ovpack(args);
        EXPECT_EQ(extracted.exit_code, 1) << c.name << ": " << extracted.err;
        fs::remove_all(out);
    }
    // The undamaged archive passes, so the failures above come from the damage.
    write_file(archive, bzip2(good));
    EXPECT_EQ(ovpack({"verify", u8(archive)}).exit_code, 0);
}

TEST_F(Ovpack, ExtractWritesNothingFromADamagedStream) {
    const std::string good = encode({{u"a.bin", u"<InstallPath>", 0, content(400000, 21, false)}});
    std::string damaged = bzip2(good);
    // The flipped byte lies 100 bytes from the end of a stream made from 400000 bytes of noise, so
    // most of the data decodes before the damage is found. Extract must still write nothing:
    // neither the file nor the mapped folder.
    damaged[damaged.size() - 100] ^= 0x01;
    write_file(work() / "damaged.payload", damaged);
    const fs::path out = work() / "out";
    auto result = ovpack({"extract", u8(work() / "damaged.payload"), "--map", "<InstallPath>=" + u8(out)});
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_TRUE(contains(result.err, "compress 4:")) << result.err;
    EXPECT_TRUE(contains(result.err, "nothing was written")) << result.err;
    EXPECT_FALSE(fs::exists(out));
}

TEST_F(Ovpack, ExtractNamesTheFileWhoseCrcIsWrong) {
    // The second entry's stored CRC is off by 5.
    std::vector<raw_entry> entries = {{u"fine.txt", u"<InstallPath>", 0, "fine"},
                                      {u"wrong.txt", u"<InstallPath>\\Sub", 0, "wrong", 5}};
    write_file(work() / "a.payload", bzip2(encode(entries)));
    const fs::path out = work() / "out";
    auto result = ovpack({"extract", u8(work() / "a.payload"), "--map", "<InstallPath>=" + u8(out)});
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_TRUE(contains(result.err, "compress 3:")) << result.err;
    EXPECT_TRUE(contains(result.err, "wrong.txt")) << result.err;
    // The first file is still in place, unlike in the damaged-stream test above.
    EXPECT_EQ(read_file(out / "fine.txt"), "fine");
}

// Archives that are sound as bzip2 and as a header, but hold an entry the installer refuses:
// every installation of them would fail, so verify and extract refuse them, naming the entry.
TEST_F(Ovpack, VerifyAndExtractRefuseEntriesTheInstallerRefuses) {
    struct refused_entry {
        const char* name;
        raw_entry entry;
        const char* reason;
    } cases[] = {
        {"destination without placeholder",
         {u"b.txt", u"Programs\\Vestrilo", 0, "b"},
         "does not begin with a placeholder"},
        {"empty destination", {u"b.txt", u"", 0, "b"}, "does not begin with a placeholder"},
        {"unknown placeholder", {u"b.txt", u"<Nowhere>\\x", 0, "b"}, "unknown placeholder <Nowhere>"},
        {"destination leaving its folder", {u"b.txt", u"<InstallPath>\\..\\x", 0, "b"}, "leaves its folder"},
        {"forbidden character in the file name", {u"bad:name.txt", u"<InstallPath>", 0, "b"}, "valid file name"},
        {"source ending in a separator", {u"folder/", u"<InstallPath>", 0, "b"}, "valid file name"},
        {"file name \"..\"", {u"folder\\..", u"<InstallPath>", 0, "b"}, "valid file name"},
        {"device file name", {u"COM1", u"<InstallPath>", 0, "b"}, "valid file name"},
        {"device file name with an extension", {u"dir\\Aux .log", u"<InstallPath>", 0, "b"}, "valid file name"},
        {"file name ending in a dot", {u"b.txt.", u"<InstallPath>", 0, "b"}, "valid file name"},
        {"file name ending in a blank", {u"b.txt ", u"<InstallPath>", 0, "b"}, "valid file name"},
        {"device folder", {u"b.txt", u"<InstallPath>\\nul", 0, "b"}, "not a valid folder name"},
        {"folder ending in a blank", {u"b.txt", u"<CommonData>\\Orvane & Drey \\x", 0, "b"}, "not a valid folder name"},
    };
    const fs::path archive = work() / "refused.payload";
    const fs::path out = work() / "out";
    for (const refused_entry& c : cases) {
        // Each archive puts a sound entry first and the refused entry second, so the messages must
        // say entry 2.
        write_file(archive, bzip2(encode({{u"a.txt", u"<InstallPath>", 0, "a"}, c.entry})));
        auto verified = ovpack({"verify", u8(archive)});
        EXPECT_EQ(verified.exit_code, 1) << c.name;
        EXPECT_TRUE(contains(verified.err, "entry 2 (")) << c.name << ": " << verified.err;
        EXPECT_TRUE(contains(verified.err, c.reason)) << c.name << ": " << verified.err;
        EXPECT_TRUE(contains(verified.err, "installer refuses")) << c.name << ": " << verified.err;

        auto extracted = ovpack({"extract", u8(archive), "--map", "<InstallPath>=" + u8(out)});
        EXPECT_EQ(extracted.exit_code, 1) << c.name;
        EXPECT_TRUE(contains(extracted.err, "entry 2 (")) << c.name << ": " << extracted.err;
        EXPECT_TRUE(contains(extracted.err, c.reason)) << c.name << ": " << extracted.err;
        EXPECT_TRUE(contains(extracted.err, "compress 7:")) << c.name << ": " << extracted.err;
        // The first entry is sound, yet out must not exist, so extract has to check every entry
        // before writing any.
        EXPECT_FALSE(fs::exists(out)) << c.name << ": nothing is written";
    }
    // The same archive with a sound second entry passes both.
    write_file(archive,
               bzip2(encode({{u"a.txt", u"<InstallPath>", 0, "a"}, {u"b.txt", u"<InstallPath>\\Sub", 0, "b"}})));
    EXPECT_EQ(ovpack({"verify", u8(archive)}).exit_code, 0);
    EXPECT_EQ(ovpack({"extract", u8(archive), "--map", "<InstallPath>=" + u8(out)}).exit_code, 0);
    // The list is sorted byte by byte: 'S' comes before 'a', so Sub/b.txt comes first.
    EXPECT_EQ(files_under(out), (std::vector<std::string>{"Sub/b.txt", "a.txt"}));
}

TEST_F(Ovpack, ExtractRefusesAPlaceholderThatNoMapGives) {
    const std::vector<raw_entry> entries = {{u"a.txt", u"<InstallPath>", 0, "a"},
                                            {u"b.txt", u"<CommonData>\\Orvane & Drey", 0, "b"}};
    write_file(work() / "a.payload", bzip2(encode(entries)));
    const fs::path out = work() / "out";
    // Only <InstallPath> is mapped. The second entry's <CommonData> has no map, so extract fails
    // without writing a.txt either.
    auto result = ovpack({"extract", u8(work() / "a.payload"), "--map", "<InstallPath>=" + u8(out / "app")});
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_TRUE(contains(result.err, "<CommonData>")) << result.err;
    EXPECT_TRUE(contains(result.err, "compress 7:")) << result.err;
    EXPECT_FALSE(fs::exists(out));

    // With the second folder given, both files are placed.
    result = ovpack({"extract", u8(work() / "a.payload"), "--map", "<InstallPath>=" + u8(out / "app"), "--map",
                     "<CommonData>=" + u8(out / "common")});
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(files_under(out), (std::vector<std::string>{"app/a.txt", "common/Orvane & Drey/b.txt"}));
}

} // namespace

// A staged folder becomes a manifest whose archive, extracted, gives the folder back: every file
// under <InstallPath> in its sub-folder, kind 0 but the main program (1) and the uninstaller (2).
TEST_F(Ovpack, InitWritesTheManifestOfAStagedFolder) {
    // The staged files include a nested non-ASCII folder and an empty file.
    const std::vector<std::pair<std::string, std::string>> staged = {
        {"Quillmark.exe", content(40000, 11, false)},
        {"Uninstall.exe", content(9000, 12, false)},
        {"lang/Données/fr.txt", "bonjour\n"},
        {"lang/en.txt", "hello\n"},
        {"empty.dat", ""},
    };
    for (const auto& [name, data] : staged)
        write_file(work() / "stage" / path_u8(name), data);

    // Without --output the manifest is written beside the folder as stage.manifest, with sources
    // relative to it as stage/... Each destination is <InstallPath> plus the file's sub-folder,
    // written with backslashes.
    auto init = ovpack({"init", u8(work() / "stage"), "--main", "Quillmark.exe", "--uninstaller", "Uninstall.exe"});
    ASSERT_EQ(init.exit_code, 0) << init.err;
    EXPECT_TRUE(contains(init.out, "5 entries")) << init.out;
    const fs::path manifest = work() / "stage.manifest";
    const std::string text = read_file(manifest);
    for (const char* line : {"1\t<InstallPath>\tstage/Quillmark.exe\n", "2\t<InstallPath>\tstage/Uninstall.exe\n",
                             "0\t<InstallPath>\\lang\\Données\tstage/lang/Données/fr.txt\n",
                             "0\t<InstallPath>\\lang\tstage/lang/en.txt\n", "0\t<InstallPath>\tstage/empty.dat\n"})
        EXPECT_TRUE(contains(text, line)) << "missing " << line << " in\n" << text;

    const fs::path archive = work() / "stage.payload";
    // The manifest that init wrote builds as it is, and extract puts each file at app/ plus its
    // staged path.
    auto built = ovpack({"build", u8(manifest), u8(archive)});
    ASSERT_EQ(built.exit_code, 0) << built.err;
    auto verified = ovpack({"verify", u8(archive)});
    EXPECT_EQ(verified.exit_code, 0) << verified.err;
    const fs::path out = work() / "out";
    std::vector<std::string> args = {"extract", u8(archive)};
    for (const std::string& map : maps(out))
        args.push_back(map);
    auto extracted = ovpack(args);
    ASSERT_EQ(extracted.exit_code, 0) << extracted.err;
    std::vector<std::string> expected;
    for (const auto& [name, data] : staged) {
        expected.push_back("app/" + name);
        EXPECT_EQ(read_file(out / "app" / path_u8(name)), data) << name;
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(files_under(out), expected);

    // The same folder gives the same manifest: its order does not depend on the file system's.
    auto again = ovpack({"init", u8(work() / "stage"), "--output", u8(work() / "again.manifest")});
    ASSERT_EQ(again.exit_code, 0) << again.err;
    std::string plain = text;
    // Changing the first character of the two marked lines to 0, e.g.
    // "1\t<InstallPath>\tstage/Quillmark.exe" to "0\t<InstallPath>\tstage/Quillmark.exe", gives
    // what the second init should write. The comparison starts at the first "\n0", so any text
    // before the first entry line is left out.
    for (const char* marked : {"1\t<InstallPath>\tstage/Quillmark.exe", "2\t<InstallPath>\tstage/Uninstall.exe"})
        plain.replace(plain.find(marked), 1, "0");
    EXPECT_EQ(read_file(work() / "again.manifest").substr(read_file(work() / "again.manifest").find("\n0")),
              plain.substr(plain.find("\n0")));
}

struct refused_init {
    std::vector<std::string> args; // after "init"; "STAGE" stands for the staged folder
    int exit_code;
    const char* says;
};

TEST_F(Ovpack, InitRefusesWhatItCannotDescribe) {
    write_file(work() / "stage" / "App.exe", "MZ");
    fs::create_directories(work() / "empty");
    write_file(work() / "taken.manifest", "# kept\n");
    // Usage errors exit with 2: no folder, a --main file that does not exist, an unknown option.
    // Exit 1 covers a folder with no file, an output that already exists, and a path that is not a
    // folder.
    const std::vector<refused_init> cases = {
        {{}, 2, "init takes the staged folder"},
        {{"STAGE", "--main", "Missing.exe"}, 2, "no such file"},
        {{"STAGE", "--what"}, 2, "unknown option"},
        {{"EMPTY"}, 1, "holds no file"},
        {{"STAGE", "--output", "TAKEN"}, 1, "exists already"},
        {{"NOWHERE"}, 1, "not a folder"},
    };
    for (const refused_init& c : cases) {
        std::vector<std::string> args = {"init"};
        for (const std::string& arg : c.args)
            args.push_back(arg == "STAGE"     ? u8(work() / "stage")
                           : arg == "EMPTY"   ? u8(work() / "empty")
                           : arg == "TAKEN"   ? u8(work() / "taken.manifest")
                           : arg == "NOWHERE" ? u8(work() / "nowhere")
                                              : arg);
        auto run = ovpack(args);
        EXPECT_EQ(run.exit_code, c.exit_code) << c.says << ": " << run.err;
        EXPECT_TRUE(contains(run.err, c.says)) << run.err;
    }
    EXPECT_EQ(read_file(work() / "taken.manifest"), "# kept\n") << "an existing manifest is left alone";
    // The empty folder, which holds no file, must also get no empty.manifest beside it.
    EXPECT_FALSE(fs::exists(work() / "empty.manifest"));
}
