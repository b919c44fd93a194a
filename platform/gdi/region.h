// Region storage shared by the region calls and the window shapes: a region is a list of
// rectangles in y-x bands (rows of equal spans merged into one band), right and bottom exclusive.
#pragma once

#include <platform/gdi.h>

#include <QRegion>

#include <optional>
#include <vector>

namespace platform::gdi::detail {

struct RegionData {
  std::vector<Rect> rects;   // banded: sorted by top, then left; bands do not overlap
  bool systemOwned = false;  // handed to a window: the caller may no longer delete it

  bool Contains(int x, int y) const;
  QRegion ToQRegion() const;
};

std::optional<RegionData> GetRegion(HRGN rgn);
HRGN InsertRegion(RegionData data);
// Marks a region as the system's (true) or frees a system-owned region (on replacement or when
// its window dies). Both are no-ops for an unknown handle.
bool AdoptRegion(HRGN rgn);
void FreeSystemRegion(HRGN rgn);

}  // namespace platform::gdi::detail
