#pragma once
// The number texts of the settings file, read and written the same way
// whatever locale the host process has set: a host that calls setlocale (a Qt
// program does) must not make "1.5" read as 1 or make a save write "1,5".
//
// Reading follows the C library's atoi and atof in the C locale, and the two
// C libraries the plug-in runs on differ where a hand-edited file can reach:
//   - glibc (Linux): atoi is strtol, which saturates at the range of long, cut
//     to int; atof reads hexadecimal numbers ("0x1.8p1"), "inf", "infinity",
//     "nan" and "nan(...)";
//   - msvcrt (Windows): atoi keeps the low bits of digit strings beyond the
//     int range; atof reads decimal numbers only (no hexadecimal, no words)
//     and also takes "d" or "D" for the exponent ("1d5" is 100000).
// The platform's own library is the one followed, so a file reads on each
// platform as the C library there reads it.

#include <cstdint>
#include <string>

namespace aurelune {

enum class CLibrary { glibc, msvcrt };

#ifdef _WIN32
inline constexpr CLibrary kPlatformCLibrary = CLibrary::msvcrt;
#else
inline constexpr CLibrary kPlatformCLibrary = CLibrary::glibc;
#endif

// Reads a flag the way atoi reads an integer: leading blanks skipped, an
// optional sign, the decimal digits up to the first other character, 0 when
// there are none. The result is the low 8 bits of that integer (257 gives 1,
// -1 gives 255). Beyond the int range: with glibc the saturated long (255
// for a huge positive number, 0 for a huge negative one), with msvcrt the low
// 8 bits of the exact value.
std::uint8_t parseFlag(const char* text, CLibrary library = kPlatformCLibrary);

// Reads a double the way atof does in the C locale: leading blanks skipped, an
// optional sign, then the longest number the library's atof takes (see
// above); 0.0 when the text starts with no number. A magnitude beyond the
// double range gives an infinity of its sign, one below it a zero of its sign;
// every other result is the double nearest the text.
double parseNumber(const char* text, CLibrary library = kPlatformCLibrary);

// The longest value text that a load reads in full.
constexpr std::size_t kLongestValueText = 31;

// Writes a value rounded to ten decimal places, half away from zero, in plain
// decimal without an exponent, with trailing fraction zeros and a bare "."
// removed: 1.0 -> "1", 1.5e-05 -> "0.000015", 8189.999999999999 -> "8190",
// -0.5 -> "-0.5"; a value that rounds to zero is "0". The rounding works on
// the exact binary value. A value whose plain text would be longer than
// kLongestValueText (1e31 and beyond, -1e30 and below, all whole numbers) is
// written as the shortest text with an exponent that reads back to the same
// double ("1e+40"), so that a load gives back what the save wrote. A
// non-finite value gives the empty text.
std::string formatTenDecimals(double value);

}  // namespace aurelune
