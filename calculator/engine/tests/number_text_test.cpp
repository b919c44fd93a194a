// Reading and writing number texts: what users type, and how results are shown.
#include <engine/number_text.h>

#include <gtest/gtest.h>

#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

namespace ampelor {
namespace {

// The bound where reading saturates: texts beyond it are expected to give plus or minus this
// value, and the rounding, formatting and single-precision tests use it as their extreme input.
constexpr double kMax = std::numeric_limits<double>::max();

struct ParseCase {
  std::string text;
  double expected;
};

class ParseNumberTest : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseNumberTest, ReadsTheLeadingNumber) {
  const ParseCase& c = GetParam();
  const double got = ParseNumber(c.text);
  EXPECT_EQ(got, c.expected) << "text: \"" << c.text << "\"";
  // EXPECT_EQ treats -0.0 and 0.0 as equal, so only the sign bit can show that "-0" and "-1e-999"
  // come back as plain zero.
  EXPECT_FALSE(std::signbit(got) && got == 0) << "negative zero from \"" << c.text << "\"";
}

// Spaces, tabs and newlines are skipped even inside a number, so "1 . 5" is 1.5, while a carriage
// return ends it, so "1\r2" is 1. An exponent without digits is dropped ("1e+" is 1), and "0x10"
// stops at the x and leaves 0.
INSTANTIATE_TEST_SUITE_P(
    Texts, ParseNumberTest,
    testing::Values(
        ParseCase{"", 0}, ParseCase{"abc", 0}, ParseCase{"12abc", 12}, ParseCase{"2.5", 2.5},
        ParseCase{" 1 2 ", 12}, ParseCase{"\t1\n.5", 1.5}, ParseCase{"1 . 5", 1.5},
        ParseCase{"- 5", -5}, ParseCase{"1.2.3", 1.2}, ParseCase{"-2.5", -2.5},
        ParseCase{"+3", 3}, ParseCase{".5", 0.5}, ParseCase{"5.", 5}, ParseCase{".", 0},
        ParseCase{"-", 0}, ParseCase{"-0", 0}, ParseCase{"--1", 0}, ParseCase{"+-1", 0},
        ParseCase{"1e3", 1000}, ParseCase{"1E-2", 0.01}, ParseCase{"2.5e+1", 25},
        ParseCase{"1 e 2", 100}, ParseCase{"1e", 1}, ParseCase{"1e+", 1}, ParseCase{"1ex", 1},
        ParseCase{"1\r2", 1}, ParseCase{"1,5", 1}, ParseCase{"0x10", 0}, ParseCase{"nan", 0},
        ParseCase{"inf", 0}, ParseCase{"Infinity", 0}, ParseCase{"007", 7},
        ParseCase{"0.000", 0}, ParseCase{"１２", 0},  // full-width digits are not digits
        ParseCase{"3.14159265358979323846264338327950288", 3.14159265358979323846},
        ParseCase{"0.1", 0.1}, ParseCase{"123456789012345678901234567890", 1.2345678901234568e29},
        ParseCase{"1e39", 1e39}, ParseCase{"1e308", 1e308},
        // Beyond the range of a double: the largest double, never an infinity.
        ParseCase{"1e999", kMax}, ParseCase{"-1e999", -kMax}, ParseCase{"2e308", kMax},
        ParseCase{"1e99999999999999999999", kMax}, ParseCase{"1e-999", 0},
        ParseCase{"-1e-999", 0}, ParseCase{"1e-99999999999999999999", 0}));

TEST(ParseNumber, RoundsCorrectlyPastEightHundredDigits) {
  // 1 + 2^-53 lies exactly halfway between 1 and the next double: ties go to 1. A non-zero digit
  // far beyond the digits the reader keeps must still tip it upwards.
  const std::string half = "1.00000000000000011102230246251565404236316680908203125";
  EXPECT_EQ(ParseNumber(half), 1.0);
  EXPECT_EQ(ParseNumber(half + std::string(2000, '0') + "1"), std::nextafter(1.0, 2.0));
  EXPECT_EQ(ParseNumber(half + std::string(2000, '0')), 1.0);
  // The same with the digits spread over the integer part.
  EXPECT_EQ(ParseNumber("1" + std::string(1000, '0') + "e-1000"), 1.0);
}

// Each text is built from 100,000 or more characters, so neither length nor a digit count far past
// a double's precision may upset the result.
TEST(ParseNumber, HugeTexts) {
  const std::string digits(1 << 20, '9');
  EXPECT_EQ(ParseNumber(digits), kMax);
  EXPECT_EQ(ParseNumber("0." + std::string(1 << 20, '0') + "1"), 0.0);
  EXPECT_EQ(ParseNumber("0." + digits), 1.0);
  EXPECT_EQ(ParseNumber(std::string(1 << 20, ' ') + "42"), 42.0);
  std::string spread;
  for (int i = 0; i < 100000; ++i) spread += "1 ";
  // 100,000 ones with spaces between them, scaled by 10^-99999, leave one digit before the point:
  // 1.111…
  EXPECT_EQ(ParseNumber(spread + "e-99999"), 1.1111111111111111);
  EXPECT_EQ(ParseNumber(std::string(1 << 20, 'x')), 0.0);
}

// A comma locale: the system's own if it has one, else one made with localedef in a temporary
// folder. False when neither is possible.
bool UseCommaLocale() {
  if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) return true;
  const std::string dir = testing::TempDir() + "ampelor-locales";
  const std::string make = "mkdir -p '" + dir + "' && localedef -i de_DE -f UTF-8 '" + dir +
                           "/de_DE.UTF-8' >/dev/null 2>&1";
  if (std::system(make.c_str()) != 0) return false;
  // The C library looks for compiled locales in this folder, so the variable must be set before
  // setlocale is tried again.
  setenv("LOCPATH", dir.c_str(), 1);
  return std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
}

TEST(ParseNumber, IgnoresTheLocale) {
  // The window's toolkit adopts the user's locale; a comma locale must change neither reading
  // nor writing.
  if (!UseCommaLocale()) GTEST_SKIP() << "no comma locale, and localedef cannot make one";
  // Proves that printf now writes a comma; without this check the expectations below could pass
  // with no comma locale in effect.
  char probe[16];
  std::snprintf(probe, sizeof probe, "%.1f", 2.5);
  ASSERT_STREQ(probe, "2,5") << "the locale is not in effect";
  EXPECT_EQ(ParseNumber("2.5"), 2.5);
  // The comma ends the number even where the locale makes it the decimal separator.
  EXPECT_EQ(ParseNumber("2,5"), 2.0);
  EXPECT_EQ(ParseNumber("123456789.25e-3"), 123456.78925);
  EXPECT_EQ(ParseNumber("1." + std::string(30, '1')), 1.1111111111111112);
  EXPECT_EQ(FormatDouble(18.5), "18.5");
  EXPECT_EQ(FormatDouble(1e20), "1E+20");
  EXPECT_EQ(FormatSingle(344.5f), "344.5");
  // The locale belongs to the whole process, so later tests would inherit the comma if it were not
  // put back.
  std::setlocale(LC_NUMERIC, "C");
}

TEST(RoundTenth, HalvesUpwardsWithFloor) {
  struct Case {
    double in, out;
  };
  // Halves go towards positive infinity: 2.25 gives 2.3 but -0.15 gives -0.1, while -0.16 lies
  // past the half and gives -0.2. Ten times kMax would overflow, yet it must come back unchanged.
  for (const Case& c : {Case{17.96, 18.0}, Case{2.25, 2.3}, Case{0.05, 0.1}, Case{-0.05, 0.0},
                        Case{-0.15, -0.1}, Case{-0.16, -0.2}, Case{114.8112, 114.8},
                        Case{0, 0}, Case{1e300, 1e300}, Case{-1e300, -1e300},
                        Case{kMax, kMax}}) {
    EXPECT_EQ(RoundTenth(c.in), c.out) << c.in;
  }
  EXPECT_FALSE(std::signbit(RoundTenth(-0.04)));
  EXPECT_EQ(RoundTenth(std::numeric_limits<double>::infinity()),
            std::numeric_limits<double>::infinity());
}

TEST(FormatDouble, ShortestWithFifteenDigits) {
  struct Case {
    double in;
    const char* out;
  };
  // 0.1 + 0.2 is 0.30000000000000004 and loses its tail at fifteen digits. A whole number of
  // fifteen digits stays plain, while 1e15 needs sixteen and takes an exponent of at least two
  // digits.
  for (const Case& c :
       {Case{18, "18"}, Case{18.5, "18.5"}, Case{0.5, "0.5"}, Case{-35, "-35"}, Case{0, "0"},
        Case{-0.0, "0"}, Case{0.1 + 0.2, "0.3"}, Case{49555, "49555"},
        Case{24671.1, "24671.1"}, Case{123456789012345, "123456789012345"},
        Case{1e15, "1E+15"}, Case{1e-5, "1E-05"}, Case{0.0001, "0.0001"},
        Case{kMax, "1.79769313486232E+308"}, Case{1.0 / 3, "0.333333333333333"}}) {
    EXPECT_EQ(FormatDouble(c.in), c.out) << c.in;
  }
  // These texts do not survive a round trip: ParseNumber reads both as 0.
  EXPECT_EQ(FormatDouble(std::numeric_limits<double>::infinity()), "inf");
  EXPECT_EQ(FormatDouble(std::nan("")), "nan");
}

TEST(FormatSingle, ShortestWithSevenDigits) {
  struct Case {
    float in;
    const char* out;
  };
  // 16777216 has eight digits, one more than is kept, so it is rounded and takes an exponent.
  for (const Case& c : {Case{344.5f, "344.5"}, Case{35.8f, "35.8"}, Case{0.1f, "0.1"},
                        Case{265.0f, "265"}, Case{1.3f, "1.3"}, Case{16777216.0f, "1.677722E+07"},
                        Case{-0.0f, "0"}}) {
    EXPECT_EQ(FormatSingle(c.in), c.out) << c.in;
  }
  // K x 265 for rubber and four wires, once rounded to single: seven digits, not a tenth.
  EXPECT_EQ(FormatSingle(ToSingle(static_cast<double>(ToSingle(0.796f * 0.94)) * 265)),
            "198.2836");
}

TEST(ToSingle, RoundsAndSaturatesWithoutUndefinedBehaviour) {
  EXPECT_EQ(ToSingle(0.94), 0.94f);
  // A plain cast of a double beyond the float range is undefined in C++, so infinity has to be a
  // deliberate result.
  EXPECT_EQ(ToSingle(1e39), std::numeric_limits<float>::infinity());
  EXPECT_EQ(ToSingle(-1e39), -std::numeric_limits<float>::infinity());
  EXPECT_EQ(ToSingle(kMax), std::numeric_limits<float>::infinity());
  // Neighbouring floats just below FLT_MAX lie 2^104 apart. A quarter step above it still rounds
  // back to FLT_MAX; half a step, 2^103, is a tie and goes to infinity.
  EXPECT_EQ(ToSingle(static_cast<double>(FLT_MAX) + 0x1p102), FLT_MAX);
  EXPECT_EQ(ToSingle(static_cast<double>(FLT_MAX) + 0x1p103),
            std::numeric_limits<float>::infinity());
  // NaN is unequal even to itself, so EXPECT_EQ could not check this.
  EXPECT_TRUE(std::isnan(ToSingle(std::nan(""))));
}

}  // namespace
}  // namespace ampelor
