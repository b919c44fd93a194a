// The thermometer over a plain box and bar: the drag rule, the box rule and activation.
#include <window/thermometer.h>

#include <engine/number_text.h>

#include <gtest/gtest.h>

#include <string>

namespace ampelor::window {
namespace {

class ThermometerTest : public testing::Test {
 protected:
  ThermometerTest() { box.Change = [this] { thermo.TextChanged(); }; }
  PlainTextBox box{"25"};
  PlainBar bar;
  Thermometer thermo{box, bar};
};

// The bar of the box rule for a temperature, computed the long way.
void ExpectBarFor(const PlainBar& bar, double t) {
  const float top = ToSingle(3843.53 - 44.47 * t);
  const float height = ToSingle(5400.0 - top);
  EXPECT_EQ(bar.Height(), height) << t;
  EXPECT_EQ(bar.Top(), ToSingle(5400.0 - height)) << t;
}

TEST_F(ThermometerTest, ActivationSetsThe25DegreePositionAndLeavesTheBox) {
  box.Assign("40");
  thermo.Activate();
  EXPECT_EQ(bar.Height(), 2668.22f);
  EXPECT_EQ(bar.Top(), ToSingle(5400.0 - 2668.22f));
  EXPECT_EQ(box.Text(), "40");
}

struct Drag {
  std::int16_t button, shift;
  float x, y;
  const char* text;  // nullptr: nothing happens
  float height;
};

class DragRule : public ThermometerTest, public testing::WithParamInterface<Drag> {};

TEST_P(DragRule, MovesTheBarAndWritesTheTemperature) {
  const Drag& d = GetParam();
  thermo.Activate();
  const float topBefore = bar.Top(), heightBefore = bar.Height();
  thermo.MouseMove(d.button, d.shift, d.x, d.y);
  EXPECT_FALSE(thermo.thermoWriting());
  if (!d.text) {
    EXPECT_EQ(box.Text(), "25");
    EXPECT_EQ(bar.Top(), topBefore);
    EXPECT_EQ(bar.Height(), heightBefore);
    return;
  }
  EXPECT_EQ(box.Text(), d.text);
  EXPECT_EQ(bar.Height(), d.height);
  // The bottom stays at the top of the bulb; the box rule did not move the bar again.
  EXPECT_EQ(bar.Top(), 5400 - d.height);
}

const float kActivationTop = ToSingle(5400.0 - 2668.22f);

INSTANTIATE_TEST_SUITE_P(
    Moves, DragRule,
    testing::Values(Drag{1, 0, 900, 1620, "50", 3780}, Drag{1, 0, 900, 1000, "50", 3780},
                    Drag{1, 0, 900, 930.5f, "50", 3780}, Drag{1, 0, 900, 5400, "-35", 0},
                    Drag{1, 0, 900, 3000, "19", 2400}, Drag{1, 0, 900, 2080, "40", 3320},
                    Drag{1, 0, 900, kActivationTop, "25", 5400 - kActivationTop},
                    Drag{1, 0, 1574.9f, 3000, "19", 2400},
                    // The drag goes on while the pointer strays left of the window.
                    Drag{1, 0, -300, 3000, "19", 2400},
                    // Modifier keys are not looked at.
                    Drag{1, 3, 900, 3000, "19", 2400},
                    // Outside the band, or not the left button alone: nothing.
                    Drag{1, 0, 900, 5401, nullptr, 0}, Drag{1, 0, 900, 930, nullptr, 0},
                    Drag{1, 0, 900, 100, nullptr, 0}, Drag{1, 0, 1575, 3000, nullptr, 0},
                    Drag{1, 0, 5000, 3000, nullptr, 0}, Drag{2, 0, 900, 3000, nullptr, 0},
                    Drag{3, 0, 900, 3000, nullptr, 0}, Drag{5, 0, 900, 3000, nullptr, 0},
                    Drag{0, 0, 900, 3000, nullptr, 0}));

TEST_F(ThermometerTest, BoxRuleClampsWithANestedRun) {
  struct Case {
    const char* written;
    const char* shown;
    double t;
  };
  for (const Case& c : {Case{"60", "50", 50}, Case{"-40", "-35", -35}, Case{"1e999", "50", 50},
                        Case{"-1e999", "-35", -35}, Case{"50", "50", 50}, Case{"-35", "-35", -35},
                        Case{"10", "10", 10}, Case{"", "", 0}, Case{"abc", "abc", 0},
                        Case{"12.5", "12.5", 12.5},
                        // Just beyond either end of the scale is clamped too.
                        Case{"50.5", "50", 50}, Case{"-35.5", "-35", -35}}) {
    box.SetText(c.written);
    EXPECT_EQ(box.Text(), c.shown) << c.written;
    ExpectBarFor(bar, c.t);
  }
  // The extremes stay inside the tube.
  box.SetText("-99");
  EXPECT_GT(bar.Height(), 0);
  EXPECT_LT(bar.Height(), 0.05f);
  box.SetText("99");
  EXPECT_GT(bar.Height(), 3779.9f);
  EXPECT_LE(bar.Height(), 3780);
}

TEST_F(ThermometerTest, The25DegreeTextPutsTheBarWhereActivationDoes) {
  thermo.Activate();
  const float top = bar.Top(), height = bar.Height();
  box.SetText("30");
  box.SetText("25");
  EXPECT_EQ(bar.Top(), top);
  EXPECT_EQ(bar.Height(), height);
  // And dragging to that top shows 25.
  thermo.MouseMove(1, 0, 900, top);
  EXPECT_EQ(box.Text(), "25");
}

}  // namespace
}  // namespace ampelor::window
