// LoadSkin and the layout pass on hosts of the tests' own: the geometry of every piece, the window
// region, the retained images read pixel by pixel against the committed bitmaps, the clears and
// presents of each piece, narrow and low hosts, and every failure the pass and LoadSkin report.
#include "skin_host.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>

#include <cmath>

namespace {

using namespace skintest;
using com::Variant;

struct Geometry {
  const char* piece;
  float left, top, width, height;
};

// The resulting geometry with the built-in images for a host W x H (wider than 2640, taller
// than 720), in each piece's container.
std::vector<Geometry> Expected(float W, float H, float captionTop) {
  return {
      {"pic_LeftCaption", 0, 0, 1200, 720},
      {"pic_CenterCaption", 1200, 0, W - 2640, 720},
      {"pic_RightCaption", W - 1440, 0, 1440, 720},
      {"lbl_Caption", 0, captionTop, W - 2640, 195},
      {"img_Icon", 0, 360, 240, 240},
      {"img_CloseBtn", 1125, 55, 195, 195},
      {"img_RestoreBtn", 905, 55, 195, 195},
      {"img_MaximizeBtn", 905, 55, 195, 195},
      {"img_MinimizeBtn", 685, 55, 195, 195},
      {"pic_LeftBorder", 0, 720, 135, H - 720},
      {"pic_RightBorder", W - 120, 720, 840, H - 720},
      {"pic_DownBorder", 0, H - 150, W, 150},
  };
}

void ExpectGeometry(Host& h, float W, float H, float captionTop = 195) {
  EXPECT_EQ(h.surface()->Left(), 0);
  EXPECT_EQ(h.surface()->Top(), 0);
  EXPECT_EQ(h.surface()->Width(), W);
  EXPECT_EQ(h.surface()->Height(), H);
  for (const Geometry& g : Expected(W, H, captionTop)) {
    auto* c = h.piece<forms::Control>(g.piece);
    EXPECT_EQ(c->Left(), g.left) << g.piece;
    EXPECT_EQ(c->Top(), g.top) << g.piece;
    EXPECT_EQ(c->Width(), g.width) << g.piece;
    EXPECT_EQ(c->Height(), g.height) << g.piece;
    // One rounding for every piece: 905 twips are 60 px, 685 are 46.
    EXPECT_EQ(c->widget()->x(), forms::TwipsToPixelsX(g.left)) << g.piece;
    EXPECT_EQ(c->widget()->y(), forms::TwipsToPixelsY(g.top)) << g.piece;
  }
}

void ExpectRegion(Host& h, int w, int hgt) {
  const gdi::HRGN got = gdi::GetWindowRgnCopy(h.form().hWnd());
  ASSERT_NE(got, 0) << "the host has no window region";
  const gdi::HRGN want = gdi::CreateRoundRectRgn(0, 0, w, hgt, 15, 15);
  EXPECT_EQ(gdi::RegionRects(got), gdi::RegionRects(want)) << w << " x " << hgt;
  gdi::DeleteObject(got);
  gdi::DeleteObject(want);
}

QRgb Rgb(const QImage& img, int x, int y) { return img.pixel(x, y) & 0xFFFFFF; }

// Every column of the centre piece repeats the 50 px centre tile from x = 0.
void ExpectCentreTiled(Host& h, int widthPx) {
  const QImage tile = Bitmap("CENTER");
  const QImage got = ImageOf(h.pic("pic_CenterCaption"));
  ASSERT_EQ(got.width(), widthPx);
  for (int x = 0; x < widthPx; ++x)
    for (int y = 0; y < 48; y += 7)
      ASSERT_EQ(Rgb(got, x, y), Rgb(tile, x % 50, y)) << "centre x=" << x << " y=" << y;
}

// The side borders repeat their strip tiles downwards over `rows` rows.
void ExpectSidesTiled(Host& h, int rows) {
  const QImage strip = Bitmap("BORDERS");
  const QImage left = ImageOf(h.pic("pic_LeftBorder"));
  const QImage right = ImageOf(h.pic("pic_RightBorder"));
  ASSERT_GE(left.height(), std::min(rows, left.height()));
  for (int y = 0; y < std::min(rows, left.height()); ++y) {
    for (int x = 0; x < left.width(); ++x)
      ASSERT_EQ(Rgb(left, x, y), Rgb(strip, x, y % 10)) << "left border x=" << x << " y=" << y;
    for (int x = 0; x < 10; ++x)
      ASSERT_EQ(Rgb(right, x, y), Rgb(strip, 30 + x, y % 10)) << "right border x=" << x << " y=" << y;
  }
}

// The bottom border: edge tiles every 9 px, both corners over them.
void ExpectBottomTiled(Host& h, int widthPx, int cornerX) {
  const QImage strip = Bitmap("BORDERS");
  const QImage down = ImageOf(h.pic("pic_DownBorder"));
  ASSERT_EQ(down.width(), widthPx);
  ASSERT_EQ(down.height(), 10);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < widthPx; ++x) {
      QRgb want = Rgb(strip, 20 + x % 9, y);
      if (x < 10) want = Rgb(strip, 10 + x, y);
      if (x >= cornerX && x < cornerX + 10) want = Rgb(strip, 40 + x - cornerX, y);
      ASSERT_EQ(Rgb(down, x, y), want) << "bottom x=" << x << " y=" << y;
    }
}

bool SameImage(const QImage& a, const QImage& b) { return a == b; }

struct Snapshot {
  std::map<QString, QImage> images;
  std::map<QString, std::array<float, 4>> rects;
  std::map<QString, bool> visible;
};

Snapshot Take(Host& h) {
  Snapshot s;
  for (const char* p : {"pic_LeftCaption", "pic_CenterCaption", "pic_RightCaption", "pic_LeftBorder",
                        "pic_RightBorder", "pic_DownBorder", "pic_Borders"})
    s.images[p] = ImageOf(h.pic(p));
  for (const char* p : {"pic_LeftCaption", "pic_CenterCaption", "pic_RightCaption", "pic_LeftBorder",
                        "pic_RightBorder", "pic_DownBorder", "pic_Borders", "lbl_Caption", "img_Icon",
                        "img_CloseBtn", "img_RestoreBtn", "img_MaximizeBtn", "img_MinimizeBtn", "img_Logo"}) {
    auto* c = h.piece<forms::Control>(p);
    s.rects[p] = {c->Left(), c->Top(), c->Width(), c->Height()};
    s.visible[p] = c->Visible();
  }
  s.rects["surface"] = {h.surface()->Left(), h.surface()->Top(), h.surface()->Width(), h.surface()->Height()};
  return s;
}

void ExpectSame(const Snapshot& a, const Snapshot& b) {
  for (const auto& [k, img] : a.images) EXPECT_TRUE(SameImage(img, b.images.at(k))) << k.toStdString();
  for (const auto& [k, r] : a.rects) EXPECT_EQ(r, b.rects.at(k)) << k.toStdString();
  for (const auto& [k, v] : a.visible) EXPECT_EQ(v, b.visible.at(k)) << k.toStdString();
}

class SkinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureRegistered();
    ASSERT_EQ(Host::Tx(), 15) << "the tables below are for 96 dpi";
    ASSERT_EQ(Host::Ty(), 15);
  }
};

// ---------------------------------------------------------------------------------------------

TEST_F(SkinTest, TheCalculatorSizedHostGetsItsChromeRegionAndTiles) {
  Host h(6690, 6510);
  ASSERT_EQ(h.loadSkin(), platform::S_OK);
  ExpectGeometry(h, 6690, 6510);
  ExpectRegion(h, 446, 434);
  // Centre 270 px, its 5 copies tile it to 350 px: all of it.
  ExpectCentreTiled(h, 270);
  // m = 39 side tiles cover the 386 px borders.
  ExpectSidesTiled(h, 386);
  // k = 50: 51 edge tiles to x = 459, the lower-right corner at 436.
  ExpectBottomTiled(h, 446, 436);
  // The ends of the title bar and the buttons are the committed bitmaps.
  EXPECT_EQ(ImageOf(h.pic("pic_LeftCaption")), Bitmap("LEFT"));
  EXPECT_EQ(ImageOf(h.pic("pic_RightCaption")), Bitmap("RIGHT"));
  const std::pair<const char*, const char*> buttons[] = {
      {"img_CloseBtn", "CLOSE"}, {"img_RestoreBtn", "RESTORE"}, {"img_MaximizeBtn", "MAX"}, {"img_MinimizeBtn", "MIN"}};
  for (auto [piece, bmp] : buttons) {
    auto pic = h.img(piece)->Picture();
    ASSERT_TRUE(pic) << piece;
    EXPECT_EQ(pic->Image().convertToFormat(QImage::Format_RGB32), Bitmap(bmp)) << piece;
    EXPECT_EQ(pic->BitDepth(), 24);
  }
  auto strip = h.pic("pic_Borders")->Picture();
  ASSERT_TRUE(strip);
  EXPECT_EQ(strip->BitDepth(), 8);
  EXPECT_EQ(strip->PixelWidth(), 50);
}

TEST_F(SkinTest, LoadSkinShowsTheChromeHidesTheLogoAndNeverShowsTheStrip) {
  Host h;
  EXPECT_TRUE(h.img("img_Logo")->Visible());
  ASSERT_EQ(h.loadSkin(), platform::S_OK);
  for (const char* p : {"pic_LeftCaption", "pic_CenterCaption", "pic_RightCaption", "pic_LeftBorder",
                        "pic_RightBorder", "pic_DownBorder"})
    EXPECT_TRUE(h.pic(p)->Visible()) << p;
  EXPECT_FALSE(h.img("img_Logo")->Visible());
  EXPECT_FALSE(h.pic("pic_Borders")->Visible());
  // The window buttons follow the loaded properties, not LoadSkin.
  EXPECT_TRUE(h.img("img_MaximizeBtn")->Visible());
  EXPECT_FALSE(h.img("img_RestoreBtn")->Visible());
  EXPECT_TRUE(h.img("img_CloseBtn")->Visible());
  EXPECT_EQ(h.get(id::v_oForm).dispatch().get(), h.form().Dispatch().get());
  EXPECT_TRUE(h.events().empty()) << "LoadSkin raises no event";
}

TEST_F(SkinTest, ThePassPassesColoursToTheHostAndTheCaption) {
  auto bag = com::PropertyBag::Create();
  bag->Write("BackColor", Variant::I4(0x00336699));
  bag->Write("CaptionTop", Variant::I4(300));
  bag->Write("CaptionColor", Variant::I4(0x0000FF));
  Host h(6690, 6510, Host::Start::Load, bag.get());
  h.form().setBackColor(0x00FFFFFF);
  ASSERT_EQ(h.loadSkin(), platform::S_OK);
  EXPECT_EQ(h.form().BackColor(), 0x00336699u);
  ExpectGeometry(h, 6690, 6510, 300);
  EXPECT_EQ(h.label()->ForeColor(), 0x0000FFu);
  // Through the setters they take effect at the next pass.
  h.put(id::BackColor, Variant::I4(0x00010203));
  h.put(id::CaptionTop, Variant::I2(-45));
  h.put(id::CaptionColor, Variant::I4(0x00ABCDEF));
  EXPECT_EQ(h.form().BackColor(), 0x00336699u);
  ASSERT_EQ(h.refresh(), platform::S_OK);
  EXPECT_EQ(h.form().BackColor(), 0x00010203u);
  EXPECT_EQ(h.label()->Top(), -45);
  EXPECT_EQ(h.label()->ForeColor(), 0x00ABCDEFu);
}

TEST_F(SkinTest, LoadSkinAndRefreshClearAndPresentEachPieceAsThePassSays) {
  Host h;
  struct Counts {
    const char* piece;
    int loadClears, loadPresents, refreshClears, refreshPresents;
  };
  const Counts counts[] = {
      {"pic_LeftCaption", 1, 1, 0, 1},  {"pic_RightCaption", 1, 1, 0, 1}, {"pic_CenterCaption", 0, 1, 0, 1},
      {"pic_LeftBorder", 1, 1, 0, 1},   {"pic_RightBorder", 1, 2, 0, 2},  {"pic_DownBorder", 1, 1, 1, 1},
      {"pic_Borders", 0, 0, 0, 0},
  };
  std::map<std::string, std::pair<int, int>> before;
  for (const Counts& c : counts) before[c.piece] = {h.pic(c.piece)->ClearCount(), h.pic(c.piece)->PresentCount()};
  ASSERT_EQ(h.loadSkin(), platform::S_OK);
  for (const Counts& c : counts) {
    EXPECT_EQ(h.pic(c.piece)->ClearCount() - before[c.piece].first, c.loadClears) << c.piece;
    EXPECT_EQ(h.pic(c.piece)->PresentCount() - before[c.piece].second, c.loadPresents) << c.piece;
    before[c.piece] = {h.pic(c.piece)->ClearCount(), h.pic(c.piece)->PresentCount()};
  }
  ASSERT_EQ(h.refresh(), platform::S_OK);
  for (const Counts& c : counts) {
    EXPECT_EQ(h.pic(c.piece)->ClearCount() - before[c.piece].first, c.refreshClears) << c.piece;
    EXPECT_EQ(h.pic(c.piece)->PresentCount() - before[c.piece].second, c.refreshPresents) << c.piece;
  }
}

TEST_F(SkinTest, RefreshFollowsSizeChangesAndGivesTheSamePictureTwice) {
  Host h;
  ASSERT_EQ(h.loadSkin(), platform::S_OK);
  struct Size {
    float w, h;
  };
  // 3000 twips leave the middle 24 px, narrower than its tile, before it grows again.
  for (const Size s : {Size{9000, 7500}, Size{28800, 16200}, Size{3000, 2100}, Size{6690, 6510}}) {
    h.form().setWidth(s.w);
    h.form().setHeight(s.h);
    ASSERT_EQ(h.refresh(), platform::S_OK);
    ExpectGeometry(h, s.w, s.h);
    const int wpx = std::lround(s.w / 15), hpx = std::lround(s.h / 15);
    ExpectRegion(h, wpx, hpx);
    ExpectCentreTiled(h, wpx - 176);
    // m tiles of 10 px; what rounding leaves at the foot lies under the bottom border.
    ExpectSidesTiled(h, std::min<int>(hpx - 48, 10 * int(std::nearbyint((hpx - 48) / 10.0))));
    ExpectBottomTiled(h, wpx, wpx - 10);
    const Snapshot once = Take(h);
    ASSERT_EQ(h.refresh(), platform::S_OK);
    ExpectSame(once, Take(h));
  }
}

TEST_F(SkinTest, TwoLoadSkinsGiveTheChromeOfOneAndAnySkinPathTheSame) {
  Host reference;
  ASSERT_EQ(reference.loadSkin(), platform::S_OK);
  const Snapshot want = Take(reference);
  for (const char* path : {"", "/no/such/folder", "C:\\Skins\\razud", "\x01\x02"}) {
    Host h;
    h.put(id::SkinPath, Variant::Str(QString::fromLatin1(path)));
    ASSERT_EQ(h.loadSkin(), platform::S_OK);
    ExpectSame(want, Take(h));
    ASSERT_EQ(h.loadSkin(), platform::S_OK);
    ExpectSame(want, Take(h));
  }
}

// A second LoadSkin gives the chrome of a first one for the host's size, even when the middle of
// the title bar had been left narrower than its tile (3000 twips leave it 24 px) by a Refresh or by
// a LoadSkin at that size: its tile must not come back cut at the old width.
TEST_F(SkinTest, LoadSkinAfterTheMiddleWasNarrowerThanItsTileGivesTheChromeOfAFirstCall) {
  Host reference;
  ASSERT_EQ(reference.loadSkin(), platform::S_OK);
  const Snapshot want = Take(reference);
  for (const bool narrowedByLoadSkin : {false, true}) {
    SCOPED_TRACE(narrowedByLoadSkin ? "narrowed by LoadSkin" : "narrowed by Refresh");
    Host h;
    ASSERT_EQ(h.loadSkin(), platform::S_OK);
    h.form().setWidth(3000);
    ASSERT_EQ(narrowedByLoadSkin ? h.loadSkin() : h.refresh(), platform::S_OK);
    ExpectCentreTiled(h, 200 - 176);
    h.form().setWidth(6690);
    ASSERT_EQ(h.loadSkin(), platform::S_OK);
    ExpectCentreTiled(h, 446 - 176);
    ExpectSame(want, Take(h));
  }
}

TEST_F(SkinTest, LoadSkinTakesItsOwnStoredHostBackAsTheRestoreButtonDoes) {
  Host h;
  ASSERT_EQ(h.loadSkin(), platform::S_OK);
  const Snapshot want = Take(h);
  Variant stored = h.get(id::v_oForm);
  ASSERT_TRUE(stored.dispatch());
  HRESULT code = 0;
  ASSERT_EQ(h.invoke(id::LoadSkin, com::DISPATCH_METHOD, {Variant::ByRef(&stored)}, &code), platform::S_OK) << std::hex << code;
  EXPECT_EQ(h.get(id::v_oForm).dispatch().get(), h.form().Dispatch().get());
  ExpectSame(want, Take(h));
}

TEST_F(SkinTest, TheTitleBarIconIsTheHostsIconAsItWasAtTheCall) {
  Host h;
  QImage a(16, 16, QImage::Format_ARGB32), b(16, 16, QImage::Format_ARGB32);
  a.fill(Qt::red);
  b.fill(Qt::green);
  auto iconA = gdi::Picture::Create(a, gdi::Picture::Icon, 24);
  auto iconB = gdi::Picture::Create(b, gdi::Picture::Icon, 24);
  h.form().setIcon(iconA);
  ASSERT_EQ(h.loadSkin(), platform::S_OK);
  EXPECT_EQ(h.img("img_Icon")->Picture().get(), iconA.get());
  h.form().setIcon(iconB);
  EXPECT_EQ(h.img("img_Icon")->Picture().get(), iconA.get());
  ASSERT_EQ(h.loadSkin(), platform::S_OK);
  EXPECT_EQ(h.img("img_Icon")->Picture().get(), iconB.get());
  // Whether it shows is SystemIcon's matter alone.
  EXPECT_TRUE(h.img("img_Icon")->Visible());
  auto bag = com::PropertyBag::Create();
  bag->Write("SystemIcon", Variant::Bool(false));
  Host hidden(6690, 6510, Host::Start::Load, bag.get());
  hidden.form().setIcon(iconA);
  ASSERT_EQ(hidden.loadSkin(), platform::S_OK);
  EXPECT_FALSE(hidden.img("img_Icon")->Visible());
  EXPECT_EQ(hidden.img("img_Icon")->Picture().get(), iconA.get());
}

// The caption text lies on the title bar with a transparent background: around and between its
// letters the centre tiles show (here with no text at all, over the whole label).
TEST_F(SkinTest, TheCaptionLabelLetsTheCentreTilesShowThrough) {
  auto bag = com::PropertyBag::Create();
  bag->Write("Caption", Variant::Str(QString()));
  Host h(6690, 6510, Host::Start::Load, bag.get());
  ASSERT_EQ(h.loadSkin(), platform::S_OK);
  QWidget* centre = h.pic("pic_CenterCaption")->widget();
  const QRect label = h.label()->widget()->geometry();
  ASSERT_GT(label.width(), 100);
  ASSERT_GT(label.height(), 5);
  const QImage shot = centre->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const QImage tile = Bitmap("CENTER");
  for (int y = label.top(); y <= label.bottom(); y += 2)
    for (int x = label.left(); x <= label.right(); x += 7)
      ASSERT_EQ(Rgb(shot, x, y), Rgb(tile, x % 50, y)) << x << ", " << y;
}

// The title bar shows the whole host icon scaled into its 16 x 16 px box, whatever the icon's own
// size: a 32 x 32 px icon is not cut to its top-left quarter.
TEST_F(SkinTest, ALargeHostIconIsScaledIntoTheTitleBarsIconBox) {
  Host h;
  QImage big(32, 32, QImage::Format_RGB32);
  const QRgb quarter[2][2] = {{qRgb(255, 0, 0), qRgb(0, 255, 0)}, {qRgb(0, 0, 255), qRgb(255, 255, 0)}};
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) big.setPixel(x, y, quarter[y / 16][x / 16]);
  h.form().setIcon(gdi::Picture::Create(big, gdi::Picture::Icon, 24));
  ASSERT_EQ(h.loadSkin(), platform::S_OK);
  QWidget* icon = h.img("img_Icon")->widget();
  ASSERT_EQ(icon->size(), QSize(16, 16));
  const QImage shot = icon->grab().toImage().convertToFormat(QImage::Format_RGB32);
  for (int qy = 0; qy < 2; ++qy)
    for (int qx = 0; qx < 2; ++qx)
      EXPECT_EQ(Rgb(shot, 2 + 12 * qx, 2 + 12 * qy), quarter[qy][qx] & 0xFFFFFF) << qx << ", " << qy;
}

// The title bar shows the host's icon as it is at each call, also when the host has no icon any
// more: the old picture does not stay behind.
TEST_F(SkinTest, AHostThatDroppedItsIconShowsNoIconAfterTheNextLoadSkin) {
  Host h;
  QImage a(16, 16, QImage::Format_ARGB32);
  a.fill(Qt::red);
  auto icon = gdi::Picture::Create(a, gdi::Picture::Icon, 24);
  h.form().setIcon(icon);
  ASSERT_EQ(h.loadSkin(), platform::S_OK);
  ASSERT_EQ(h.img("img_Icon")->Picture().get(), icon.get());
  h.form().setIcon(nullptr);
  ASSERT_EQ(h.loadSkin(), platform::S_OK);
  EXPECT_FALSE(h.img("img_Icon")->Picture()) << "the title bar still shows the icon the host dropped";
  // On screen the left end of the title bar shows its own bitmap where the icon was.
  const QImage shot = h.pic("pic_LeftCaption")->widget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const QImage left = Bitmap("LEFT");
  for (int y = 24; y < 40; y += 3)
    for (int x = 0; x < 16; x += 3) ASSERT_EQ(Rgb(shot, x, y), Rgb(left, x, y)) << x << ", " << y;
}

// A host sized in twips that are no whole number of pixels: the region is its size rounded to the
// nearest pixel (halves to even), so it neither cuts off the last column or row of the window
// nor reaches past it.
TEST_F(SkinTest, TheRegionOfAHostBetweenWholePixelsIsItsSizeRounded) {
  Host h(6698, 6517);  // 446.53 x 434.47 px
  ASSERT_EQ(h.loadSkin(), platform::S_OK);
  ExpectRegion(h, 447, 434);
  h.form().setWidth(6712.5f);   // 447.5 px: to even, 448
  h.form().setHeight(6532.5f);  // 435.5 px: to even, 436
  ASSERT_EQ(h.refresh(), platform::S_OK);
  ExpectRegion(h, 448, 436);
  h.form().setWidth(6727.5f);   // 448.5 px: to even, 448
  ASSERT_EQ(h.refresh(), platform::S_OK);
  ExpectRegion(h, 448, 436);
}

TEST_F(SkinTest, WithoutMaximizeBtnTheMinimiseButtonKeepsItsPlace) {
  auto bag = com::PropertyBag::Create();
  bag->Write("MaximizeBtn", Variant::Bool(false));
  Host h(6690, 6510, Host::Start::Load, bag.get());
  ASSERT_EQ(h.loadSkin(), platform::S_OK);
  EXPECT_EQ(h.img("img_MinimizeBtn")->Left(), 685);
  EXPECT_FALSE(h.img("img_MaximizeBtn")->Visible());
  EXPECT_FALSE(h.img("img_RestoreBtn")->Visible());
  ExpectGeometry(h, 6690, 6510);
}

// ---------------------------------------------------------------------------------------------
// Centre widths, narrow and low hosts

TEST_F(SkinTest, CentreTileCountsRoundHalvesToEven) {
  // 125 px: 2.5 rounds to 2, tiles at 50 and 100 cover it; 75 px: 2; 25 px: none, the image alone.
  for (int px : {125, 75, 25, 51, 1}) {
    Host h(2640 + 15.f * px, 6510);
    ASSERT_EQ(h.loadSkin(), platform::S_OK);
    EXPECT_EQ(h.pic("pic_CenterCaption")->Width(), 15.f * px);
    ExpectCentreTiled(h, px);
  }
}

TEST_F(SkinTest, ASideBorderOf385PxGets38TilesAndItsFootStaysBackground) {
  // H - 720 = 385 px: 38.5 rounds to 38, 380 px tiled; the last 5 px lie under the bottom border.
  Host h(6690, 720 + 385 * 15.f);
  ASSERT_EQ(h.loadSkin(), platform::S_OK);
  ExpectSidesTiled(h, 380);
  // The strip's surface is larger than the strip: its spare room shows the surfaces' background.
  const QRgb background = PixelOf(h.pic("pic_Borders"), 70, 20);
  const QImage left = ImageOf(h.pic("pic_LeftBorder"));
  ASSERT_EQ(left.height(), 385);
  for (int y = 380; y < 385; ++y)
    for (int x = 0; x < left.width(); ++x) EXPECT_EQ(Rgb(left, x, y), background) << "x=" << x << " y=" << y;
}

TEST_F(SkinTest, AHostNoWiderThanTheTwoEndsKeepsTheCentreWidth) {
  Host h;
  ASSERT_EQ(h.loadSkin(), platform::S_OK);
  for (float w : {2640.f, 2400.f, 1500.f}) {
    h.form().setWidth(w);
    ASSERT_EQ(h.refresh(), platform::S_OK);
    EXPECT_EQ(h.pic("pic_CenterCaption")->Width(), 4050) << w;
    EXPECT_EQ(h.pic("pic_RightCaption")->Left(), w - 1440) << "overlaps the left end";
    EXPECT_EQ(h.label()->Width(), 4050);
    ExpectCentreTiled(h, 270);
    EXPECT_EQ(h.pic("pic_DownBorder")->Width(), w);
  }
}

TEST_F(SkinTest, AHostNoTallerThanTheTitleBarKeepsTheSideHeightsAndStillTiles) {
  Host h;
  ASSERT_EQ(h.loadSkin(), platform::S_OK);
  for (float hh : {720.f, 600.f}) {
    h.form().setHeight(hh);
    ASSERT_EQ(h.refresh(), platform::S_OK);
    EXPECT_EQ(h.pic("pic_LeftBorder")->Height(), 5790) << hh;
    EXPECT_EQ(h.pic("pic_RightBorder")->Height(), 5790) << hh;
    EXPECT_EQ(h.pic("pic_DownBorder")->Top(), hh - 150);
    // m = |H - 720| / 15 / 10, rounded: at least the top row is tiled again.
    ExpectSidesTiled(h, hh == 720.f ? 0 : 10);
  }
}

TEST_F(SkinTest, AMaximisedHostIsLaidOutAtItsMaximisedSize) {
  Host h;
  ASSERT_EQ(h.loadSkin(), platform::S_OK);
  h.form().setWindowState(2);
  QTest::qWait(50);
  ASSERT_EQ(h.refresh(), platform::S_OK);
  const float W = h.form().Width(), H = h.form().Height();
  ExpectGeometry(h, W, H);
  ExpectRegion(h, std::lround(W / 15), std::lround(H / 15));
}

TEST_F(SkinTest, AHostLowerThanTheTitleBarGetsAnEmptyRightBorderFromLoadSkin) {
  // LoadSkin sets the right border's height untested: H - 720 is negative here, and the border
  // is left empty rather than given a negative height. The left border keeps its design height.
  Host h(6690, 600);
  ASSERT_EQ(h.loadSkin(), platform::S_OK);
  EXPECT_EQ(h.pic("pic_RightBorder")->Height(), 0);
  EXPECT_EQ(h.pic("pic_LeftBorder")->Height(), 1050);
  EXPECT_EQ(h.pic("pic_DownBorder")->Top(), 450);
  // Exactly the title bar's height: the load sets 0 where the pass would keep the old height.
  Host level(6690, 720);
  ASSERT_EQ(level.loadSkin(), platform::S_OK);
  EXPECT_EQ(level.pic("pic_RightBorder")->Height(), 0);
  ASSERT_EQ(level.refresh(), platform::S_OK);
  EXPECT_EQ(level.pic("pic_RightBorder")->Height(), 0);
}

TEST_F(SkinTest, WhereNoPieceLiesTheHostsOwnControlsTakeTheMouse) {
  Host h;
  ASSERT_EQ(h.loadSkin(), platform::S_OK);
  // A control of the host's own, under the control's surface, in the middle of the window.
  auto* box = h.form().Add<forms::TextBox>(QStringLiteral("HostBox"));
  box->Move(2000, 2000, 1500, 400);
  box->widget()->lower();
  QWidget* top = h.form().widget();
  const QPoint inBox = box->widget()->geometry().center();
  QWidget* hit = top->childAt(inBox);
  EXPECT_EQ(hit, box->widget()) << "the surface lets the mouse through to the host's control";
  // On the chrome the pieces take it.
  QWidget* onTitle = top->childAt(QPoint(200, 20));
  EXPECT_TRUE(onTitle == h.pic("pic_CenterCaption")->widget() || onTitle == h.label()->widget());
  EXPECT_EQ(top->childAt(QPoint(3, 200)), h.pic("pic_LeftBorder")->widget());
  EXPECT_EQ(top->childAt(QPoint(200, 430)), h.pic("pic_DownBorder")->widget());
}

// ---------------------------------------------------------------------------------------------
// Failures

TEST_F(SkinTest, RefreshBeforeLoadSkinFailsAndChangesNothing) {
  Host h;
  const Snapshot before = Take(h);
  HRESULT code = 0;
  EXPECT_EQ(h.refresh(&code), platform::DISP_E_EXCEPTION);
  EXPECT_TRUE(platform::FAILED(code));
  ExpectSame(before, Take(h));
  EXPECT_EQ(gdi::GetWindowRgnCopy(h.form().hWnd()), 0);
}

// Without a host the members that use it fail as the runtime does on a member of Nothing: with
// "Object variable not set" (91), which is what a host's error handling tests for.
TEST_F(SkinTest, WithoutAHostTheControlFailsWithObjectVariableNotSet) {
  Host h;
  constexpr std::uint32_t kObjectVariableNotSet = 0x800A005Bu;
  HRESULT code = 0;
  EXPECT_EQ(h.refresh(&code), platform::DISP_E_EXCEPTION);
  EXPECT_EQ(static_cast<std::uint32_t>(code), kObjectVariableNotSet) << "Refresh before LoadSkin";
  Variant b = Variant::I2(1), s = Variant::I2(0), x = Variant::R4(10), y = Variant::R4(10);
  code = 0;
  EXPECT_EQ(h.invoke(id::pic_CenterCaption_MouseMove, com::DISPATCH_METHOD,
                     {Variant::ByRef(&b), Variant::ByRef(&s), Variant::ByRef(&x), Variant::ByRef(&y)}, &code),
            platform::DISP_E_EXCEPTION);
  EXPECT_EQ(static_cast<std::uint32_t>(code), kObjectVariableNotSet) << "a title-bar drag before LoadSkin";
  Variant nothing = Variant::Dispatch(com::ComPtr<com::IDispatch>());
  code = 0;
  EXPECT_EQ(h.invoke(id::LoadSkin, com::DISPATCH_METHOD, {Variant::ByRef(&nothing)}, &code), platform::DISP_E_EXCEPTION);
  EXPECT_EQ(static_cast<std::uint32_t>(code), kObjectVariableNotSet) << "LoadSkin with Nothing";
  EXPECT_EQ(gdi::GetWindowRgnCopy(h.form().hWnd()), 0);
}

TEST_F(SkinTest, AHostThatIsNoFormFailsAtTheRegionWithTheReferenceKept) {
  Host h;
  // A picture is a late-bound object without a window.
  QImage img(4, 4, QImage::Format_RGB32);
  auto picture = gdi::Picture::Create(img, gdi::Picture::Bitmap, 24);
  auto fake = FakeHost::Create(&h.form(), {"Width", "Height", "BackColor", "Icon"});
  for (com::IDispatch* notAForm : {static_cast<com::IDispatch*>(picture.get()), static_cast<com::IDispatch*>(fake.get())}) {
    const Snapshot before = Take(h);
    HRESULT code = 0;
    EXPECT_EQ(h.loadSkin(notAForm, &code), platform::DISP_E_EXCEPTION);
    EXPECT_TRUE(platform::FAILED(code));
    EXPECT_EQ(h.get(id::v_oForm).dispatch().get(), notAForm);
    ExpectSame(before, Take(h));
    // The pass with that host fails too, no later than the region.
    EXPECT_EQ(h.refresh(&code), platform::DISP_E_EXCEPTION);
  }
  EXPECT_TRUE(fake->writes.size() <= 1) << "at most the pass's BackColor before its region";
}

TEST_F(SkinTest, AHostLackingAPropertyEndsLoadSkinAtTheStepThatUsesIt) {
  struct Case {
    const char* missing;
    bool sized, colored, shown;
  };
  const Case cases[] = {
      {"Width", false, false, false},
      {"Height", false, false, false},
      {"BackColor", true, false, false},
      {"Icon", true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.missing);
    Host h;
    QStringList offered = {"hWnd", "Width", "Height", "BackColor", "Icon"};
    offered.removeAll(QString::fromLatin1(c.missing));
    auto fake = FakeHost::Create(&h.form(), offered);
    HRESULT code = 0;
    EXPECT_EQ(h.loadSkin(fake.get(), &code), platform::DISP_E_EXCEPTION);
    EXPECT_EQ(code, platform::CTL_E_OBJECTDOESNTSUPPORT);
    EXPECT_EQ(h.get(id::v_oForm).dispatch().get(), fake.get());
    EXPECT_EQ(h.surface()->Width() == 6690, c.sized);
    bool wroteBackColor = false;
    for (auto& [name, v] : fake->writes) wroteBackColor |= name == "BackColor";
    EXPECT_EQ(wroteBackColor, c.colored);
    EXPECT_EQ(h.pic("pic_LeftCaption")->Visible(), c.shown);
    EXPECT_TRUE(h.img("img_Logo")->Visible());
    EXPECT_EQ(gdi::GetWindowRgnCopy(h.form().hWnd()) != 0, c.sized) << "the region comes before the size";
  }
}

TEST_F(SkinTest, ATilePositionPastSixteenBitsIsAnOverflow) {
  Host h;
  ASSERT_EQ(h.loadSkin(), platform::S_OK);
  const float labelWidth = h.label()->Width();
  // A host 33,000 px wide: the centre's 656th copy would go to x = 32,800.
  auto wide = FakeHost::Create(&h.form(), {"hWnd", "Width", "Height", "BackColor", "Icon"},
                               {{"Width", Variant::R4(495000)}});
  HRESULT code = 0;
  EXPECT_EQ(h.loadSkin(wide.get(), &code), platform::DISP_E_EXCEPTION);
  EXPECT_EQ(code, platform::CTL_E_OVERFLOW);
  // Steps before the tiling are done, the label's width (the next step) is not.
  EXPECT_EQ(h.pic("pic_RightCaption")->Left(), 495000 - 1440);
  EXPECT_EQ(h.pic("pic_CenterCaption")->Width(), 495000 - 2640);
  EXPECT_EQ(h.label()->Width(), labelWidth);
  EXPECT_EQ(h.refresh(&code), platform::DISP_E_EXCEPTION);
  EXPECT_EQ(code, platform::CTL_E_OVERFLOW);
}

}  // namespace
