// Device contexts over retained images and the block copy between them.
#include "handle_table.h"

#include <platform/gdi.h>

#include <QImage>

#include <algorithm>
#include <cstring>

namespace platform::gdi {
namespace {

detail::HandleTable<QImage*>& Dcs() {
  static auto* t = new detail::HandleTable<QImage*>;
  return *t;
}

// Copies rows of bytes between two images of the same format. Within one image the rows are
// walked away from the overlap and each row moved with memmove, so the result equals copying
// through a temporary whatever the direction of the overlap.
void CopyBytes(QImage& dst, int dx, int dy, const QImage& src, int sx, int sy, int cx, int cy) {
  const int bpp = dst.depth() / 8;
  const std::size_t rowBytes = std::size_t(cx) * bpp;
  const bool sameImage = dst.constBits() == src.constBits();
  const bool bottomUp = sameImage && dy > sy;
  for (int k = 0; k < cy; ++k) {
    const int row = bottomUp ? cy - 1 - k : k;
    uchar* d = dst.scanLine(dy + row) + std::size_t(dx) * bpp;
    const uchar* s = src.constScanLine(sy + row) + std::size_t(sx) * bpp;
    std::memmove(d, s, rowBytes);
  }
}

bool IsIndexed(QImage::Format f) {
  return f == QImage::Format_Indexed8 || f == QImage::Format_Mono || f == QImage::Format_MonoLSB;
}

}  // namespace

HDC CreateImageDC(QImage* image) {
  if (!image) return 0;
  return Dcs().Insert(image);
}

void ReleaseImageDC(HDC dc) { Dcs().Take(dc); }

QImage* ImageOfDC(HDC dc) {
  auto p = Dcs().Get(dc);
  return p ? *p : nullptr;
}

BOOL BitBlt(HDC dst, int x, int y, int cx, int cy, HDC src, int x1, int y1, DWORD rop) {
  if (rop != SRCCOPY) return 0;
  QImage* di = ImageOfDC(dst);
  QImage* si = ImageOfDC(src);
  if (!di || !si || di->isNull() || si->isNull()) return 0;
  if (cx <= 0 || cy <= 0) return 1;

  // Clip the block to both images, moving source and destination together. 64-bit arithmetic:
  // callers may pass positions far outside either image.
  long long dx = x, dy = y, sx = x1, sy = y1, w = cx, h = cy;
  auto clipStart = [&](long long& a, long long& b, long long& len) {
    if (a < 0) { b -= a; len += a; a = 0; }
  };
  clipStart(dx, sx, w);
  clipStart(sx, dx, w);
  clipStart(dy, sy, h);
  clipStart(sy, dy, h);
  w = std::min({w, di->width() - dx, si->width() - sx});
  h = std::min({h, di->height() - dy, si->height() - sy});
  if (w <= 0 || h <= 0) return 1;

  // Force the destination's copy-on-write detach first: after it, a source that shared its data
  // is no longer the same buffer, and one that is the same image still is.
  di->bits();
  // Pixels of a palette image are indices into its own colour table: they copy as they are only
  // between images whose tables agree (or into one that has no colours yet). Anything else goes
  // through colours.
  const bool indexed = IsIndexed(di->format());
  const bool sameColours =
      !indexed || di->colorTable().isEmpty() || di->colorTable() == si->colorTable();
  if (di->format() == si->format() && sameColours && di->depth() % 8 == 0) {
    CopyBytes(*di, int(dx), int(dy), *si, int(sx), int(sy), int(w), int(h));
  } else {
    // Different pixel formats: the block is converted to the destination's format first, which
    // also gives the temporary that overlap within one image needs. Into a palette image it takes
    // the nearest colours of the destination's own table.
    QImage block = si->copy(int(sx), int(sy), int(w), int(h));
    if (indexed && !sameColours)
      block = block.convertToFormat(QImage::Format_ARGB32).convertToFormat(di->format(), di->colorTable());
    else
      block = block.convertToFormat(di->format());
    if (block.depth() % 8 == 0) {
      CopyBytes(*di, int(dx), int(dy), block, 0, 0, int(w), int(h));
    } else {
      for (int yy = 0; yy < h; ++yy)
        for (int xx = 0; xx < w; ++xx)
          di->setPixel(int(dx) + xx, int(dy) + yy, block.pixelIndex(xx, yy));
    }
  }
  return 1;
}

}  // namespace platform::gdi
