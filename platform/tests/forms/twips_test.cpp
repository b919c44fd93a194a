// Twips: the screen's twips per pixel, the one rounding rule from twips to pixels, positions read
// back exactly as stored while the widget follows at once.
#include "test_util.h"

#include <QScreen>

namespace formstest {
namespace {

using platform::forms::Screen;
using platform::forms::Shape;
using platform::forms::TwipsToPixelsX;
using platform::forms::TwipsToPixelsY;

TEST(Twips, TwipsPerPixelComesFromTheLogicalDpi) {
  const double dpiX = QGuiApplication::primaryScreen()->logicalDotsPerInchX();
  const double dpiY = QGuiApplication::primaryScreen()->logicalDotsPerInchY();
  EXPECT_FLOAT_EQ(Screen::TwipsPerPixelX(), static_cast<float>(1440.0 / dpiX));
  EXPECT_FLOAT_EQ(Screen::TwipsPerPixelY(), static_cast<float>(1440.0 / dpiY));
  EXPECT_FLOAT_EQ(Screen::Width(), QGuiApplication::primaryScreen()->geometry().width() * Screen::TwipsPerPixelX());
}

struct RoundCase {
  double twips;
  int pixels;
};

class TwipsRounding : public ::testing::TestWithParam<RoundCase> {};

TEST_P(TwipsRounding, NearestPixelHalvesToEven) {
  if (Screen::TwipsPerPixelX() != 15.0f) GTEST_SKIP() << "the table is for 96 dpi";
  EXPECT_EQ(TwipsToPixelsX(GetParam().twips), GetParam().pixels) << GetParam().twips;
  EXPECT_EQ(TwipsToPixelsY(GetParam().twips), GetParam().pixels) << GetParam().twips;
}

INSTANTIATE_TEST_SUITE_P(Cases, TwipsRounding,
                         ::testing::Values(RoundCase{0, 0}, RoundCase{7.5, 0}, RoundCase{7.6, 1},
                                           RoundCase{22.5, 2}, RoundCase{37.5, 2}, RoundCase{52.5, 4},
                                           RoundCase{905, 60}, RoundCase{6690, 446}, RoundCase{2731.78, 182},
                                           RoundCase{2668.22, 178}, RoundCase{-7.5, 0}, RoundCase{-22.5, -2},
                                           RoundCase{0.02, 0}));

TEST_F(FormTest, PositionsReadBackAsStoredAndTheWidgetFollowsAtOnce) {
  // The thermometer bar: its top and height come from single-precision arithmetic and must read
  // back exactly, while the widget lands on the nearest pixels.
  auto* bar = form->Add<Shape>("Shape1");
  bar->Move(810, 1620, 225, 3780);
  const float height = 2668.22f;
  bar->setHeight(height);
  bar->setTop(5400 - bar->Height());
  EXPECT_EQ(bar->Height(), height);
  EXPECT_EQ(bar->Top(), 5400 - height);
  if (Screen::TwipsPerPixelX() == 15.0f) {
    EXPECT_EQ(bar->widget()->geometry(), QRect(54, 182, 15, 178));
  }
  bar->setTop(0.02f);
  bar->setHeight(0.02f);
  EXPECT_EQ(bar->Top(), 0.02f);
  EXPECT_EQ(bar->Height(), 0.02f);
  EXPECT_EQ(bar->widget()->height(), 0);
  EXPECT_THROW(bar->setHeight(-1), platform::Error);
  EXPECT_EQ(bar->Height(), 0.02f);
}

TEST_F(FormTest, EveryPieceRoundsTheSameWay) {
  // 905 twips is 60 1/3 pixels, 7.5 is half a pixel: the same rule for every kind of control.
  if (Screen::TwipsPerPixelX() != 15.0f) GTEST_SKIP() << "the table is for 96 dpi";
  std::vector<platform::forms::Control*> all{
      form->Add<platform::forms::Label>("L"), form->Add<platform::forms::TextBox>("T"),
      form->Add<platform::forms::Shape>("S"), form->Add<platform::forms::Image>("I"),
      form->Add<platform::forms::PictureBox>("P"), form->Add<platform::forms::Frame>("F"),
      form->Add<platform::forms::UserControl>("U")};
  for (auto* c : all) {
    c->Move(905, 37.5f, 22.5f, 52.5f);
    EXPECT_EQ(c->widget()->geometry(), QRect(60, 2, 2, 4)) << c->Name().toStdString();
    EXPECT_EQ(c->Left(), 905.0f);
    EXPECT_EQ(c->Top(), 37.5f);
  }
}

}  // namespace
}  // namespace formstest
