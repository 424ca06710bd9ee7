// Wide-path file streams, their recorded errors, share modes, file_crc32 and the mapping of
// exceptions to failures.
#include "payload/compress_error.hpp"
#include "payload/crc32.hpp"
#include "payload/extract.hpp"
#include "payload/file_stream.hpp"
#include "test_support.hpp"

#include <boost/filesystem/exception.hpp>
#include <boost/filesystem/operations.hpp>
#include <boost/iostreams/filter/bzip2.hpp>

#include <gtest/gtest.h>

#include <cerrno>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#endif

namespace fs = boost::filesystem;
using namespace ov;
using namespace ovtest;

namespace {

#ifdef _WIN32
// Opens `path` with CreateFileW; INVALID_HANDLE_VALUE and the error when refused.
std::pair<HANDLE, DWORD> open_raw(const fs::path& path, DWORD access, DWORD share) {
    HANDLE h = CreateFileW(path.c_str(), access, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    const DWORD error = h == INVALID_HANDLE_VALUE ? GetLastError() : 0;
    return {h, error};
}
#endif

TEST(FileStream, NonAsciiNamesRoundTrip) {
    scratch_folder scratch;
    // The payload is 10000 sample bytes plus four control bytes, 10004 in all. The zero byte needs
    // the explicit length 4, or the string would stop before it.
    const std::string bytes = sample_data(10000, 11) + std::string("\0\r\n\x1a", 4);
    for (const char16_t* name : {u"Données.bin", u"日本語のファイル.dat", u"Ωmega ü.txt"}) {
        const fs::path path = scratch.path() / u16path(name);
        {
            // The inner scope destroys the stream before the size check, so the test relies on
            // destruction ending the write.
            output_file_stream out(path);
            ASSERT_TRUE(out.is_open());
            out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            EXPECT_TRUE(out.good());
        }
        EXPECT_TRUE(fs::exists(path));
        EXPECT_EQ(fs::file_size(path), bytes.size());
        input_file_stream in(path);
        ASSERT_TRUE(in.is_open());
        // The buffer is ten bytes longer than the file. A read of 10014 bytes therefore stops at
        // 10004, sets eof, and gcount tells the real count.
        std::string back(bytes.size() + 10, '\0');
        in.read(back.data(), static_cast<std::streamsize>(back.size()));
        EXPECT_EQ(static_cast<std::size_t>(in.gcount()), bytes.size());
        EXPECT_TRUE(in.eof());
        // The buffer is shrunk to what was read before comparing, so the ten spare zero bytes do
        // not break the equality.
        back.resize(static_cast<std::size_t>(in.gcount()));
        EXPECT_EQ(back, bytes);
        // The streamed CRC of the file on disk must equal the CRC of the same bytes held in
        // memory.
        EXPECT_EQ(file_crc32(path), crc32_bytes(bytes.data(), bytes.size()));
    }
}

// The read-back reads whole blocks: files of no block, a block exactly, and blocks and a rest.
TEST(FileStream, ReadBackCrcCoversEveryByteAcrossBlocks) {
    scratch_folder scratch;
    // With block size B the data is 2B+5 bytes. The sizes tried are 0, 1, B-1, B, B+1 and 2B+5, so
    // the loop covers an empty file, a partial block, an exact block and two full blocks plus
    // five.
    const std::string bytes = sample_data(2 * file_read_block_size + 5, 13);
    for (const std::size_t size : {std::size_t(0), std::size_t(1), file_read_block_size - 1, file_read_block_size,
                                   file_read_block_size + 1, bytes.size()}) {
        // Each size gets its own file name, so no case reads a file left by another.
        const fs::path path = scratch.path() / ("read_back_" + std::to_string(size) + ".bin");
        write_file(path, bytes.substr(0, size));
        EXPECT_EQ(file_crc32(path), crc32_bytes(bytes.data(), size)) << size << " bytes";
    }
}

TEST(FileStream, OutputTruncatesAnExistingFile) {
    scratch_folder scratch;
    const fs::path path = scratch.path() / "t.bin";
    // Ten bytes are written first, so the result "ab" shows that none of the eight old bytes after
    // it survived.
    write_file(path, "0123456789");
    {
        output_file_stream out(path);
        out.write("ab", 2);
    }
    EXPECT_EQ(read_file(path), "ab");
}

TEST(FileStream, ReadingCanBePositionedWritingCannot) {
    scratch_folder scratch;
    const fs::path path = scratch.path() / "seek.bin";
    const std::string data = sample_data(10000, 4);
    write_file(path, data);
    input_file_stream in(path);
    std::string first(5000, '\0');
    ASSERT_TRUE(in.read(first.data(), 5000));
    // A zero offset from the current position only reports where the reader is: 5000 after reading
    // 5000 bytes.
    EXPECT_EQ(in.rdbuf()->pubseekoff(0, std::ios_base::cur, std::ios_base::in), std::streampos(5000));
    // After the jump back to 100, the next 200 bytes read must be bytes 100 to 299 of the data.
    EXPECT_EQ(in.rdbuf()->pubseekpos(100, std::ios_base::in), std::streampos(100));
    std::string again(200, '\0');
    ASSERT_TRUE(in.read(again.data(), 200));
    EXPECT_EQ(again, data.substr(100, 200));
    // Ten bytes before the end of 10000 is position 9990.
    EXPECT_EQ(in.rdbuf()->pubseekoff(-10, std::ios_base::end, std::ios_base::in), std::streampos(9990));
    // sgetc peeks without advancing and returns the byte as an int from an unsigned char. The
    // expected byte gets the same cast so that values of 0x80 and above compare equal.
    EXPECT_EQ(in.rdbuf()->sgetc(), static_cast<unsigned char>(data[9990]));

    output_file_stream out(scratch.path() / "out.bin");
    // A seek returns streampos(-1) when it fails, and the output stream answers any seek that way.
    EXPECT_EQ(out.rdbuf()->pubseekoff(0, std::ios_base::cur, std::ios_base::out), std::streampos(-1));
}

TEST(FileStream, FailedOpenRecordsTheSystemError) {
    scratch_folder scratch;
    // The recorded error is kept outside the stream and outlives it. Clearing it first keeps an
    // earlier failure from satisfying the checks below.
    reset_recorded_file_error();
    input_file_stream in(scratch.path() / u16path(u"absent é"));
    EXPECT_FALSE(in.is_open());
    EXPECT_TRUE(in.fail());
#ifdef _WIN32
    EXPECT_EQ(recorded_file_error(), std::error_code(ERROR_FILE_NOT_FOUND, std::system_category()));
#else
    EXPECT_EQ(recorded_file_error(), std::error_code(ENOENT, std::generic_category()));
#endif
    // A successful open starts clean.
    output_file_stream out(scratch.path() / "fresh");
    EXPECT_TRUE(out.is_open());
    // The failed open above left an error recorded, so this check shows that a successful open
    // clears it.
    EXPECT_FALSE(recorded_file_error());

    // A folder cannot be opened as a file.
    output_file_stream folder(scratch.path());
    EXPECT_TRUE(folder.fail());
    EXPECT_TRUE(recorded_file_error());

    // Nor read as one: a reader must not take a folder for an empty file.
    reset_recorded_file_error();
    input_file_stream folder_in(scratch.path());
    EXPECT_FALSE(folder_in.is_open());
    EXPECT_TRUE(folder_in.fail());
#ifdef _WIN32
    // Windows refuses a folder with access denied, while POSIX reports EISDIR. Either way the
    // reader fails rather than seeing zero bytes.
    EXPECT_EQ(recorded_file_error(), std::error_code(ERROR_ACCESS_DENIED, std::system_category()));
#else
    EXPECT_EQ(recorded_file_error(), std::error_code(EISDIR, std::generic_category()));
#endif
}

TEST(FileStream, ShareModes) {
#ifdef _WIN32
    scratch_folder scratch;
    const fs::path path = scratch.path() / u16path(u"partagé.bin");
    write_file(path, "data");
    {
        output_file_stream out(path); // writing: nobody else may open the file
        ASSERT_TRUE(out.is_open());
        // Even a request that would share both reading and writing is refused while the writer
        // holds the file.
        auto [h, error] = open_raw(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
        EXPECT_EQ(h, INVALID_HANDLE_VALUE);
        EXPECT_EQ(error, static_cast<DWORD>(ERROR_SHARING_VIOLATION));
        // The handle is closed only if the open wrongly succeeded, so a failed expectation does
        // not leave the file locked for the steps after it.
        if (h != INVALID_HANDLE_VALUE)
            CloseHandle(h);
    }
    // The output stream above truncated the file to nothing, so the contents are written again.
    write_file(path, "data");
    {
        input_file_stream in(path); // reading: others may read, nobody may write
        ASSERT_TRUE(in.is_open());
        auto [reader, read_error] = open_raw(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
        EXPECT_NE(reader, INVALID_HANDLE_VALUE) << read_error;
        if (reader != INVALID_HANDLE_VALUE)
            CloseHandle(reader);
        auto [writer, write_error] = open_raw(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
        EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
        EXPECT_EQ(write_error, static_cast<DWORD>(ERROR_SHARING_VIOLATION));
        if (writer != INVALID_HANDLE_VALUE)
            CloseHandle(writer);
    }
    // A holder that lets others read but not write keeps a writer out.
    auto [holder, hold_error] = open_raw(path, GENERIC_READ, FILE_SHARE_READ);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE) << hold_error;
    reset_recorded_file_error();
    // The holder allows reading only, and an output file needs write access, so the open fails.
    // The Windows code is recorded in the system category.
    auto out = open_output_file(path);
    EXPECT_TRUE(out->fail());
    EXPECT_EQ(recorded_file_error(), std::error_code(ERROR_SHARING_VIOLATION, std::system_category()));
    CloseHandle(holder);
#else
    GTEST_SKIP() << "share modes exist on Windows only";
#endif
}

TEST(FileCrc32, RetriesASharingViolationThenGivesUp) {
#ifdef _WIN32
    scratch_folder scratch;
    const fs::path path = scratch.path() / u16path(u"verrouillé.bin");
    write_file(path, "123456789");
    // Others may read: the verification reads alongside.
    auto [reader, error] = open_raw(path, GENERIC_READ, FILE_SHARE_READ);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE) << error;
    // The reader shares reading, so file_crc32 can still open the file and hash the nine digits
    // written above.
    EXPECT_EQ(file_crc32(path), 0xCBF43926u);
    CloseHandle(reader);
    // Nobody may read: three retries, then the sharing violation.
    auto [locker, lock_error] = open_raw(path, GENERIC_READ | GENERIC_WRITE, 0);
    ASSERT_NE(locker, INVALID_HANDLE_VALUE) << lock_error;
    try {
        // Only std::system_error is caught. Any other exception type escapes and Google Test
        // reports it as a failure.
        file_crc32(path);
        ADD_FAILURE() << "a locked file was read";
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code(), std::error_code(ERROR_SHARING_VIOLATION, std::system_category()));
    }
    CloseHandle(locker);
#else
    GTEST_SKIP() << "share modes exist on Windows only";
#endif
}

bool is_read_only(const fs::path& path) {
#ifdef _WIN32
    return (GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_READONLY) != 0;
#else
    // On POSIX the file counts as read-only when the owner write bit is clear. Group and others
    // bits are ignored.
    return (fs::status(path).permissions() & fs::owner_write) == 0;
#endif
}

void make_read_only(const fs::path& path) {
#ifdef _WIN32
    ASSERT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY));
#else
    // The permissions are replaced by read bits for all three classes, which removes every write
    // bit.
    fs::permissions(path, fs::owner_read | fs::group_read | fs::others_read);
#endif
    // The check right after setting makes a platform that ignored the change fail here rather than
    // later in the test.
    ASSERT_TRUE(is_read_only(path));
}

TEST(OpenOutputFile, ClearsReadOnlyOfASymbolicLinksTarget) {
    scratch_folder scratch;
    const fs::path target = scratch.path() / u16path(u"cible é.txt");
    struct link_case {
        const char* what;
        fs::path link;
        fs::path points_to;
    };
    const link_case cases[] = {
        {"relative target", scratch.path() / "relative link", u16path(u"cible é.txt")},
        {"absolute target", scratch.path() / "absolute link", target},
    };
    for (const link_case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case rewrites the target and makes it read-only again, because the previous case's
        // open cleared the flag.
        write_file(target, "old contents");
        make_read_only(target);
        boost::system::error_code ec;
        // The error_code overload keeps a refused link from throwing, so the code below can skip
        // or fail with a message.
        fs::create_symlink(c.points_to, c.link, ec);
        // The link is checked as well as ec, because creation can report success and still leave
        // no link.
        if (ec || !fs::is_symlink(fs::symlink_status(c.link))) {
#ifdef _WIN32
            // Wine 8 answers CreateSymbolicLinkW without making a link.
            GTEST_SKIP() << "no symbolic link can be made here (" << (ec ? ec.message() : "no link after success")
                         << ")";
#else
            FAIL() << ec.message();
#endif
        }
        {
            // Opening through the link must reach the target and clear its read-only flag there.
            auto out = open_output_file(c.link);
            out->write("new", 3);
            EXPECT_TRUE(out->good());
        }
        EXPECT_FALSE(is_read_only(target));
        // The path must still be a link. Had the link been replaced by a regular file, the target
        // would not hold "new".
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(c.link)));
        EXPECT_EQ(read_file(target), "new");
        // fs::remove deletes the link and leaves the target, which the next case rewrites.
        fs::remove(c.link);
    }
}

TEST(FileCrc32, ReadsTheFileOnceItsHolderLetsGo) {
#ifdef _WIN32
    scratch_folder scratch;
    const fs::path path = scratch.path() / u16path(u"bientôt libre.bin");
    write_file(path, "123456789");
    auto [locker, lock_error] = open_raw(path, GENERIC_READ | GENERIC_WRITE, 0);
    ASSERT_NE(locker, INVALID_HANDLE_VALUE) << lock_error;
    // The holder lets go well within the retries: the first read fails with a sharing
    // violation, a later one succeeds.
    std::thread holder([h = locker] {
        // The handle is captured by value and closed by this thread after 500 ms. Until then every
        // attempt by file_crc32 meets a sharing violation.
        Sleep(500);
        CloseHandle(h);
    });
    std::uint32_t crc = 0;
    // crc starts at 0, so if the call throws, the value checked below cannot match.
    EXPECT_NO_THROW(crc = file_crc32(path));
    // Joining before the check makes sure the handle is closed and the thread is finished on every
    // path.
    holder.join();
    EXPECT_EQ(crc, 0xCBF43926u);
#else
    GTEST_SKIP() << "share modes exist on Windows only";
#endif
}

TEST(FileCrc32, MissingFileThrowsTheSystemError) {
    scratch_folder scratch;
    try {
        file_crc32(scratch.path() / "missing");
        ADD_FAILURE() << "no exception";
    } catch (const std::system_error& e) {
#ifdef _WIN32
        EXPECT_EQ(e.code(), std::error_code(ERROR_FILE_NOT_FOUND, std::system_category()));
#else
        EXPECT_EQ(e.code(), std::error_code(ENOENT, std::generic_category()));
#endif
    }
}

TEST(FailureFromException, MapsEachFamilyToItsCode) {
    // The path is only a name carried in exceptions. It is never opened.
    const fs::path named = u16path(u"C:\\Données\\x");
    const fs::path given = u16path(u"given");

    reset_recorded_file_error();
    // An empty path is passed as {}, meaning no path is given.
    EXPECT_EQ(failure_from_exception(boost::iostreams::bzip2_error(-4), {}).code,
              make_error_code(compress_errc::bzip2_error));
    EXPECT_EQ(failure_from_exception(std::runtime_error("other"), given).code,
              make_error_code(compress_errc::unexpected_error));
    // A given path is copied into the failure even when the exception carries none.
    EXPECT_EQ(failure_from_exception(std::runtime_error("other"), given).path, given);
    // A system_error whose code is already in the compress category keeps that code.
    EXPECT_EQ(failure_from_exception(std::system_error(make_error_code(compress_errc::invalid_checksum)), {}).code,
              make_error_code(compress_errc::invalid_checksum));
    // A stream failure without a recorded error keeps its own code.
    const std::ios_base::failure plain("stream");
    EXPECT_EQ(failure_from_exception(plain, {}).code, plain.code());

    // File-system errors: their code in the standard category, and their path when none is given.
    const fs::filesystem_error fs_error("create", named,
                                        boost::system::error_code(5, boost::system::system_category()));
    // Boost's value 5 in its system category becomes the same value in std::system_category. The
    // path comes from the exception because none was given.
    extraction_failure f = failure_from_exception(fs_error, {});
    EXPECT_EQ(f.code, std::error_code(5, std::system_category()));
    EXPECT_EQ(f.path, named);
    // A given path takes precedence over the one inside the exception.
    EXPECT_EQ(failure_from_exception(fs_error, given).path, given);
    const fs::filesystem_error generic_error("create", named,
                                             boost::system::error_code(ENOSPC, boost::system::generic_category()));
    // A generic-category code stays generic and is not moved to the system category.
    EXPECT_EQ(failure_from_exception(generic_error, {}).code, std::error_code(ENOSPC, std::generic_category()));

    // A stream failure after a failed file operation carries the operating system's error.
    scratch_folder scratch;
    input_file_stream in(scratch.path() / "absent");
    // The failed open just above is what records the error that the next mapping picks up.
    ASSERT_TRUE(recorded_file_error());
    EXPECT_EQ(failure_from_exception(plain, {}).code, recorded_file_error());
    // A bzip2 error is never taken for a file error.
    EXPECT_EQ(failure_from_exception(boost::iostreams::bzip2_error(-4), {}).code,
              make_error_code(compress_errc::bzip2_error));
    // The record is cleared so that later tests do not inherit this error.
    reset_recorded_file_error();
}

TEST(CompressCategory, NamesAndMessages) {
    EXPECT_STREQ(compress_category().name(), "compress");
    // Values 0 and 99 are outside the named codes and, like 4, map to "unknown error".
    const std::pair<int, const char*> messages[] = {
        {3, "invalid checksum"}, {4, "unknown error"}, {5, "interrupted"},   {6, "bzip2 error"},
        {7, "unexpected error"}, {0, "unknown error"}, {99, "unknown error"}};
    for (const auto& [value, text] : messages)
        EXPECT_EQ(compress_category().message(value), text) << value;
}

} // namespace
