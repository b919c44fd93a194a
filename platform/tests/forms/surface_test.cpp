// Component surfaces and picture surfaces: the see-through mask that follows the visible pieces,
// the host's controls reached through it, one pointer setting, the retained image behind hDC with
// clear, present and an assigned picture; images sized to their picture; transparent labels.
#include "test_util.h"

#include <QWindow>

namespace formstest {
namespace {

namespace com = platform::com;
namespace gdi = platform::gdi;
using platform::forms::Image;
using platform::forms::Label;
using platform::forms::PictureBox;
using platform::forms::Screen;
using platform::forms::TextBox;
using platform::forms::UserControl;

com::ComPtr<gdi::Picture> SolidPicture(int w, int h, QColor c) {
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(c);
  return gdi::Picture::Create(img, gdi::Picture::Bitmap, 24);
}

class SurfaceTest : public FormTest {
 protected:
  void SetUp() override {
    FormTest::SetUp();
    if (Screen::TwipsPerPixelX() != 15.0f) GTEST_SKIP() << "pixel figures are for 96 dpi";
    surface = form->Add<UserControl>("ctrl_SkinableForm1");
    surface->Move(0, 0, 6000, 6000);
    caption = surface->Add<PictureBox>("pic_LeftCaption");
    caption->Move(0, 0, 1200, 720);       // 0,0 80x48
    border = surface->Add<PictureBox>("pic_LeftBorder");
    border->Move(0, 720, 135, 1500);      // 0,48 9x100
    button = caption->Add<Image>("img_Icon");
    button->Move(0, 360, 240, 240);
  }
  QRegion mask() const { return surface->widget()->mask(); }

  UserControl* surface = nullptr;
  PictureBox* caption = nullptr;
  PictureBox* border = nullptr;
  Image* button = nullptr;
};

TEST_F(SurfaceTest, TheMaskIsTheUnionOfTheVisiblePieces) {
  EXPECT_EQ(mask(), QRegion(0, 0, 80, 48) + QRegion(0, 48, 9, 100));
  border->setVisible(false);
  EXPECT_EQ(mask(), QRegion(0, 0, 80, 48));
  border->setVisible(true);
  border->setTop(1500);
  EXPECT_EQ(mask(), QRegion(0, 0, 80, 48) + QRegion(0, 100, 9, 100));
  caption->setWidth(3000);
  EXPECT_EQ(mask(), QRegion(0, 0, 200, 48) + QRegion(0, 100, 9, 100));
  // A new piece counts at once; a piece inside a piece adds nothing of its own.
  auto* extra = surface->Add<PictureBox>("pic_DownBorder");
  extra->Move(0, 5850, 6000, 150);
  EXPECT_EQ(mask(), QRegion(0, 0, 200, 48) + QRegion(0, 100, 9, 100) + QRegion(0, 390, 400, 10));
}

TEST_F(SurfaceTest, NoVisiblePieceLeavesNothingOfTheSurface) {
  caption->setVisible(false);
  border->setVisible(false);
  EXPECT_FALSE(mask().isEmpty());   // the toolkit reads an empty mask as no mask at all
  EXPECT_FALSE(mask().intersects(surface->widget()->rect()));
}

TEST_F(SurfaceTest, TheHostsControlsUnderTheSeeThroughPartGetTheMouse) {
  // The surface lies over the host's text box; only the pieces stop the mouse.
  auto* box = form->Add<TextBox>("TextA");
  box->Move(3000, 1500, 1500, 300);   // 200,100 100x20
  box->widget()->raise();
  surface->widget()->raise();
  int formMoves = 0;
  form->MouseMove = [&](std::int16_t, std::int16_t, float, float) { ++formMoves; };
  QWindow* win = form->widget()->windowHandle();
  EXPECT_EQ(form->widget()->childAt(250, 110), box->widget());
  EXPECT_EQ(form->widget()->childAt(40, 20), caption->widget());
  QTest::mouseClick(win, Qt::LeftButton, {}, QPoint(250, 110));
  EXPECT_TRUE(box->widget()->hasFocus());
  QTest::mouseMove(win, QPoint(300, 300));
  EXPECT_EQ(formMoves, 1);
}

TEST_F(SurfaceTest, OnePointerSettingOverTheSurfaceAndItsPieces) {
  surface->setMousePointer(15);
  EXPECT_EQ(surface->MousePointer(), 15);
  EXPECT_EQ(caption->widget()->cursor().shape(), Qt::SizeAllCursor);
  EXPECT_EQ(button->widget()->cursor().shape(), Qt::SizeAllCursor);
  EXPECT_EQ(border->widget()->cursor().shape(), Qt::SizeAllCursor);
  surface->setMousePointer(7);
  EXPECT_EQ(border->widget()->cursor().shape(), Qt::SizeVerCursor);
  // The host keeps its own setting.
  form->setMousePointer(9);
  EXPECT_EQ(caption->widget()->cursor().shape(), Qt::SizeVerCursor);
  surface->setMousePointer(0);
  EXPECT_EQ(caption->widget()->cursor().shape(), Qt::SizeHorCursor);
}

// ---------------------------------------------------------------------------------------------
// Picture surfaces

TEST_F(SurfaceTest, TheRetainedImageKeepsInStepWithTheSize) {
  QImage* img = gdi::ImageOfDC(caption->hDC());
  ASSERT_NE(img, nullptr);
  EXPECT_EQ(img->size(), QSize(80, 48));
  caption->setBackColor(platform::RGB(0, 0, 255));
  img->setPixelColor(5, 5, Qt::red);
  caption->setWidth(1500);
  // The same context, the same drawing, new room in the background colour.
  img = gdi::ImageOfDC(caption->hDC());
  ASSERT_NE(img, nullptr);
  EXPECT_EQ(img->size(), QSize(100, 48));
  EXPECT_EQ(img->pixelColor(5, 5), QColor(Qt::red));
  EXPECT_EQ(img->pixelColor(90, 5), QColor(0, 0, 255));
  caption->setHeight(150);
  EXPECT_EQ(gdi::ImageOfDC(caption->hDC())->size(), QSize(100, 10));
  EXPECT_EQ(gdi::ImageOfDC(caption->hDC())->pixelColor(5, 5), QColor(Qt::red));
}

TEST_F(SurfaceTest, ClsRefillsAndDrawsTheAssignedPictureAtTheTopLeft) {
  caption->setBackColor(platform::RGB(0, 255, 0));
  const int clears = caption->ClearCount();
  caption->setPicture(SolidPicture(10, 10, Qt::red));
  QImage* img = gdi::ImageOfDC(caption->hDC());
  // Assigning draws it at once.
  EXPECT_EQ(img->pixelColor(9, 9), QColor(Qt::red));
  img->fill(Qt::black);
  caption->Cls();
  EXPECT_EQ(caption->ClearCount(), clears + 1);
  EXPECT_EQ(img->pixelColor(0, 0), QColor(Qt::red));
  EXPECT_EQ(img->pixelColor(9, 9), QColor(Qt::red));
  EXPECT_EQ(img->pixelColor(10, 9), QColor(0, 255, 0));
  EXPECT_EQ(img->pixelColor(79, 47), QColor(0, 255, 0));
  caption->setPicture(nullptr);
  caption->Cls();
  EXPECT_EQ(img->pixelColor(0, 0), QColor(0, 255, 0));
}

TEST_F(SurfaceTest, RefreshPresentsWhatWasDrawnThroughTheContext) {
  caption->setBackColor(platform::RGB(255, 255, 255));
  border->setBackColor(platform::RGB(0, 0, 0));
  QImage* src = gdi::ImageOfDC(border->hDC());
  src->fill(Qt::red);
  const int presents = caption->PresentCount();
  ASSERT_NE(gdi::BitBlt(caption->hDC(), 10, 10, 5, 5, border->hDC(), 0, 0, gdi::SRCCOPY), 0);
  caption->Refresh();
  EXPECT_EQ(caption->PresentCount(), presents + 1);
  const QImage shot = caption->widget()->grab().toImage();
  EXPECT_EQ(shot.pixelColor(12, 12), QColor(Qt::red));
  EXPECT_EQ(shot.pixelColor(9, 9), QColor(Qt::white));
}

// ---------------------------------------------------------------------------------------------
// Images and labels

TEST_F(SurfaceTest, AnImageTakesTheSizeOfItsPictureUnlessStretched) {
  auto* img = caption->Add<Image>("img_CloseBtn");
  img->Move(0, 225, 285, 300);
  img->setPicture(SolidPicture(13, 13, Qt::blue));
  EXPECT_EQ(img->Width(), 195.0f);
  EXPECT_EQ(img->Height(), 195.0f);
  EXPECT_EQ(img->widget()->size(), QSize(13, 13));
  // Stretched, it keeps its box and scales the picture into it.
  button->setStretch(true);
  button->setPicture(SolidPicture(32, 32, Qt::green));
  EXPECT_EQ(button->Width(), 240.0f);
  EXPECT_EQ(button->widget()->grab().toImage().pixelColor(15, 15), QColor(Qt::green));
  button->setStretch(false);
  EXPECT_EQ(button->Width(), 480.0f);
  img->setPicture(nullptr);
  EXPECT_FALSE(img->Picture());
  EXPECT_EQ(img->Width(), 195.0f);
}

TEST_F(FormTest, ALabelIsTransparentAndTakesItsFontAndColour) {
  form->setBackColor(platform::RGB(192, 192, 192));
  auto* label = form->Add<Label>("Label1");
  label->Move(1500, 1500, 1275, 285);
  label->setCaption("");
  label->setFont("Tahoma", 8.25, 400);
  label->setForeColor(platform::RGB(255, 255, 128));
  EXPECT_EQ(label->FontSize(), 8.25);
  EXPECT_EQ(label->FontWeight(), 400);
  EXPECT_EQ(label->ForeColor(), platform::RGB(255, 255, 128));
  EXPECT_EQ(label->widget()->palette().color(QPalette::WindowText), QColor(255, 255, 128));
  // The form's picture under the label shows through it.
  form->setPicture(SolidPicture(300, 300, Qt::red));
  EXPECT_EQ(form->widget()->grab().toImage().pixelColor(105, 105), QColor(Qt::red));
  label->setBackStyleOpaque(true);
  EXPECT_EQ(form->widget()->grab().toImage().pixelColor(105, 105), QColor(192, 192, 192));
}

// A caption that looks like markup shows as written: its ink reaches as far as its characters do,
// tags included, and not just as far as the few characters the markup would leave.
TEST_F(FormTest, ALabelShowsItsCaptionAsWrittenEvenWhenItLooksLikeMarkup) {
  auto* label = form->Add<Label>("lbl_Caption");
  label->Move(0, 0, 6000, 600);
  label->setBackStyleOpaque(true);
  label->widget()->setPalette(QPalette(Qt::black, Qt::white));
  label->setForeColor(platform::RGB(0, 0, 0));
  const QString text = QStringLiteral("<b>1</b> < 2<br>3");
  label->setCaption(text);
  EXPECT_EQ(label->Caption(), text);
  const QImage shot = label->widget()->grab().toImage();
  int rightmostInk = -1;
  for (int x = 0; x < shot.width(); ++x)
    for (int y = 0; y < shot.height(); ++y)
      if (shot.pixelColor(x, y).lightness() < 128) rightmostInk = std::max(rightmostInk, x);
  const int written = QFontMetrics(label->widget()->font()).horizontalAdvance(text);
  EXPECT_GE(rightmostInk, written * 9 / 10) << "written " << written;
}

}  // namespace
}  // namespace formstest
