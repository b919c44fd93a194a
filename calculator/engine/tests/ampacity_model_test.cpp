// The conversions, driven the way the window drives them: one box is typed into, the model's
// texts go into the other boxes in the window's order, and the load follows from the current box.
#include <engine/ampacity_model.h>
#include <engine/number_text.h>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace ampelor {
namespace {

enum class Box { Section, Current, Load };

// Selections as the user makes them before typing.
struct Selections {
  bool copper = false;
  Laying laying = Laying::PlasticConduit;
  bool supply220 = true;
  Insulation insulation = Insulation::Plastic;
  int wires = 2;
  const char* powerFactor = nullptr;
};

// What the three boxes hold after the edit.
struct Boxes {
  std::string section, current, load;
  bool tooLarge = false;
  bool capped = false;
};

class Window {
 public:
  explicit Window(const Selections& s) {
    options.copper = s.copper;
    options.laying = s.laying;
    options.supply220 = s.supply220;
    model.SetInsulation(s.insulation);
    model.SetWireCount(s.wires);
    if (s.powerFactor) model.SetPowerFactor(s.powerFactor);
  }

  Boxes Type(Box box, const std::string& text) {
    b.tooLarge = b.capped = false;
    switch (box) {
      case Box::Section: {
        b.section = text;
        SectionResult r = model.SectionToCurrent(text, options);
        EXPECT_EQ(r.temperature, "25");
        if (r.current)
          b.current = *r.current;
        else
          b.tooLarge = true;
        b.load = model.LoadFromCurrent(b.current, options);
        break;
      }
      case Box::Current: {
        b.current = text;
        CurrentResult r = model.CurrentToSection(text, options);
        EXPECT_EQ(r.temperature, "25");
        if (r.cappedCurrent) {
          b.current = *r.cappedCurrent;
          b.capped = true;
        }
        b.section = r.section;
        b.load = model.LoadFromCurrent(b.current, options);
        break;
      }
      case Box::Load: {
        b.load = text;
        LoadResult r = model.LoadToSection(text, options);
        EXPECT_EQ(r.temperature, "25");
        if (r.cappedLoad) {
          b.load = *r.cappedLoad;
          b.capped = true;
        }
        b.section = r.section;
        b.current = r.current;
        break;
      }
    }
    return b;
  }

  AmpacityModel model;
  CalcOptions options;
  Boxes b;
};

struct Example {
  const char* name;
  Selections setup;
  Box box;
  const char* typed;
  Boxes expected;
};

void PrintTo(const Example& e, std::ostream* os) { *os << e.name; }

class WorkedExample : public testing::TestWithParam<Example> {};

TEST_P(WorkedExample, GivesTheOtherTwoQuantities) {
  const Example& e = GetParam();
  Window w(e.setup);
  const Boxes got = w.Type(e.box, e.typed);
  EXPECT_EQ(got.section, e.expected.section);
  EXPECT_EQ(got.current, e.expected.current);
  EXPECT_EQ(got.load, e.expected.load);
  EXPECT_EQ(got.tooLarge, e.expected.tooLarge);
  EXPECT_EQ(got.capped, e.expected.capped);
}

const Selections kDefault{};
const Selections kCopper{.copper = true};
const Selections kIron{.laying = Laying::IronConduit};
const Selections kRubber4{.insulation = Insulation::Rubber, .wires = 4};
const Selections kCopper380{.copper = true, .supply220 = false};
const Selections kAlu380{.supply220 = false};
const Selections kAir3{.laying = Laying::InAir, .wires = 3};

INSTANTIATE_TEST_SUITE_P(
    Defaults, WorkedExample,
    testing::Values(
        Example{"section_2_5", kDefault, Box::Section, "2.5", {"2.5", "18", "3366"}},
        Example{"load_3366", kDefault, Box::Load, "3366", {"2.5", "18", "3366"}},
        Example{"current_18", kDefault, Box::Current, "18", {"2.5", "18", "3366"}},
        Example{"section_10", kDefault, Box::Section, "10", {"10", "48", "8976"}},
        Example{"section_35", kDefault, Box::Section, "35", {"35", "98", "18326"}},
        Example{"section_150", kDefault, Box::Section, "150", {"150", "265", "49555"}},
        Example{"current_100", kDefault, Box::Current, "100", {"36.1", "100", "18700"}},
        Example{"current_300_capped", kDefault, Box::Current, "300",
                {"150", "265", "49555", false, true}},
        Example{"load_60000_capped", kDefault, Box::Load, "60000",
                {"150", "265", "49555", false, true}},
        Example{"load_1000", kDefault, Box::Load, "1000", {"0.7", "5.3", "1000"}},
        Example{"empty_section", kDefault, Box::Section, "", {"", "0", "0"}},
        Example{"empty_current", kDefault, Box::Current, "", {"0", "", "0"}},
        Example{"section_not_a_number", kDefault, Box::Section, "abc", {"abc", "0", "0"}},
        Example{"section_leading_number", kDefault, Box::Section, "10mm", {"10mm", "48", "8976"}},
        // 200 mm² and more: no current; the current box keeps its text (empty at first).
        Example{"section_200_too_large", kDefault, Box::Section, "200", {"200", "", "0", true}}));

INSTANTIATE_TEST_SUITE_P(
    Choices, WorkedExample,
    testing::Values(
        Example{"copper_section_2_5", kCopper, Box::Section, "2.5", {"2.5", "24", "4488"}},
        Example{"copper_section_1", kCopper, Box::Section, "1", {"1", "12.9", "2412.3"}},
        Example{"copper_current_24", kCopper, Box::Current, "24", {"2.5", "24", "4488"}},
        Example{"iron_section_4", kIron, Box::Section, "4", {"4", "31.3", "5853.1"}},
        Example{"iron_section_16", kIron, Box::Section, "16", {"16", "74.9", "14006.3"}},
        Example{"iron_section_50", kIron, Box::Section, "50", {"50", "133.4", "24945.8"}},
        // By current, 31.3 A lies in the 1.15 band, not in the 1.2 band of 4 mm².
        Example{"iron_current_31_3", kIron, Box::Current, "31.3", {"4.3", "31.3", "5853.1"}},
        Example{"air_3_wires_section_25", kAir3, Box::Section, "25", {"25", "114.8", "21467.6"}},
        Example{"rubber_4_section_2_5", kRubber4, Box::Section, "2.5", {"2.5", "13.5", "2524.5"}},
        Example{"rubber_4_current_250_capped", kRubber4, Box::Current, "250",
                {"150", "198.2836", "37079", false, true}},
        Example{"copper_380_section_6", kCopper380, Box::Section, "6", {"6", "44.1", "24671.1"}},
        Example{"alu_380_load_20000", kAlu380, Box::Load, "20000", {"6.5", "35.8", "20000"}},
        Example{"copper_current_400_capped", kCopper, Box::Current, "400",
                {"150", "344.5", "64421.5", false, true}}));

const Selections kCopperRubber{.copper = true, .insulation = Insulation::Rubber};
const Selections kPowerFactor1{.powerFactor = "1"};

// Where a factor band or a curve ends, a value exactly at the end still belongs to the range
// below it ("S <= 5", "A <= 28", "A' <= 24"); values a user may type off the list, or with a
// power factor other than the default, are taken as typed, in the precision each step of the
// calculation has.
INSTANTIATE_TEST_SUITE_P(
    Boundaries, WorkedExample,
    testing::Values(
        // Iron conduit by section: 5 mm² is still in the 1.2 band, 25 mm² still in the 1.15 one.
        Example{"iron_section_5", kIron, Box::Section, "5", {"5", "36.1", "6750.7"}},
        Example{"iron_section_25", kIron, Box::Section, "25", {"25", "94.3", "17634.1"}},
        // Iron conduit by current: 28 A is still in the 1.2 band, 82 A still in the 1.15 one.
        Example{"iron_current_28", kIron, Box::Current, "28", {"3.2", "28", "5236"}},
        Example{"iron_load_5236", kIron, Box::Load, "5236", {"3.2", "28", "5236"}},
        Example{"iron_current_82", kIron, Box::Current, "82", {"18.7", "82", "15334"}},
        // A normalized current of exactly 24 A is on the small curve (24 / 7.2 = 3.33).
        Example{"current_24", kDefault, Box::Current, "24", {"3.3", "24", "4488"}},
        Example{"load_4488", kDefault, Box::Load, "4488", {"3.3", "24", "4488"}},
        // A section with hundredths is not rounded to a tenth before the curve: 7.2 x 1.25 = 9.
        Example{"section_1_25", kDefault, Box::Section, "1.25", {"1.25", "9", "1683"}},
        // The product of the four factors is evaluated in double precision: 1.3 x 0.94 x 224.2635
        // is 274.04999…, which rounds to 274, not to the 274.1 a single-precision product gives.
        Example{"copper_rubber_section_115_7", kCopperRubber, Box::Section, "115.7",
                {"115.7", "274", "51238"}},
        // The power factor enters the load -> section conversion too: 3960 W at 220 V and power
        // factor 1 is 18 A, 2.5 mm².
        Example{"power_factor_1_load_3960", kPowerFactor1, Box::Load, "3960",
                {"2.5", "18", "3960"}},
        // Precision, where the user can see it. The current read back for the load is a double:
        // 0.65 x 220 x 0.85f is 121.55000…, 121.6 (from the single 0.6499999… it would be 121.5).
        Example{"current_0_65_load_in_double", kDefault, Box::Current, "0.65",
                {"0.1", "0.65", "121.6"}},
        // V for 380 V is the single 658.1599731…: 12.5 A gives 6992.9499… W, 6992.9 (with the
        // double 658.16 it would be 6993).
        Example{"alu_380_current_12_5_single_voltage", kAlu380, Box::Current, "12.5",
                {"1.7", "12.5", "6992.9"}},
        // The middle inverse's square root is taken in double precision: rubber (K = 0.94),
        // 34.874 A is 6.9 mm² (a single-precision root gives 6.8).
        Example{"rubber_current_34_874_root_in_double", Selections{.insulation = Insulation::Rubber},
                Box::Current, "34.874", {"6.9", "34.874", "6521.4"}}));

// Between the worked examples, where a coefficient a little off would still give their texts:
// each case lies where the exact curve, factor product or clamp decides the last digit shown.
INSTANTIATE_TEST_SUITE_P(
    BetweenTheExamples, WorkedExample,
    testing::Values(
        // The middle curve's constant term: 2.75 mm² carries 21.0 A (20.9 with 8.88 for 8.883).
        Example{"middle_curve_section_2_75", kDefault, Box::Section, "2.75", {"2.75", "21", "3927"}},
        Example{"middle_curve_section_2_56", kDefault, Box::Section, "2.56", {"2.56", "20.2", "3777.4"}},
        // The middle inverse, just above the small range: 25 A needs 3.7 mm².
        Example{"middle_inverse_current_25", kDefault, Box::Current, "25", {"3.7", "25", "4675"}},
        Example{"middle_inverse_current_80", kDefault, Box::Current, "80", {"23.5", "80", "14960"}},
        // The thin-copper factor of the current, taken with three wires: 17.7 A needs 2 mm².
        Example{"copper_3_wires_current_17_7", Selections{.copper = true, .wires = 3}, Box::Current,
                "17.7", {"2", "17.7", "3309.9"}},
        // K is the single-precision value of the double product of the four factors: 62.4 A, not
        // the 62.40001 that a product of singles gives.
        Example{"iron_rubber_3_wires_load_11661",
                Selections{.laying = Laying::IronConduit, .insulation = Insulation::Rubber, .wires = 3},
                Box::Load, "11661", {"15.6", "62.4", "11661"}},
        // A capped load is what 150 mm² carries at the power factor set, not at the default one.
        Example{"power_factor_1_load_60000_capped", kPowerFactor1, Box::Load, "60000",
                {"150", "265", "58300", false, true}}));

// Texts no box could sensibly hold: defined results, never a crash, never "inf" or "nan".
INSTANTIATE_TEST_SUITE_P(
    OutlandishTexts, WorkedExample,
    testing::Values(
        Example{"section_1e39", kDefault, Box::Section, "1e39", {"1e39", "", "0", true}},
        Example{"section_1e999", kDefault, Box::Section, "1e999", {"1e999", "", "0", true}},
        Example{"current_1e39", kDefault, Box::Current, "1e39",
                {"150", "265", "49555", false, true}},
        Example{"current_1e999", kCopper, Box::Current, "1e999",
                {"150", "344.5", "64421.5", false, true}},
        Example{"load_1e39", kDefault, Box::Load, "1e39", {"150", "265", "49555", false, true}},
        Example{"load_1e999", kDefault, Box::Load, "1e999", {"150", "265", "49555", false, true}},
        Example{"load_3e38", kDefault, Box::Load, "3e38", {"150", "265", "49555", false, true}},
        // No box holds a negative quantity: a minus sign reads as 0.
        Example{"section_negative", kDefault, Box::Section, "-5", {"-5", "0", "0"}},
        Example{"copper_section_negative", kCopper, Box::Section, "-1", {"-1", "0", "0"}},
        Example{"current_negative", kDefault, Box::Current, "-10", {"0", "-10", "0"}},
        Example{"current_negative_huge", kDefault, Box::Current, "-1e999", {"0", "-1e999", "0"}},
        Example{"load_negative", kDefault, Box::Load, "-1000", {"0", "0", "-1000"}},
        Example{"section_nan_text", kDefault, Box::Section, "nan", {"nan", "0", "0"}},
        Example{"current_inf_text", kDefault, Box::Current, "inf", {"0", "inf", "0"}}));

TEST(AmpacityModel, TooLargeKeepsThePreviousCurrent) {
  Window w(kDefault);
  w.Type(Box::Section, "10");
  const Boxes b = w.Type(Box::Section, "200");
  EXPECT_TRUE(b.tooLarge);
  EXPECT_EQ(b.current, "48");
  EXPECT_EQ(b.load, "8976");
  // Just below the limit is still a section; exactly at it is not.
  EXPECT_FALSE(w.Type(Box::Section, "199.9").tooLarge);
  EXPECT_TRUE(w.Type(Box::Section, "200").tooLarge);
}

TEST(AmpacityModel, CapsAreWhatTheLargestSectionCarries) {
  // Writing the capped text back and converting again (what the window's nested run does) gives
  // the same texts for these selections: the capped current caps no further; the capped load,
  // read back as a current rounded to a tenth, may cap again, but to the very text already in the
  // box, so the window's nested run ends there. For some other selections (four wires in plastic
  // conduit, for one) that current lies just below the cap and gives 149.9 mm²; the window's
  // outer run writes last, so its boxes still end with 150 mm².
  for (const Selections& s : {kDefault, kCopper, kRubber4, kAir3, kIron, kCopper380}) {
    Window w(s);
    const Boxes first = w.Type(Box::Current, "100000");
    ASSERT_TRUE(first.capped);
    EXPECT_EQ(first.section, "150");
    const Boxes again = w.Type(Box::Current, first.current);
    EXPECT_FALSE(again.capped) << first.current;
    EXPECT_EQ(again.section, first.section);
    EXPECT_EQ(again.load, first.load);

    const Boxes load = w.Type(Box::Load, "1e9");
    ASSERT_TRUE(load.capped);
    const Boxes loadAgain = w.Type(Box::Load, load.load);
    EXPECT_EQ(loadAgain.load, load.load);
    EXPECT_EQ(loadAgain.section, "150");
    EXPECT_EQ(loadAgain.current, load.current);
  }
}

TEST(AmpacityModel, InAirForcesTwoWiresUntilAWireCountIsPickedAgain) {
  Window w(kAir3);
  EXPECT_EQ(w.model.Factors().kWires, 0.9f);  // picking changes only stored factors
  w.Type(Box::Section, "25");
  EXPECT_EQ(w.model.Factors().kWires, 1.0f);
  // Back in a conduit, the three wires picked before in-air count no more.
  w.options.laying = Laying::PlasticConduit;
  EXPECT_EQ(w.Type(Box::Section, "25").current, "82");
  w.model.SetWireCount(3);
  EXPECT_EQ(w.Type(Box::Section, "25").current, "73.8");
}

TEST(AmpacityModel, SelectionsAreReadWhenAConversionRuns) {
  Window w(kDefault);
  EXPECT_EQ(w.Type(Box::Section, "2.5").current, "18");
  w.options.copper = true;
  EXPECT_EQ(w.Type(Box::Section, "2.5").current, "24");
  EXPECT_NEAR(w.model.Factors().kMaterial, 1.3361f, 1e-4);
  w.options.supply220 = false;
  EXPECT_EQ(w.model.LoadFromCurrent("24", w.options), "13426.5");
  w.model.ResetMaterialFactor();
  EXPECT_EQ(w.model.Factors().kMaterial, 1.0f);
}

TEST(AmpacityModel, FactorsAreSinglePrecisionConstants) {
  AmpacityModel m;
  EXPECT_EQ(m.Factors().powerFactor, 0.85f);
  m.SetInsulation(Insulation::Rubber);
  EXPECT_EQ(m.Factors().kInsulation, 0.94f);
  m.SetInsulation(Insulation::Plastic);
  EXPECT_EQ(m.Factors().kInsulation, 1.0f);
  m.SetWireCount(4);
  EXPECT_EQ(m.Factors().kWires, 0.796f);
  EXPECT_THROW(m.SetWireCount(5), std::invalid_argument);
  EXPECT_EQ(m.Factors().kWires, 0.796f);
  EXPECT_EQ(VoltageMultiplier(CalcOptions{.supply220 = false}), 658.16f);
  EXPECT_EQ(static_cast<double>(VoltageMultiplier(CalcOptions{.supply220 = false})),
            658.1599731445312);
}

TEST(AmpacityModel, PowerFactorIsClampedIntoItsRange) {
  struct Case {
    const char* typed;
    std::optional<std::string> rewritten;
    float value;
  };
  for (const Case& c : {Case{"1.2", "1", 1.0f}, Case{"0.3", "0.5", 0.5f}, Case{"abc", "0.5", 0.5f},
                        Case{"", "0.5", 0.5f}, Case{"-1", "0.5", 0.5f}, Case{"1e999", "1", 1.0f},
                        Case{"0.9", std::nullopt, 0.9f}, Case{"1", std::nullopt, 1.0f},
                        Case{"0.5", std::nullopt, 0.5f}, Case{" 0.7x", std::nullopt, 0.7f},
                        // Just beyond either end is clamped too.
                        Case{"1.01", "1", 1.0f}, Case{"0.49", "0.5", 0.5f}}) {
    AmpacityModel m;
    EXPECT_EQ(m.SetPowerFactor(c.typed), c.rewritten) << c.typed;
    EXPECT_EQ(m.Factors().powerFactor, c.value) << c.typed;
  }
  AmpacityModel m;
  m.SetPowerFactor("1.5");
  EXPECT_EQ(m.LoadFromCurrent("18", CalcOptions{}), "3960");
}

// The middle curve peaks at 88.233 A; up to 93 A, where the large range starts, it has no section.
TEST(AmpacityModel, CurrentsAboveTheMiddleCurveGet35) {
  Window w(kDefault);
  EXPECT_EQ(w.Type(Box::Current, "90").section, "35");
  const Boxes load = w.Type(Box::Load, "16830");
  EXPECT_EQ(load.section, "35");
  EXPECT_EQ(load.current, "90");
  // Either side of the band, the curves' own sections.
  EXPECT_EQ(w.Type(Box::Current, "88.2").section, "34");
  EXPECT_EQ(w.Type(Box::Current, "93").section, "32.3");
}

// Whatever the selections, every current of the band is carried by the 35 mm² given for it;
// iron conduit aside, whose factor goes by current here and by section when 35 mm² is rated.
TEST(AmpacityModel, The35ForTheBandCarriesItsCurrent) {
  for (const Selections& s : {kDefault, kCopper, kAir3, kRubber4, kCopper380,
                         Selections{.copper = true, .laying = Laying::InAir}}) {
    Window w(s);
    const float k = [&] {
      AmpacityModel probe = w.model;
      probe.CurrentToSection("90", w.options);
      const ModelFactors& f = probe.Factors();
      return f.kMaterial * f.kWires * f.kInsulation * f.kLaying;
    }();
    int inBand = 0;
    for (double normalized = 88.24; normalized < 93; normalized += 0.05) {
      const std::string current = FormatDouble(RoundTenth(normalized * k));
      const Boxes b = w.Type(Box::Current, current);
      const double asked = ParseNumber(current);
      if (asked / k <= 88.2329 || asked / k >= 93) continue;
      ++inBand;
      ASSERT_EQ(b.section, "35") << current;
      const SectionResult rated = w.model.SectionToCurrent("35", w.options);
      ASSERT_TRUE(rated.current);
      EXPECT_GE(ParseNumber(*rated.current), asked) << current;
    }
    EXPECT_GT(inBand, 10);
  }
}

// Every way of laying copper wire: each laying with each insulation and wire count (in air the
// wire count is forced to two, whatever was picked).
std::vector<Selections> EveryCopperLaying() {
  std::vector<Selections> all;
  for (Laying laying : {Laying::PlasticConduit, Laying::IronConduit, Laying::InAir})
    for (Insulation insulation : {Insulation::Plastic, Insulation::Rubber})
      for (int wires : {2, 3, 4})
        all.push_back(Selections{.copper = true, .laying = laying, .insulation = insulation,
                                 .wires = wires});
  return all;
}

std::string Describe(const Selections& s) {
  const char* laying[] = {"plastic conduit", "iron conduit", "in air"};
  return std::string(laying[static_cast<int>(s.laying)]) +
         (s.insulation == Insulation::Rubber ? ", rubber, " : ", plastic, ") +
         std::to_string(s.wires) + " wires";
}

// Thin copper: the current a section carries gives that section back, from the current box and
// from the load box, however the wire is laid (and not only in plastic conduit with two wires).
TEST(AmpacityModel, ThinCopperSectionsComeBackFromTheirCurrentAndLoad) {
  for (const Selections& s : EveryCopperLaying()) {
    SCOPED_TRACE(Describe(s));
    for (int tenths = 10; tenths <= 24; ++tenths) {
      const std::string section = FormatDouble(tenths / 10.0);
      Window w(s);
      const Boxes rated = w.Type(Box::Section, section);
      EXPECT_EQ(w.Type(Box::Current, rated.current).section, section) << rated.current << " A";
      EXPECT_EQ(w.Type(Box::Load, rated.load).section, section) << rated.load << " W";
    }
  }
}

// More current never gives a thinner wire, up to the currents where the middle curve ends.
TEST(AmpacityModel, MoreCurrentNeverGivesAThinnerCopperWire) {
  for (const Selections& s : EveryCopperLaying()) {
    SCOPED_TRACE(Describe(s));
    Window w(s);
    double before = 0;
    for (int tenths = 10; tenths <= 800; ++tenths) {
      const std::string current = FormatDouble(tenths / 10.0);
      const double section = ParseNumber(w.Type(Box::Current, current).section);
      ASSERT_GE(section, before) << current << " A";
      before = section;
    }
  }
}

TEST(AmpacityModel, EveryConversionReportsTwentyFiveDegrees) {
  AmpacityModel m;
  const CalcOptions o;
  EXPECT_EQ(m.SectionToCurrent("250", o).temperature, "25");
  EXPECT_EQ(m.CurrentToSection("1e999", o).temperature, "25");
  EXPECT_EQ(m.LoadToSection("", o).temperature, "25");
}

}  // namespace
}  // namespace ampelor

namespace ampelor {
namespace {

bool Finite(const std::string& text) {
  return text.find("inf") == std::string::npos && text.find("nan") == std::string::npos;
}

// Whatever is typed, under whatever selections: finite texts, sections within the list's range,
// and never more current than the largest section carries.
TEST(AmpacityModel, AnyTypedTextGivesSoundResults) {
  std::mt19937 random(20261218);
  const std::string alphabet = "0123456789012345678901234567890123456789..eE+-- \tx";
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    const int length = static_cast<int>(random() % 24);
    for (int i = 0; i < length; ++i) text += alphabet[random() % alphabet.size()];
    AmpacityModel m;
    m.SetInsulation(random() % 2 ? Insulation::Rubber : Insulation::Plastic);
    m.SetWireCount(2 + static_cast<int>(random() % 3));
    CalcOptions o{.copper = random() % 2 == 0,
                  .laying = static_cast<Laying>(random() % 3),
                  .supply220 = random() % 2 == 0};
    SCOPED_TRACE("text \"" + text + "\"");

    const SectionResult s = m.SectionToCurrent(text, o);
    if (s.current) {
      ASSERT_TRUE(Finite(*s.current));
      EXPECT_GE(ParseNumber(*s.current), 0);
      EXPECT_TRUE(Finite(m.LoadFromCurrent(*s.current, o)));
    } else {
      EXPECT_GE(ParseNumber(text), 200);
    }

    const CurrentResult c = m.CurrentToSection(text, o);
    ASSERT_TRUE(Finite(c.section));
    EXPECT_GE(ParseNumber(c.section), 0);
    EXPECT_LE(ParseNumber(c.section), 150);
    if (c.cappedCurrent) {
      // The capped current is what 150 mm² carries, by the section conversion, give or take the
      // tenth that conversion rounds to.
      const SectionResult rated = m.SectionToCurrent("150", o);
      EXPECT_NEAR(ParseNumber(*c.cappedCurrent), ParseNumber(*rated.current), 0.1);
    }

    const LoadResult l = m.LoadToSection(text, o);
    ASSERT_TRUE(Finite(l.section) && Finite(l.current));
    EXPECT_GE(ParseNumber(l.section), 0);
    EXPECT_LE(ParseNumber(l.section), 150);
    EXPECT_GE(ParseNumber(l.current), 0);
    if (l.cappedLoad) {
      ASSERT_TRUE(Finite(*l.cappedLoad));
    }
  }
}

}  // namespace
}  // namespace ampelor
