// The chrome as a window frame: the caption pieces move the host, the borders resize it, the
// buttons change its window state, and the close image, the icon and the left end of the title
// bar report to the host through events.
#include "ctrl_skinable_form.h"

#include "interface_desc.h"


namespace framique {

using namespace platform;
using com::Variant;

namespace {

constexpr std::int16_t kMaximized = 2;
constexpr float kMinSize = 2000;   // twips; a drag never makes the host this small or smaller

double HostNumber(com::IDispatch* host, const char* name) {
  return com::GetProperty(host, QString::fromLatin1(name)).toR8();
}

void PutHostSingle(com::IDispatch* host, const char* name, double v) {
  com::PutProperty(host, QString::fromLatin1(name), Variant::R4(static_cast<float>(v)));
}

std::int16_t WindowState(com::IDispatch* host) {
  return com::GetProperty(host, QStringLiteral("WindowState")).toI2();
}

}  // namespace

void SkinableForm::FireMouse(DISPID id, std::int16_t Button, std::int16_t Shift, float X, float Y) {
  // By reference, as the surface gave them; whatever a host writes back is dropped here.
  Variant b = Variant::I2(Button), s = Variant::I2(Shift), x = Variant::R4(X), y = Variant::R4(Y);
  events_.Fire(id, {Variant::ByRef(&b), Variant::ByRef(&s), Variant::ByRef(&x), Variant::ByRef(&y)});
}

void SkinableForm::BindHandlers() {
  // Each handler reaches the control through the token, and does nothing once it is gone.
  auto self = self_;
  auto mouse = [self](void (*f)(SkinableForm&, std::int16_t, std::int16_t, float, float)) {
    return [self, f](std::int16_t b, std::int16_t s, float x, float y) {
      if (SkinableForm* c = self->control) f(*c, b, s, x, y);
    };
  };
  auto click = [self](void (*f)(SkinableForm&)) {
    return [self, f]() {
      if (SkinableForm* c = self->control) f(*c);
    };
  };

  img_CloseBtn->Click = click([](SkinableForm& c) { c.events_.Fire(EVENT_clClick); });
  img_MinimizeBtn->Click = click([](SkinableForm& c) { c.img_MinimizeBtn_Click(); });
  img_MaximizeBtn->Click = click([](SkinableForm& c) { c.img_MaximizeBtn_Click(); });
  img_RestoreBtn->Click = click([](SkinableForm& c) { c.img_RestoreBtn_Click(); });
  for (forms::Image* b : {img_CloseBtn, img_MinimizeBtn, img_MaximizeBtn, img_RestoreBtn})
    b->MouseMove = mouse([](SkinableForm& c, std::int16_t, std::int16_t, float, float) {
      c.surface_->setMousePointer(forms::vbDefault);
    });
  img_Icon->Click = click([](SkinableForm& c) { c.events_.Fire(EVENT_SysIconClick); });

  lbl_Caption->MouseDown = mouse([](SkinableForm& c, std::int16_t b, std::int16_t, float x, float y) {
    c.CaptionPress(c.lbl_Caption, b, x, y);
  });
  lbl_Caption->MouseMove = mouse([](SkinableForm& c, std::int16_t b, std::int16_t, float x, float y) {
    c.CaptionMove(b, x, y);
  });
  lbl_Caption->MouseUp = mouse([](SkinableForm& c, std::int16_t, std::int16_t, float, float) {
    com::PutProperty(c.Host(), QStringLiteral("MousePointer"), Variant::I2(forms::vbDefault));
  });
  pic_LeftCaption->MouseDown = mouse([](SkinableForm& c, std::int16_t b, std::int16_t, float x, float y) {
    c.CaptionPress(c.pic_LeftCaption, b, x, y);
    c.events_.Fire(EVENT_sysClick);
  });
  pic_LeftCaption->MouseMove = mouse([](SkinableForm& c, std::int16_t b, std::int16_t, float x, float y) {
    c.CaptionMove(b, x, y);
  });
  pic_CenterCaption->MouseDown = mouse([](SkinableForm& c, std::int16_t b, std::int16_t s, float x, float y) {
    c.pic_CenterCaption_MouseDown(b, s, x, y);
  });
  pic_CenterCaption->MouseMove = mouse([](SkinableForm& c, std::int16_t b, std::int16_t s, float x, float y) {
    c.pic_CenterCaption_MouseMove(b, s, x, y);
  });
  pic_RightCaption->MouseDown = mouse([](SkinableForm& c, std::int16_t b, std::int16_t, float x, float y) {
    c.CaptionPress(c.pic_RightCaption, b, x, y);
  });
  pic_RightCaption->MouseMove = mouse([](SkinableForm& c, std::int16_t b, std::int16_t, float x, float y) {
    c.CaptionMove(b, x, y);
  });

  for (forms::PictureBox* border : {pic_LeftBorder, pic_RightBorder, pic_DownBorder}) {
    border->MouseDown = mouse([](SkinableForm& c, std::int16_t b, std::int16_t, float x, float y) {
      c.BorderPress(b, x, y);
    });
    border->MouseUp = mouse([](SkinableForm& c, std::int16_t, std::int16_t, float, float) { c.BorderRelease(); });
  }
  pic_DownBorder->MouseMove = mouse([](SkinableForm& c, std::int16_t b, std::int16_t, float, float y) {
    c.pic_DownBorder_MouseMove(b, y);
  });
  pic_LeftBorder->MouseMove = mouse([](SkinableForm& c, std::int16_t b, std::int16_t, float x, float) {
    c.SideBorderMove(true, b, x);
  });
  pic_RightBorder->MouseMove = mouse([](SkinableForm& c, std::int16_t b, std::int16_t, float x, float) {
    c.SideBorderMove(false, b, x);
  });

  // The surface itself, outside its pieces.
  surface_->SurfaceClick = click([](SkinableForm& c) { c.events_.Fire(EVENT_Click); });
  surface_->SurfaceMouseMove = mouse([](SkinableForm& c, std::int16_t b, std::int16_t s, float x, float y) {
    c.FireMouse(EVENT_MouseMove, b, s, x, y);
  });
  surface_->SurfaceMouseDown = mouse([](SkinableForm& c, std::int16_t b, std::int16_t s, float x, float y) {
    c.FireMouse(EVENT_MouseDown, b, s, x, y);
  });
  surface_->SurfaceMouseUp = mouse([](SkinableForm& c, std::int16_t b, std::int16_t s, float x, float y) {
    c.FireMouse(EVENT_MouseUp, b, s, x, y);
  });
}

// ---------------------------------------------------------------------------------------------
// Moving by the title bar

void SkinableForm::CaptionPress(forms::Control* piece, std::int16_t Button, float X, float Y) {
  if (Button != forms::vbLeftButton) return;
  v_iMouseX = Variant::R4(X);
  v_iMouseY = RoundToInt16(Y, "press y");
  // The label's press starts a move only; the end pieces also record the press point.
  if (piece != lbl_Caption) {
    v_iPressX = RoundToInt16(X, "press x");
    v_iPressY = RoundToInt16(Y, "press y");
  }
}

void SkinableForm::pic_CenterCaption_MouseDown(std::int16_t Button, std::int16_t, float X, float y) {
  if (Button != forms::vbLeftButton) return;
  if (WindowState(Host()) == kMaximized) return;
  v_iMouseX = Variant::R4(X);
  v_iMouseY = RoundToInt16(y, "press y");
}

void SkinableForm::CaptionMove(std::int16_t Button, float X, float Y) {
  if (Button != forms::vbLeftButton) return;
  com::IDispatch* host = Host();
  if (WindowState(host) == kMaximized) return;
  // Whatever press came last, on any caption piece or border, is the reference point.
  PutHostSingle(host, "Left", HostNumber(host, "Left") + X - v_iMouseX.toR8());
  PutHostSingle(host, "Top", HostNumber(host, "Top") + Y - v_iMouseY);
}

void SkinableForm::pic_CenterCaption_MouseMove(std::int16_t Button, std::int16_t, float X, float y) {
  CaptionMove(Button, X, y);
  // Callable from outside too: a control without its surface has no pointer to set.
  if (!surface_) throw Error(E_UNEXPECTED, "pic_CenterCaption_MouseMove: the control has no site");
  surface_->setMousePointer(forms::vbSizeAll);
}

// ---------------------------------------------------------------------------------------------
// Resizing by the borders

void SkinableForm::BorderPress(std::int16_t Button, float X, float Y) {
  if (Button != forms::vbLeftButton || !v_bAllowResizing) return;
  v_iMouseX = Variant::R4(X);
  v_iMouseY = RoundToInt16(Y, "press y");
  v_iPressX = RoundToInt16(X, "press x");
  v_iPressY = RoundToInt16(Y, "press y");
  v_bResizing = VARIANT_TRUE;
}

void SkinableForm::pic_DownBorder_MouseMove(std::int16_t Button, float Y) {
  com::IDispatch* host = Host();
  if (WindowState(host) == kMaximized || Y == v_iPressY) return;
  if (!v_bAllowResizing) return;
  surface_->setMousePointer(forms::vbSizeNS);
  if (Button != forms::vbLeftButton || !v_bResizing) return;
  const double height = HostNumber(host, "Height") + Y - v_iMouseY;
  if (height > kMinSize) {
    PutHostSingle(host, "Height", height);
    Refresh();
  }
}

void SkinableForm::SideBorderMove(bool left, std::int16_t Button, float X) {
  com::IDispatch* host = Host();
  if (WindowState(host) == kMaximized || X == v_iPressX) return;
  if (v_bAllowResizing) surface_->setMousePointer(forms::vbSizeWE);
  // A drag already under way goes on even when resizing was switched off meanwhile.
  if (Button != forms::vbLeftButton || !v_bResizing) return;
  const double dx = X - v_iMouseX.toR8();
  const double width = HostNumber(host, "Width") + (left ? -dx : dx);
  if (width <= kMinSize) return;
  if (left) {
    // The right edge stays where it is.
    PutHostSingle(host, "Left", HostNumber(host, "Left") + dx);
    PutHostSingle(host, "Width", HostNumber(host, "Width") - dx);
  } else {
    PutHostSingle(host, "Width", width);
  }
  Refresh();
}

void SkinableForm::BorderRelease() { v_bResizing = VARIANT_FALSE; }

// ---------------------------------------------------------------------------------------------
// Window buttons

void SkinableForm::img_MinimizeBtn_Click() {
  com::PutProperty(Host(), QStringLiteral("WindowState"), Variant::I2(1));
}

bool SkinableForm::SetHostWindowState(std::int16_t state) {
  com::PutProperty(Host(), QStringLiteral("WindowState"), Variant::I2(state));
  ForgetPiecesOfAGoneForm();
  return surface_ != nullptr;
}

// The forms runtime has the window at its new size when the state is set, and waits for the
// window manager to give it; the host's other events (its timers, a close from the window system)
// run meanwhile. One of them may destroy the form, and with it this control's pieces and, unless
// the host holds it too, the control itself: the click then goes no further.
void SkinableForm::img_MaximizeBtn_Click() {
  const com::ComPtr<SkinableForm> keep(this);
  img_MaximizeBtn->setVisible(false);
  img_RestoreBtn->setVisible(true);
  if (!SetHostWindowState(kMaximized)) return;
  Refresh();
}

void SkinableForm::img_RestoreBtn_Click() {
  const com::ComPtr<SkinableForm> keep(this);
  if (!SetHostWindowState(0)) return;
  img_MaximizeBtn->setVisible(true);
  img_RestoreBtn->setVisible(false);
  LoadSkin(v_oForm);
}

}  // namespace framique
