// Regions: the rounded rectangle's corner rows, plain rectangles, handle life and window shapes on
// real widgets.
#include <platform/gdi.h>

#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace platform::gdi;

namespace {

// Pixels cut from the outer end of each of the first `rows` rows of the top-left corner, counted
// by hit testing the region rather than by reading its rectangles.
std::vector<int> TopLeftCuts(HRGN rgn, int x1, int y1, int rows, int maxCut) {
  std::vector<int> cuts;
  for (int j = 0; j < rows; ++j) {
    int cut = 0;
    while (cut <= maxCut && !PtInRegion(rgn, x1 + cut, y1 + j)) ++cut;
    cuts.push_back(cut);
  }
  return cuts;
}

long long Area(const std::vector<Rect>& rects) {
  long long a = 0;
  for (const Rect& r : rects) a += 1LL * (r.right - r.left) * (r.bottom - r.top);
  return a;
}

}  // namespace

TEST(RoundRectRegion, WindowShapeOf446By434HasTheDocumentedCornerRows) {
  HRGN rgn = CreateRoundRectRgn(0, 0, 446, 434, 15, 15);
  ASSERT_NE(rgn, 0);
  EXPECT_EQ(TopLeftCuts(rgn, 0, 0, 8, 15), (std::vector<int>{5, 3, 2, 1, 1, 0, 0, 0}));

  // Right and bottom are exclusive: the region is exactly 446 x 434 less 12 pixels per corner.
  EXPECT_TRUE(PtInRegion(rgn, 445, 217));
  EXPECT_FALSE(PtInRegion(rgn, 446, 217));
  EXPECT_TRUE(PtInRegion(rgn, 223, 433));
  EXPECT_FALSE(PtInRegion(rgn, 223, 434));
  EXPECT_FALSE(PtInRegion(rgn, -1, 217));
  EXPECT_EQ(Area(RegionRects(rgn)), 446LL * 434 - 4 * (5 + 3 + 2 + 1 + 1));

  const std::vector<Rect> expected = {
      {5, 0, 441, 1},     {3, 1, 443, 2},     {2, 2, 444, 3},     {1, 3, 445, 5},
      {0, 5, 446, 429},   {1, 429, 445, 431}, {2, 431, 444, 432}, {3, 432, 443, 433},
      {5, 433, 441, 434},
  };
  EXPECT_EQ(RegionRects(rgn), expected);
  EXPECT_EQ(DeleteObject(rgn), 1);
}

TEST(RoundRectRegion, FourCornersMirrorEachOther) {
  const int W = 446, H = 434;
  HRGN rgn = CreateRoundRectRgn(0, 0, W, H, 15, 15);
  for (int j = 0; j < 15; ++j) {
    for (int i = 0; i < 15; ++i) {
      const bool tl = PtInRegion(rgn, i, j);
      EXPECT_EQ(PtInRegion(rgn, W - 1 - i, j), tl) << i << "," << j;
      EXPECT_EQ(PtInRegion(rgn, i, H - 1 - j), tl) << i << "," << j;
      EXPECT_EQ(PtInRegion(rgn, W - 1 - i, H - 1 - j), tl) << i << "," << j;
    }
  }
  DeleteObject(rgn);
}

struct RoundRectCase {
  const char* what;
  int x1, y1, x2, y2, w, h;
  Rect bounds;              // the rectangle the region lies in, after ordering and clamping
  std::vector<int> cuts;    // cut pixels of the top-left corner's rows, from the top
  friend void PrintTo(const RoundRectCase& c, std::ostream* os) { *os << c.what; }
};

class RoundRectShapes : public ::testing::TestWithParam<RoundRectCase> {};

TEST_P(RoundRectShapes, CornerRowsAndBoundsFollowTheEllipse) {
  const RoundRectCase& c = GetParam();
  HRGN rgn = CreateRoundRectRgn(c.x1, c.y1, c.x2, c.y2, c.w, c.h);
  ASSERT_NE(rgn, 0);
  const Rect& b = c.bounds;
  EXPECT_EQ(TopLeftCuts(rgn, b.left, b.top, int(c.cuts.size()), b.right - b.left), c.cuts);
  // Bottom-right corner mirrors top-left; nothing lies outside the bounds.
  for (int j = 0; j < int(c.cuts.size()); ++j) {
    EXPECT_FALSE(PtInRegion(rgn, b.right - c.cuts[j], b.bottom - 1 - j)) << "row " << j;
    if (c.cuts[j] < (b.right - b.left) / 2) {
      EXPECT_TRUE(PtInRegion(rgn, b.right - 1 - c.cuts[j], b.bottom - 1 - j)) << "row " << j;
    }
  }
  for (const Rect& r : RegionRects(rgn)) {
    EXPECT_GE(r.left, b.left);
    EXPECT_GE(r.top, b.top);
    EXPECT_LE(r.right, b.right);
    EXPECT_LE(r.bottom, b.bottom);
  }
  DeleteObject(rgn);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RoundRectShapes,
    ::testing::Values(
        RoundRectCase{"even_wide_ellipse", 10, 20, 110, 70, 16, 10, {10, 20, 110, 70},
                      {5, 2, 1, 0, 0, 0}},
        RoundRectCase{"tall_narrow_ellipse", 0, 0, 50, 60, 4, 30, {0, 0, 50, 60},
                      {1, 1, 1, 1, 1, 0, 0}},
        // 100 x 100 does not fit a 20 x 10 rectangle: it is shrunk to 20 x 10.
        RoundRectCase{"ellipse_larger_than_rect", 0, 0, 20, 10, 100, 100, {0, 0, 20, 10},
                      {6, 3, 1, 0, 0}},
        RoundRectCase{"swapped_corners", 446, 434, 0, 0, 15, 15, {0, 0, 446, 434},
                      {5, 3, 2, 1, 1, 0}},
        RoundRectCase{"negative_ellipse_size", 0, 0, 446, 434, -15, -15, {0, 0, 446, 434},
                      {5, 3, 2, 1, 1, 0}},
        RoundRectCase{"no_ellipse", 5, 5, 25, 25, 0, 15, {5, 5, 25, 25}, {0, 0, 0}}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(RoundRectRegion, EllipseAsLargeAsTheRectangleLeavesAnEllipse) {
  // A 15 x 15 square with a 15 x 15 ellipse is a disc: the middle row is whole, and the top row
  // keeps only the five pixels around the centre.
  HRGN rgn = CreateRoundRectRgn(0, 0, 15, 15, 15, 15);
  EXPECT_EQ(RegionRects(rgn).front(), (Rect{5, 0, 10, 1}));
  EXPECT_TRUE(PtInRegion(rgn, 0, 7));
  EXPECT_TRUE(PtInRegion(rgn, 14, 7));
  EXPECT_FALSE(PtInRegion(rgn, 0, 0));
  EXPECT_EQ(RegionRects(rgn).back(), (Rect{5, 14, 10, 15}));
  DeleteObject(rgn);
}

TEST(RectRegion, CoversExactlyItsRectangle) {
  struct Case { int x1, y1, x2, y2; std::vector<Rect> rects; };
  const Case cases[] = {
      {2, 3, 12, 8, {{2, 3, 12, 8}}},
      {12, 8, 2, 3, {{2, 3, 12, 8}}},   // corners in either order
      {4, 4, 4, 9, {}},                 // empty: no pixel
  };
  for (const Case& c : cases) {
    HRGN rgn = CreateRectRgn(c.x1, c.y1, c.x2, c.y2);
    ASSERT_NE(rgn, 0);
    EXPECT_EQ(RegionRects(rgn), c.rects);
    for (const Rect& r : c.rects) {
      EXPECT_TRUE(PtInRegion(rgn, r.left, r.top));
      EXPECT_TRUE(PtInRegion(rgn, r.right - 1, r.bottom - 1));
      EXPECT_FALSE(PtInRegion(rgn, r.right, r.top));
      EXPECT_FALSE(PtInRegion(rgn, r.left, r.bottom));
      EXPECT_FALSE(PtInRegion(rgn, r.left - 1, r.top));
    }
    DeleteObject(rgn);
  }
}

TEST(RegionHandles, DeletedHandlesAreDeadAndNeverHandedOutAgain) {
  HRGN a = CreateRectRgn(0, 0, 10, 10);
  ASSERT_NE(a, 0);
  EXPECT_EQ(DeleteObject(a), 1);
  EXPECT_EQ(DeleteObject(a), 0);
  EXPECT_FALSE(PtInRegion(a, 1, 1));
  EXPECT_TRUE(RegionRects(a).empty());
  HRGN b = CreateRectRgn(0, 0, 10, 10);
  EXPECT_NE(b, a);
  EXPECT_EQ(DeleteObject(0), 0);
  EXPECT_EQ(DeleteObject(b), 1);
  EXPECT_EQ(CreateRectRgn(0, 0, 1 << 28, 10), 0);
}

// A real top-level widget on the offscreen platform. The platform drops masks there, so the
// region that the platform keeps is what these tests read back.
class WindowRegion : public ::testing::Test {
 protected:
  void SetUp() override {
    widget = std::make_unique<QWidget>();
    widget->setWindowFlag(Qt::FramelessWindowHint);
    widget->resize(446, 434);
    widget->show();
    hwnd = HandleOfWidget(widget.get());
  }
  std::unique_ptr<QWidget> widget;
  HWND hwnd = 0;
};

TEST_F(WindowRegion, WindowHandleIsStableAndNamesTheWidget) {
  ASSERT_NE(hwnd, 0);
  EXPECT_EQ(HandleOfWidget(widget.get()), hwnd);
  EXPECT_EQ(WidgetOfHandle(hwnd), widget.get());
  QWidget other;
  EXPECT_NE(HandleOfWidget(&other), hwnd);
  EXPECT_EQ(HandleOfWidget(nullptr), 0);
  EXPECT_EQ(WidgetOfHandle(0), nullptr);
}

TEST_F(WindowRegion, RegionReadsBackAndBelongsToTheSystem) {
  HRGN rgn = CreateRoundRectRgn(0, 0, 446, 434, 15, 15);
  const std::vector<Rect> shape = RegionRects(rgn);
  ASSERT_EQ(SetWindowRgn(hwnd, rgn, 1), 1);

  HRGN copy = GetWindowRgnCopy(hwnd);
  ASSERT_NE(copy, 0);
  EXPECT_NE(copy, rgn);
  EXPECT_EQ(RegionRects(copy), shape);
  EXPECT_EQ(DeleteObject(copy), 1);  // the copy is the caller's
  EXPECT_EQ(DeleteObject(rgn), 0);   // the original is the system's now
  EXPECT_EQ(RegionRects(rgn), shape);

  // The widget carries the same shape as its mask.
  EXPECT_FALSE(widget->mask().contains(QPoint(0, 0)));
  EXPECT_TRUE(widget->mask().contains(QPoint(5, 0)));
  EXPECT_TRUE(widget->mask().contains(QPoint(445, 200)));
  EXPECT_FALSE(widget->mask().contains(QPoint(445, 433)));
}

TEST_F(WindowRegion, ReplacingTheRegionFreesTheOldOne) {
  HRGN first = CreateRoundRectRgn(0, 0, 446, 434, 15, 15);
  ASSERT_EQ(SetWindowRgn(hwnd, first, 1), 1);
  HRGN second = CreateRoundRectRgn(0, 0, 600, 500, 15, 15);
  ASSERT_EQ(SetWindowRgn(hwnd, second, 0), 1);
  EXPECT_TRUE(RegionRects(first).empty());
  EXPECT_FALSE(PtInRegion(first, 200, 200));
  HRGN copy = GetWindowRgnCopy(hwnd);
  EXPECT_EQ(RegionRects(copy), RegionRects(second));
  DeleteObject(copy);

  // No region: the shape goes, and so does the system's region.
  ASSERT_EQ(SetWindowRgn(hwnd, 0, 1), 1);
  EXPECT_EQ(GetWindowRgnCopy(hwnd), 0);
  EXPECT_TRUE(RegionRects(second).empty());
  EXPECT_TRUE(widget->mask().isEmpty());
}

TEST_F(WindowRegion, DestroyingTheWindowFreesItsRegionAndHandle) {
  HRGN rgn = CreateRectRgn(0, 0, 100, 100);
  ASSERT_EQ(SetWindowRgn(hwnd, rgn, 1), 1);
  widget.reset();
  EXPECT_EQ(WidgetOfHandle(hwnd), nullptr);
  EXPECT_TRUE(RegionRects(rgn).empty());
  EXPECT_EQ(GetWindowRgnCopy(hwnd), 0);
  // A new widget gets a new handle even if it lands at the old address.
  QWidget again;
  EXPECT_NE(HandleOfWidget(&again), hwnd);
}

TEST_F(WindowRegion, RefusedCallsLeaveTheRegionWithTheCaller) {
  HRGN rgn = CreateRectRgn(0, 0, 100, 100);
  EXPECT_EQ(SetWindowRgn(0, rgn, 1), 0);
  EXPECT_EQ(SetWindowRgn(0x7FFFFFF0, rgn, 1), 0);
  EXPECT_EQ(SetWindowRgn(hwnd, 0x7FFFFFF0, 1), 0);   // no such region
  EXPECT_EQ(GetWindowRgnCopy(hwnd), 0);

  // One region cannot shape two windows.
  ASSERT_EQ(SetWindowRgn(hwnd, rgn, 1), 1);
  QWidget other;
  EXPECT_EQ(SetWindowRgn(HandleOfWidget(&other), rgn, 1), 0);
  EXPECT_EQ(GetWindowRgnCopy(HandleOfWidget(&other)), 0);

  HRGN mine = CreateRectRgn(0, 0, 5, 5);
  EXPECT_EQ(SetWindowRgn(0, mine, 1), 0);
  EXPECT_EQ(DeleteObject(mine), 1);
}

TEST_F(WindowRegion, EmptyRegionHidesTheWholeWindow) {
  ASSERT_EQ(SetWindowRgn(hwnd, CreateRectRgn(0, 0, 0, 0), 1), 1);
  EXPECT_FALSE(widget->mask().isEmpty());  // a mask is set, and it covers no pixel of the window
  EXPECT_FALSE(widget->mask().intersects(QRect(0, 0, 446, 434)));
  HRGN copy = GetWindowRgnCopy(hwnd);
  ASSERT_NE(copy, 0);
  EXPECT_TRUE(RegionRects(copy).empty());
  DeleteObject(copy);
}
