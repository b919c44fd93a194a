// Top-level forms: the outer rectangle in twips on the real window, window state, background,
// icon, pointer, activation, and the form as a late-bound object for the components it hosts.
#include "forms_internal.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace platform::forms {

namespace {

class FormWidget : public QWidget {
 public:
  Form::Impl* impl = nullptr;

 protected:
  void paintEvent(QPaintEvent* e) override {
    QPainter p(this);
    const QColor back = ToQColor(impl->back);
    // The background picture is drawn unscaled at the top-left corner of the client area.
    const QImage* picture = impl->picture ? &impl->picture->Image() : nullptr;
    // One rectangle of the region at a time: the region leaves out the opaque controls, and under
    // a clip of that shape the toolkit hands every fill and copy to a pool of threads (six of them
    // woken, and kept, for a window of this size). Under a clip of one rectangle it fills and
    // copies directly. The pixels are the same.
    for (const QRect& r : e->region()) {
      p.setClipRect(r);
      p.fillRect(r, back);
      if (picture) {
        const QRect part = r & picture->rect();
        if (!part.isEmpty()) p.drawImage(part.topLeft(), *picture, part);
      }
    }
  }
};

// A form is a window to a screen reader, announced by its caption, as the toolkit's own windows
// are; the toolkit would call a window made of a plain widget a filler of no kind.
QAccessibleInterface* FormAccessibleFactory(const QString&, QObject* o) {
  if (auto* w = dynamic_cast<FormWidget*>(o)) return new QAccessibleWidget(w, QAccessible::Window);
  return nullptr;
}

// The form's outer rectangle, the window with the window manager's frame around it. The toolkit's
// measure of the frame holds only where the window manager states the frame (FrameExtentsStated):
// elsewhere, while a report of an earlier request is in, it gives the window the frame's newer
// size, and a late report would read as the last request's. A borderless window of such a
// window manager has no frame.
QRect OuterRect(const QWidget* w) {
  if ((w->windowFlags() & Qt::FramelessWindowHint) && !FrameExtentsStated(w)) return w->geometry();
  return w->frameGeometry();
}

// Off a scale of 1 the toolkit's coordinates are each screen's own pixels scaled about that screen's
// top-left corner: they jump where one screen meets the next (two screens side by side at 1.5 leave
// a gap of a third of the first screen between them), and the toolkit takes a window's rectangle on
// the screen that holds its centre. A form's Left and Top run on across the screens, as the
// screens' pixels do, scaled by the ratio alone; at a scale of 1, or on a screen at the desktop's
// corner, the two are the same.
static QPointF ScreenOffset(const QScreen* s) {
  if (!s) return QPointF();
  return QPointF(s->geometry().topLeft()) * (1.0 - 1.0 / s->devicePixelRatio());
}

static QPoint Rounded(QPointF p) {
  return QPoint(static_cast<int>(std::lround(p.x())), static_cast<int>(std::lround(p.y())));
}

}  // namespace

QPoint DesktopFromToolkit(QPoint p, const QScreen* s) { return Rounded(QPointF(p) - ScreenOffset(s)); }

QPoint ToolkitFromDesktop(QPoint p, const QScreen* s) { return Rounded(QPointF(p) + ScreenOffset(s)); }

namespace {

// The screen the toolkit will take a rectangle at this place of the desktop on: the one that holds
// its centre, or else the window's own.
static const QScreen* ScreenForDesktopRect(const QRect& r, const QScreen* own) {
  const auto screens = QGuiApplication::screens();
  if (screens.size() < 2) return own;
  for (const QScreen* s : screens) {
    const qreal ratio = s->devicePixelRatio();
    const QPointF corner = s->geometry().topLeft();
    const QRectF native(corner, QSizeF(s->geometry().size()) * ratio);
    if (native.contains(QPointF(r.center()) * ratio)) return s;
  }
  return own;
}

std::vector<Form*>& AllForms() {
  static std::vector<Form*> forms;
  return forms;
}

// The form of this program that was activated last; Activate fires only when another one (or
// none) was before, as the runtime does: coming back from another program is no activation.
Form* g_lastActive = nullptr;

enum : DISPID {
  kLeft = 1, kTop, kWidth, kHeight, kScaleWidth, kScaleHeight, kWindowState, kBackColor, kIcon,
  kHWnd, kMousePointer, kCaption, kVisible,
};

const com::InterfaceDesc& FormInterface() {
  using com::MemberDesc;
  using com::MemberKind;
  constexpr auto G = com::DISPATCH_PROPERTYGET;
  constexpr auto GP = com::DISPATCH_PROPERTYGET | com::DISPATCH_PROPERTYPUT;
  constexpr auto GPR = com::DISPATCH_PROPERTYGET | com::DISPATCH_PROPERTYPUT | com::DISPATCH_PROPERTYPUTREF;
  static const com::InterfaceDesc desc{
      "Form",
      com::MakeGuid(0x6b1f3a20, 0x5c7e, 0x4d21, 0x9a, 0x3e, 0x2f, 0x41, 0x0c, 0x77, 0xd5, 0x19),
      com::TYPEFLAG_FDISPATCHABLE,
      {
          MemberDesc{"Left", kLeft, MemberKind::Property, GP, com::VT_R4, {}},
          MemberDesc{"Top", kTop, MemberKind::Property, GP, com::VT_R4, {}},
          MemberDesc{"Width", kWidth, MemberKind::Property, GP, com::VT_R4, {}},
          MemberDesc{"Height", kHeight, MemberKind::Property, GP, com::VT_R4, {}},
          MemberDesc{"ScaleWidth", kScaleWidth, MemberKind::Property, G, com::VT_R4, {}},
          MemberDesc{"ScaleHeight", kScaleHeight, MemberKind::Property, G, com::VT_R4, {}},
          MemberDesc{"WindowState", kWindowState, MemberKind::Property, GP, com::VT_I2, {}},
          MemberDesc{"BackColor", kBackColor, MemberKind::Property, GP, com::VT_I4, {}},
          MemberDesc{"Icon", kIcon, MemberKind::Property, GPR, com::VT_DISPATCH, {}},
          MemberDesc{"hWnd", kHWnd, MemberKind::Property, G, com::VT_I4, {}},
          MemberDesc{"MousePointer", kMousePointer, MemberKind::Property, GP, com::VT_I2, {}},
          MemberDesc{"Caption", kCaption, MemberKind::Property, GP, com::VT_BSTR, {}},
          MemberDesc{"Visible", kVisible, MemberKind::Property, GP, com::VT_BOOL, {}},
      }};
  return desc;
}

}  // namespace

// The form as a late-bound object. It outlives its form when a component still holds it; then
// every access fails with "Object required".
class FormDispatch : public com::IDispatch, public com::RefCounted {
 public:
  explicit FormDispatch(Form* f) : form(f), dispatcher_(FormInterface()) {
    auto need = [this]() -> Form& {
      if (!form) throw Error(CTL_E_OBJECTREQUIRED, "Object required: the form is gone");
      return *form;
    };
    auto isPut = [](std::uint16_t flags) {
      return (flags & (com::DISPATCH_PROPERTYPUT | com::DISPATCH_PROPERTYPUTREF)) != 0;
    };
    auto single = [=, this](DISPID id, float (Form::*get)() const, void (Form::*put)(float)) {
      dispatcher_.on(id, [=](std::uint16_t flags, com::DispParams& args, com::Variant* result) {
        Form& f = need();
        if (isPut(flags) && put)
          (f.*put)(args.back().deref().toR4());
        else if (result)
          *result = com::Variant::R4((f.*get)());
      });
    };
    single(kLeft, &Control::Left, &Form::setLeft);
    single(kTop, &Control::Top, &Form::setTop);
    single(kWidth, &Control::Width, &Form::setWidth);
    single(kHeight, &Control::Height, &Form::setHeight);
    single(kScaleWidth, &Form::ScaleWidth, nullptr);
    single(kScaleHeight, &Form::ScaleHeight, nullptr);
    dispatcher_.on(kWindowState, [=](std::uint16_t flags, com::DispParams& args, com::Variant* r) {
      Form& f = need();
      if (isPut(flags)) f.setWindowState(args.back().deref().toI2());
      else if (r) *r = com::Variant::I2(f.WindowState());
    });
    dispatcher_.on(kBackColor, [=](std::uint16_t flags, com::DispParams& args, com::Variant* r) {
      Form& f = need();
      if (isPut(flags)) f.setBackColor(args.back().deref().toColor());
      else if (r) *r = com::Variant::Color(f.BackColor());
    });
    dispatcher_.on(kIcon, [=](std::uint16_t flags, com::DispParams& args, com::Variant* r) {
      Form& f = need();
      if (isPut(flags)) {
        const com::Variant& v = args.back().deref();
        if (v.vt() == com::VT_EMPTY || (v.vt() == com::VT_DISPATCH && !v.dispatch())) {
          f.setIcon(nullptr);
          return;
        }
        gdi::Picture* p = v.vt() == com::VT_DISPATCH ? gdi::Picture::FromDispatch(v.dispatch().get()) : nullptr;
        if (!p) throw Error(CTL_E_INVALIDPICTURE, "Invalid picture: Icon");
        f.setIcon(com::ComPtr<gdi::Picture>(p));
      } else if (r) {
        com::ComPtr<gdi::Picture> icon = f.Icon();
        *r = com::Variant::Dispatch(com::ComPtr<com::IDispatch>(icon.get()));
      }
    });
    dispatcher_.on(kHWnd, [=](std::uint16_t, com::DispParams&, com::Variant* r) {
      if (r) *r = com::Variant::I4(need().hWnd());
    });
    dispatcher_.on(kMousePointer, [=](std::uint16_t flags, com::DispParams& args, com::Variant* r) {
      Form& f = need();
      if (isPut(flags)) f.setMousePointer(args.back().deref().toI2());
      else if (r) *r = com::Variant::I2(f.MousePointer());
    });
    dispatcher_.on(kCaption, [=](std::uint16_t flags, com::DispParams& args, com::Variant* r) {
      Form& f = need();
      if (isPut(flags)) f.setCaption(args.back().deref().toStr());
      else if (r) *r = com::Variant::Str(f.Caption());
    });
    dispatcher_.on(kVisible, [=](std::uint16_t flags, com::DispParams& args, com::Variant* r) {
      Form& f = need();
      if (isPut(flags)) f.setVisible(args.back().deref().toBool());
      else if (r) *r = com::Variant::Bool(f.Visible());
    });
  }

  HRESULT QueryInterface(const com::IID& iid, void** out) override {
    if (!out) return E_POINTER;
    if (iid == com::IID_IUnknown || iid == com::IID_IDispatch) {
      *out = static_cast<com::IDispatch*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  std::uint32_t AddRef() override { return AddRefImpl(); }
  std::uint32_t Release() override { return ReleaseImpl(); }
  HRESULT GetTypeInfo(com::ITypeInfo** out) override { return dispatcher_.GetTypeInfo(out); }
  HRESULT GetIDsOfNames(const QString& name, DISPID* id) override { return dispatcher_.GetIDsOfNames(name, id); }
  HRESULT Invoke(DISPID id, std::uint16_t flags, com::DispParams& params, com::Variant* result,
                 com::ExcepInfo* excep) override {
    return dispatcher_.Invoke(id, flags, params, result, excep);
  }

  Form* form;

 private:
  com::Dispatcher dispatcher_;
};

// ---------------------------------------------------------------------------------------------

Form::Form(const QString& name) : Container(nullptr, name, new FormWidget), impl_(std::make_unique<Impl>()) {
  auto* w = static_cast<FormWidget*>(widget_);
  w->impl = impl_.get();
  w->setAttribute(Qt::WA_OpaquePaintEvent);
  static const bool accessible = (QAccessible::installFactory(FormAccessibleFactory), true);
  (void)accessible;
  w->setWindowTitle(name);
  w->setWindowIconText(name);
  impl_->dispatch = com::ComPtr<FormDispatch>(new FormDispatch(this));
  const QSize s = OuterRect(w).size();
  storeGeometry(0, 0, PixelsToTwipsX(s.width()), PixelsToTwipsY(s.height()));
  AllForms().push_back(this);
}

Form::~Form() {
  auto& all = AllForms();
  all.erase(std::remove(all.begin(), all.end(), this), all.end());
  if (g_lastActive == this) g_lastActive = nullptr;
  impl_->dispatch->form = nullptr;
  ReleaseComponents(*impl_);
}

std::vector<Form*> Form::Forms() { return AllForms(); }

void Form::applyGeometry() {
  const QRect outer = OuterRect(widget_);
  const QRect inner = widget_->geometry();
  const int dw = outer.width() - inner.width();
  const int dh = outer.height() - inner.height();
  // Before a framed window is first shown, the window manager has not framed it yet: the size
  // is taken as if there were no frame and fitted again once the frame is there.
  impl_->frameUnknown = !widget_->isVisible() && !(widget_->windowFlags() & Qt::FramelessWindowHint);
  impl_->syncing = true;
  // Left and Top untouched: the system chooses where a new window goes.
  const QSize size(std::max(0, TwipsToPixelsX(Width()) - dw), std::max(0, TwipsToPixelsY(Height()) - dh));
  if (impl_->positionSet) {
    const QPoint at(TwipsToPixelsX(Left()), TwipsToPixelsY(Top()));
    widget_->move(ToolkitFromDesktop(at, ScreenForDesktopRect(QRect(at, outer.size()), widget_->screen())));
  }
  widget_->resize(size);
  // The toolkit keeps the rectangle twice, for the widget and for its window, and a report reaches
  // the window before the widget. Between the two, a move or a resize of the widget goes out with
  // the window's other half, an earlier position or size that would then stay: the window is sent
  // the widget's whole rectangle.
  if (QWindow* handle = widget_->isVisible() ? widget_->windowHandle() : nullptr) {
    if (handle->geometry() != widget_->geometry()) handle->setGeometry(widget_->geometry());
  }
  impl_->syncing = false;
  noteRequest(outer, size);
}

namespace {
qint64 Now() {
  static QElapsedTimer clock;
  if (!clock.isValid()) clock.start();
  return clock.elapsed();
}
// A request the window system has not reported back within this time is taken as settled.
constexpr qint64 kRequestAge = 2000;
constexpr int kReasksAtMost = 8;
// How long after a request has settled the form takes the window system's last report for good.
constexpr qint64 kSettleMargin = 100;
}  // namespace

void RequestLog::Values::insert(int x) {
  const auto at = std::lower_bound(v.begin(), v.end(), x);
  if (at == v.end() || *at != x) v.insert(at, x);
}

bool RequestLog::Values::hasNear(int x, int slack) const {
  const auto at = std::lower_bound(v.begin(), v.end(), x - slack);
  return at != v.end() && *at <= x + slack;
}

void RequestLog::take(const QRect& r) {
  x_.insert(r.x());
  y_.insert(r.y());
  width_.insert(r.width());
  height_.insert(r.height());
}

void RequestLog::start(const QRect& before) {
  clear();
  take(before);
}

void RequestLog::add(const QRect& asked) {
  any_ = true;
  last_ = asked;
  take(asked);
}

void RequestLog::clear() {
  any_ = false;
  last_ = QRect();
  for (Values* c : {&x_, &y_, &width_, &height_}) c->v.clear();
}

bool RequestLog::knows(const QRect& g, int slack) const {
  return x_.hasNear(g.x(), slack) && y_.hasNear(g.y(), slack) && width_.hasNear(g.width(), slack) &&
         height_.hasNear(g.height(), slack);
}

void Form::noteRequest(const QRect& before, const QSize& size) {
  auto& req = impl_->requested;
  if (!widget_->isVisible() || impl_->frameUnknown) {
    req.clear();
    return;
  }
  const qint64 now = Now();
  if (!req.empty() && now - impl_->requestedAt > kRequestAge) req.clear();
  const QRect asked = OuterRect(widget_);
  // The last request asked again is no new one.
  if (!req.empty() && asked == req.last() && asked != before) return;
  impl_->reasked = 0;
  if (asked == before) {
    // The toolkit sends nothing for a rectangle it believes the window has. While earlier requests
    // are outstanding it may believe so wrongly (from a late report of one of them), and the
    // window would end where the last of them puts it: ask again.
    if (req.empty() || req.last() == asked) return;
    impl_->syncing = true;
    widget_->resize(size + QSize(1, 0));
    req.add(OuterRect(widget_));
    widget_->resize(size);
    impl_->syncing = false;
  } else if (req.empty()) {
    req.start(before);
  }
  req.add(asked);
  impl_->requestedAt = now;
  // Once the requests have settled, the form makes sure it is where the window is. A timer already
  // running is left to run: when it fires it waits on for the requests made since.
  if (!impl_->settle) {
    impl_->settle = new QTimer(widget_);
    impl_->settle->setSingleShot(true);
    QObject::connect(impl_->settle, &QTimer::timeout, widget_, [this] { settleWithWindowSystem(); });
  }
  if (!impl_->settle->isActive()) impl_->settle->start(static_cast<int>(kRequestAge + kSettleMargin));
}

// At a fractional device pixel ratio (1.25, 1.5) the toolkit's pixels are not the screen's: a
// rectangle goes to the screen's pixels and comes back one pixel off in places (446 px wide at
// 1.5 comes back 445). No change the screen makes is smaller than that pixel, so a reported
// coordinate that far from one asked for is the one asked for.
static int ReportSlack(const QWidget* w) {
  const qreal ratio = w->devicePixelRatioF();
  return ratio == std::floor(ratio) ? 0 : 1;
}

static bool Near(const QRect& a, const QRect& b, int slack) {
  return std::abs(a.x() - b.x()) <= slack && std::abs(a.y() - b.y()) <= slack &&
         std::abs(a.width() - b.width()) <= slack && std::abs(a.height() - b.height()) <= slack;
}

bool Form::isLateReport(const QRect& g) {
  auto& req = impl_->requested;
  if (req.empty()) return false;
  if (Now() - impl_->requestedAt > kRequestAge) {
    req.clear();
    return false;
  }
  // The report of the last request is the window's rectangle; the requests are kept, since
  // reports of earlier ones may still come after it.
  const int slack = ReportSlack(widget_);
  if (Near(g, req.last(), slack)) {
    // The window manager has caught up: late reports still to come may be answered again.
    impl_->reasked = 0;
    return false;
  }
  // A late report carries, in each coordinate, a value of the rectangle before the requests or of
  // one of them; anything else is a change of the window system's own.
  if (req.knows(g, slack)) return true;
  req.clear();
  return false;
}

// A rectangle the window system reported is the form's: the user, the window manager or a change
// of window state moved or sized the window. The stored twips stay where they still give the same
// pixels; taking the toolkit's pixel off as a change would shrink the window a little at every
// step of a border drag (ReportSlack).
void Form::takeReported(const QRect& reported) {
  const int slack = ReportSlack(widget_);
  const QRect g(DesktopFromToolkit(reported.topLeft(), widget_->screen()), reported.size());
  auto moved = [slack](int stored, int reported) { return std::abs(stored - reported) > slack; };
  float l = Left(), t = Top(), w = Width(), h = Height();
  if (moved(TwipsToPixelsX(l), g.x())) l = PixelsToTwipsX(g.x());
  if (moved(TwipsToPixelsY(t), g.y())) t = PixelsToTwipsY(g.y());
  if (moved(TwipsToPixelsX(w), g.width())) w = PixelsToTwipsX(g.width());
  if (moved(TwipsToPixelsY(h), g.height())) h = PixelsToTwipsY(g.height());
  storeGeometry(l, t, w, h);
}

// Some time after the last request the requests are settled, and the window is where the window
// system last put it. A report taken for a late one since stands: asked again up to its limit, a
// window manager that still has the window elsewhere keeps it there. And a window manager may keep
// the window elsewhere than asked without a word (metacity, keeping a window on the screen, leaves
// a window that is already at the screen's edge where it is, and the toolkit's widget goes on
// having it where it was asked to be): the server is asked where the window is.
void Form::settleWithWindowSystem() {
  auto& req = impl_->requested;
  if (req.empty()) return;
  const qint64 age = Now() - impl_->requestedAt;
  if (age <= kRequestAge) {
    impl_->settle->start(static_cast<int>(kRequestAge - age + kSettleMargin));
    return;
  }
  req.clear();
  impl_->reasked = 0;
  if (!widget_->isVisible() || WindowState() != 0 || impl_->frameUnknown) return;
  QPoint at;
  if (ServerPositionOf(widget_, &at) && at != widget_->geometry().topLeft()) {
    // The widget is put where the window is; the request for it changes nothing on the screen.
    impl_->syncing = true;
    widget_->setGeometry(QRect(at, widget_->size()));
    impl_->syncing = false;
  }
  takeReported(OuterRect(widget_));
}

QPoint FormClientOrigin(const Form& f) {
  const QWidget* w = f.widget();
  return ToolkitFromDesktop(QPoint(TwipsToPixelsX(f.Left()), TwipsToPixelsY(f.Top())), w->screen()) +
         (w->geometry().topLeft() - OuterRect(w).topLeft());
}

bool FormAwaitsWindowSystem(const Form& f) { return !f.internals().requested.empty(); }

// A form window's request log, when it holds requests (nullptr for a window that is no form's).
static RequestLog* RequestsOf(const QWidget* window) {
  const auto* form = dynamic_cast<const FormWidget*>(window);
  if (!form || !form->impl || form->impl->requested.empty()) return nullptr;
  return &form->impl->requested;
}

// The outer rectangle, with the frame the window has now, of a client area at this rectangle.
static QRect OuterOfClient(const QWidget* window, const QRect& client) {
  const QRect outer = OuterRect(window);
  const QRect inner = window->geometry();
  return QRect(client.topLeft() - (inner.topLeft() - outer.topLeft()), client.size() + (outer.size() - inner.size()));
}

bool FormAskedFor(const QWidget* window, const QRect& client) {
  const RequestLog* req = RequestsOf(window);
  return req && req->knows(OuterOfClient(window, client), ReportSlack(window));
}

void FormWindowReported(QWidget* window, const QRect& client) {
  const RequestLog* req = RequestsOf(window);
  if (req && Near(OuterOfClient(window, client), req->last(), ReportSlack(window)))
    static_cast<FormWidget*>(window)->impl->reasked = 0;
}

bool FormLastAskedAt(const QWidget* window, const QPoint& client) {
  const RequestLog* req = RequestsOf(window);
  if (!req) return false;
  const QPoint at = OuterOfClient(window, QRect(client, window->size())).topLeft();
  const int slack = ReportSlack(window);
  return std::abs(req->last().x() - at.x()) <= slack && std::abs(req->last().y() - at.y()) <= slack;
}

static void RefuseIfNotNormal(const Form& f) {
  if (f.WindowState() != 0)
    throw Error(hr(0x800A0180), "A form can't be moved or sized while minimized or maximized");
}

void Form::setLeft(float v) {
  RefuseIfNotNormal(*this);
  impl_->positionSet = true;
  Control::setLeft(v);
}
void Form::setTop(float v) {
  RefuseIfNotNormal(*this);
  impl_->positionSet = true;
  Control::setTop(v);
}
void Form::setWidth(float v) {
  RefuseIfNotNormal(*this);
  Control::setWidth(v);
}
void Form::setHeight(float v) {
  RefuseIfNotNormal(*this);
  Control::setHeight(v);
}

float Form::ScaleWidth() const { return PixelsToTwipsX(widget_->width()); }
float Form::ScaleHeight() const { return PixelsToTwipsY(widget_->height()); }

void Form::setClientSize(float widthTwips, float heightTwips) {
  if (!(widthTwips >= 0) || !(heightTwips >= 0))
    throw Error(CTL_E_INVALIDPROPERTYVALUE, "Invalid property value: client size");
  widget_->resize(TwipsToPixelsX(widthTwips), TwipsToPixelsY(heightTwips));
  const QSize outer = OuterRect(widget_).size();
  storeGeometry(Left(), Top(), PixelsToTwipsX(outer.width()), PixelsToTwipsY(outer.height()));
}

bool Form::widgetEvent(QEvent* e) {
  switch (e->type()) {
    case QEvent::Move:
    case QEvent::Resize: {
      if (impl_->syncing) break;
      if (impl_->frameUnknown && widget_->isVisible() && WindowState() == 0 &&
          OuterRect(widget_).size() != widget_->size()) {
        applyGeometry();   // the stored outer rectangle, now with the frame inside it
        break;
      }
      // The user, the window manager or a change of window state moved or sized the window:
      // keep the stored twips where they still give the same pixels, take the new ones elsewhere.
      const QRect g = OuterRect(widget_);
      // A late report of an earlier request changes nothing: the form is where it was put last.
      // The toolkit has taken it as the window's rectangle, though, and would draw and measure
      // the window by it: it is asked for the last rectangle again.
      if (isLateReport(g)) {
        // A window manager that keeps answering with an earlier rectangle is not asked for ever.
        if (impl_->reasked < kReasksAtMost) {
          ++impl_->reasked;
          applyGeometry();
        }
        break;
      }
      takeReported(g);
      break;
    }
    case QEvent::WindowActivate:
      if (g_lastActive != this) {
        g_lastActive = this;
        Guarded([&] { Raise(Activate); });
      }
      break;
    case QEvent::Close:
      impl_->unloaded = true;
      storeGeometry(Left(), Top(), Width(), Height());
      break;
    case QEvent::Hide:
      // Minimising hides the window on the system's side only; the form stays Visible.
      if (!e->spontaneous()) Control::setVisible(false);
      break;
    default:
      break;
  }
  return Control::widgetEvent(e);
}

// When the screens change (a monitor added or taken away, a screen resized), the window manager
// moves windows of its own accord, to keep them on what is left: a report after that is where the
// window is, even where its coordinates are ones the form asked for lately (a window moved back
// onto the first monitor to a place a drag had passed). The requests are forgotten.
static void ForgetRequestsOnScreenChanges() {
  static QPointer<QGuiApplication> watched;
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  if (!app || watched == app) return;
  watched = app;
  auto forget = [] {
    for (Form* f : AllForms()) {
      f->internals().requested.clear();
      f->internals().reasked = 0;
    }
  };
  auto watch = [app, forget](QScreen* s) { QObject::connect(s, &QScreen::geometryChanged, app, forget); };
  for (QScreen* s : QGuiApplication::screens()) watch(s);
  QObject::connect(app, &QGuiApplication::screenAdded, app, [watch, forget](QScreen* s) {
    watch(s);
    forget();
  });
  QObject::connect(app, &QGuiApplication::screenRemoved, app, forget);
}

void Form::Show() {
  impl_->unloaded = false;
  ForgetRequestsOnScreenChanges();
  if (!impl_->loadFired) {
    impl_->loadFired = true;
    Raise(Load);
    // Load may end the program or unload the form; then it is never shown.
    if (impl_->unloaded) return;
  }
  if (impl_->withdrawing) {
    WaitUntilWithdrawn(widget_);
    impl_->withdrawing = false;
  }
  WatchResizeReports();
  Control::setVisible(true);
  SetSkipTaskbarHint(widget_, !impl_->showInTaskbar);
  switch (impl_->pendingState) {
    case 1: widget_->showMinimized(); break;
    case 2:
      widget_->showMaximized();
      // Becomes the active window as a normal one does (see below).
      widget_->activateWindow();
      break;
    default:
      // A window hidden while minimised or maximised still carries that state; shown as a normal
      // window, it must come back as one.
      if (widget_->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen))
        widget_->setWindowState(widget_->windowState() &
                                ~(Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen));
      widget_->show();
      // A form that is shown becomes the active window, as the runtime's forms do. Window managers
      // do not focus a new window kept out of the taskbar by themselves (openbox), so ask.
      widget_->activateWindow();
      break;
  }
  impl_->pendingState = 0;
}

void Form::Hide() {
  if (widget_->isVisible()) {
    WaitUntilTakenIn(widget_);
    impl_->withdrawing = true;
    // Hidden, the form keeps its window state: it reads back, and shows again, as it was.
    impl_->pendingState = WindowState();
  }
  Control::setVisible(false);
  widget_->hide();
  // A window manager that has just changed the window's frame may still map it again after this
  // hiding (see WaitUntilWithdrawn): the form would stay on the screen, hidden. Such a hiding is
  // seen through at once.
  if (impl_->reframed) {
    impl_->reframed = false;
    WaitUntilWithdrawn(widget_);
    impl_->withdrawing = false;
  }
}

void Form::setVisible(bool v) {
  if (v)
    Show();
  else
    Hide();
}

void Form::Unload() {
  if (widget_->isVisible()) {
    WaitUntilTakenIn(widget_);
    impl_->withdrawing = true;
  }
  impl_->unloaded = true;
  Control::setVisible(false);
  widget_->close();
}

std::int16_t Form::WindowState() const {
  if (!widget_->isVisible()) return impl_->pendingState;
  const Qt::WindowStates s = widget_->windowState();
  if (s & Qt::WindowMinimized) return 1;
  if (s & (Qt::WindowMaximized | Qt::WindowFullScreen)) return 2;
  return 0;
}

void Form::setWindowState(std::int16_t state) {
  if (state < 0 || state > 2) throw Error(CTL_E_INVALIDPROPERTYVALUE, "Invalid property value: WindowState");
  if (!widget_->isVisible()) {
    impl_->pendingState = state;
    return;
  }
  const std::int16_t before = WindowState();
  const QSize sizeBefore = widget_->size();
  // Minimised, the window keeps the size it had (normal or maximised) and gets it back; only
  // leaving or entering the maximised state changes its size.
  const bool wasMaximized = (widget_->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) != 0;
  if (state == 2 && !wasMaximized) impl_->normalSize = sizeBefore;
  // The size the window manager is to give: the work area of the window's screen less the frame,
  // or back the size from before maximising. None is known for a window maximised before it was
  // shown.
  QSize target;
  if (state == 2) {
    if (const QScreen* screen = widget_->screen())
      target = screen->availableGeometry().size() - (OuterRect(widget_).size() - widget_->size());
  } else if (state == 0) {
    target = impl_->normalSize;
    impl_->normalSize = QSize();
  }
  switch (state) {
    case 0: widget_->showNormal(); break;
    case 1: widget_->showMinimized(); break;
    case 2: widget_->showMaximized(); break;
  }
  // A window manager carries out maximise and restore on its own time, but a state set here takes
  // effect at once: whoever sets it reads the new size next (the skin lays itself out for it). So
  // wait, bounded, for the window to take its new size, letting no user input in meanwhile.
  // Some window managers (fluxbox) maximise or restore one direction after the other, and the
  // first size reported is only half way: the wait goes on until the window has the size it is to
  // get, or, where that is not the one foreseen, until the window manager stops changing it.
  // Other events still come in during the wait (the program's timers, the window system's close
  // and activation): a handler of one of them may destroy this form, and then the wait ends
  // without touching it again.
  if (state != 1 && before != state && wasMaximized != (state == 2) && widget_->size() == sizeBefore) {
    const QPointer<QWidget> window(widget_);
    const int slack = ReportSlack(widget_);
    constexpr qint64 kQuiet = 200;   // ms without a change: the window manager is done
    QSize last = sizeBefore;
    QElapsedTimer sinceChange;
    sinceChange.start();
    auto done = [&] {
      const QSize now = window->size();
      if (now != last) {
        last = now;
        sinceChange.restart();
      }
      if (now == sizeBefore) return false;
      if (target.isValid() && std::abs(now.width() - target.width()) <= slack &&
          std::abs(now.height() - target.height()) <= slack)
        return true;
      return !target.isValid() || sinceChange.elapsed() >= kQuiet;
    };
    QTimer deadline, tick;
    deadline.setSingleShot(true);
    deadline.start(1000);
    tick.start(20);   // wakes the wait to see how long the size has stayed
    while (deadline.isActive() && window && !done())
      QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents);
  }
}

OLE_COLOR Form::BackColor() const { return impl_->back; }
void Form::setBackColor(OLE_COLOR c) {
  impl_->back = c;
  QPalette p = widget_->palette();
  p.setColor(QPalette::Window, ToQColor(c));
  widget_->setPalette(p);
  widget_->update();
}

com::ComPtr<gdi::Picture> Form::Icon() const { return impl_->icon; }
void Form::setIcon(const com::ComPtr<gdi::Picture>& p) {
  impl_->icon = p;
  widget_->setWindowIcon(p ? QIcon(QPixmap::fromImage(p->Image())) : QIcon());
}

com::ComPtr<gdi::Picture> Form::Picture() const { return impl_->picture; }
void Form::setPicture(const com::ComPtr<gdi::Picture>& p) {
  impl_->picture = p;
  widget_->update();
}

std::int16_t Form::MousePointer() const { return impl_->pointer; }
void Form::setMousePointer(std::int16_t shape) {
  ApplyPointer(widget_, shape);
  impl_->pointer = shape;
}

QString Form::Caption() const { return widget_->windowTitle(); }
void Form::setCaption(const QString& s) {
  widget_->setWindowTitle(s);
  // One caption, minimised or not: the toolkit names a minimised window (to a screen reader, and
  // its icon name to a taskbar or task switcher) by its icon text, empty unless set.
  widget_->setWindowIconText(s);
}

void Form::setBorderless(bool b) {
  Qt::WindowFlags flags = widget_->windowFlags();
  flags.setFlag(Qt::FramelessWindowHint, b);
  if (flags == widget_->windowFlags()) return;
  if (QWindow* handle = widget_->isVisible() ? widget_->windowHandle() : nullptr) {
    // A shown window changes its frame in place. Changing the widget's flags would hide the window
    // and show it again, and a window manager that withdraws the hidden window late can then drop
    // its states or leave the new mapping unmanaged.
    widget_->overrideWindowFlags(flags);
    handle->setFlags(flags);
    impl_->reframed = true;
    return;
  }
  widget_->setWindowFlags(flags);
}

void Form::setShowInTaskbar(bool b) {
  impl_->showInTaskbar = b;
  if (widget_->isVisible()) SetSkipTaskbarHint(widget_, !b);
}

com::ComPtr<com::IDispatch> Form::Component(const QString& name) const {
  for (const auto& c : impl_->components)
    if (c.name.compare(name, Qt::CaseInsensitive) == 0) return c.object.As<com::IDispatch>(com::IID_IDispatch);
  return nullptr;
}

com::ComPtr<com::IDispatch> Form::Dispatch() const {
  return com::ComPtr<com::IDispatch>(static_cast<com::IDispatch*>(impl_->dispatch.get()));
}

Form* Form::FromDispatch(com::IDispatch* d) {
  auto* fd = dynamic_cast<FormDispatch*>(d);
  return fd ? fd->form : nullptr;
}

void DeliverTrayMouse(gdi::HWND wnd, std::uint32_t mouseMessage) {
  for (Form* f : AllForms()) {
    if (f->hWnd() != wnd) continue;
    if (f->MouseMove) {
      const float x = static_cast<float>(static_cast<double>(mouseMessage) * Screen::TwipsPerPixelX());
      Guarded([&] { f->MouseMove(0, 0, x, 0.0f); });
    }
    return;
  }
}

}  // namespace platform::forms
