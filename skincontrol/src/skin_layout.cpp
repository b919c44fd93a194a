// Dressing the host: LoadSkin attaches and loads the built-in images, Refresh fits the chrome to
// the host's current size. Both tile the stretchable pieces with straight copies between the
// pieces' retained images; nothing is scaled and the pass loads nothing.
#include "ctrl_skinable_form.h"

#include "framique_ids.h"

#include <cmath>

namespace framique {

using namespace platform;
using com::Variant;

namespace {

// The runtime's "Object variable not set": a member used before LoadSkin gave it a host.
constexpr HRESULT kObjectNotSet = hr(0x800A005B);

// Tile positions are 16-bit values: a piece longer than about 32,000 px overflows.
int Pos16(double v) {
  if (v < -32768.0 || v > 32767.0) ThrowOverflow("tile position");
  return static_cast<int>(v);
}

com::ComPtr<gdi::Picture> Bitmap(const char* name) {
  return gdi::LoadResPicture(QString::fromLatin1(kBitmapPrefix), QString::fromLatin1(name));
}

float HostSingle(com::IDispatch* host, const char* name) {
  return com::GetProperty(host, QString::fromLatin1(name)).toR4();
}

}  // namespace

com::IDispatch* SkinableForm::Host() const {
  if (!v_oForm) throw Error(kObjectNotSet, "Object variable not set: the control has no host yet");
  return v_oForm.get();
}

void SkinableForm::ApplyWindowRegion(com::IDispatch* form) {
  if (!form) throw Error(kObjectNotSet, "Object variable not set: no host form");
  // The handle is what makes the host a window at all; a host without one fails here, before a
  // region is made that nobody would own.
  const gdi::HWND wnd = com::GetProperty(form, QStringLiteral("hWnd")).toI4();
  const std::int32_t w =
      RoundToInt32(HostSingle(form, "Width") / double(forms::Screen::TwipsPerPixelX()), "region width");
  const std::int32_t h =
      RoundToInt32(HostSingle(form, "Height") / double(forms::Screen::TwipsPerPixelY()), "region height");
  const gdi::HRGN rgn = gdi::CreateRoundRectRgn(0, 0, w, h, 15, 15);
  // The region now belongs to the system; neither call is checked, as the system does not.
  gdi::SetWindowRgn(wnd, rgn, 1);
}

void SkinableForm::LoadSkin(com::ComPtr<com::IDispatch> m_Form) {
  if (!surface_) throw Error(E_UNEXPECTED, "LoadSkin: the control has no site yet");
  // 1. The host; kept from here on even when a later step fails.
  v_oForm = std::move(m_Form);
  com::IDispatch* host = Host();
  // 2. The rounded window.
  ApplyWindowRegion(host);
  // 3. Cover the host.
  surface_->setWidth(HostSingle(host, "Width"));
  surface_->setHeight(HostSingle(host, "Height"));
  // 4. The host's background.
  com::PutProperty(host, QStringLiteral("BackColor"), Variant::Color(v_oBackColor));
  // 5. The host's icon as it is now; SystemIcon alone decides whether it shows.
  {
    const Variant icon = com::GetProperty(host, QStringLiteral("Icon"));
    auto d = icon.vt() == com::VT_EMPTY || icon.vt() == com::VT_NULL ? nullptr : icon.dispatch();
    gdi::Picture* p = d ? gdi::Picture::FromDispatch(d.get()) : nullptr;
    if (d && !p) throw Error(CTL_E_INVALIDPICTURE, "LoadSkin: the host's Icon is not a picture");
    img_Icon->setPicture(com::ComPtr<gdi::Picture>(p));
  }
  // 6. The chrome shows, the logo goes.
  pic_LeftCaption->setVisible(true);
  pic_CenterCaption->setVisible(true);
  pic_RightCaption->setVisible(true);
  pic_LeftBorder->setVisible(true);
  pic_RightBorder->setVisible(true);
  pic_DownBorder->setVisible(true);
  img_Logo->setVisible(false);
  // 7. The pass, loading the images on the way.
  LayoutPass(true);
}

void SkinableForm::Refresh() {
  if (!surface_) throw Error(E_UNEXPECTED, "Refresh: the control has no site yet");
  com::IDispatch* host = Host();
  surface_->setWidth(HostSingle(host, "Width"));
  surface_->setHeight(HostSingle(host, "Height"));
  com::PutProperty(host, QStringLiteral("BackColor"), Variant::Color(v_oBackColor));
  ApplyWindowRegion(host);
  LayoutPass(false);
}

void SkinableForm::LayoutPass(bool loading) {
  com::IDispatch* host = Host();
  const double W = HostSingle(host, "Width");
  const double H = HostSingle(host, "Height");

  // 4. Left end of the title bar.
  if (loading) {
    pic_LeftCaption->Cls();
    pic_LeftCaption->setPicture(Bitmap("left"));
  }
  pic_LeftCaption->Refresh();
  pic_LeftCaption->setTop(0);
  // 5. Right end.
  if (loading) {
    pic_RightCaption->Cls();
    pic_RightCaption->setPicture(Bitmap("right"));
  }
  pic_RightCaption->Refresh();
  pic_RightCaption->setLeft(float(W - pic_RightCaption->Width()));
  // 6. Middle.
  if (loading) pic_CenterCaption->setPicture(Bitmap("center"));
  pic_CenterCaption->setLeft(pic_LeftCaption->Width());
  pic_CenterCaption->Refresh();
  // 7. The middle takes what the ends leave, if anything.
  const double spare = W - pic_LeftCaption->Width() - pic_RightCaption->Width();
  const double tileTwips = 50.0 * forms::Screen::TwipsPerPixelX();
  const double before = pic_CenterCaption->Width();
  if (spare > 0) pic_CenterCaption->setWidth(float(spare));
  // A middle once narrower than its tile lost the tile's far columns with its retained image (a
  // loading pass draws the new bitmap before the middle grows, so it too keeps only what fitted);
  // growing again, it would repeat whatever filled them. Its own image goes back first.
  if (before < tileTwips && pic_CenterCaption->Width() > before)
    pic_CenterCaption->setPicture(pic_CenterCaption->Picture());
  // 8. Centre tiling: each copy reads what the one before wrote, so the tile repeats every 50 px.
  {
    const double Cw = pic_CenterCaption->Width();
    const int n = RoundToInt16(std::fabs(Cw / forms::Screen::TwipsPerPixelX() / 50), "centre tiles");
    const gdi::HDC dc = pic_CenterCaption->hDC();
    for (int i = 1; i <= n; ++i) gdi::BitBlt(dc, Pos16(50.0 * i), 0, 100, 48, dc, 0, 0, gdi::SRCCOPY);
  }
  // 9. The caption never reaches past the middle piece.
  lbl_Caption->setWidth(pic_CenterCaption->Width());
  // 10. Window buttons, in the right end's coordinates.
  {
    const double Rw = pic_RightCaption->Width();
    if (loading) img_CloseBtn->setPicture(Bitmap("close"));
    const double bC = img_CloseBtn->Width();
    img_CloseBtn->setLeft(float(Rw - bC - 120));
    img_CloseBtn->setTop(55);
    if (loading) img_RestoreBtn->setPicture(Bitmap("restore"));
    img_RestoreBtn->setLeft(float(Rw - img_RestoreBtn->Width() - bC - 145));
    img_RestoreBtn->setTop(55);
    if (loading) img_MaximizeBtn->setPicture(Bitmap("max"));
    const double bM = img_MaximizeBtn->Width();
    img_MaximizeBtn->setLeft(float(Rw - bM - bC - 145));
    img_MaximizeBtn->setTop(55);
    if (loading) img_MinimizeBtn->setPicture(Bitmap("min"));
    // Leaves room for the maximise button whether or not it shows.
    img_MinimizeBtn->setLeft(float(Rw - img_MinimizeBtn->Width() - bM - bC - 170));
    img_MinimizeBtn->setTop(55);
  }
  if (loading) pic_Borders->setPicture(Bitmap("borders"));
  // 11. Left border.
  const double Lh = pic_LeftCaption->Height();
  if (loading) pic_LeftBorder->Cls();
  pic_LeftBorder->setTop(float(Lh));
  if (H - Lh > 0) pic_LeftBorder->setHeight(float(H - Lh));
  // 12. Right border: only its first 120 twips lie inside the host.
  {
    const double Rh = pic_RightCaption->Height();
    if (loading) pic_RightBorder->Cls();
    pic_RightBorder->Refresh();
    pic_RightBorder->setLeft(float(W - 120));
    pic_RightBorder->setTop(float(Rh));
    if (loading) {
      // Loading sets the height untested; a host lower than the title bar gets an empty border
      // rather than a negative height.
      pic_RightBorder->setHeight(float(std::max(0.0, H - Rh)));
    } else if (H - Rh > 0) {
      pic_RightBorder->setHeight(float(H - Rh));
    }
  }
  // 13. Both side borders take one count, from the left end's height.
  const gdi::HDC strip = pic_Borders->hDC();
  {
    const int m = RoundToInt16(std::fabs((H - Lh) / forms::Screen::TwipsPerPixelY() / 10), "side tiles");
    const gdi::HDC left = pic_LeftBorder->hDC();
    const gdi::HDC right = pic_RightBorder->hDC();
    for (int i = 0; i < m; ++i) {
      const int y = Pos16(10.0 * i);
      gdi::BitBlt(left, 0, y, 10, 10, strip, 0, 0, gdi::SRCCOPY);
      gdi::BitBlt(right, 0, y, 10, 10, strip, 30, 0, gdi::SRCCOPY);
    }
  }
  pic_LeftBorder->Refresh();
  pic_RightBorder->Refresh();
  // 14. Bottom border.
  pic_DownBorder->Cls();
  pic_DownBorder->setLeft(0);
  pic_DownBorder->setTop(float(H - 150));
  pic_DownBorder->setWidth(float(W));
  pic_DownBorder->setHeight(150);
  // 15. Bottom edge tiles (k + 1 of them), then both lower corners over them.
  {
    const double tx = forms::Screen::TwipsPerPixelX();
    const int k = RoundToInt16(std::fabs(W / tx / 9), "bottom tiles");
    const gdi::HDC down = pic_DownBorder->hDC();
    for (int i = 0; i <= k; ++i) gdi::BitBlt(down, Pos16(9.0 * i), 0, 9, 10, strip, 20, 0, gdi::SRCCOPY);
    gdi::BitBlt(down, 0, 0, 10, 10, strip, 10, 0, gdi::SRCCOPY);
    gdi::BitBlt(down, RoundToInt32(W / tx - 10, "corner position"), 0, 10, 10, strip, 40, 0, gdi::SRCCOPY);
  }
  pic_DownBorder->Refresh();
  // 16. Caption text.
  lbl_Caption->setTop(v_iCaptionTop);
  lbl_Caption->setForeColor(v_oCaptionColor);
}

}  // namespace framique
