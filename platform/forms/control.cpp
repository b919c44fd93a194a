// The screen's twips, the base of every control and the containers that hold them.
#include "forms_internal.h"

#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPalette>
#include <QPointer>
#include <QScreen>

#include <algorithm>
#include <climits>
#include <cmath>

namespace platform::forms {

namespace {

constexpr float kDefaultTwipsPerPixel = 15.0f;

QScreen* PrimaryScreen() {
  return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::primaryScreen()
                                                                      : nullptr;
}

int RoundPixels(double v) {
  if (!std::isfinite(v)) return 0;
  // nearbyint rounds in the current mode, which is to nearest with halves to even.
  const double r = std::nearbyint(v);
  if (r > INT_MAX / 2) return INT_MAX / 2;
  if (r < INT_MIN / 2) return INT_MIN / 2;
  return static_cast<int>(r);
}

}  // namespace

float Screen::TwipsPerPixelX() {
  QScreen* s = PrimaryScreen();
  if (!s || s->logicalDotsPerInchX() <= 0) return kDefaultTwipsPerPixel;
  return static_cast<float>(1440.0 / s->logicalDotsPerInchX());
}

float Screen::TwipsPerPixelY() {
  QScreen* s = PrimaryScreen();
  if (!s || s->logicalDotsPerInchY() <= 0) return kDefaultTwipsPerPixel;
  return static_cast<float>(1440.0 / s->logicalDotsPerInchY());
}

float Screen::Width() {
  QScreen* s = PrimaryScreen();
  return s ? static_cast<float>(s->geometry().width() * static_cast<double>(TwipsPerPixelX())) : 0.0f;
}

float Screen::Height() {
  QScreen* s = PrimaryScreen();
  return s ? static_cast<float>(s->geometry().height() * static_cast<double>(TwipsPerPixelY())) : 0.0f;
}

int TwipsToPixelsX(double twips) { return RoundPixels(twips / Screen::TwipsPerPixelX()); }
int TwipsToPixelsY(double twips) { return RoundPixels(twips / Screen::TwipsPerPixelY()); }
float PixelsToTwipsX(double px) { return static_cast<float>(px * Screen::TwipsPerPixelX()); }
float PixelsToTwipsY(double px) { return static_cast<float>(px * Screen::TwipsPerPixelY()); }

QColor ToQColor(OLE_COLOR c) {
  if (c & 0x80000000u) {
    const QPalette pal = QCoreApplication::instance() && qobject_cast<QApplication*>(QCoreApplication::instance())
                             ? QApplication::palette()
                             : QPalette();
    switch (c & 0xFFu) {
      case 5: return pal.color(QPalette::Base);            // window background
      case 8: return pal.color(QPalette::Text);            // window text
      case 9: return pal.color(QPalette::HighlightedText); // caption text
      case 13: return pal.color(QPalette::Highlight);
      case 14: return pal.color(QPalette::HighlightedText);
      case 16: return pal.color(QPalette::Dark);           // button shadow
      case 17: return pal.color(QPalette::PlaceholderText);// grey text
      case 18: return pal.color(QPalette::ButtonText);
      case 20: return pal.color(QPalette::Light);          // button highlight
      case 15:                                             // button face
      default: return pal.color(QPalette::Button);
    }
  }
  return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

void ApplyPointer(QWidget* w, std::int16_t shape) {
  Qt::CursorShape qt;
  switch (shape) {
    case 0: w->unsetCursor(); return;
    case 1: qt = Qt::ArrowCursor; break;
    case 2: qt = Qt::CrossCursor; break;
    case 3: qt = Qt::IBeamCursor; break;
    case 5: qt = Qt::SizeAllCursor; break;
    case 6: qt = Qt::SizeBDiagCursor; break;   // north-east / south-west
    case 7: qt = Qt::SizeVerCursor; break;     // north-south
    case 8: qt = Qt::SizeFDiagCursor; break;   // north-west / south-east
    case 9: qt = Qt::SizeHorCursor; break;     // west-east
    case 10: qt = Qt::UpArrowCursor; break;
    case 11: qt = Qt::WaitCursor; break;
    case 12: qt = Qt::ForbiddenCursor; break;
    case 13: qt = Qt::BusyCursor; break;
    case 14: qt = Qt::WhatsThisCursor; break;
    case 15: qt = Qt::SizeAllCursor; break;    // four-way move
    default: throw Error(CTL_E_INVALIDPROPERTYVALUE, "Invalid property value: MousePointer");
  }
  w->setCursor(QCursor(qt));
}

// ---------------------------------------------------------------------------------------------
// Control

namespace {

QObject* g_mouseTarget = nullptr;
// The piece that took the last press of any button. The toolkit makes a second press a double
// click by its time and distance from the first alone, wherever the first one went; a double click
// is one only for the piece that took the first press too.
QPointer<QWidget> g_lastPressed;
constexpr char kControlProperty[] = "platform.control";

bool IsMouseEvent(const QEvent* e) {
  switch (e->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
      return true;
    default:
      return false;
  }
}

// The control whose piece `o` is: the nearest control widget at or above it.
const Control* OwnerOf(QObject* o) {
  for (; o; o = o->parent()) {
    const QVariant c = o->property(kControlProperty);
    if (c.isValid()) return static_cast<const Control*>(c.value<void*>());
    if (o->isWidgetType() && static_cast<QWidget*>(o)->isWindow()) break;
  }
  return nullptr;
}

}  // namespace

QObject* MouseEventTarget() { return g_mouseTarget; }

MouseEventScope::MouseEventScope(QObject* receiver, QEvent* e) {
  if (!IsMouseEvent(e)) return;
  active_ = true;
  previous_ = g_mouseTarget;
  g_mouseTarget = receiver;
}

MouseEventScope::~MouseEventScope() {
  if (active_) g_mouseTarget = previous_;
}

bool EventRelay::eventFilter(QObject* watched, QEvent* e) {
  if (watched != control_->widget_) return false;
  if (e->type() == QEvent::FocusIn && static_cast<QFocusEvent*>(e)->reason() != Qt::PopupFocusReason)
    control_->focusArrived();
  return control_->widgetEvent(e);
}

Control::Control(Container* parent, const QString& name, QWidget* widget)
    : widget_(widget), name_(name), parent_(parent) {
  if (parent_) widget_->setParent(parent_->childArea());
  widget_->setObjectName(name);
  // Moves without a button are events of the runtime too.
  widget_->setMouseTracking(true);
  relay_ = new EventRelay(this);
  widget_->installEventFilter(relay_);
  widget_->setProperty(kControlProperty, QVariant::fromValue(static_cast<void*>(this)));
  if (parent_) widget_->show();
}

Control::~Control() {
  if (Form* f = ParentForm(); f && f->internals().focusHolder == this) f->internals().focusHolder = nullptr;
  if (widget_) widget_->removeEventFilter(relay_);
  delete relay_;
  relay_ = nullptr;
  QWidget* w = std::exchange(widget_, nullptr);
  delete w;
}

// The toolkit tells a widget that it lost or got the focus only while its window is active. The
// focus that moves while the window is inactive (a click into another box that reaches the program
// before the window manager's activation, or SetFocus while another window is active) shows only
// once the window is active again, as the new control's focus-in; the control it left was told
// nothing and still counts itself focused. It is told now, before the new control takes the focus,
// in the order a focus move has: the old control's Validate before the new one's GotFocus.
void Control::focusArrived() {
  Form* form = dynamic_cast<Form*>(this);
  if (!form) form = ParentForm();
  if (!form) return;
  Control* before = std::exchange(form->internals().focusHolder, this);
  if (before && before != this) before->focusTakenAway();
}

Form* Control::ParentForm() const {
  for (Container* c = parent_; c; c = c->parent_)
    if (auto* f = dynamic_cast<Form*>(c)) return f;
  return nullptr;
}

static void CheckSize(float v, const char* what) {
  if (!std::isfinite(v) || v < 0)
    throw Error(CTL_E_INVALIDPROPERTYVALUE, std::string("Invalid property value: ") + what);
}
static void CheckPosition(float v, const char* what) {
  if (!std::isfinite(v))
    throw Error(CTL_E_INVALIDPROPERTYVALUE, std::string("Invalid property value: ") + what);
}

void Control::setLeft(float v) { CheckPosition(v, "Left"); left_ = v; applyGeometry(); }
void Control::setTop(float v) { CheckPosition(v, "Top"); top_ = v; applyGeometry(); }
void Control::setWidth(float v) { CheckSize(v, "Width"); width_ = v; applyGeometry(); }
void Control::setHeight(float v) { CheckSize(v, "Height"); height_ = v; applyGeometry(); }

void Control::Move(float left, float top, float width, float height) {
  CheckPosition(left, "Left");
  CheckPosition(top, "Top");
  CheckSize(width, "Width");
  CheckSize(height, "Height");
  left_ = left;
  top_ = top;
  width_ = width;
  height_ = height;
  applyGeometry();
}

void Control::storeGeometry(float left, float top, float width, float height) {
  left_ = left;
  top_ = top;
  width_ = width;
  height_ = height;
}

void Control::applyGeometry() {
  widget_->setGeometry(TwipsToPixelsX(left_), TwipsToPixelsY(top_), std::max(0, TwipsToPixelsX(width_)),
                       std::max(0, TwipsToPixelsY(height_)));
}

void Control::setVisible(bool v) {
  visible_ = v;
  // A top-level form shows through Form::Show; a child follows its flag at once.
  if (parent_) widget_->setVisible(v);
}

// The control's own flag, not whether a disabled container greys it out.
bool Control::Enabled() const { return !widget_->testAttribute(Qt::WA_ForceDisabled); }
void Control::setEnabled(bool v) { widget_->setEnabled(v); }
void Control::setAccessibleName(const QString& name) {
  widget_->setAccessibleName(name);
  // Qt on Linux reports an editable combo box's text as its name; a screen reader meets the
  // name on the editable text inside, which is what it reads and what the user types into.
  if (auto* combo = qobject_cast<QComboBox*>(widget_); combo && combo->lineEdit())
    combo->lineEdit()->setAccessibleName(name);
}

static void CollectFocusable(const Container& c, std::vector<Control*>& out) {
  for (const auto& child : c.Controls()) {
    if (child->TabIndex() >= 0) out.push_back(child.get());
    if (auto* sub = dynamic_cast<Container*>(child.get())) CollectFocusable(*sub, out);
  }
}

void Control::setTabIndex(int index) {
  tabIndex_ = index;
  // The tab chain of the whole window follows the indexes, lowest first.
  Container* top = parent_;
  while (top && top->parent_) top = top->parent_;
  if (!top) return;
  std::vector<Control*> order;
  CollectFocusable(*top, order);
  std::stable_sort(order.begin(), order.end(),
                   [](Control* a, Control* b) { return a->TabIndex() < b->TabIndex(); });
  // The toolkit takes the chain for round, through the window, when it decides that a control
  // already follows another: asked to put the window's first control after its last one, it does
  // nothing, and the window would still start in that first control. A stop after all of them,
  // there only while the chain is made, keeps every request off the chain's end.
  QWidget end(top->widget_);
  end.setFocusPolicy(Qt::TabFocus);
  for (size_t i = 1; i < order.size(); ++i) QWidget::setTabOrder(order[i - 1]->widget_, order[i]->widget_);
}

void Control::SetFocus() {
  // The runtime focuses a control of the active window; activate the window first.
  if (QWidget* win = widget_->window(); win->isVisible() && !win->isActiveWindow()) win->activateWindow();
  widget_->setFocus(Qt::OtherFocusReason);
}

HWND Control::hWnd() const { return gdi::HandleOfWidget(widget_); }

bool Control::widgetEvent(QEvent* e) { return IsMouseEvent(e) && routeMouse(e); }

static std::int16_t ButtonBits(Qt::MouseButtons b) {
  std::int16_t r = 0;
  if (b & Qt::LeftButton) r |= vbLeftButton;
  if (b & Qt::RightButton) r |= vbRightButton;
  if (b & Qt::MiddleButton) r |= vbMiddleButton;
  return r;
}

// The pointer and the window's corner are each where the toolkit has them on their own screens:
// during a drag across the seam between two screens they are on different ones. Their distance is
// taken on the desktop, whose coordinates run on across the seam (see DesktopFromToolkit).
static QPointF PointerFrom(const QMouseEvent* me, const QWidget* window, QPoint origin) {
  const QScreen* own = window->screen();
  const QPointF pointer = me->globalPosition();
  if (!own || QGuiApplication::screens().size() < 2) return pointer - QPointF(origin);
  const QScreen* under = QGuiApplication::screenAt(pointer.toPoint());
  if (!under) under = own;
  const QPointF fraction = pointer - QPointF(pointer.toPoint());
  return QPointF(DesktopFromToolkit(pointer.toPoint(), under) - DesktopFromToolkit(origin, own)) + fraction;
}

static std::int16_t ShiftBits(Qt::KeyboardModifiers m) {
  std::int16_t r = 0;
  if (m & Qt::ShiftModifier) r |= 1;
  if (m & Qt::ControlModifier) r |= 2;
  if (m & Qt::AltModifier) r |= 4;
  return r;
}

bool Control::routeMouse(QEvent* e) {
  // A move or press over another control is that control's, even when its widget leaves it to
  // the toolkit to hand on to this one (a combo box's arrow, say).
  if (QObject* target = MouseEventTarget()) {
    const Control* owner = OwnerOf(target);
    if (owner && owner != this) return false;
  }
  auto* me = static_cast<QMouseEvent*>(e);
  // Measured from where the piece's window was put last, not from where the window system had it
  // when it took the pointer's position: a handler that moved the window (a drag by the title
  // bar) would otherwise meet the same travel again in the next move.
  QPointF pos = me->position();
  const Form* form = dynamic_cast<const Form*>(this);
  if (!form) form = ParentForm();
  if (form && form->widget() == widget_->window()) {
    // Both on the window's screen: the window's corner as the toolkit has it, not as mapping it to
    // the whole desktop gives it (which takes the screen under that corner).
    const QPoint corner = FormAwaitsWindowSystem(*form) ? FormClientOrigin(*form) : form->widget()->geometry().topLeft();
    const QPoint origin = corner + widget_->mapTo(form->widget(), QPoint(0, 0));
    pos = PointerFrom(me, form->widget(), origin);
  }
  const float x = PixelsToTwipsX(pos.x());
  const float y = PixelsToTwipsY(pos.y());
  const std::int16_t shift = ShiftBits(me->modifiers());
  auto* uc = dynamic_cast<UserControl*>(this);
  const MouseHandler& down = uc ? uc->SurfaceMouseDown : MouseDown;
  const MouseHandler& move = uc ? uc->SurfaceMouseMove : MouseMove;
  const MouseHandler& up = uc ? uc->SurfaceMouseUp : MouseUp;
  const EventHandler& click = uc ? uc->SurfaceClick : Click;
  // A handler may destroy this piece, its form with it (a host that lets the window go from a
  // click): nothing of the piece is touched once its widget is gone.
  const bool consume = consumeMouse_;
  const QPointer<QWidget> alive(widget_);
  switch (e->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
      // A second press on another piece than the first (the next piece of the title bar, a few
      // pixels on) is a press of its own there.
      const bool dbl = e->type() == QEvent::MouseButtonDblClick && g_lastPressed == widget_;
      g_lastPressed = widget_;
      if (me->button() == Qt::LeftButton) {
        pressed_ = true;
        afterDblClick_ = dbl;
      }
      // The second press of a double click is the double click itself, not another MouseDown.
      if (dbl) break;
      const std::int16_t b = ButtonBits(me->button());
      if (down) Guarded([&] { down(b, shift, x, y); });
      break;
    }
    case QEvent::MouseButtonRelease: {
      const std::int16_t b = ButtonBits(me->button());
      // The handlers may destroy or move this piece; decide the click first.
      const bool isClick = me->button() == Qt::LeftButton && pressed_ && !afterDblClick_ && widget_ &&
                           widget_->rect().contains(pos.toPoint());
      if (me->button() == Qt::LeftButton) pressed_ = false;
      if (up) Guarded([&] { up(b, shift, x, y); });
      if (!alive) return true;
      // An option button raises its Click when it is selected, not on every release.
      if (isClick && click && !dynamic_cast<OptionButton*>(this)) Guarded([&] { click(); });
      break;
    }
    case QEvent::MouseMove: {
      const std::int16_t b = ButtonBits(me->buttons());
      if (move) Guarded([&] { move(b, shift, x, y); });
      break;
    }
    default:
      break;
  }
  return alive ? consume : true;
}

// ---------------------------------------------------------------------------------------------
// Container

void Container::adopt(std::unique_ptr<Control> c) { children_.push_back(std::move(c)); }

Control* Container::Find(const QString& name) const {
  for (const auto& c : children_) {
    if (c->Name().compare(name, Qt::CaseInsensitive) == 0) return c.get();
    if (auto* sub = dynamic_cast<Container*>(c.get()))
      if (Control* found = sub->Find(name)) return found;
  }
  return nullptr;
}

}  // namespace platform::forms
