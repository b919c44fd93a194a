// Regions: rectangles and rounded rectangles rasterised by the rule documented in gdi.h.
#include "region.h"

#include "handle_table.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace platform::gdi {
namespace detail {
namespace {

HandleTable<RegionData>& Regions() {
  static auto* t = new HandleTable<RegionData>;
  return *t;
}

// Beyond this the arithmetic below could overflow and no display is that large.
constexpr int kMaxCoord = 1 << 27;

bool InRange(int v) { return v >= -kMaxCoord && v <= kMaxCoord; }

// Merges vertically adjacent single-span rows with the same span into one rectangle.
std::vector<Rect> Coalesce(const std::vector<Rect>& rows) {
  std::vector<Rect> out;
  for (const Rect& r : rows) {
    if (r.left >= r.right || r.top >= r.bottom) continue;
    if (!out.empty() && out.back().bottom == r.top && out.back().left == r.left &&
        out.back().right == r.right) {
      out.back().bottom = r.bottom;
    } else {
      out.push_back(r);
    }
  }
  return out;
}

}  // namespace

bool RegionData::Contains(int x, int y) const {
  // Bands are sorted by top; the first band whose bottom lies below y is the only candidate row.
  auto it = std::lower_bound(rects.begin(), rects.end(), y,
                             [](const Rect& r, int yy) { return r.bottom <= yy; });
  for (; it != rects.end() && it->top <= y; ++it) {
    if (y < it->bottom && x >= it->left && x < it->right) return true;
  }
  return false;
}

QRegion RegionData::ToQRegion() const {
  QRegion r;
  for (const Rect& rc : rects) r += QRect(rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top);
  return r;
}

std::optional<RegionData> GetRegion(HRGN rgn) { return Regions().Get(rgn); }

HRGN InsertRegion(RegionData data) { return Regions().Insert(std::move(data)); }

bool AdoptRegion(HRGN rgn) {
  bool adopted = false;
  Regions().Update(rgn, [&](RegionData& d) {
    if (!d.systemOwned) d.systemOwned = adopted = true;
  });
  return adopted;
}

void FreeSystemRegion(HRGN rgn) { Regions().Take(rgn); }

// Number of pixels cut off at the outer end of row j of a corner whose ellipse is ew wide and eh
// high (0 <= j < eh, counted from the outer edge). Pixel (i, j) of the corner's box stays when its
// centre lies inside or on the ellipse inscribed in the box:
//   (2i + 1 - ew)^2 * eh^2 + (2j + 1 - eh)^2 * ew^2 <= ew^2 * eh^2
// evaluated exactly in integers. At most ew / 2 pixels are cut: beyond the ellipse's centre the
// straight edge of the rectangle takes over.
int CornerCut(int ew, int eh, int j) {
  using I = __int128;
  const I w2 = I(ew) * ew, h2 = I(eh) * eh;
  const I dy = I(2) * j + 1 - eh;
  auto inside = [&](int i) {
    const I dx = I(2) * i + 1 - ew;
    return dx * dx * h2 + dy * dy * w2 <= w2 * h2;
  };
  const int half = ew / 2;
  // Start from the real-valued answer and settle it with the exact test, so the result never
  // depends on floating-point rounding.
  const double fy = double(dy) / eh;
  const double fx = std::sqrt(std::max(0.0, 1.0 - fy * fy));
  int i = std::clamp(int(std::ceil((ew - ew * fx - 1) / 2.0)), 0, half);
  while (i > 0 && inside(i - 1)) --i;
  while (i < half && !inside(i)) ++i;
  return i;
}

}  // namespace detail

using detail::RegionData;

HRGN CreateRectRgn(int x1, int y1, int x2, int y2) {
  if (!detail::InRange(x1) || !detail::InRange(y1) || !detail::InRange(x2) || !detail::InRange(y2))
    return 0;
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  RegionData d;
  if (x1 < x2 && y1 < y2) d.rects.push_back(Rect{x1, y1, x2, y2});
  return detail::InsertRegion(std::move(d));
}

HRGN CreateRoundRectRgn(int x1, int y1, int x2, int y2, int w, int h) {
  if (!detail::InRange(x1) || !detail::InRange(y1) || !detail::InRange(x2) ||
      !detail::InRange(y2) || !detail::InRange(w) || !detail::InRange(h))
    return 0;
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  const int width = x2 - x1, height = y2 - y1;
  // An ellipse larger than the rectangle is shrunk to it; no ellipse at all is a plain rectangle.
  const int ew = std::min(std::abs(w), width), eh = std::min(std::abs(h), height);
  if (ew == 0 || eh == 0) return CreateRectRgn(x1, y1, x2, y2);

  const int cornerRows = eh / 2;  // rows strictly above the ellipse's centre line
  std::vector<Rect> rows;
  rows.reserve(2 * cornerRows + 1);
  for (int j = 0; j < cornerRows; ++j) {
    const int cut = detail::CornerCut(ew, eh, j);
    rows.push_back(Rect{x1 + cut, y1 + j, x2 - cut, y1 + j + 1});
  }
  if (height > 2 * cornerRows) rows.push_back(Rect{x1, y1 + cornerRows, x2, y2 - cornerRows});
  for (int j = cornerRows - 1; j >= 0; --j) {
    const Rect& t = rows[j];
    rows.push_back(Rect{t.left, y2 - 1 - j, t.right, y2 - j});
  }
  // Corner rows that lose no pixel join the straight middle band.
  RegionData d;
  d.rects = detail::Coalesce(rows);
  return detail::InsertRegion(std::move(d));
}

BOOL DeleteObject(std::int32_t handle) {
  // A region that a window holds is the system's: deleting it would pull the shape from under the
  // window, so it is refused like any handle that is not a region of the caller's.
  return detail::Regions().TakeIf(handle, [](const RegionData& d) { return !d.systemOwned; }) ? 1
                                                                                              : 0;
}

std::vector<Rect> RegionRects(HRGN rgn) {
  auto r = detail::GetRegion(rgn);
  return r ? r->rects : std::vector<Rect>{};
}

bool PtInRegion(HRGN rgn, int x, int y) {
  auto r = detail::GetRegion(rgn);
  return r && r->Contains(x, y);
}

}  // namespace platform::gdi
