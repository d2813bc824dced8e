#pragma once
// The number texts of the settings file, read and written the same way
// whatever locale the host process has set: a host that calls setlocale (a Qt
// program does) must not make "1.5" read as 1 or make a save write "1,5".

#include <cstdint>
#include <string>

namespace aurelune {

// Reads a flag the way atoi reads an integer: leading blanks skipped, an
// optional sign, the decimal digits up to the first other character, 0 when
// there are none. The result is the low 8 bits of that integer (257 gives 1,
// -1 gives 255); digit strings beyond the int range keep the low 8 bits of
// their exact value instead of overflowing.
std::uint8_t parseFlag(const char* text);

// Reads a double the way atof does in the C locale: leading blanks skipped, an
// optional sign, then the longest decimal (or 0x-prefixed hexadecimal)
// floating-point number, "inf", "infinity" or "nan"; 0.0 when the text starts
// with no number. A magnitude beyond the double range gives an infinity of its
// sign, one below it a zero of its sign.
double parseNumber(const char* text);

// Writes a value rounded to ten decimal places, half away from zero, in plain
// decimal without an exponent, with trailing fraction zeros and a bare "."
// removed: 1.0 -> "1", 1.5e-05 -> "0.000015", 8189.999999999999 -> "8190",
// -0.5 -> "-0.5"; a value that rounds to zero is "0". The rounding works on
// the exact binary value. A non-finite value gives the empty text.
std::string formatTenDecimals(double value);

}  // namespace aurelune
