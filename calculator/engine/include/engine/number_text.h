// Number texts of the calculator: reading the leading number of whatever a user typed into a box,
// and writing numbers back the way the boxes show them. "." is the decimal point in both
// directions whatever the process locale (the window's toolkit sets the locale from the user's).
#pragma once

#include <limits>
#include <string>
#include <string_view>

namespace ampelor {

// The leading number of a text. Blanks, tabs and line feeds are ignored wherever they stand
// ("1 2" reads 12), then an optional sign, digits, at most one ".", and an optional exponent
// ("e" or "E", optional sign, digits) are taken; reading stops at the first other character.
// An empty text or one without a leading number reads 0. Never fails; linear in the text's length.
// A number beyond the range of a double reads as the largest double of its sign, so the result is
// always finite; one too small to tell from zero reads 0.
double ParseNumber(std::string_view text);

// floor(x * 10 + 0.5) / 10: one decimal, halves upwards (also for negative values). Values so
// large that they have no tenths left (|x| >= 1e15), and non-finite values, come back unchanged
// instead of overflowing in the multiplication.
double RoundTenth(double x);

// Shortest text of x with up to 15 significant digits: no leading blank, no trailing zeros or
// point ("18", "18.5", "0.5", "-35"); exponent form past 15 digits or below 1e-4 ("1E+15",
// "1E-05"). Zero of either sign is "0". Non-finite values give "inf", "-inf" or "nan"; no
// conversion of the calculator produces them.
std::string FormatDouble(double x);

// The same for a single-precision value, with up to 7 significant digits ("344.5", "198.2836").
std::string FormatSingle(float x);

// Rounds a double to single precision, the way a value is stored into a single-precision
// variable: to nearest, with values beyond the single range becoming infinities of their sign
// (well defined here, unlike a plain cast).
inline float ToSingle(double x) {
  constexpr double kLargest = std::numeric_limits<float>::max();
  // Halfway between the largest single and the next power of two rounds up (ties to even).
  constexpr double kOverflow = kLargest + 0x1p103;
  constexpr float kInf = std::numeric_limits<float>::infinity();
  if (x > kLargest) return x >= kOverflow ? kInf : std::numeric_limits<float>::max();
  if (x < -kLargest) return x <= -kOverflow ? -kInf : -std::numeric_limits<float>::max();
  return static_cast<float>(x);
}

}  // namespace ampelor
