// The progress position and the code texts of a failed installation.
#include "engine/install_sequence.hpp"

#include "payload/compress_error.hpp"
#include "support/security.hpp"

#include <gtest/gtest.h>

#include <future>
#include <ios>

using namespace ov;

namespace {

// Rounding is half up (124/1000 gives 12, 125/1000 gives 13, 5/1000 gives 1), but a result below
// the total never shows 100: 999/1000 and 99999999/100000000 give 99, and the pair at the top of
// the 64-bit range must still give 99.
TEST(ProgressPercent, RoundsToTheNearestPercentAndKeepsOneBackUntilTheEnd) {
    struct Case {
        std::uint64_t done, total;
        int percent;
    };
    const Case cases[] = {
        {0, 1000, 0},    {124, 1000, 12}, {125, 1000, 13},           {4, 1000, 0},
        {5, 1000, 1},    {996, 1000, 99}, {999, 1000, 99},           {1000, 1000, 100},
        {1, 1, 100},     {0, 1, 0},       {99999999, 100000000, 99}, {0xFFFFFFFFFFFFFFFEull, 0xFFFFFFFFFFFFFFFFull, 99},
        {500, 1000, 50},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ProgressPercent(c.done, c.total), c.percent) << c.done << " of " << c.total;
}

// A system code is "1:" followed by eight upper-case hex digits (32 gives 1:00000020), a generic
// code uses "2:", a compress code is its bare decimal value (42 gives 42), and any other category,
// here io, future and hresult, gives 7.
TEST(FailureCodeText, NamesTheCategoryAndTheValue) {
    struct Case {
        std::error_code code;
        const wchar_t* text;
    };
    const Case cases[] = {
        {{5, std::system_category()}, L"1:00000005"},
        {{32, std::system_category()}, L"1:00000020"},
        {{static_cast<int>(0x80070005), std::system_category()}, L"1:80070005"},
        {{13, std::generic_category()}, L"2:0000000D"},
        {make_error_code(compress_errc::invalid_checksum), L"3"},
        {make_error_code(compress_errc::unknown_error), L"4"},
        {make_error_code(compress_errc::bzip2_error), L"6"},
        {{42, compress_category()}, L"42"},
        {make_error_code(std::io_errc::stream), L"7"},
        {make_error_code(std::future_errc::no_state), L"7"},
        {{5, hresult_category()}, L"7"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FailureCodeText(c.code), c.text) << c.code.category().name() << " " << c.code.value();
}

// Unlike FailureCodeText there is no category prefix and the hex digits are lower-case, followed
// by the name of the function that failed.
TEST(TempPathCodeText, EightLowerCaseDigitsAndTheFunction) {
    EXPECT_EQ(TempPathCodeText(0), L"00000000 (GetTempPath)");
    EXPECT_EQ(TempPathCodeText(ERROR_FILENAME_EXCED_RANGE), L"000000ce (GetTempPath)");
    EXPECT_EQ(TempPathCodeText(0x8007ABCD), L"8007abcd (GetTempPath)");
}

} // namespace
