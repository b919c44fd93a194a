// Inside the forms runtime: colour conversion, the guard that keeps an error of an event handler
// from unwinding through the toolkit, and the widget classes behind the controls.
#pragma once

#include <platform/forms.h>

#include <QColor>
#include <QImage>
#include <QObject>
#include <QWidget>

#include <exception>
#include <utility>

namespace platform::forms {

// A colour value as the toolkit draws it; a system colour (top bit set) from the palette.
QColor ToQColor(OLE_COLOR c);

// Runs a handler for an event that came from the user (through the toolkit). An error it throws
// must not unwind through the toolkit's frames, so it ends here and is reported.
template <class F>
void Guarded(F&& f) {
  try {
    std::forward<F>(f)();
  } catch (const std::exception& e) {
    ReportHandlerError(e.what());
  } catch (...) {
    ReportHandlerError("unknown error");
  }
}

// Raises an event handler if one is set. From code (not the user): errors go to the caller.
inline void Raise(const EventHandler& h) {
  if (h) h();
}

// Twips of a piece from widget pixels.
float PixelsToTwipsX(double px);
float PixelsToTwipsY(double px);

// The shape of a MousePointer value; throws Error for a value the runtime does not know.
void ApplyPointer(QWidget* w, std::int16_t shape);

// Hands an event of a widget to its control.
class EventRelay : public QObject {
 public:
  explicit EventRelay(Control* c) : control_(c) {}
  bool eventFilter(QObject* watched, QEvent* e) override;
  Control* control_;
};

// The widget a mouse event in hand was first sent to, while the application delivers it (null
// when none is, or when the application is not the platform's own). The toolkit hands an event
// that a widget leaves unhandled on to the widget's parents.
QObject* MouseEventTarget();
class MouseEventScope {
 public:
  MouseEventScope(QObject* receiver, QEvent* e);
  ~MouseEventScope();
  MouseEventScope(const MouseEventScope&) = delete;
  MouseEventScope& operator=(const MouseEventScope&) = delete;

 private:
  bool active_ = false;
  QObject* previous_ = nullptr;
};

// Message 0x200 for a form's window: a MouseMove whose X carries the mouse message.
void DeliverTrayMouse(gdi::HWND wnd, std::uint32_t mouseMessage);

}  // namespace platform::forms

#include <QJsonDocument>
#include <QRect>
#include <QTimer>

#include <vector>

namespace platform::forms {

class FormDispatch;

// The site a form gives each component: where it lives, its name, and the sink that hears which
// of its properties changed.

class ControlSite : public IControlSite, public com::IPropertyNotifySink, public com::RefCounted {
 public:
  ControlSite(Container* parent, QString name) : parent_(parent), name_(std::move(name)) {}

  HRESULT QueryInterface(const com::IID& iid, void** out) override {
    if (!out) return E_POINTER;
    if (iid == com::IID_IUnknown) {
      *out = static_cast<IControlSite*>(this);
    } else if (iid == com::IID_IPropertyNotifySink) {
      *out = static_cast<com::IPropertyNotifySink*>(this);
    } else {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  std::uint32_t AddRef() override { return AddRefImpl(); }
  std::uint32_t Release() override { return ReleaseImpl(); }

  Container* ParentContainer() override { return parent_; }
  com::IPropertyNotifySink* NotifySink() override { return this; }
  QString ControlName() override { return name_; }

  HRESULT OnChanged(DISPID id) override {
    changed.push_back(id);
    return S_OK;
  }

  std::vector<DISPID> changed;

 private:
  Container* parent_;
  QString name_;
};


// A component control hosted by a form, with what the form keeps for it.
struct HostedComponent {
  QString name;
  com::ComPtr<com::IUnknown> object;
  com::ComPtr<ControlSite> site;
  com::ComPtr<com::IConnectionPoint> events;
  std::uint32_t cookie = 0;
};

// The rectangles a window was asked to take since it last settled, for telling a late report of
// one of them from a change of the window system's own. A quick drag asks for dozens before a
// busy window manager has answered the first; each coordinate's values are kept once, so the log
// stays as small as the stretch of screen the drag covered.
class RequestLog {
 public:
  bool empty() const { return !any_; }
  const QRect& last() const { return last_; }
  // The rectangle reported before the first request starts the log; it is no request itself.
  void start(const QRect& before);
  void add(const QRect& asked);
  void clear();
  // Whether each coordinate of g is, to within slack, one the rectangles of the log had.
  bool knows(const QRect& g, int slack) const;

 private:
  // The values one coordinate took, sorted, each once.
  struct Values {
    std::vector<int> v;
    void insert(int x);
    bool hasNear(int x, int slack) const;
  };
  void take(const QRect& r);
  bool any_ = false;
  QRect last_;
  Values x_, y_, width_, height_;
};

struct Form::Impl {
  OLE_COLOR back = 0x8000000F;   // button face
  com::ComPtr<gdi::Picture> icon, picture;
  std::int16_t pointer = 0;
  bool loadFired = false;
  bool unloaded = false;
  bool positionSet = false;      // Left or Top set: otherwise the system places the window
  bool showInTaskbar = true;
  bool syncing = false;
  bool withdrawing = false;      // hidden since it was last shown: see WaitUntilWithdrawn
  bool reframed = false;         // its frame changed while shown, since it was last hidden
  bool frameUnknown = false;     // sized before its frame was known: fitted again once it is
  std::int16_t pendingState = 0;
  // The control of the window that last took the focus (null when none has, or it is gone).
  Control* focusHolder = nullptr;
  QSize normalSize;              // the window's size before it was maximised, while it is
  // Rectangles (outer, pixels) asked of the window system lately, and the one it reported before
  // them. A window manager reports each request in its own time, so a report may come after a
  // newer request, even after the newest one's report; such a report is no change of its own.
  RequestLog requested;
  qint64 requestedAt = 0;   // ms, of the last request
  int reasked = 0;          // times asked again after late reports since the window caught up
  // Fires once the requests have settled: see settleWithWindowSystem.
  QTimer* settle = nullptr;
  com::ComPtr<FormDispatch> dispatch;
  std::vector<HostedComponent> components;
  QJsonDocument design;          // kept so that SaveDesign can give it back with fresh bags
  QString designFile;
};

// The X hint that keeps a window off the taskbar (no effect off X).
void SetSkipTaskbarHint(QWidget* window, bool skip);
// A shown window is taken in by the window manager in its own time. Hidden before that, it is
// taken in only after the hiding and let go late, when it may already be shown again: that
// showing then loses its states or its mapping. This waits, bounded (1 s), until the window
// manager has taken the window in. Returns at once for a hidden window, or when no window manager
// runs (no effect off X).
void WaitUntilTakenIn(QWidget* window);
// A hidden window is withdrawn by the window manager in its own time, which then drops the
// window's states. Mapped again before that, the window may lose them (land on the taskbar) or
// not be managed at all; this waits, bounded (1 s), until the window has been let go. Returns at
// once when no window manager manages the window (no effect off X). A window the window manager
// mapped again after the hiding is unmapped once more, and the wait lasts until the window manager
// has dealt with that too.
void WaitUntilWithdrawn(QWidget* window);

// Where the X server has a shown window's client area on the screen, asked of the server (one
// round trip). False off X, for a hidden window, and off a scale of 1.
bool ServerPositionOf(QWidget* window, QPoint* at);

// The window of any program that the window manager has active now (0 for none, or off X), and
// asking the window manager to make such a window active again. A message box that belongs to no
// window of this program gives the activation back with these: once a window manager lets its
// box go, it hands the focus on to a window of its own choosing, and none at all when the window
// it was taken from is kept off the taskbar. Where no window was active before the box, or that
// window has gone since (another copy's question, answered first), the topmost window of another
// program takes the activation.
unsigned long ActiveWindowOfScreen();
void ActivateWindowOfScreen(unsigned long window);

// Whether the window manager states the extents of the frame it keeps around the window
// (_NET_FRAME_EXTENTS; false off X). Where it does not, the toolkit measures the frame as the
// distance from the window's rectangle it was last told of to the frame's rectangle now, which,
// while a report is late, is the difference between two requests and no frame at all.
bool FrameExtentsStated(const QWidget* window);

// Whether the window's client area at this rectangle (pixels on the screen) is, coordinate by
// coordinate, one the form asked the window system for lately (false for a window that is not a
// form's): a report of it answers a request of the form's own.
bool FormAskedFor(const QWidget* window, const QRect& client);
// The window system reported the window's client area at this rectangle (pixels on the screen).
// A report of the form's last request tells that the window manager has caught up, even where the
// toolkit has that rectangle already and so passes no event on (after the form asked for it again).
void FormWindowReported(QWidget* window, const QRect& client);
// Whether the window's client area at this point of the screen is where the form's last request
// puts it (false for a window that is not a form's, or a form with no request outstanding).
bool FormLastAskedAt(const QWidget* window, const QPoint& client);
// Spares the toolkit its wait for the server at each report of a form's window being resized,
// and tells it where a window manager placed a window of the program once the window is mapped,
// should it have placed it without saying so (X only; once per application object, later calls
// do nothing).
void WatchResizeReports();

// Where the form's client area lies on the screen (pixels) as the form was last placed: the
// origin a pointer position is measured from, while the window system may still be catching up
// with the latest move.
QPoint FormClientOrigin(const Form& f);
// A point of the desktop (a form's Left and Top, which run on across screens) and the toolkit's
// coordinates of it on the screen s; the two differ off a scale of 1 on a screen away from the
// desktop's corner.
QPoint DesktopFromToolkit(QPoint p, const QScreen* s);
QPoint ToolkitFromDesktop(QPoint p, const QScreen* s);
// Whether requests to move or size the form are still outstanding with the window system.
bool FormAwaitsWindowSystem(const Form& f);

// Releases the components of a form (before its controls go).
void ReleaseComponents(Form::Impl& impl);

}  // namespace platform::forms
