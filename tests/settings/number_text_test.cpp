// The number texts of the settings file and the saturating truncation.

#include "settings/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "settings/numeric.h"

namespace aurelune {
namespace {

TEST(FormatTenDecimals, RoundsTheExactValueHalfAwayFromZero) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        // 1/2048 is exactly 0.00048828125: a true tie at the tenth decimal,
        // where half-to-even printing would give ...812.
        {0.00048828125, "0.0004882813"},
        {-0.00048828125, "-0.0004882813"},
        {0.00146484375, "0.0014648438"},  // 3/2048, a tie whose even neighbour is up
        // 5e-11 as a double lies just above the half, 4.9999999999999e-11 below it.
        {5e-11, "0.0000000001"},
        {4.9999999999999e-11, "0"},
        {1e-300, "0"},
        {123456789.123456789, "123456789.123456791"},  // the double is ...1234567910432...
        {0.1, "0.1"},
        {-2.675, "-2.675"},
        {99.99999999995, "100"},
        {1e22, "10000000000000000000000"},
        {2147483648.0, "2147483648"},
        {-1e-11, "0"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.text, formatTenDecimals(c.value)) << c.value;
}

// A text longer than a load reads would come back cut ("1e40" written with
// all 41 digits read back as 1e30): such values take the exponent form.
TEST(FormatTenDecimals, HugeValuesTakeTheShortestExponentFormAndReadBackExactly) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {1e30, "1000000000000000019884624838656"},  // 31 characters: still plain
        {-1e29, "-99999999999999991433150857216"},
        {-1e30, "-1e+30"},
        {1e31, "9999999999999999635896294965248"},
        {1e32, "1e+32"},
        {1e40, "1e+40"},
        {-std::numeric_limits<double>::max(), "-1.7976931348623157e+308"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.text, formatTenDecimals(c.value)) << c.value;
        for (CLibrary library : {CLibrary::glibc, CLibrary::msvcrt}) {
            EXPECT_EQ(c.value, parseNumber(formatTenDecimals(c.value).c_str(), library)) << c.value;
        }
    }
}

// Every finite double, through both readers: the text a save writes fits
// what a load reads, and reading it back and saving again gives the same
// text (the value read is the value the text stands for). A value that ten
// decimals hold exactly (or that is beyond 2^52, where every double is whole
// or the exponent form is used) comes back as the same double.
TEST(FormatTenDecimals, ASavedTextReadsBackToTheSameValue) {
    std::uint64_t state = 0x9E3779B97F4A7C15u;
    auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    for (int i = 0; i < 200000; ++i) {
        std::uint64_t bits = next();
        if (i % 4 == 1) bits = (bits & 0x800FFFFFFFFFFFFFu) | ((1023u + bits % 200) << 52);  // 1 ... 2^200
        if (i % 4 == 2) bits = (bits & 0x800FFFFFFFFFFFFFu) | ((1013u + bits % 30) << 52);   // 2^-10 ... 2^20
        double value = 0.0;
        std::memcpy(&value, &bits, sizeof value);
        if (!std::isfinite(value)) continue;
        const std::string text = formatTenDecimals(value);
        ASSERT_LE(text.size(), kLongestValueText) << value;
        for (CLibrary library : {CLibrary::glibc, CLibrary::msvcrt}) {
            const double readBack = parseNumber(text.c_str(), library);
            ASSERT_EQ(text, formatTenDecimals(readBack)) << value;
            if (std::fabs(value) >= 0x1p52) {
                ASSERT_EQ(value, readBack) << text;
            }
        }
    }
}

TEST(FormatTenDecimals, NonFiniteValuesGiveNoText) {
    EXPECT_EQ("", formatTenDecimals(std::nan("")));
    EXPECT_EQ("", formatTenDecimals(HUGE_VAL));
    EXPECT_EQ("", formatTenDecimals(-HUGE_VAL));
}

TEST(ParseFlag, ReadsLikeAtoiAndKeepsTheLowEightBits) {
    const struct {
        const char* text;
        int glibc;
        int msvcrt;
    } cases[] = {
        {"", 0, 0},       {"0", 0, 0},     {"1", 1, 1},     {"255", 255, 255}, {"256", 0, 0},
        {"257", 1, 1},    {"-1", 255, 255}, {"-256", 0, 0},  {"+2", 2, 2},      {" \t\n3", 3, 3},
        {"4 5", 4, 4},    {"- 5", 0, 0},   {"--5", 0, 0},   {"x1", 0, 0},      {"1e3", 1, 1},
        // Beyond the int range but inside a 64-bit long: the low 8 bits either way.
        {"4294967297", 1, 1},
        {"3000000000", 0, 0},
        // Beyond the range of long: glibc saturates (LONG_MAX ends in eight
        // ones, LONG_MIN in eight zeros); msvcrt keeps the low 8 bits.
        {"9223372036854775807", 255, 255},
        {"9223372036854775808", 255, 0},
        {"-9223372036854775808", 0, 0},
        {"-9223372036854775809", 0, 255},
        {"99999999999999999999", 255, 255},
        {"100000000000000000000", 255, 0},
        {"-100000000000000000001", 0, 255},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.glibc, int{parseFlag(c.text, CLibrary::glibc)}) << '"' << c.text << '"';
        EXPECT_EQ(c.msvcrt, int{parseFlag(c.text, CLibrary::msvcrt)}) << '"' << c.text << '"';
    }
}

constexpr double kNotANumber = std::numeric_limits<double>::quiet_NaN();

void expectSameNumber(double expected, double actual, const char* text, const char* library) {
    if (std::isnan(expected)) {
        EXPECT_TRUE(std::isnan(actual)) << library << " \"" << text << "\" gave " << actual;
    } else {
        EXPECT_EQ(expected, actual) << library << " \"" << text << '"';
        EXPECT_EQ(std::signbit(expected), std::signbit(actual)) << library << " \"" << text << '"';
    }
}

TEST(ParseNumber, ReadsLikeAtofInTheCLocale) {
    const struct {
        const char* text;
        double glibc;
        double msvcrt;
    } cases[] = {
        {"", 0.0, 0.0},
        {"abc", 0.0, 0.0},
        {".", 0.0, 0.0},
        {"-", 0.0, 0.0},
        {"+-1", 0.0, 0.0},
        {"1.5", 1.5, 1.5},
        {"1,5", 1.0, 1.0},
        {" \t-0.35", -0.35, -0.35},
        {"+7", 7.0, 7.0},
        {".25", 0.25, 0.25},
        {"5.", 5.0, 5.0},
        {"1e3", 1000.0, 1000.0},
        {"1E-2x", 0.01, 0.01},
        {"1e", 1.0, 1.0},
        {"1e+", 1.0, 1.0},
        {"1e+-3", 1.0, 1.0},
        {"1d5", 1.0, 100000.0},
        {"1D-1", 1.0, 0.1},
        {"0x10", 16.0, 0.0},
        {"0x1.8p1", 3.0, 0.0},
        {"0X.8", 0.5, 0.0},
        {"0x1p+-1", 1.0, 0.0},  // no exponent without its digits
        {"0x1p", 1.0, 0.0},
        {"0x", 0.0, 0.0},
        {"0xg", 0.0, 0.0},
        {"-0x1P-1074", -0x1p-1074, -0.0},
        {"1e-310", 1e-310, 1e-310},  // subnormal, still in range
        {"2.4703282292062328e-324", 0x1p-1074, 0x1p-1074},
        {"inf", HUGE_VAL, 0.0},
        {"-Infinity", -HUGE_VAL, 0.0},  // no number read: its sign goes too
        {"infinite", HUGE_VAL, 0.0},
        {"nan", kNotANumber, 0.0},
        {" -NaN(1)", kNotANumber, 0.0},
    };
    for (const auto& c : cases) {
        expectSameNumber(c.glibc, parseNumber(c.text, CLibrary::glibc), c.text, "glibc");
        expectSameNumber(c.msvcrt, parseNumber(c.text, CLibrary::msvcrt), c.text, "msvcrt");
    }
}

TEST(ParseNumber, MagnitudesBeyondTheRangeBecomeInfinityOrZero) {
    const struct {
        const char* text;
        double number;
    } cases[] = {
        {"1e999", HUGE_VAL},
        {"-1e999", -HUGE_VAL},
        {"1000e306", HUGE_VAL},
        {"0.000001e400", HUGE_VAL},
        {"1e-999", 0.0},
        {"-1e-999", -0.0},
        {"0.001e-321", 0.0},
        {"123456789e-340", 0.0},
    };
    for (const auto& c : cases) {
        expectSameNumber(c.number, parseNumber(c.text, CLibrary::glibc), c.text, "glibc");
        expectSameNumber(c.number, parseNumber(c.text, CLibrary::msvcrt), c.text, "msvcrt");
    }
    expectSameNumber(HUGE_VAL, parseNumber("0x1p99999", CLibrary::glibc), "0x1p99999", "glibc");
    expectSameNumber(0.0, parseNumber("0x1p-99999", CLibrary::glibc), "0x1p-99999", "glibc");
}

TEST(TruncateToInt32, TruncatesTowardZeroAndSaturates) {
    static_assert(truncateToInt32(25000.9) == 25000);
    const struct {
        double value;
        std::int32_t result;
    } cases[] = {
        {0.0, 0},
        {0.99, 0},
        {-0.99, 0},
        {25000.9, 25000},
        {-25000.9, -25000},
        {2147483646.9, 2147483646},
        {2147483647.0, INT32_MAX},
        {2147483648.0, INT32_MAX},
        {1e300, INT32_MAX},
        {HUGE_VAL, INT32_MAX},
        {-2147483647.9, -2147483647},
        {-2147483648.0, INT32_MIN},
        {-2147483649.0, INT32_MIN},
        {-HUGE_VAL, INT32_MIN},
        {std::nan(""), 0},
    };
    for (const auto& c : cases) EXPECT_EQ(c.result, truncateToInt32(c.value)) << c.value;
}

}  // namespace
}  // namespace aurelune
