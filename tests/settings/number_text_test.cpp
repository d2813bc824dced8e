// The number texts of the settings file and the saturating truncation.

#include "settings/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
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

TEST(FormatTenDecimals, WritesEveryIntegerDigitOfTheLargestDouble) {
    const std::string text = formatTenDecimals(-std::numeric_limits<double>::max());
    ASSERT_EQ(310u, text.size());
    EXPECT_EQ("-17976931348623157", text.substr(0, 18));
    EXPECT_EQ(std::string::npos, text.find_first_not_of("-0123456789"));
}

TEST(FormatTenDecimals, NonFiniteValuesGiveNoText) {
    EXPECT_EQ("", formatTenDecimals(std::nan("")));
    EXPECT_EQ("", formatTenDecimals(HUGE_VAL));
    EXPECT_EQ("", formatTenDecimals(-HUGE_VAL));
}

TEST(ParseFlag, ReadsLikeAtoiAndKeepsTheLowEightBits) {
    const struct {
        const char* text;
        int flag;
    } cases[] = {
        {"", 0},     {"0", 0},     {"1", 1},     {"255", 255}, {"256", 0},      {"257", 1},
        {"-1", 255}, {"-256", 0},  {"+2", 2},    {" \t\n3", 3}, {"4 5", 4},     {"- 5", 0},
        {"--5", 0},  {"x1", 0},    {"1e3", 1},
        // Far beyond the int range: the low 8 bits of the exact value.
        {"99999999999999999999", 255},
        {"100000000000000000000", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(c.flag, int{parseFlag(c.text)}) << '"' << c.text << '"';
}

TEST(ParseNumber, ReadsLikeAtofInTheCLocale) {
    const struct {
        const char* text;
        double number;
    } cases[] = {
        {"", 0.0},
        {"abc", 0.0},
        {".", 0.0},
        {"-", 0.0},
        {"+-1", 0.0},
        {"1.5", 1.5},
        {"1,5", 1.0},
        {" \t-0.35", -0.35},
        {"+7", 7.0},
        {".25", 0.25},
        {"5.", 5.0},
        {"1e3", 1000.0},
        {"1E-2x", 0.01},
        {"1e", 1.0},
        {"1e+", 1.0},
        {"0x10", 16.0},
        {"0x1.8p1", 3.0},
        {"0x", 0.0},
        {"0xg", 0.0},
        {"1e-310", 1e-310},  // subnormal, still in range
    };
    for (const auto& c : cases) EXPECT_EQ(c.number, parseNumber(c.text)) << '"' << c.text << '"';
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
        {"0x1p99999", HUGE_VAL},
        {"1e-999", 0.0},
        {"0.001e-321", 0.0},
        {"123456789e-340", 0.0},
        {"0x1p-99999", 0.0},
        {"inf", HUGE_VAL},
        {"-Infinity", -HUGE_VAL},
    };
    for (const auto& c : cases) EXPECT_EQ(c.number, parseNumber(c.text)) << c.text;
    EXPECT_TRUE(std::signbit(parseNumber("-1e-999")));
    EXPECT_TRUE(std::isnan(parseNumber("nan")));
    EXPECT_TRUE(std::isnan(parseNumber(" -NaN(1)")));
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
