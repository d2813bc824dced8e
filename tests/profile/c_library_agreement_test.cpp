// The settings file's number reading against the platform's own C library:
// parseFlag is the low 8 bits of atoi, parseNumber is atof, for texts a
// hand-edited file can hold. Natively that is glibc, under Wine msvcrt.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "settings/number_text.h"

namespace aurelune {
namespace {

// The texts crowd around the places where integer readers part ways: signs and blanks in odd
// spots, then the edges of 32 and 64 bits, such as 4294967297, which is 2^32 + 1. The last entry
// is split in two literals because "\x1A5" would take the 5 as a third hex digit.
const char* const kIntegerTexts[] = {
    "", "0", "1", "-1", "+2", "255", "256", "257", " \t\n\v\f\r3", "4 5", "- 5", "--5", "x1",
    "1e3", "0x10", "2147483647", "2147483648", "-2147483648", "-2147483649", "3000000000",
    "-3000000000", "4294967297", "9223372036854775807", "9223372036854775808",
    "-9223372036854775808", "-9223372036854775809", "18446744073709551617",
    "99999999999999999999", "100000000000000000000", "-100000000000000000001",
    "1000000000000000000000000000000", "\x1A" "5",
};

TEST(CLibraryAgreement, FlagsReadLikeAtoi) {
    for (const char* text : kIntegerTexts) {
        // The cast wraps instead of clamping: "256" must give 0, "257" 1 and "-1" 255.
        EXPECT_EQ(static_cast<std::uint8_t>(std::atoi(text)), parseFlag(text)) << '"' << text << '"';
    }
}

// Several entries sit on either side of a rounding edge. 2.4703282292062327e-324 is just under
// half the smallest subnormal and gives 0, while the one ending in 328 gives that subnormal.
// 1.7976931348623158e308 still rounds down to the largest double, and 1.7976931348623159e308
// overflows to infinity.
const char* const kNumberTexts[] = {
    "", "abc", ".", "-", "+-1", "--1", "1.5", "1,5", " \t-0.35", "+7", ".25", "5.", "1e3",
    "1E-2x", "1e", "1e+", "1e+-3", "1d5", "1D-1", "0x10", "0x1.8p1", "0X.8", "0x1p+-1", "0x1p",
    "0x1p3", "0x", "0x.", "0xg", "-0x1P-1074", "0x1.fffffffffffff8p1023", "0x1p99999", "-0",
    "-0.0", "1e-310", "4.9e-324", "2.4703282292062327e-324", "2.4703282292062328e-324",
    "1.7976931348623157e308", "1.7976931348623158e308", "1.7976931348623159e308", "1e999",
    "-1e999", "1e-999", "-1e-999", "1e40", "1e+40", "-1.7976931348623157e+308",
    "0.1", "0.30000000000000004", "123456789.123456789", "9007199254740993",
    "0.0000533333", "7980", "0.000015", "76", "1000000000000000019884624838656",
    "inf", "-INF", "infinity", "nan", "-nan(123)", "\x1A" "1",
};

TEST(CLibraryAgreement, NumbersReadLikeAtof) {
    for (const char* text : kNumberTexts) {
        const double expected = std::atof(text);
        const double actual = parseNumber(text);
        // A NaN equals nothing, itself included, and its sign and payload bits may differ between
        // libraries, so only its being a NaN counts.
        if (std::isnan(expected)) {
            EXPECT_TRUE(std::isnan(actual)) << '"' << text << "\" gave " << actual;
            continue;
        }
        // Comparing bits keeps -0 apart from 0, which == would take as equal; "-0" and "-1e-999"
        // depend on it.
        std::uint64_t expectedBits = 0;
        std::uint64_t actualBits = 0;
        std::memcpy(&expectedBits, &expected, sizeof expected);
        std::memcpy(&actualBits, &actual, sizeof actual);
        EXPECT_EQ(expectedBits, actualBits)
            << '"' << text << "\": atof " << expected << ", ours " << actual;
    }
}

}  // namespace
}  // namespace aurelune
