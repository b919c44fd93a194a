// Rounding, variant conversions and equality as the automation rules define them.
#include <platform/com.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace platform;
using namespace platform::com;

namespace {

// Turns a thrown Error into its code so that a failure can be compared like a value. S_OK means
// that nothing was thrown; an exception of another type passes through and fails the test.
template <class F>
HRESULT CodeOf(F f) {
  try {
    f();
  } catch (const Error& e) {
    return e.code();
  }
  return S_OK;
}

}  // namespace

TEST(Rounding, HalvesGoToEvenAndRangeIsChecked) {
  struct Case { double in; int out; };
  // A half goes to the even neighbour, so 1.5 and 2.5 both give 2. The range is checked after
  // rounding: -32768.5 still fits because it rounds to -32768.
  const Case cases[] = {{0.5, 0},   {1.5, 2},       {2.5, 2},      {-0.5, 0},      {-1.5, -2},
                        {-2.5, -2}, {2.4999, 2},    {2.5001, 3},   {32767.4, 32767}, {-32768.5, -32768},
                        {7.0, 7},   {-7.49, -7}};
  for (const auto& c : cases) {
    EXPECT_EQ(RoundToInt16(c.in), c.out) << c.in;
    EXPECT_EQ(RoundToInt32(c.in), c.out) << c.in;
  }
  // The first two values lie just past the edge: 32767.5 rounds to the even 32768, and -32768.51
  // is nearer to -32769. NaN and infinity count as overflow too.
  const double over16[] = {32767.5, -32768.51, 40000, -1e9, NAN, INFINITY};
  for (double v : over16) EXPECT_EQ(CodeOf([&] { RoundToInt16(v, "CaptionTop"); }), CTL_E_OVERFLOW) << v;
  EXPECT_EQ(RoundToInt32(2147483647.4), 2147483647);
  EXPECT_EQ(RoundToInt32(-2147483648.5), INT32_MIN);
  // The tie goes up to the even 2147483648, one more than fits, whereas the .4 above rounds down
  // into range.
  EXPECT_EQ(CodeOf([] { RoundToInt32(2147483647.5); }), CTL_E_OVERFLOW);
  try {
    RoundToInt16(1e6, "CaptionTop");
    FAIL();
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("CaptionTop"), std::string::npos) << e.what();
    // Searching backwards from position 0 can match only at the very start, so this demands that
    // the message begins with "Overflow". The check before it wants the name passed in to appear
    // somewhere.
    EXPECT_EQ(std::string(e.what()).rfind("Overflow", 0), 0u) << e.what();
  }
}

TEST(Guid, TextFormRoundTripsAndRejectsMalformed) {
  // The first two of the eight single bytes print as the fourth group and the other six as the
  // last. Output is in upper case, while reading accepts either case.
  GUID g = MakeGuid(0x1234ABCD, 0x0001, 0xFFFE, 0, 1, 2, 3, 0xAA, 0xBB, 0xCC, 0xDD);
  EXPECT_EQ(GuidToString(g), "{1234ABCD-0001-FFFE-0001-0203AABBCCDD}");
  EXPECT_EQ(GuidFromString("{1234abcd-0001-fffe-0001-0203aabbccdd}"), g);
  EXPECT_EQ(GuidToString(IID_IDispatch), "{00020400-0000-0000-C000-000000000046}");
  // Among these are a text without braces, one that is a digit short, one with G as a digit, one
  // with a plus for a hyphen and one with a trailing space. The whole text has to match.
  const char* bad[] = {"", "{}", "1234ABCD-0001-FFFE-0001-0203AABBCCDD",
                       "{1234ABCD-0001-FFFE-0001-0203AABBCCD}", "{1234ABCD-0001-FFFE-0001-0203AABBCCDG}",
                       "{1234ABCD+0001-FFFE-0001-0203AABBCCDD}", "{1234ABCD-0001-FFFE-0001-0203AABBCCDD} "};
  for (const char* s : bad) EXPECT_FALSE(GuidFromString(QString::fromLatin1(s))) << s;
}

TEST(Variant, BooleansAreSixteenBitMinusOne) {
  EXPECT_EQ(Variant::Bool(true).boolVal(), -1);
  EXPECT_EQ(Variant::Bool(false).boolVal(), 0);
  EXPECT_EQ(Variant::Bool(true).toI2(), -1);
  // Widening keeps the sign, so true is -1 as a 32-bit number as well, not 65535.
  EXPECT_EQ(Variant::Bool(true).toI4(), -1);
  EXPECT_EQ(Variant::Bool(true).toStr(), "True");
  EXPECT_EQ(Variant::Bool(false).toStr(), "False");
  EXPECT_EQ(Variant::Bool(true).changeType(VT_BOOL), Variant::Bool(true));
}

TEST(Variant, ConvertsToBooleanFromNumbersAndTexts) {
  struct Case { Variant in; bool out; };
  // A number is true when it is not zero, without rounding first: 0.25 would round to 0 but counts
  // as true. Texts may be the words in any case, with spaces around them, or a number.
  const Case cases[] = {{Variant::I2(0), false},          {Variant::I2(1), true},
                        {Variant::I4(-7), true},          {Variant::R8(0.0), false},
                        {Variant::R4(0.25f), true},       {Variant::Str("True"), true},
                        {Variant::Str(" false "), false}, {Variant::Str("TRUE"), true},
                        {Variant::Str("0"), false},       {Variant::Str("-1"), true},
                        {Variant(), false}};
  for (const auto& c : cases) EXPECT_EQ(c.in.toBool(), c.out) << c.in.toStr().toStdString();
  EXPECT_EQ(CodeOf([] { Variant::Str("yes").toBool(); }), CTL_E_TYPEMISMATCH);
  EXPECT_EQ(CodeOf([] { Variant::Str("").toBool(); }), CTL_E_TYPEMISMATCH);
}

TEST(Variant, ConvertsToIntegersWithEvenRoundingAndOverflow) {
  // An i2 without a value means that the 16-bit conversion must overflow although the 32-bit one
  // succeeds.
  struct Case { Variant in; std::int32_t i4; std::optional<std::int16_t> i2; };
  // Hexadecimal text is read as a 32-bit pattern, so 0x80000005 comes out negative, as INT32_MIN +
  // 5. Decimal text rounds like a number: "-3.5" gives -4.
  const Case cases[] = {
      {Variant::R8(2.5), 2, 2},           {Variant::R4(3.5f), 4, 4},
      {Variant::Str("195"), 195, 195},    {Variant::Str(" 2.5 "), 2, 2},
      {Variant::Str("-3.5"), -4, -4},     {Variant::Str("1e3"), 1000, 1000},
      {Variant::Str("&HFF"), 255, 255},   {Variant::Str("0x80000005"), INT32_MIN + 5, std::nullopt},
      {Variant::I4(40000), 40000, std::nullopt}, {Variant::R8(-32768.0), -32768, -32768},
      {Variant(), 0, 0},                  {Variant::Str("+12"), 12, 12},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.in.toI4(), c.i4) << c.in.toStr().toStdString();
    if (c.i2) EXPECT_EQ(c.in.toI2(), *c.i2) << c.in.toStr().toStdString();
    else EXPECT_EQ(CodeOf([&] { c.in.toI2(); }), CTL_E_OVERFLOW) << c.in.toStr().toStdString();
  }
  // The whole text must be a number, so "12abc" fails, and a comma is not a decimal point. Nine
  // hexadecimal digits do not fit in 32 bits, which counts as a type mismatch here and not as an
  // overflow.
  const char* notNumbers[] = {"abc", "12abc", "", "  ", "1,5", "inf", "nan", "&H", "0x123456789"};
  for (const char* s : notNumbers)
    EXPECT_EQ(CodeOf([&] { Variant::Str(s).toI4(); }), CTL_E_TYPEMISMATCH) << s;
  EXPECT_EQ(CodeOf([] { Variant::R8(3e9).toI4(); }), CTL_E_OVERFLOW);
  // 1e300 fits in a double but is far beyond the largest float.
  EXPECT_EQ(CodeOf([] { Variant::R8(1e300).toR4(); }), CTL_E_OVERFLOW);
}

// A text that holds a number beyond what a double can hold is a number all the same: too large
// is an overflow, as it is for a number too large for the type wanted; too small is zero.
TEST(Variant, TextsOfNumbersBeyondADoubleOverflowOrVanish) {
  // The digits count too, not only the exponent.
  const std::string longOne = "1" + std::string(500, '0') + "e-100";
  // The 1 stands at the 501st decimal place, so the value is 1e-501 times 1e100, or 1e-401, below
  // the smallest double despite the positive exponent.
  const std::string longTiny = "0." + std::string(500, '0') + "1e+100";
  // longOne is 1e500 times 1e-100, or 1e400, so its negative exponent does not save it. 2e308 is
  // just above the largest double, about 1.8e308.
  for (const char* s : {"1e400", "-1e400", " 1E+999 ", "+2e308", longOne.c_str()}) {
    SCOPED_TRACE(s);
    const Variant v = Variant::Str(s);
    EXPECT_EQ(CodeOf([&] { v.toR8(); }), CTL_E_OVERFLOW);
    EXPECT_EQ(CodeOf([&] { v.toI2(); }), CTL_E_OVERFLOW);
    // Even the truth test reports the overflow instead of taking a huge number as true.
    EXPECT_EQ(CodeOf([&] { v.toBool(); }), CTL_E_OVERFLOW);
    EXPECT_EQ(CodeOf([&] { v.changeType(VT_R4); }), CTL_E_OVERFLOW);
  }
  for (const char* s : {"1e-400", "-2.5e-999", longTiny.c_str()}) {
    SCOPED_TRACE(s);
    // The comparison also accepts a negative zero, which a text such as "-2.5e-999" may give.
    EXPECT_EQ(Variant::Str(s).toR8(), 0.0);
    EXPECT_EQ(Variant::Str(s).toI4(), 0);
    EXPECT_FALSE(Variant::Str(s).toBool());
  }
  // Malformed ones stay no number.
  for (const char* s : {"1e", "1e400x", "e400", "--1e400"})
    EXPECT_EQ(CodeOf([&] { Variant::Str(s).toR8(); }), CTL_E_TYPEMISMATCH) << s;
}

TEST(Variant, ColoursTravelAsTheirThirtyTwoBitPattern) {
  // The last two have the top bit set and so are negative as VT_I4. 0xFFFFFFFF is written as "-1",
  // and reading that text must bring back the same 32 bits.
  const OLE_COLOR colours[] = {0, RGB(255, 0, 0), 0x00FFFFFF, 0x80000005, 0xFFFFFFFF};
  for (OLE_COLOR c : colours) {
    Variant v = Variant::Color(c);
    EXPECT_EQ(v.vt(), VT_I4);
    EXPECT_EQ(v.toColor(), c);
    EXPECT_EQ(Variant::Str(v.toStr()).toColor(), c);
  }
  // Red goes into the lowest byte, so the hexadecimal form reads blue, green, red.
  EXPECT_EQ(RGB(0x12, 0x34, 0x56), 0x00563412u);
}

TEST(Variant, TextsOfNumbersAreShortest) {
  struct Case { Variant in; const char* out; };
  // A float shows up to 7 significant digits and a double up to 15, as the two thirds show. This
  // is why 0.1f prints as "0.1" and not with the digits it would have as a double.
  const Case cases[] = {{Variant::R4(0.1f), "0.1"},      {Variant::R8(0.1), "0.1"},
                        {Variant::R4(36.1f), "36.1"},    {Variant::R8(1.0 / 3), "0.333333333333333"},
                        {Variant::R4(1.0f / 3), "0.3333333"}, {Variant::I2(-5), "-5"},
                        {Variant::R8(18700), "18700"}, {Variant::R8(1e20), "1E+20"}, {Variant::R4(1234567.0f), "1234567"},   {Variant::Str("x"), "x"}, {Variant(), ""}};
  for (const auto& c : cases) EXPECT_EQ(c.in.toStr(), QString::fromUtf8(c.out));
}

// The lower-case readers i2, str and r4 convert nothing, even where toI2 or toStr would succeed.
// They fail with DISP_E_TYPEMISMATCH, while a failed conversion gives CTL_E_TYPEMISMATCH.
TEST(Variant, TypedReadsDemandTheExactType) {
  EXPECT_EQ(CodeOf([] { Variant::I4(1).i2(); }), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(CodeOf([] { Variant::I2(1).str(); }), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(CodeOf([] { Variant::Str("1").r4(); }), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(Variant::R4(1.5f).r4(), 1.5f);
  EXPECT_EQ(Variant::Error(E_FAIL).scode(), E_FAIL);
}

TEST(Variant, ByReferenceReadsAndWritesTheTarget) {
  Variant target = Variant::I2(3);
  Variant ref = Variant::ByRef(&target);
  EXPECT_TRUE(ref.isByRef());
  EXPECT_EQ(ref.i2(), 3);
  // Comparison looks through the reference to the value of the target.
  EXPECT_EQ(ref, Variant::I2(3));
  // Assigning through the reference replaces the whole target, its type included: the I2 becomes a
  // string.
  ref.deref() = Variant::Str("changed");
  EXPECT_EQ(target.str(), "changed");
  Variant copy = ref;  // a copy refers to the same target
  copy.deref() = Variant::R4(2.5f);
  EXPECT_EQ(target.r4(), 2.5f);
  // A null target is refused when the reference is made, not at its first use.
  EXPECT_EQ(CodeOf([] { Variant::ByRef(nullptr); }), E_POINTER);
}

TEST(Variant, EqualityIsByTypeAndValue) {
  EXPECT_EQ(Variant::I2(1), Variant::I2(1));
  EXPECT_NE(Variant::I2(1), Variant::I4(1));
  // Both hold -1, so only the type tells them apart.
  EXPECT_NE(Variant::Bool(true), Variant::I2(-1));
  EXPECT_NE(Variant::Str("a"), Variant::Str("A"));
  EXPECT_EQ(Variant(), Variant::Empty());
  EXPECT_EQ(Variant::Dispatch(nullptr), Variant::Dispatch(nullptr));
}
