// Prints the rectangles of the rounded window region the skin gives a host of W x H pixels,
// CreateRoundRectRgn(0, 0, W, H, 15, 15), one "left top right bottom" line each: the oracle the
// end-to-end checks hold the X window's real shape against.
#include <platform/gdi.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s WIDTH HEIGHT\n", argv[0]);
    return 2;
  }
  const int w = std::atoi(argv[1]), h = std::atoi(argv[2]);
  const auto rgn = platform::gdi::CreateRoundRectRgn(0, 0, w, h, 15, 15);
  if (!rgn) {
    std::fprintf(stderr, "no region for %d x %d\n", w, h);
    return 1;
  }
  for (const auto& r : platform::gdi::RegionRects(rgn))
    std::printf("%d %d %d %d\n", r.left, r.top, r.right, r.bottom);
  platform::gdi::DeleteObject(rgn);
  return 0;
}
