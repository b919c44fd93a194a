// Device contexts and BitBlt: overlapping copies within one image, the centre-tiling pattern,
// clipping to both images and copies between pixel formats.
#include <platform/gdi.h>

#include <QImage>

#include <gtest/gtest.h>

#include <vector>

using namespace platform::gdi;

namespace {

// Every pixel different, so any misplaced pixel shows.
QImage Numbered(int w, int h, QImage::Format format = QImage::Format_RGB32, int salt = 0) {
  QImage img(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) img.setPixel(x, y, qRgb((x * 7 + salt) & 0xFF, y & 0xFF, (x >> 8) * 40 + salt));
  return img.convertToFormat(format);
}

// What a copy does by definition: each destination pixel inside the destination takes the source
// pixel it maps to, when that lies inside the source, read from the image as it was before.
QImage Expected(const QImage& dst, int x, int y, int cx, int cy, const QImage& srcBefore, int x1,
                int y1) {
  QImage out = dst.copy();
  for (int j = 0; j < cy; ++j)
    for (int i = 0; i < cx; ++i) {
      const int dx = x + i, dy = y + j, sx = x1 + i, sy = y1 + j;
      if (out.rect().contains(dx, dy) && srcBefore.rect().contains(sx, sy))
        out.setPixel(dx, dy, srcBefore.pixel(sx, sy));
    }
  return out;
}

// A DC that goes away with the test.
struct ScopedDC {
  explicit ScopedDC(QImage* img) : dc(CreateImageDC(img)) {}
  ~ScopedDC() { ReleaseImageDC(dc); }
  HDC dc;
};

}  // namespace

struct OverlapCase {
  const char* what;
  int x, y, cx, cy, x1, y1;
  friend void PrintTo(const OverlapCase& c, std::ostream* os) { *os << c.what; }
};

class OverlappingCopy : public ::testing::TestWithParam<OverlapCase> {};

TEST_P(OverlappingCopy, SameImageEqualsCopyThroughATemporary) {
  const OverlapCase& c = GetParam();
  for (QImage::Format format : {QImage::Format_RGB32, QImage::Format_RGB888}) {
    QImage img = Numbered(120, 90, format);
    const QImage before = img.copy();
    const QImage expected = Expected(img, c.x, c.y, c.cx, c.cy, before, c.x1, c.y1);
    ScopedDC dc(&img);
    ASSERT_EQ(BitBlt(dc.dc, c.x, c.y, c.cx, c.cy, dc.dc, c.x1, c.y1, SRCCOPY), 1);
    EXPECT_EQ(img, expected) << c.what << " format " << int(format);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Directions, OverlappingCopy,
    ::testing::Values(OverlapCase{"right", 20, 10, 60, 40, 5, 10},
                      OverlapCase{"left", 5, 10, 60, 40, 20, 10},
                      OverlapCase{"down", 10, 30, 60, 40, 10, 12},
                      OverlapCase{"up", 10, 12, 60, 40, 10, 30},
                      OverlapCase{"down_right", 13, 17, 70, 50, 3, 2},
                      OverlapCase{"up_left", 3, 2, 70, 50, 13, 17},
                      OverlapCase{"down_left", 2, 20, 70, 50, 12, 4},
                      OverlapCase{"onto_itself", 10, 10, 50, 50, 10, 10},
                      OverlapCase{"one_pixel_shift", 1, 0, 119, 90, 0, 0}),
    [](const auto& info) { return std::string(info.param.what); });

// The title bar's centre piece tiles itself: n copies of the 100 x 48 block at x = 0 to x = 50 i,
// each reading columns the one before it wrote. Only the first 50 columns hold the tile; what was
// right of it must never show.
struct TilingCase {
  int n;
  int tiledTo;  // columns that then hold the tile
  friend void PrintTo(const TilingCase& c, std::ostream* os) { *os << c.n << " copies"; }
};

class CentreTiling : public ::testing::TestWithParam<TilingCase> {};

TEST_P(CentreTiling, TileRepeatsEveryFiftyPixels) {
  const auto [n, tiledTo] = GetParam();
  QImage img = Numbered(400, 48, QImage::Format_RGB32, 99);
  const QImage before = img.copy();
  ScopedDC dc(&img);
  for (int i = 1; i <= n; ++i) ASSERT_EQ(BitBlt(dc.dc, 50 * i, 0, 100, 48, dc.dc, 0, 0, SRCCOPY), 1);
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 400; ++x) {
      const QRgb want = x < tiledTo ? before.pixel(x % 50, y) : before.pixel(x, y);
      ASSERT_EQ(img.pixel(x, y), want) << "n=" << n << " at " << x << "," << y;
    }
}

// 270 px wide: 5 copies reach x = 350. 125 px: 2 copies, 200 px. 25 px: none, the tile alone.
INSTANTIATE_TEST_SUITE_P(Counts, CentreTiling,
                         ::testing::Values(TilingCase{5, 350}, TilingCase{2, 200},
                                           TilingCase{0, 50}, TilingCase{6, 400}));

struct ClipCase {
  const char* what;
  int x, y, cx, cy, x1, y1;
  friend void PrintTo(const ClipCase& c, std::ostream* os) { *os << c.what; }
};

class ClippedCopy : public ::testing::TestWithParam<ClipCase> {};

TEST_P(ClippedCopy, OnlyPixelsInsideBothImagesAreCopied) {
  const ClipCase& c = GetParam();
  QImage src = Numbered(40, 30, QImage::Format_RGB32, 1);
  QImage dst = Numbered(50, 20, QImage::Format_RGB32, 2);
  const QImage expected = Expected(dst, c.x, c.y, c.cx, c.cy, src, c.x1, c.y1);
  ScopedDC s(&src), d(&dst);
  ASSERT_EQ(BitBlt(d.dc, c.x, c.y, c.cx, c.cy, s.dc, c.x1, c.y1, SRCCOPY), 1);
  EXPECT_EQ(dst, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Edges, ClippedCopy,
    ::testing::Values(ClipCase{"inside", 3, 4, 10, 8, 5, 6},
                      ClipCase{"past_destination_right_bottom", 40, 15, 30, 30, 0, 0},
                      ClipCase{"before_destination_left_top", -5, -7, 20, 20, 0, 0},
                      ClipCase{"past_source_right_bottom", 0, 0, 30, 30, 30, 25},
                      ClipCase{"before_source_left_top", 10, 5, 20, 20, -8, -3},
                      ClipCase{"both_sides_at_once", -4, 3, 100, 100, 6, -2},
                      ClipCase{"entirely_outside", 60, 0, 10, 10, 0, 0},
                      ClipCase{"far_outside", -2000000000, 0, 10, 10, 2000000000, 0},
                      ClipCase{"empty_block", 0, 0, 0, 10, 0, 0}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(BitBltFormats, CopiesBetweenPixelFormatsKeepColours) {
  QImage palette(16, 16, QImage::Format_Indexed8);
  palette.setColorCount(4);
  const QRgb colours[4] = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(9, 99, 199)};
  for (int i = 0; i < 4; ++i) palette.setColor(i, colours[i]);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) palette.setPixel(x, y, (x + y) % 4);
  QImage rgb(16, 16, QImage::Format_RGB888);
  rgb.fill(Qt::white);
  ScopedDC s(&palette), d(&rgb);
  ASSERT_EQ(BitBlt(d.dc, 2, 3, 10, 10, s.dc, 0, 0, SRCCOPY), 1);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      const bool copied = x >= 2 && x < 12 && y >= 3 && y < 13;
      const QRgb want = copied ? colours[(x - 2 + y - 3) % 4] : qRgb(255, 255, 255);
      ASSERT_EQ(rgb.pixel(x, y), want) << x << "," << y;
    }
}

TEST(BitBltFormats, ImagesThatShareDataStaySeparate) {
  // Qt images share pixels until written; a copy into one must not show in the other.
  QImage a = Numbered(20, 20);
  QImage b = a;
  const QImage original = a.copy();
  ScopedDC da(&a), db(&b);
  ASSERT_EQ(BitBlt(da.dc, 5, 5, 10, 10, db.dc, 0, 0, SRCCOPY), 1);
  EXPECT_EQ(b, original);
  EXPECT_EQ(a, Expected(original, 5, 5, 10, 10, original, 0, 0));
}

TEST(BitBltRefusals, OtherOperationsAndUnknownContextsCopyNothing) {
  QImage src = Numbered(20, 20, QImage::Format_RGB32, 3);
  QImage dst = Numbered(20, 20, QImage::Format_RGB32, 4);
  const QImage before = dst.copy();
  ScopedDC s(&src), d(&dst);
  constexpr DWORD SRCPAINT = 0x00EE0086, SRCAND = 0x008800C6, BLACKNESS = 0x00000042;
  for (DWORD rop : {SRCPAINT, SRCAND, BLACKNESS, DWORD(0)})
    EXPECT_EQ(BitBlt(d.dc, 0, 0, 10, 10, s.dc, 0, 0, rop), 0) << std::hex << rop;
  EXPECT_EQ(BitBlt(0, 0, 0, 10, 10, s.dc, 0, 0, SRCCOPY), 0);
  EXPECT_EQ(BitBlt(d.dc, 0, 0, 10, 10, 0x7FFFFFF1, 0, 0, SRCCOPY), 0);
  EXPECT_EQ(dst, before);

  HDC gone = CreateImageDC(&src);
  EXPECT_EQ(ImageOfDC(gone), &src);
  ReleaseImageDC(gone);
  EXPECT_EQ(ImageOfDC(gone), nullptr);
  EXPECT_EQ(BitBlt(d.dc, 0, 0, 10, 10, gone, 0, 0, SRCCOPY), 0);
  EXPECT_EQ(dst, before);
  EXPECT_EQ(CreateImageDC(nullptr), 0);
}

// A palette image's pixels are indices into its own table: copied into it, every pixel keeps its
// colour whatever table or format the source has.
struct PaletteCase {
  const char* what;
  QImage::Format srcFormat, dstFormat;
  std::vector<QRgb> srcTable, dstTable;  // empty for a format without one
  friend void PrintTo(const PaletteCase& c, std::ostream* os) { *os << c.what; }
};

class PaletteCopy : public ::testing::TestWithParam<PaletteCase> {};

TEST_P(PaletteCopy, EveryCopiedPixelKeepsItsColour) {
  const PaletteCase& c = GetParam();
  const int w = 12, h = 5;
  // Source: every colour of its table (or of the destination's, for a plain source) in turn.
  const std::vector<QRgb>& colours = c.srcTable.empty() ? c.dstTable : c.srcTable;
  QImage src(w, h, c.srcFormat);
  if (!c.srcTable.empty()) src.setColorTable(QList<QRgb>(c.srcTable.begin(), c.srcTable.end()));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int k = int((x + 2 * y) % colours.size());
      if (c.srcTable.empty()) src.setPixel(x, y, colours[k]);
      else src.setPixel(x, y, uint(k));
    }
  QImage dst(w, h, c.dstFormat);
  dst.setColorTable(QList<QRgb>(c.dstTable.begin(), c.dstTable.end()));
  dst.fill(0);
  const QRgb background = dst.pixel(0, 0);
  ScopedDC s(&src), d(&dst);
  ASSERT_EQ(BitBlt(d.dc, 1, 1, 8, 3, s.dc, 2, 0, SRCCOPY), 1);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const bool copied = x >= 1 && x < 9 && y >= 1 && y < 4;
      const QRgb want = copied ? src.pixel(x + 1, y - 1) : background;
      ASSERT_EQ(dst.pixel(x, y), want) << c.what << " at " << x << "," << y;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Tables, PaletteCopy,
    ::testing::Values(
        PaletteCase{"rgb_into_eight_bit", QImage::Format_RGB32, QImage::Format_Indexed8, {},
                    {qRgb(255, 255, 255), qRgb(0, 0, 255), qRgb(0, 255, 0), qRgb(255, 0, 0)}},
        PaletteCase{"eight_bit_tables_in_another_order", QImage::Format_Indexed8, QImage::Format_Indexed8,
                    {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(9, 99, 199)},
                    {qRgb(9, 99, 199), qRgb(0, 0, 255), qRgb(255, 255, 255), qRgb(0, 255, 0), qRgb(255, 0, 0)}},
        PaletteCase{"eight_bit_same_table", QImage::Format_Indexed8, QImage::Format_Indexed8,
                    {qRgb(1, 2, 3), qRgb(40, 50, 60), qRgb(200, 100, 0)},
                    {qRgb(1, 2, 3), qRgb(40, 50, 60), qRgb(200, 100, 0)}},
        PaletteCase{"one_bit_black_on_white_into_white_on_black", QImage::Format_Mono, QImage::Format_Mono,
                    {qRgb(0, 0, 0), qRgb(255, 255, 255)}, {qRgb(255, 255, 255), qRgb(0, 0, 0)}},
        PaletteCase{"one_bit_into_eight_bit", QImage::Format_MonoLSB, QImage::Format_Indexed8,
                    {qRgb(0, 0, 0), qRgb(255, 255, 255)},
                    {qRgb(255, 255, 255), qRgb(128, 128, 128), qRgb(0, 0, 0)}}),
    [](const auto& info) { return std::string(info.param.what); });
