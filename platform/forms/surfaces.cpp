// Picture surfaces (a retained image behind a drawing context) and the see-through surface of a
// component control.
#include "forms_internal.h"

#include <QChildEvent>
#include <QPainter>
#include <QRegion>

#include <algorithm>

namespace platform::forms {

// ---------------------------------------------------------------------------------------------
// PictureBox

namespace {

// The retained image is bounded so that a huge piece cannot exhaust memory; nothing on a screen
// needs more.
constexpr int kMaxSurfacePixels = 8192;

class PictureWidget : public QWidget {
 public:
  QImage* image = nullptr;
  bool border = false;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    if (image) p.drawImage(0, 0, *image);
    if (border) {
      p.setPen(palette().color(QPalette::Dark));
      p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
  }
};

}  // namespace

struct PictureBox::Data {
  QImage image;
  gdi::HDC dc = 0;
  com::ComPtr<gdi::Picture> picture;
  OLE_COLOR back = 0x8000000F;   // button face
  int presents = 0;
  int clears = 0;

  void clear() {
    image.fill(ToQColor(back));
    if (picture) {
      QPainter p(&image);
      p.drawImage(0, 0, picture->Image());
    }
  }
};

PictureBox::PictureBox(Container* parent, const QString& name)
    : Container(parent, name, new PictureWidget), d_(std::make_unique<Data>()) {
  d_->image = QImage(1, 1, QImage::Format_RGB32);
  d_->image.fill(ToQColor(d_->back));
  // The DC refers to the image object, which stays the same object when its size changes.
  d_->dc = gdi::CreateImageDC(&d_->image);
  auto* w = static_cast<PictureWidget*>(widget_);
  w->image = &d_->image;
  w->setAttribute(Qt::WA_OpaquePaintEvent);
}

PictureBox::~PictureBox() {
  if (d_ && d_->dc) gdi::ReleaseImageDC(d_->dc);
}

void PictureBox::applyGeometry() {
  Control::applyGeometry();
  const int w = std::clamp(widget_->width(), 1, kMaxSurfacePixels);
  const int h = std::clamp(widget_->height(), 1, kMaxSurfacePixels);
  if (d_->image.width() == w && d_->image.height() == h) return;
  // What is drawn stays where it still fits; new room takes the background.
  QImage next(w, h, QImage::Format_RGB32);
  next.fill(ToQColor(d_->back));
  {
    QPainter p(&next);
    p.drawImage(0, 0, d_->image);
  }
  d_->image = std::move(next);
}

gdi::HDC PictureBox::hDC() const { return d_->dc; }

void PictureBox::Refresh() {
  ++d_->presents;
  // The toolkit paints every surface refreshed by one handler in one pass when the handler
  // returns, so a layout pass that refreshes many pieces shows them together, once.
  widget_->update();
}

void PictureBox::Cls() {
  ++d_->clears;
  d_->clear();
  widget_->update();
}

com::ComPtr<gdi::Picture> PictureBox::Picture() const { return d_->picture; }

void PictureBox::setPicture(const com::ComPtr<gdi::Picture>& p) {
  d_->picture = p;
  if (p) {
    QPainter painter(&d_->image);
    painter.drawImage(0, 0, p->Image());
  }
  widget_->update();
}

OLE_COLOR PictureBox::BackColor() const { return d_->back; }
void PictureBox::setBackColor(OLE_COLOR c) {
  d_->back = c;
  // The runtime clears the surface when its background colour is set; that is no Cls.
  d_->clear();
  widget_->update();
}
void PictureBox::setBorder(bool b) {
  static_cast<PictureWidget*>(widget_)->border = b;
  widget_->update();
}
int PictureBox::PresentCount() const { return d_->presents; }
int PictureBox::ClearCount() const { return d_->clears; }

// ---------------------------------------------------------------------------------------------
// UserControl

// Watches the pieces of a component's surface: any move, resize, show or hide of one changes
// which part of the surface takes the mouse.
class MaskWatcher : public QObject {
 public:
  explicit MaskWatcher(UserControl* u) : owner(u) {}
  UserControl* owner;

  bool eventFilter(QObject* watched, QEvent* e) override {
    switch (e->type()) {
      case QEvent::Move:
      case QEvent::Resize:
      case QEvent::ShowToParent:
      case QEvent::HideToParent:
      case QEvent::Show:
      case QEvent::Hide:
        if (watched != owner->widget()) owner->UpdateMask();
        break;
      case QEvent::ChildAdded:
      case QEvent::ChildRemoved:
        if (watched == owner->widget()) {
          auto* ce = static_cast<QChildEvent*>(e);
          if (ce->child()->isWidgetType()) {
            if (e->type() == QEvent::ChildAdded) ce->child()->installEventFilter(this);
            owner->UpdateMask();
          }
        }
        break;
      default:
        break;
    }
    return false;
  }
};

UserControl::UserControl(Container* parent, const QString& name) : Container(parent, name, new QWidget) {
  widget_->setAutoFillBackground(false);
  widget_->setAttribute(Qt::WA_NoSystemBackground);
  auto* w = new MaskWatcher(this);
  watcher_ = w;
  widget_->installEventFilter(w);
  UpdateMask();
}

UserControl::~UserControl() {
  dying_ = true;
  if (widget_) {
    widget_->removeEventFilter(watcher_);
    for (QObject* c : widget_->children()) c->removeEventFilter(watcher_);
  }
  delete watcher_;
  watcher_ = nullptr;
}

std::int16_t UserControl::MousePointer() const { return pointer_; }
void UserControl::setMousePointer(std::int16_t shape) {
  // The pieces inherit the surface's pointer: one setting for all of them.
  ApplyPointer(widget_, shape);
  pointer_ = shape;
}

void UserControl::UpdateMask() {
  if (dying_ || !widget_) return;
  QRegion r;
  for (QObject* o : widget_->children()) {
    auto* w = qobject_cast<QWidget*>(o);
    if (w && !w->isWindow() && !w->isHidden()) r += w->geometry();
  }
  if (r.isEmpty()) {
    // An empty mask means no mask at all to the toolkit; a region outside the surface means
    // that nothing of it takes the mouse.
    r = QRegion(-2, -2, 1, 1);
  }
  widget_->setMask(r);
}

}  // namespace platform::forms
