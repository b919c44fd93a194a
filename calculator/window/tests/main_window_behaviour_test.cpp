// The main window's behaviour over plain boxes: which conversion each event runs, the guard
// flags, the writing order with its nested re-run, the options and the power-factor box.
#include <window/main_window_behaviour.h>
#include <window/plain_main_window.h>

#include <engine/number_text.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ampelor::window {
namespace {

struct Texts {
  std::string section, current, load, temperature;
  bool operator==(const Texts&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Texts& t) {
  return os << "{" << t.section << ", " << t.current << ", " << t.load << ", " << t.temperature
            << "}";
}

Texts Boxes(const PlainMainWindow& w) {
  return {w.Combo1.Text(), w.TextA.Text(), w.TextW.Text(), w.TextTM.Text()};
}

TEST(MainWindow, StartsWithTheDesignTextsAndNoConversion) {
  PlainMainWindow w;
  EXPECT_EQ(Boxes(w), (Texts{"2.5", "", "", "25"}));
  EXPECT_EQ(w.Text1.Text(), "0.85");
  EXPECT_EQ(w.Shape1.Height(), 2668.22f);
  const CalcOptions o = w.behaviour.Options();
  EXPECT_FALSE(o.copper);
  EXPECT_EQ(o.laying, Laying::PlasticConduit);
  EXPECT_TRUE(o.supply220);
  EXPECT_TRUE(w.Option2.Value() && w.Option3.Value() && w.Option6.Value() && w.Option7.Value() &&
              w.Option11.Value());
}

TEST(MainWindow, ASectionWritesCurrentAndLoadWhoseChangesRunNothing) {
  PlainMainWindow w;
  w.EnterSection("25");
  // Had TextA's change run the current conversion, the section box would now hold its inverse.
  EXPECT_EQ(Boxes(w), (Texts{"25", "82", "15334", "25"}));
  const GuardFlags& f = w.behaviour.Flags();
  EXPECT_FALSE(f.blockSectionChange);
  EXPECT_TRUE(f.blockCurrentChange);
  EXPECT_TRUE(f.blockLoadChange);

  // While its flag is set, a change of the current box (written from code) runs nothing.
  w.TextA.SetText("100");
  EXPECT_EQ(Boxes(w), (Texts{"25", "100", "15334", "25"}));
}

TEST(MainWindow, ClickingIntoTheCurrentBoxClearsItsFlag) {
  PlainMainWindow w;
  w.EnterSection("25");
  w.EnterCurrent("100");
  // Combo1's flag is set by the current conversion, so "36.1" starts no section conversion
  // (which would have rewritten the current to 87.8).
  EXPECT_EQ(Boxes(w), (Texts{"36.1", "100", "18700", "25"}));
  const GuardFlags& f = w.behaviour.Flags();
  EXPECT_TRUE(f.blockSectionChange);
  EXPECT_FALSE(f.blockCurrentChange);
  EXPECT_TRUE(f.blockLoadChange);

  w.EnterLoad("1000");
  EXPECT_EQ(Boxes(w), (Texts{"0.7", "5.3", "1000", "25"}));
  EXPECT_TRUE(f.blockSectionChange);
  EXPECT_TRUE(f.blockCurrentChange);
  EXPECT_FALSE(f.blockLoadChange);

  // Back in the section box: its flag clears on focus.
  w.EnterSection("10");
  EXPECT_EQ(Boxes(w), (Texts{"10", "48", "8976", "25"}));
}

TEST(MainWindow, ClickingIntoABoxClearsOnlyItsOwnFlag) {
  PlainMainWindow w;
  w.EnterLoad("1000");  // sets the section and current flags
  // The user clicks into the current box and into the load box without typing: the section box
  // stays guarded, so a change of it that comes without its own focus (written from outside, not
  // typed) still runs no conversion.
  w.behaviour.TextA_GotFocus();
  w.behaviour.TextW_GotFocus();
  EXPECT_TRUE(w.behaviour.Flags().blockSectionChange);
  w.Combo1.SetText("10");
  EXPECT_EQ(Boxes(w), (Texts{"10", "5.3", "1000", "25"}));
  // Likewise clicking into the section box and the load box leaves the current box guarded.
  w.EnterSection("25");  // sets the current and load flags
  ASSERT_EQ(Boxes(w), (Texts{"25", "82", "15334", "25"}));
  w.behaviour.TextW_GotFocus();
  w.behaviour.Combo1_GotFocus();
  EXPECT_TRUE(w.behaviour.Flags().blockCurrentChange);
  w.TextA.SetText("100");
  EXPECT_EQ(Boxes(w), (Texts{"25", "100", "15334", "25"}));
}

TEST(MainWindow, AListChoiceRunsTheSameConversionAsTyping) {
  for (const std::string& item : PlainMainWindow::SectionList()) {
    PlainMainWindow typed, picked;
    typed.EnterCurrent("70");  // section 18.1, on no item of the list
    picked.EnterCurrent("70");
    typed.EnterSection(item);
    picked.PickSection(item);
    EXPECT_EQ(Boxes(typed), Boxes(picked)) << item;
    EXPECT_EQ(picked.Combo1.Text(), item);
  }
  // Choosing the text the box already holds still converts; typing it changes nothing.
  PlainMainWindow typed, picked;
  typed.EnterSection("2.5");
  picked.PickSection("2.5");
  EXPECT_EQ(Boxes(typed), (Texts{"2.5", "", "", "25"}));
  EXPECT_EQ(Boxes(picked), (Texts{"2.5", "18", "3366", "25"}));
}

TEST(MainWindow, RetypingTheSameTextConverts) {
  // Clearing a box and typing its text again ends with a change notice for that text.
  PlainMainWindow w;
  w.Retype(PlainMainWindow::Field::Section, "2.5");
  EXPECT_EQ(Boxes(w), (Texts{"2.5", "18", "3366", "25"}));
  w.Retype(PlainMainWindow::Field::Current, "18");
  EXPECT_EQ(Boxes(w), (Texts{"2.5", "18", "3366", "25"}));
  EXPECT_TRUE(w.behaviour.Flags().blockSectionChange);
  w.Retype(PlainMainWindow::Field::Load, "");
  EXPECT_EQ(Boxes(w), (Texts{"0", "0", "", "25"}));
}

TEST(MainWindow, ChoosingInAirSelectsTwoWiresAndKeepsTheirFactor) {
  PlainMainWindow w;
  w.Click(w.Option9);
  EXPECT_EQ(w.behaviour.Model().Factors().kWires, 0.796f);
  w.Click(w.Option5);
  EXPECT_TRUE(w.Option5.Value());
  EXPECT_FALSE(w.Option3.Value());
  EXPECT_TRUE(w.Option7.Value());
  EXPECT_FALSE(w.Option9.Value());
  EXPECT_EQ(w.behaviour.Model().Factors().kWires, 1.0f);  // Option7's Click ran

  w.Click(w.Option8);
  EXPECT_EQ(w.behaviour.Model().Factors().kWires, 0.9f);
  w.EnterSection("25");
  EXPECT_EQ(w.TextA.Text(), "114.8");  // in air the wires count as 1.0
  EXPECT_EQ(w.behaviour.Model().Factors().kWires, 1.0f);
  // Back in plastic conduit, still 1.0 until a wire count is picked again.
  w.Click(w.Option3);
  w.PickSection("25");
  EXPECT_EQ(w.TextA.Text(), "82");
  w.Click(w.Option8);
  w.PickSection("25");
  EXPECT_EQ(w.TextA.Text(), "73.8");
}

TEST(MainWindow, OptionsComputeNothingAndAreReadByTheNextConversion) {
  PlainMainWindow w;
  w.EnterSection("2.5");
  const Texts before = Boxes(w);
  for (PlainOptionButton* o : {&w.Option1, &w.Option4, &w.Option10, &w.Option12, &w.Option9})
    w.Click(*o);
  EXPECT_EQ(Boxes(w), before);
  const CalcOptions o = w.behaviour.Options();
  EXPECT_TRUE(o.copper);
  EXPECT_EQ(o.laying, Laying::IronConduit);
  EXPECT_FALSE(o.supply220);
  EXPECT_EQ(w.behaviour.Model().Factors().kInsulation, 0.94f);
  w.PickSection("2.5");
  // 1.2 x 1.3361 x 0.94 x 0.796 x 18 = 21.6
  EXPECT_EQ(w.TextA.Text(), "21.6");
  EXPECT_EQ(w.behaviour.Model().Factors().kMaterial, ToSingle(0.19777 * 6.25 - 2.5 + 2.6));
  EXPECT_EQ(w.behaviour.Model().Factors().kLaying, 1.2f);

  // Aluminium and plastic conduit reset their stored factors at once.
  w.Click(w.Option2);
  EXPECT_EQ(w.behaviour.Model().Factors().kMaterial, 1.0f);
  w.Click(w.Option3);
  EXPECT_EQ(w.behaviour.Model().Factors().kLaying, 1.0f);
  w.Click(w.Option11);
  EXPECT_EQ(w.behaviour.Model().Factors().kInsulation, 1.0f);
}

TEST(MainWindow, PowerFactorAboveOneBecomesOne) {
  PlainMainWindow w;
  w.EnterPowerFactor("1.5");
  EXPECT_EQ(w.Text1.Text(), "1");
  EXPECT_EQ(w.behaviour.Model().Factors().powerFactor, 1.0f);
  w.EnterSection("10");
  EXPECT_EQ(w.TextW.Text(), "10560");  // 48 A x 220 V x 1.0

  w.EnterPowerFactor("abc");
  EXPECT_EQ(w.Text1.Text(), "0.5");
  w.EnterPowerFactor("0.9");
  EXPECT_EQ(w.Text1.Text(), "0.9");
  EXPECT_EQ(w.behaviour.Model().Factors().powerFactor, 0.9f);
}

TEST(MainWindow, ASectionTooLargeShowsTheMessageAndRecomputesTheLoad) {
  PlainMainWindow w;
  w.EnterSection("10");
  w.EnterPowerFactor("1");
  w.EnterSection("200");
  ASSERT_EQ(w.Messages(), std::vector<std::string>{"不能选择太大电线"});
  // The current box keeps 48; the load follows it under the new power factor.
  EXPECT_EQ(Boxes(w), (Texts{"200", "48", "10560", "25"}));
}

TEST(MainWindow, ConversionsResetTheThermometer) {
  PlainMainWindow w;
  w.EnterSection("10");
  const Texts undisturbed = Boxes(w);
  const float top = w.Shape1.Top(), height = w.Shape1.Height();
  w.behaviour.Form_MouseMove(1, 0, 900, 2080);
  EXPECT_EQ(w.TextTM.Text(), "40");
  EXPECT_EQ(w.Shape1.Top(), 2080);
  w.EnterSection("16");
  w.behaviour.Form_MouseMove(1, 0, 900, 2080);
  w.EnterSection("10");
  EXPECT_EQ(Boxes(w), undisturbed);
  EXPECT_EQ(w.Shape1.Top(), top);
  EXPECT_EQ(w.Shape1.Height(), height);
}

// A box that logs every write, changed or not, so that the order of writes shows.
class LoggingBox final : public ITextBox {
 public:
  LoggingBox(std::string name, std::vector<std::string>& log, std::string text = {})
      : name_(std::move(name)), log_(log), text_(std::move(text)) {}
  std::string Text() const override { return text_; }
  void SetText(const std::string& text) override {
    const bool changed = text != text_;
    log_.push_back(name_ + "=" + text + (changed ? "" : " (same)"));
    text_ = text;
    if (changed && Change) Change();
  }
  std::function<void()> Change;

 private:
  std::string name_;
  std::vector<std::string>& log_;
  std::string text_;
};

// The behaviour bound the way Form1 binds it, over logging boxes.
class WritingOrder : public testing::Test {
 protected:
  WritingOrder() {
    Combo1.Change = [this] { b.Combo1_Change(); };
    TextA.Change = [this] { b.TextA_Change(); };
    TextW.Change = [this] { b.TextW_Change(); };
    TextTM.Change = [this] { b.TextTM_Change(); };
  }
  std::vector<std::string> log;
  LoggingBox Combo1{"Combo1", log, "2.5"}, TextA{"TextA", log}, TextW{"TextW", log},
      TextTM{"TextTM", log, "25"}, Text1{"Text1", log, "0.85"};
  OptionGroup f1, f2, f3, f4, f6;
  PlainOptionButton o1{f1}, o2{f1, true}, o3{f2, true}, o4{f2}, o5{f2}, o6{f4, true}, o10{f4},
      o7{f3, true}, o8{f3}, o9{f3}, o11{f6, true}, o12{f6};
  PlainBar bar;
  MainWindowBehaviour b{{Combo1, TextA, TextW, TextTM, Text1, o1, o2, o3, o4, o5, o6, o10, o7, o8,
                         o9, o11, o12, bar},
                        [this](const std::string& m) { log.push_back("MsgBox " + m); }};
};

TEST_F(WritingOrder, SectionThenCurrentThenLoad) {
  b.Combo1_GotFocus();
  Combo1.SetText("10");
  EXPECT_EQ(log, (std::vector<std::string>{"Combo1=10", "TextTM=25 (same)", "TextA=48",
                                           "TextW=8976"}));
  log.clear();
  Combo1.SetText("200");
  EXPECT_EQ(log, (std::vector<std::string>{"Combo1=200", "TextTM=25 (same)",
                                           "MsgBox 不能选择太大电线", "TextW=8976 (same)"}));
}

TEST_F(WritingOrder, ACappedCurrentRunsTheConversionAgainNested) {
  b.TextA_GotFocus();
  TextA.SetText("300");
  EXPECT_EQ(log, (std::vector<std::string>{
                     "TextA=300", "TextTM=25 (same)", "TextA=265",
                     // nested, for the capped text:
                     "TextTM=25 (same)", "Combo1=150", "TextW=49555",
                     // the outer run finishes with the same texts:
                     "Combo1=150 (same)", "TextW=49555 (same)"}));
}

TEST_F(WritingOrder, ACappedLoadRunsTheConversionAgainNested) {
  b.TextW_GotFocus();
  TextW.SetText("60000");
  EXPECT_EQ(log, (std::vector<std::string>{"TextW=60000", "TextTM=25 (same)", "TextW=49555",
                                           "TextTM=25 (same)", "Combo1=150", "TextA=265",
                                           "Combo1=150 (same)", "TextA=265 (same)"}));
}

// With four wires the capped load, read back, is a current just below the cap (210.9 A, not the
// 210.94 that 150 mm² carries), so the nested run gives other texts. The outer run writes last:
// the boxes end with 150 mm², the current 150 mm² carries and the capped load.
TEST_F(WritingOrder, ACappedLoadEndsWithTheOuterRunsTextsWhereTheNestedRunDiffers) {
  o9.SetValue(true);
  b.Option9_Click();
  b.TextW_GotFocus();
  TextW.SetText("1000000");
  EXPECT_EQ(log, (std::vector<std::string>{"TextW=1000000", "TextTM=25 (same)", "TextW=39445.8",
                                           // nested, for the capped text:
                                           "TextTM=25 (same)", "Combo1=149.9", "TextA=210.9",
                                           // the outer run's texts win:
                                           "Combo1=150", "TextA=210.94"}));
}

TEST_F(WritingOrder, ATemperatureFromADragIsWrittenBackTo25First) {
  b.Form_MouseMove(1, 0, 900, 2080);
  b.TextA_GotFocus();
  log.clear();
  TextA.SetText("100");
  EXPECT_EQ(log, (std::vector<std::string>{"TextA=100", "TextTM=25", "Combo1=36.1",
                                           "TextW=18700"}));
  EXPECT_EQ(bar.Height(), 2668.22f);
}

}  // namespace
}  // namespace ampelor::window
