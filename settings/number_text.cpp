#include "settings/number_text.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>

namespace aurelune {

namespace {

// The characters the C locale's isspace accepts; the locale-aware isspace is
// not used so the host's locale cannot change what counts as a blank.
bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool isDecimalDigit(char c) { return c >= '0' && c <= '9'; }

bool isHexDigit(char c) {
    return isDecimalDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// from_chars leaves the value alone when the number lies beyond the double
// range, in either direction. This tells the two apart from the text alone:
// the power of the leading non-zero digit plus the exponent is far above zero
// for an overflow and far below it for an underflow (both are hundreds away,
// so no exactness is needed here). Gives +infinity or +0.0.
double beyondRange(const char* first, const char* last, bool hex) {
    auto isMantissaDigit = [hex](char c) { return hex ? isHexDigit(c) : isDecimalDigit(c); };
    const char* p = first;
    bool seenNonZero = false;
    long leadingPower = 0;  // in mantissa digits, relative to the point
    long digitsBeforePoint = 0;
    for (; p < last && isMantissaDigit(*p); ++p) {
        if (seenNonZero || *p != '0') {
            seenNonZero = true;
            ++digitsBeforePoint;
        }
    }
    if (seenNonZero) leadingPower = digitsBeforePoint - 1;
    if (p < last && *p == '.') {
        ++p;
        for (long index = 1; p < last && isMantissaDigit(*p); ++p, ++index) {
            if (!seenNonZero && *p != '0') {
                seenNonZero = true;
                leadingPower = -index;
            }
        }
    }
    long exponent = 0;
    const bool hasExponent =
        p < last && (hex ? (*p == 'p' || *p == 'P') : (*p == 'e' || *p == 'E'));
    if (hasExponent) {
        ++p;
        bool negative = false;
        if (p < last && (*p == '+' || *p == '-')) negative = *p++ == '-';
        for (; p < last && isDecimalDigit(*p); ++p) {
            if (exponent < 100000000L) exponent = exponent * 10 + (*p - '0');
        }
        if (negative) exponent = -exponent;
    }
    // A hexadecimal digit is four binary places; its exponent counts powers of 2.
    const long power = hex ? leadingPower * 4 + exponent : leadingPower + exponent;
    return power > 0 ? HUGE_VAL : 0.0;
}

}  // namespace

std::uint8_t parseFlag(const char* text, CLibrary library) {
    const char* p = text;
    while (isBlank(*p)) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    // Only the low 8 bits are kept, so the arithmetic runs modulo 256 and can
    // never overflow, however long the digit string. Beside it, the magnitude
    // is followed up to the first value beyond the range of long (glibc's
    // strtol stops there and gives LONG_MAX or LONG_MIN).
    constexpr unsigned long long kLongMax = static_cast<unsigned long long>(LONG_MAX);
    const unsigned long long limit = negative ? kLongMax + 1 : kLongMax;
    unsigned low = 0;
    unsigned long long magnitude = 0;
    bool saturated = false;
    for (; isDecimalDigit(*p); ++p) {
        const unsigned digit = static_cast<unsigned>(*p - '0');
        low = (low * 10u + digit) & 0xFFu;
        if (!saturated) {
            if (magnitude > (limit - digit) / 10) {
                saturated = true;
            } else {
                magnitude = magnitude * 10 + digit;
            }
        }
    }
    if (saturated && library == CLibrary::glibc) {
        // The low 8 bits of LONG_MAX are all ones, those of LONG_MIN all zeros.
        return negative ? 0x00 : 0xFF;
    }
    if (negative) low = (0x100u - low) & 0xFFu;
    return static_cast<std::uint8_t>(low);
}

namespace {

bool startsWithWord(const char* p, const char* word) {
    for (; *word != '\0'; ++p, ++word) {
        if (lowerAscii(*p) != *word) return false;
    }
    return true;
}

// The end of the digits (with at most one point) of a mantissa that starts at
// p, or p itself when it holds no digit.
const char* mantissaEnd(const char* p, bool hex) {
    auto isDigit = [hex](char c) { return hex ? isHexDigit(c) : isDecimalDigit(c); };
    const char* q = p;
    bool digits = false;
    for (; isDigit(*q); ++q) digits = true;
    if (*q == '.') {
        ++q;
        for (; isDigit(*q); ++q) digits = true;
    }
    return digits ? q : p;
}

// The end of an exponent part at p ("e-5", "p+3"), or p when there is none:
// the marker must be followed by an optional sign and at least one digit.
const char* exponentEnd(const char* p, const char* markers) {
    if (*p == '\0' || std::strchr(markers, *p) == nullptr) return p;
    const char* q = p + 1;
    if (*q == '+' || *q == '-') ++q;
    if (!isDecimalDigit(*q)) return p;
    while (isDecimalDigit(*q)) ++q;
    return q;
}

double convert(const char* first, const char* last, bool hex) {
    double magnitude = 0.0;
    const auto result =
        std::from_chars(first, last, magnitude, hex ? std::chars_format::hex : std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range) return beyondRange(first, last, hex);
    return result.ec == std::errc() ? magnitude : 0.0;
}

}  // namespace

double parseNumber(const char* text, CLibrary library) {
    const char* p = text;
    while (isBlank(*p)) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';

    double magnitude = 0.0;
    if (library == CLibrary::glibc && startsWithWord(p, "inf")) {
        magnitude = HUGE_VAL;
    } else if (library == CLibrary::glibc && startsWithWord(p, "nan")) {
        magnitude = std::numeric_limits<double>::quiet_NaN();
    } else if (library == CLibrary::glibc && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') &&
               mantissaEnd(p + 2, true) != p + 2) {
        const char* const mantissa = p + 2;
        const char* const end = exponentEnd(mantissaEnd(mantissa, true), "pP");
        magnitude = convert(mantissa, end, true);
    } else {
        const char* const mantissa = mantissaEnd(p, false);
        if (mantissa == p) return 0.0;  // no number: a sign before it is not taken either
        // msvcrt also takes the Fortran exponent letters.
        const char* const end = exponentEnd(mantissa, library == CLibrary::msvcrt ? "eEdD" : "eE");
        std::string number(p, end);
        std::replace(number.begin(), number.end(), 'd', 'e');
        std::replace(number.begin(), number.end(), 'D', 'e');
        magnitude = convert(number.data(), number.data() + number.size(), false);
    }
    return negative ? -magnitude : magnitude;
}

std::string formatTenDecimals(double value) {
    if (!std::isfinite(value)) return {};

    // A double has at most 309 integer digits and 1074 fraction digits, so at
    // this precision to_chars prints its exact value and the rounding below
    // sees every digit.
    constexpr int kExactFractionDigits = 1074;
    constexpr int kDecimals = 10;
    char exact[1 + 309 + 1 + kExactFractionDigits + 16];
    const auto printed = std::to_chars(exact, exact + sizeof exact, std::fabs(value),
                                       std::chars_format::fixed, kExactFractionDigits);
    const char* const digits = exact;
    const char* const point = std::find(digits, static_cast<const char*>(printed.ptr), '.');
    const char* const fraction = point + 1;

    // The integer digits followed by the first ten fraction digits, as one
    // number in units of 1e-10; the eleventh digit decides the rounding (half
    // away from zero: 5 and above rounds the magnitude up).
    std::string units(digits, point);
    units.append(fraction, fraction + kDecimals);
    if (fraction[kDecimals] >= '5') {
        std::size_t i = units.size();
        while (i > 0 && units[i - 1] == '9') units[--i] = '0';
        if (i == 0) {
            units.insert(units.begin(), '1');
        } else {
            ++units[i - 1];
        }
    }
    if (units.find_first_not_of('0') == std::string::npos) return "0";

    std::string text;
    if (value < 0.0) text += '-';
    text.append(units, 0, units.size() - kDecimals);
    std::string decimals = units.substr(units.size() - kDecimals);
    decimals.erase(decimals.find_last_not_of('0') + 1);
    if (!decimals.empty()) {
        text += '.';
        text += decimals;
    }
    if (text.size() > kLongestValueText) {
        // Only whole numbers get this long (a double with a fraction has at
        // most 16 integer digits), and the shortest exponent form of a double
        // has at most 24 characters.
        char shortest[32];
        const auto written = std::to_chars(shortest, shortest + sizeof shortest, value,
                                           std::chars_format::scientific);
        return std::string(shortest, written.ptr);
    }
    return text;
}

}  // namespace aurelune
