// `ovpack log FILE` as support staff run it: a real process (natively, or ovpack.exe under
// Wine) on real log files, its output lines, its messages and exit codes.
#include "tests/tools/run_program.hpp"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <fstream>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

namespace fs = boost::filesystem;

namespace {

// UTF-16LE with byte order mark, from UTF-8 text (the test's own small encoder).
std::string Utf16File(const std::string& utf8, bool mark = true) {
    // The mark FF FE makes the bytes a little-endian UTF-16 file; with mark = false the same units
    // are written bare. Bytes below 0xC0, including ASCII, take length 1 and are encoded as their
    // own value.
    std::string bytes = mark ? std::string("\xFF\xFE") : std::string();
    for (std::size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        char32_t code = c;
        std::size_t length = 1;
        // The lead byte gives the sequence length, and its low bits start the code point. For
        // example, "é" is C3 A9: C3 gives code 0x03 and length 2, the loop then adds A9 & 0x3F =
        // 0x29, and the code becomes 0xE9.
        if (c >= 0xF0) {
            code = c & 0x07, length = 4;
        } else if (c >= 0xE0) {
            code = c & 0x0F, length = 3;
        } else if (c >= 0xC0) {
            code = c & 0x1F, length = 2;
        }
        // The input must be complete UTF-8, because each continuation byte is read at i + k as the
        // lead byte promised.
        for (std::size_t k = 1; k < length; ++k)
            code = (code << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        i += length;
        // Each UTF-16 unit is appended low byte first, which is the little-endian order the FF FE
        // mark announces.
        auto unit = [&](char16_t u) {
            bytes.push_back(static_cast<char>(u & 0xFF));
            bytes.push_back(static_cast<char>(u >> 8));
        };
        // Code points above the BMP become a surrogate pair. For 😀 (U+1F600), 0x1F600 - 0x10000 =
        // 0xF600. 0xF600 >> 10 = 0x3D gives the high unit 0xD83D, and 0xF600 & 0x3FF = 0x200 gives
        // the low unit 0xDE00.
        if (code >= 0x10000) {
            unit(static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10)));
            unit(static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF)));
        } else {
            unit(static_cast<char16_t>(code));
        }
    }
    return bytes;
}

class OvpackLog : public ::testing::Test {
protected:
    void SetUp() override {
        // Each test gets its own randomly named folder. "run" becomes the child process's working
        // directory, so anything the program writes relative to it stays inside the scratch tree.
        scratch_ = fs::temp_directory_path() / fs::unique_path("ovpack-log-%%%%-%%%%");
        fs::create_directories(scratch_ / "run");
    }
    // remove_all deletes the whole scratch tree, including the written logs and the run folder.
    void TearDown() override { fs::remove_all(scratch_); }

    // The name goes through path_u8, so non-ASCII names such as "Désinstaller.ulog" reach the file
    // system intact. Binary mode keeps CR LF and UTF-16 bytes exactly as given. trunc lets a loop
    // rewrite the same name for each case.
    fs::path Write(const std::string& name, const std::string& bytes) {
        const fs::path path = scratch_ / ovtest::path_u8(name);
        std::ofstream out(path.c_str(), std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // EXPECT rather than ASSERT, so the path is still returned and the failing write shows up
        // next to the program's own complaint.
        EXPECT_TRUE(out.good());
        return path;
    }

    // The "log" subcommand is always put first. Log({}) therefore runs "ovpack log" with no file,
    // and Log({"a", "b"}) runs it with two.
    ovtest::program_result Log(const std::vector<std::string>& args) {
        std::vector<std::string> all = {"log"};
        all.insert(all.end(), args.begin(), args.end());
        // The program is run with the scratch "run" folder as its working directory. The result
        // carries its exit code, stdout and stderr as strings.
        return ovtest::run_program(ovtest::build_path(OVPACK_PATH), all, scratch_ / "run");
    }

    fs::path scratch_;
};

// The third line gives the title, without its "-- Update (...)" tail. The fourth gives the install
// path and the fifth the shortcut path. The non-ASCII folder names check that the text reaches
// stdout as UTF-8.
const std::string kHeader = "// Uninstall Log File v1\r\n"
                            "// ############ WARNING: Do not delete or modify this file. ############\r\n"
                            "// Install Vestrilo 1.22 -- Update (Vestrilo 1.21)\r\n"
                            "// Install Path : C:\\Program Files\\Données\\Vestrilo 1\r\n"
                            "// Shortcut Path : C:\\Menu\\日本\r\n"
                            "// -------------------------\r\n";

} // namespace

TEST_F(OvpackLog, PrintsHeaderItemsAndEveryEntryInUtf8) {
    // field is the two-byte hex field written into the log line, and kind and value are what the
    // output must show for it. "0102" gives kind 1, value 2, while a second byte of ff is shown as
    // -1, as in "00ff" giving 0, -1.
    struct Entry {
        int kind, value, ok;
        std::string field, path;
    } entries[] = {
        {0, -1, 1, "00ff", "C:\\Program Files\\Données"},
        {1, 2, 1, "0102", "C:\\Program Files\\Données\\Vestrilo 1\\Uninstall.exe"},
        {1, 5, 0, "0105", "C:\\A -- B\\上Ċ 😀.txt"},
        {4, -1, 1, "04ff", "C:\\Users\\Public\\Desktop\\Vestrilo 1.22.lnk"},
        {5, -1, 1, "05ff", "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Vestrilo 1"},
        {6, -1, 0, "06ff", "HKEY_CLASSES_ROOT\\..."},
    };
    std::string file = kHeader;
    std::string expected = "version\t1\ntitle\tVestrilo 1.22\ninstall\tC:\\Program Files\\Données\\Vestrilo 1\n"
                           "shortcuts\tC:\\Menu\\日本\n";
    int index = 0;
    for (const Entry& e : entries) {
        char number[8];
        // The log's own line numbers are index * 7, padded to four digits (0000, 0007, 0014 ...),
        // but the output numbers entries 0, 1, 2. The file's numbers are therefore not echoed.
        // Example: the third entry writes "0014:0105:0 -- C:\A -- B\..." and expects
        // "2\t1\t5\t0\t" before the path. That path's own " -- " shows only the first separator
        // splits the line.
        std::snprintf(number, sizeof number, "%04d", index * 7);
        file += std::string(number) + ":" + e.field + ":" + std::to_string(e.ok) + " -- " + e.path + "\r\n";
        expected += std::to_string(index) + "\t" + std::to_string(e.kind) + "\t" + std::to_string(e.value) + "\t" +
                    std::to_string(e.ok) + "\t" + e.path + "\n";
        ++index;
    }
    // The whole log, header and entries, is written as UTF-16LE with its mark, under a non-ASCII
    // file name.
    const fs::path log = Write("Désinstaller.ulog", Utf16File(file));
    const auto result = Log({ovtest::u8(log)});
    EXPECT_EQ(result.exit_code, 0);
    // The output is tab-separated and ends lines with a bare LF, although the log uses CR LF.
    EXPECT_EQ(result.out, expected);
    EXPECT_EQ(result.err, "");
}

TEST_F(OvpackLog, ShowsWhatWasReadBeforeTheReaderStoppedAndExitsZero) {
    const std::string entry = "0000:0101:1 -- C:\\a.exe\r\n";
    struct Case {
        const char* what;
        std::string bytes;
        std::string out;
        std::string stop_message; // on stderr, empty when the whole file was read
    } cases[] = {
        {"second entry without line end", Utf16File(kHeader + entry + "0001:0100:1 -- C:\\b.t"),
         "version\t1\ntitle\tVestrilo 1.22\ninstall\tC:\\Program Files\\Données\\Vestrilo "
         "1\nshortcuts\tC:\\Menu\\日本\n"
         "0\t1\t1\t1\tC:\\a.exe\n1\t1\t0\t1\tC:\\b.t\n",
         ""},
        {"second entry cut in half a code unit",
         Utf16File(kHeader + entry + "0001:0100:1 -- C:\\b.t\r\n").substr(0, Utf16File(kHeader + entry).size() + 5),
         "version\t1\ntitle\tVestrilo 1.22\ninstall\tC:\\Program Files\\Données\\Vestrilo "
         "1\nshortcuts\tC:\\Menu\\日本\n"
         "0\t1\t1\t1\tC:\\a.exe\n",
         "line 8: file ends inside a UTF-16 code unit"},
        {"version 2", Utf16File("// Uninstall Log File v2\r\n" + entry), "version\t2\n",
         "line 1: unsupported format version"},
        {"no install path label", Utf16File("// Uninstall Log File v1\r\n// w\r\n// Install X\r\n// Path\r\n"),
         "version\t1\ntitle\tX\n", "line 4: no \"Install Path : \" line"},
        {"kind 7", Utf16File(kHeader + entry + "0001:07ff:1 -- C:\\x\r\n"),
         "version\t1\ntitle\tVestrilo 1.22\ninstall\tC:\\Program Files\\Données\\Vestrilo "
         "1\nshortcuts\tC:\\Menu\\日本\n"
         "0\t1\t1\t1\tC:\\a.exe\n",
         "line 8: malformed entry line"},
        {"not a log", "MZ\x90", "", "line 1: no version line"},
        {"empty file", "", "", ""},
    };
    // Every case reuses the same file name, since Write truncates. The exit code is 0 even when
    // reading stopped early, and a stop shows only as a stderr message.
    for (const auto& c : cases) {
        const fs::path log = Write("case.ulog", c.bytes);
        const auto result = Log({ovtest::u8(log)});
        EXPECT_EQ(result.exit_code, 0) << c.what;
        EXPECT_EQ(result.out, c.out) << c.what;
        if (c.stop_message.empty())
            EXPECT_EQ(result.err, "") << c.what;
        else
            EXPECT_NE(result.err.find(c.stop_message), std::string::npos) << c.what << ": " << result.err;
    }
}

TEST_F(OvpackLog, ReadsAnAnsiLogWithoutMark) {
#ifdef _WIN32
    // Without a mark the bytes are taken in the ANSI code page. The fixture's bytes E9 and 80 mean
    // é and € only in code page 1252.
    if (GetACP() != 1252)
        GTEST_SKIP() << "the Wine prefix's ANSI code page is " << GetACP() << ", the fixture is in 1252";
#endif
    // With and without the last line end (logs saved by other editors often lack it).
    for (const std::string end : {"\r\n", ""}) {
        // No FF FE mark here, so the file is read as single-byte ANSI text. The fourth line is
        // already an entry, with no "Install Path : " line.
        const fs::path log = Write("ansi.ulog", "// Uninstall Log File v1\r\n// w\r\n// Install Vestrilo 1.21\r\n"
                                                "0000:0104:1 -- C:\\Donn\xE9"
                                                "es\\\x80.txt" +
                                                    end);
        const auto result = Log({ovtest::u8(log)});
        EXPECT_EQ(result.exit_code, 0) << "line end '" << end << "'";
        // No install or shortcuts item is printed, and stderr stays empty. When the header ends
        // straight at an entry line, those items are optional, unlike the "// Path" line that
        // stops the reader in the previous test.
        EXPECT_EQ(result.out, "version\t1\ntitle\tVestrilo 1.21\n0\t1\t4\t1\tC:\\Données\\€.txt\n")
            << "line end '" << end << "'";
        EXPECT_EQ(result.err, "") << "line end '" << end << "'";
    }
}

// Exit code 1 means the named file could not be read. Exit code 2 means the command line did not
// have exactly one file argument.
TEST_F(OvpackLog, AFileThatCannotBeOpenedIsExitOneAndBadArgumentsExitTwo) {
    // The file was never written, and stderr must name it.
    const auto missing = Log({ovtest::u8(scratch_ / "missing.ulog")});
    EXPECT_EQ(missing.exit_code, 1);
    EXPECT_EQ(missing.out, "");
    EXPECT_NE(missing.err.find("missing.ulog"), std::string::npos) << missing.err;
    // A folder is no file to read, on every system.
    const auto folder = Log({ovtest::u8(scratch_ / "run")});
    EXPECT_EQ(folder.exit_code, 1);
    EXPECT_EQ(folder.out, "");
    EXPECT_NE(folder.err.find("cannot open"), std::string::npos) << folder.err;
    EXPECT_EQ(Log({}).exit_code, 2);
    EXPECT_EQ(Log({"a", "b"}).exit_code, 2);
}
