// The archive buffer that marks each piece it reads: the bytes, positions and seeks are those
// of the archive it reads from.
#include "engine/paced_archive_buffer.hpp"

#include <gtest/gtest.h>

#include <istream>
#include <iterator>
#include <sstream>
#include <string>

using namespace ov;

namespace {

std::string Bytes(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7919 + i / 251) & 0xFF);
    return bytes;
}

TEST(PacedArchiveBuffer, ReadsEveryByteAndMarksEachPiece) {
    for (const std::size_t size : {std::size_t(0), std::size_t(1), std::size_t(4096), std::size_t(10000)}) {
        const std::string bytes = Bytes(size);
        std::istringstream archive(bytes);
        int reads = 0;
        PacedArchiveBuffer paced(*archive.rdbuf(), [&] { ++reads; });
        std::istream source(&paced);
        const std::string read((std::istreambuf_iterator<char>(source)), std::istreambuf_iterator<char>());
        EXPECT_EQ(read, bytes) << size;
        // One mark per 4096-byte piece, and one for the read that finds the end.
        EXPECT_EQ(reads, int((size + 4095) / 4096) + 1) << size;
    }
}

TEST(PacedArchiveBuffer, TellsAndSeeksAsTheArchiveWhateverItHoldsAhead) {
    const std::string bytes = Bytes(10000);
    std::istringstream archive(bytes);
    PacedArchiveBuffer paced(*archive.rdbuf(), {});
    std::istream source(&paced);

    char head[100];
    ASSERT_TRUE(source.read(head, sizeof head));
    EXPECT_EQ(std::string(head, sizeof head), bytes.substr(0, 100));
    EXPECT_EQ(source.tellg(), std::streampos(100));
    EXPECT_EQ(static_cast<char>(source.get()), bytes[100]); // reading goes on where it was

    source.seekg(5000);
    EXPECT_EQ(source.tellg(), std::streampos(5000));
    EXPECT_EQ(static_cast<char>(source.get()), bytes[5000]);
    source.seekg(-2, std::ios_base::cur);
    EXPECT_EQ(static_cast<char>(source.get()), bytes[4999]);

    // Rewound after reading to the end, as after the archive test.
    source.ignore(20000);
    EXPECT_TRUE(source.eof());
    source.clear();
    source.seekg(0, std::ios_base::beg);
    const std::string again((std::istreambuf_iterator<char>(source)), std::istreambuf_iterator<char>());
    EXPECT_EQ(again, bytes);
}

} // namespace
