// Graphics: handles, regions and window shapes, device contexts over retained images, BitBlt,
// pictures and bitmap resources looked up by name without regard to case.
#pragma once

#include <platform/com.h>

#include <cstdint>
#include <vector>

class QImage;
class QWidget;

namespace platform::gdi {

// Handles are 32-bit numbers handed out by the platform's handle tables; 0 is no handle.
using HWND = std::int32_t;
using HRGN = std::int32_t;
using HDC = std::int32_t;
using HICON = std::int32_t;
using BOOL = std::int32_t;
using DWORD = std::uint32_t;

constexpr DWORD SRCCOPY = 0x00CC0020;

struct Rect {
  int left = 0, top = 0, right = 0, bottom = 0;  // right and bottom exclusive
  friend bool operator==(const Rect&, const Rect&) = default;
};

// ---------------------------------------------------------------------------------------------
// Windows: every top-level and child window of the forms runtime has an HWND.
HWND HandleOfWidget(QWidget* w);     // allocates one on first use
QWidget* WidgetOfHandle(HWND h);     // nullptr for an unknown or destroyed window

// ---------------------------------------------------------------------------------------------
// Regions

// A rectangle with its corners rounded by an ellipse w wide and h high, in pixels: the right and
// bottom edges are exclusive, so (0, 0, 446, 434, 15, 15) covers 446 x 434 pixels less its
// corners. Each corner is the quarter of the ellipse inscribed in a w x h box at that corner; a
// pixel (i, j) of the box (counted from the outer edges) stays in the region when its centre lies
// inside or on the ellipse, exactly:  (2i+1-w)^2 h^2 + (2j+1-h)^2 w^2 <= w^2 h^2.
// For 15 x 15 the rows from the outer edge lose 5, 3, 2, 1, 1 pixels, then none; the four corners
// mirror each other. An ellipse larger than the rectangle is shrunk to it, a zero one gives the
// plain rectangle; swapped corners are put in order. 0 when a coordinate lies beyond 2^27.
HRGN CreateRoundRectRgn(int x1, int y1, int x2, int y2, int w, int h);
HRGN CreateRectRgn(int x1, int y1, int x2, int y2);
// Deletes a region the caller owns. 0 for anything else: an unknown handle, a region handed to a
// window with SetWindowRgn, or a handle of another kind (a picture owns its own handle).
BOOL DeleteObject(std::int32_t handle);
// The region's rectangles, top to bottom then left to right (y-x banded), and hit testing.
std::vector<Rect> RegionRects(HRGN rgn);
bool PtInRegion(HRGN rgn, int x, int y);

// Shapes the window to the region (a real shaped window under X11), in the coordinates of the
// window's top-left corner. The region then belongs to the system: the handle is no longer the
// caller's, and the platform frees it when the window gets another region or is destroyed. 0
// region removes the shape; an empty region leaves nothing of the window visible. Returns non-zero
// on success; 0 for an unknown window or region, or a region a window already holds. A refused
// call changes nothing: the region stays with whoever had it.
int SetWindowRgn(HWND wnd, HRGN rgn, BOOL redraw);
// A copy of the region the window currently has (0 when none); the caller owns the copy.
HRGN GetWindowRgnCopy(HWND wnd);

// ---------------------------------------------------------------------------------------------
// Device contexts over retained images. A picture surface owns one; BitBlt copies pixels between
// them (and within one, correctly when source and destination overlap: the result is that of a
// copy through a temporary). The block is clipped to both images; between images of different
// pixel formats, or into a palette image with another colour table, it is converted to the
// destination's format (and to the nearest colours of its table). Only SRCCOPY: any other operation, or an
// unknown DC, returns 0 and copies nothing. An empty or fully clipped block succeeds.
BOOL BitBlt(HDC dst, int x, int y, int cx, int cy, HDC src, int x1, int y1, DWORD rop);
// For tests and for the surfaces: the image behind a DC (nullptr for an unknown DC).
QImage* ImageOfDC(HDC dc);
HDC CreateImageDC(QImage* image);   // registers an image the caller keeps alive
void ReleaseImageDC(HDC dc);

// ---------------------------------------------------------------------------------------------
// Pictures

// A picture object (what a Picture property holds): late-bound through IDispatch with the
// properties Handle (default member, identifier 0), Width and Height (in HIMETRIC, as the
// runtime reports them) and Type (1 bitmap, 3 icon).
class Picture : public com::IDispatch, public com::RefCounted {
 public:
  enum Kind : std::int16_t { Bitmap = 1, Icon = 3 };
  // depth is 24 or 8 (with a palette); an icon keeps its alpha.
  static com::ComPtr<Picture> Create(const QImage& image, Kind kind, int depth);
  // The picture behind a late-bound reference, or nullptr when it is no picture of ours.
  static Picture* FromDispatch(com::IDispatch* d);
  static Picture* FromHandle(std::int32_t handle);

  std::int32_t Handle() const { return handle_; }
  Kind PictureType() const { return kind_; }
  int PixelWidth() const;
  int PixelHeight() const;
  int BitDepth() const { return depth_; }
  const QImage& Image() const;

  HRESULT QueryInterface(const com::IID& iid, void** out) override;
  std::uint32_t AddRef() override { return AddRefImpl(); }
  std::uint32_t Release() override { return ReleaseImpl(); }
  HRESULT GetTypeInfo(com::ITypeInfo** out) override;
  HRESULT GetIDsOfNames(const QString& name, DISPID* id) override;
  HRESULT Invoke(DISPID id, std::uint16_t flags, com::DispParams& params, com::Variant* result,
                 com::ExcepInfo* excep) override;
  ~Picture() override;

 private:
  Picture() = default;
  struct Data;
  Data* d_ = nullptr;
  std::int32_t handle_ = 0;
  Kind kind_ = Bitmap;
  int depth_ = 24;
};

// A picture from the bytes of an image file (BMP, PNG, ICO, GIF, JPEG or any other format the
// toolkit reads); null when the bytes are no picture.
QImage ReadImage(const QByteArray& bytes);

// Bitmap resources of a module. A module embeds its bitmaps with the Qt resource system under a
// prefix of its own (":/framique/bitmaps"); the name is matched without regard to case against
// the file's base name. Throws Error(ERROR_RESOURCE_NOT_FOUND_HR) naming the module and resource
// when there is none. The picture keeps the bitmap's pixel size and colour depth.
com::ComPtr<Picture> LoadResPicture(const QString& modulePrefix, const QString& name);

}  // namespace platform::gdi
