// What the toolkit does not do for a form's window on X: the window-manager hint that keeps it off
// the taskbar (a window of tool type would stay off it too, but window managers treat such windows
// as helpers that cannot be minimised on their own), waiting for the window manager to take a
// shown window in before it is hidden, and to let a hidden window go before it is shown again.
#include "forms_internal.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#if defined(PLATFORM_HAVE_XSHAPE)
#include <QtGui/qguiapplication_platform.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>
#include <xcb/xproto.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <unordered_map>
#endif

namespace platform::forms {

void SetSkipTaskbarHint(QWidget* window, bool skip) {
#if defined(PLATFORM_HAVE_XSHAPE)
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (!x11 || !x11->display()) return;
  Display* dpy = x11->display();
  const Window win = static_cast<Window>(window->winId());
  const Atom state = XInternAtom(dpy, "_NET_WM_STATE", False);
  const Atom skipTaskbar = XInternAtom(dpy, "_NET_WM_STATE_SKIP_TASKBAR", False);
  if (!window->isVisible()) {
    // Before the window is mapped the property is ours to write; the toolkit merges its own
    // states into what it finds there.
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<Atom> atoms;
    if (XGetWindowProperty(dpy, win, state, 0, 1024, False, XA_ATOM, &type, &format, &count, &after, &data) ==
            Success &&
        data) {
      if (type == XA_ATOM && format == 32) {
        auto* a = reinterpret_cast<Atom*>(data);
        for (unsigned long i = 0; i < count; ++i)
          if (a[i] != skipTaskbar) atoms.push_back(a[i]);
      }
      XFree(data);
    }
    if (skip) atoms.push_back(skipTaskbar);
    XChangeProperty(dpy, win, state, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(atoms.data()), static_cast<int>(atoms.size()));
  } else {
    // A mapped window asks the window manager.
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = win;
    ev.xclient.message_type = state;
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = skip ? 1 : 0;   // add or remove
    ev.xclient.data.l[1] = static_cast<long>(skipTaskbar);
    ev.xclient.data.l[3] = 1;              // from a normal application
    XSendEvent(dpy, DefaultRootWindow(dpy), False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
  }
  XFlush(dpy);
#else
  (void)window;
  (void)skip;
#endif
}

#if defined(PLATFORM_HAVE_XSHAPE)
namespace {

Display* XDisplayOfApp() {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 ? x11->display() : nullptr;
}

// The window manager's WM_STATE of the window: Normal (1) or Iconic (3) while it manages the
// window, Withdrawn (0) or none (-1) once it has let the window go or before it takes it in.
long WmStateOf(Display* dpy, Window win) {
  const Atom wmState = XInternAtom(dpy, "WM_STATE", False);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  long state = -1;
  if (XGetWindowProperty(dpy, win, wmState, 0, 2, False, wmState, &type, &format, &count, &after, &data) ==
          Success &&
      data) {
    if (type == wmState && format == 32 && count >= 1) state = reinterpret_cast<long*>(data)[0];
    XFree(data);
  }
  return state;
}

// Whether the window is mapped (viewable, or mapped under an unmapped parent).
bool IsMapped(Display* dpy, Window win) {
  XWindowAttributes a{};
  return XGetWindowAttributes(dpy, win, &a) && a.map_state != IsUnmapped;
}

// Waits, bounded, until the window manager has dealt with everything that reached it before: a
// window of the program's own that it does not manage (never mapped) is moved, and a window manager
// carries out such a move only when it comes to the request, after what was queued before it.
void WaitForWindowManager(Display* dpy, qint64 atMostMs) {
  XSetWindowAttributes none{};
  const Window probe =
      XCreateWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1, 1, 0, 0, InputOnly, CopyFromParent, 0, &none);
  XMoveWindow(dpy, probe, 1, 0);
  XFlush(dpy);
  QElapsedTimer t;
  t.start();
  for (;;) {
    Window root = 0;
    int x = 0, y = 0;
    unsigned int w = 0, h = 0, border = 0, depth = 0;
    if (!XGetGeometry(dpy, probe, &root, &x, &y, &w, &h, &border, &depth) || x == 1 || t.elapsed() >= atMostMs) break;
    usleep(1000);
  }
  XDestroyWindow(dpy, probe);
  XFlush(dpy);
}

}  // namespace
#endif

void WaitUntilTakenIn(QWidget* window) {
#if defined(PLATFORM_HAVE_XSHAPE)
  if (!window->isVisible() || !window->testAttribute(Qt::WA_WState_Created)) return;
  Display* dpy = XDisplayOfApp();
  if (!dpy) return;
  // Without a window manager nothing holds a mapping back: the window is mapped at once.
  XWindowAttributes root{};
  if (!XGetWindowAttributes(dpy, DefaultRootWindow(dpy), &root) || !(root.all_event_masks & SubstructureRedirectMask))
    return;
  const Window win = static_cast<Window>(window->winId());
  // The window manager has taken the window in once it has set WM_STATE, and for a Normal window
  // mapped it: from then on unmapping the window reaches it as the window's own unmapping, and it
  // lets the window go at once. Hidden before that, the unmapping finds the window not mapped yet
  // and reaches the window manager only as the notice of the withdrawal, queued behind the
  // mapping; the showing after it finds no WM_STATE and does not wait. The window manager then
  // takes the window in, lets it go on the notice, and takes it in again for the next mapping, or
  // not at all where that mapping came while the window was in its frame (fluxbox: the window ends
  // unmapped, or shown without the states written for it, which it deleted in between).
  auto takenIn = [&] {
    const long state = WmStateOf(dpy, win);
    if (state == 3) return true;   // Iconic: managed and unmapped
    return state == 1 && IsMapped(dpy, win);
  };
  QElapsedTimer t;
  t.start();
  while (!takenIn() && t.elapsed() < 1000) usleep(1000);
#else
  (void)window;
#endif
}

void WaitUntilWithdrawn(QWidget* window) {
#if defined(PLATFORM_HAVE_XSHAPE)
  if (!window->testAttribute(Qt::WA_WState_Created)) return;  // never mapped
  Display* dpy = XDisplayOfApp();
  if (!dpy) return;
  const Window win = static_cast<Window>(window->winId());
  // The window manager keeps WM_STATE Normal (1) or Iconic (3) while it manages the window, and
  // removes it or sets it Withdrawn (0) as it lets the window go.
  auto managed = [&] { return WmStateOf(dpy, win) > 0; };
  // A reparenting window manager hands the window back to the root window as it lets it go; until
  // then a new mapping would go to the window manager's frame and be lost.
  auto onRoot = [&] {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(dpy, win, &root, &parent, &children, &count)) return true;
    if (children) XFree(children);
    return parent == root;
  };
  // A window manager that has just taken the window out of its frame, or put it into one, can map
  // the window once more after the hiding unmapped it (metacity puts the window on the screen again
  // after moving it, and that mapping reaches the server after ours): it lets the window go on the
  // hiding, then takes the window, mapped, in again as if shown, without the states written for
  // the next showing. Let go but still mapped, the window is withdrawn once more, as the hiding
  // does; a window manager that took it in meanwhile lets it go again. It does so only when it
  // comes to that withdrawal, and it deletes the window's states then: until it has (metacity
  // takes the window in again as it lets it go, and states it managed only later), the window
  // looks let go already, and a showing would write its states for the window manager to delete.
  // The window manager can also let the window go and take it in again between two looks (a few
  // milliseconds): a hidden window that is still managed and mapped once the window manager has
  // dealt with all it was sent is withdrawn once more too.
  QElapsedTimer t;
  t.start();
  auto withdraw = [&] {
    XUnmapWindow(dpy, win);
    XEvent ev{};
    ev.xunmap.type = UnmapNotify;
    ev.xunmap.event = DefaultRootWindow(dpy);
    ev.xunmap.window = win;
    ev.xunmap.from_configure = False;
    XSendEvent(dpy, DefaultRootWindow(dpy), False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
    XFlush(dpy);
  };
  auto catchUp = [&] { WaitForWindowManager(dpy, std::clamp<qint64>(1000 - t.elapsed(), 1, 200)); };
  while (t.elapsed() < 1000) {
    if (managed() && IsMapped(dpy, win)) {
      catchUp();
      if (managed() && IsMapped(dpy, win)) {
        withdraw();
        catchUp();
      }
      continue;
    }
    if (managed() || !onRoot()) {
      usleep(1000);
      continue;
    }
    if (!IsMapped(dpy, win)) break;
    withdraw();
    catchUp();
  }
#else
  (void)window;
#endif
}

unsigned long ActiveWindowOfScreen() {
#if defined(PLATFORM_HAVE_XSHAPE)
  Display* dpy = XDisplayOfApp();
  if (!dpy) return 0;
  const Atom active = XInternAtom(dpy, "_NET_ACTIVE_WINDOW", False);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  unsigned long win = 0;
  if (XGetWindowProperty(dpy, DefaultRootWindow(dpy), active, 0, 1, False, XA_WINDOW, &type, &format, &count,
                         &after, &data) == Success &&
      data) {
    if (type == XA_WINDOW && format == 32 && count == 1) win = reinterpret_cast<unsigned long*>(data)[0];
    XFree(data);
  }
  return win;
#else
  return 0;
#endif
}

#if defined(PLATFORM_HAVE_XSHAPE)
namespace {

// What each window's _NET_FRAME_EXTENTS was when last read, forgotten when the property changes
// or the window goes: the form asks at every request and report of its rectangle, which would
// otherwise cost a round trip to the server each time. It watches the events of one application
// object, and starts afresh with a new one.
class FrameExtentsCache : public QAbstractNativeEventFilter {
 public:
  std::unordered_map<unsigned long, bool> stated;
  Atom atom = 0;
  void watch(Display* dpy) {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == app_) return;
    app_ = app;
    stated.clear();
    atom = XInternAtom(dpy, "_NET_FRAME_EXTENTS", False);
    app->installNativeEventFilter(this);
  }
  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t") return false;
    const auto* e = static_cast<const xcb_generic_event_t*>(message);
    switch (e->response_type & 0x7F) {
      case XCB_PROPERTY_NOTIFY: {
        const auto* p = reinterpret_cast<const xcb_property_notify_event_t*>(e);
        if (p->atom == atom) stated.erase(p->window);
        break;
      }
      case XCB_DESTROY_NOTIFY:
        stated.erase(reinterpret_cast<const xcb_destroy_notify_event_t*>(e)->window);
        break;
      default:
        break;
    }
    return false;
  }

 private:
  QCoreApplication* app_ = nullptr;
};

}  // namespace
#endif

bool FrameExtentsStated(const QWidget* window) {
#if defined(PLATFORM_HAVE_XSHAPE)
  Display* dpy = XDisplayOfApp();
  if (!dpy || !window->testAttribute(Qt::WA_WState_Created)) return false;
  static FrameExtentsCache cache;
  cache.watch(dpy);
  const unsigned long win = static_cast<unsigned long>(window->winId());
  if (const auto known = cache.stated.find(win); known != cache.stated.end()) return known->second;
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  bool stated = false;
  if (XGetWindowProperty(dpy, static_cast<Window>(win), cache.atom, 0, 4, False, XA_CARDINAL, &type,
                         &format, &count, &after, &data) == Success &&
      data) {
    stated = type == XA_CARDINAL && format == 32 && count == 4;
    XFree(data);
  }
  cache.stated[win] = stated;
  return stated;
#else
  (void)window;
  return false;
#endif
}

#if defined(PLATFORM_HAVE_XSHAPE)
namespace {

// The 32-bit items of a window's property of the given type; none when it has no such property.
std::vector<unsigned long> LongsOf(Display* dpy, Window win, Atom property, Atom type) {
  std::vector<unsigned long> out;
  Atom actual = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(dpy, win, property, 0, 4096, False, type, &actual, &format, &count, &after, &data) ==
          Success &&
      data) {
    if (actual == type && format == 32) {
      const auto* items = reinterpret_cast<unsigned long*>(data);
      out.assign(items, items + count);
    }
    XFree(data);
  }
  return out;
}

bool IsOnScreen(Display* dpy, Window win) {
  XWindowAttributes a{};
  return XGetWindowAttributes(dpy, win, &a) && a.map_state == IsViewable;
}

// Whether a window can still be made active: on the screen, or minimised (the window manager
// brings it back), rather than gone or let go.
bool CanBeActivated(Display* dpy, Window win) {
  constexpr long kIconic = 3;
  return IsOnScreen(dpy, win) || WmStateOf(dpy, win) == kIconic;
}

// The window to activate in place of one that has gone: the topmost window on the screen of
// another program that a user works in (no panel, dock or desktop). The window that had the
// activation before may itself have been another copy's question, answered since.
Window TopmostWindowOfOthers(Display* dpy) {
  const Window root = DefaultRootWindow(dpy);
  const Atom pidAtom = XInternAtom(dpy, "_NET_WM_PID", False);
  const Atom typeAtom = XInternAtom(dpy, "_NET_WM_WINDOW_TYPE", False);
  const Atom dock = XInternAtom(dpy, "_NET_WM_WINDOW_TYPE_DOCK", False);
  const Atom desktop = XInternAtom(dpy, "_NET_WM_WINDOW_TYPE_DESKTOP", False);
  const std::vector<unsigned long> stacking =
      LongsOf(dpy, root, XInternAtom(dpy, "_NET_CLIENT_LIST_STACKING", False), XA_WINDOW);
  for (auto it = stacking.rbegin(); it != stacking.rend(); ++it) {
    const Window win = static_cast<Window>(*it);
    const std::vector<unsigned long> pid = LongsOf(dpy, win, pidAtom, XA_CARDINAL);
    if (!pid.empty() && pid.front() == static_cast<unsigned long>(::getpid())) continue;
    const std::vector<unsigned long> types = LongsOf(dpy, win, typeAtom, XA_ATOM);
    if (std::find(types.begin(), types.end(), dock) != types.end() ||
        std::find(types.begin(), types.end(), desktop) != types.end())
      continue;
    if (IsOnScreen(dpy, win)) return win;
  }
  return 0;
}

}  // namespace
#endif

void ActivateWindowOfScreen(unsigned long window) {
#if defined(PLATFORM_HAVE_XSHAPE)
  Display* dpy = XDisplayOfApp();
  if (!dpy) return;
  if (!window || !CanBeActivated(dpy, static_cast<Window>(window))) window = TopmostWindowOfOthers(dpy);
  if (!window) return;
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = static_cast<Window>(window);
  ev.xclient.message_type = XInternAtom(dpy, "_NET_ACTIVE_WINDOW", False);
  ev.xclient.format = 32;
  // The user's own answer to the box gives the activation back: a request on the user's behalf.
  ev.xclient.data.l[0] = 2;
  ev.xclient.data.l[1] = CurrentTime;
  XSendEvent(dpy, DefaultRootWindow(dpy), False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
  // The program may end right after the box: the request must be out before it does.
  XFlush(dpy);
#else
  (void)window;
#endif
}

#if defined(PLATFORM_HAVE_XSHAPE)
namespace {

// After a resize the X server reports a window's position in the window manager's frame, not on
// the screen, so the toolkit asks the server where the window is and waits for the answer at every
// such report: a round trip at each step of a border drag, and on a display across a network a
// pause the user sees. Where the report answers a request of the form's own, the question is asked
// without waiting: the report goes on to the toolkit with the position the toolkit already has,
// the one the form asked for, and should the answer place the window elsewhere (a window manager
// that moved it while resizing it and said nothing), the form reports that position to itself as
// a window manager would, on the screen. A newer report makes an open question moot.
class ResizeReports : public QAbstractNativeEventFilter {
 public:
  void watch(Display* dpy) {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == app_) return;
    app_ = app;
    open_.clear();
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    conn_ = x11 ? x11->connection() : nullptr;
    root_ = static_cast<xcb_window_t>(DefaultRootWindow(dpy));
    // Where nothing else arrives, the answer is fetched by the clock.
    timer_ = new QTimer(app);
    timer_->setInterval(5);
    QObject::connect(timer_, &QTimer::timeout, app, [this] { takeAnswers(); });
    app->installNativeEventFilter(this);
  }

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t" || !conn_) return false;
    auto* e = static_cast<xcb_generic_event_t*>(message);
    if (!open_.empty()) takeAnswers();
    if ((e->response_type & 0x7F) == XCB_MAP_NOTIFY) {
      askWhereMapped(reinterpret_cast<const xcb_map_notify_event_t*>(e));
      return false;
    }
    if ((e->response_type & 0x7F) != XCB_CONFIGURE_NOTIFY) return false;
    auto* c = reinterpret_cast<xcb_configure_notify_event_t*>(e);
    if (c->event != c->window) return false;  // a child window's report to its parent
    const bool fromServer = !(e->response_type & 0x80);
    // The server answers questions in the order asked, and an event made after an answer carries
    // the number of that question or a later one: such a report is newer than the answer. A new
    // report of the server's own comes with a question of its own.
    for (auto q = open_.begin(); q != open_.end();) {
      if (q->window == c->window && (fromServer || static_cast<int32_t>(e->full_sequence - q->sequence) >= 0)) {
        xcb_discard_reply(conn_, q->sequence);
        if (q->sizeSequence) xcb_discard_reply(conn_, q->sizeSequence);
        q = open_.erase(q);
      } else {
        ++q;
      }
    }
    QWidget* w = QWidget::find(static_cast<WId>(c->window));
    if (!fromServer) {
      if (w) FormWindowReported(w, QRect(c->x, c->y, c->width, c->height));
      return false;
    }
    QWindow* window = w ? w->windowHandle() : nullptr;
    // Off a scale of 1 the toolkit's coordinates are not the server's; the toolkit asks itself.
    if (!window || !w->isVisible() || window->devicePixelRatio() != 1.0) return false;
    const QPoint at = window->geometry().topLeft();
    if (!FormAskedFor(w, QRect(at, QSize(c->width, c->height)))) return false;
    const auto cookie = xcb_translate_coordinates(conn_, c->window, root_, 0, 0);
    open_.push_back({c->window, cookie.sequence, QRect(at, QSize(c->width, c->height)), 0, 1.0});
    e->response_type |= 0x80;
    c->x = static_cast<int16_t>(at.x());
    c->y = static_cast<int16_t>(at.y());
    if (timer_ && !timer_->isActive()) timer_->start();
    return false;
  }

 private:
  struct Question {
    xcb_window_t window;
    unsigned int sequence;
    QRect wentOn;                   // the rectangle the report went on with, in the toolkit's coordinates
    unsigned int sizeSequence = 0;  // the question for the window's size in the server's pixels, if asked
    qreal scale = 1.0;              // the server's pixels per toolkit coordinate
  };

  // A window manager may put its frame, with the window in it, elsewhere after it has told the
  // window where it is, and say nothing more (icewm, for a window that asked for a position of its
  // own: it frames it a title bar lower first, reports that, and moves the frame up to the asked
  // position before it maps the window). Once the window is mapped it has been placed: the server
  // is asked where it is, without waiting, and a position the toolkit does not have is reported
  // as above. Elsewhere the answer is the position the toolkit has, and nothing is reported.
  // Off a scale of 1 a report is in the server's pixels, size included, and the toolkit's size
  // there is not exactly known: the server is asked for that too, first, so that its answer is in
  // when the position's is.
  void askWhereMapped(const xcb_map_notify_event_t* m) {
    if ((m->response_type & 0x80) || m->event != m->window || m->override_redirect) return;
    QWidget* w = QWidget::find(static_cast<WId>(m->window));
    QWindow* window = w && w->isWindow() ? w->windowHandle() : nullptr;
    if (!window || !w->isVisible()) return;
    const qreal scale = window->devicePixelRatio();
    const unsigned int sizeSequence = scale != 1.0 ? xcb_get_geometry(conn_, m->window).sequence : 0;
    const auto cookie = xcb_translate_coordinates(conn_, m->window, root_, 0, 0);
    open_.push_back({m->window, cookie.sequence, window->geometry(), sizeSequence, scale});
    if (timer_ && !timer_->isActive()) timer_->start();
  }

  void takeAnswers() {
    for (auto q = open_.begin(); q != open_.end();) {
      void* reply = nullptr;
      xcb_generic_error_t* error = nullptr;
      if (!xcb_poll_for_reply(conn_, q->sequence, &reply, &error)) {
        ++q;
        continue;
      }
      const Question asked = *q;
      q = open_.erase(q);
      QSize size;  // in the server's pixels; none at a scale of 1, where it is the toolkit's
      if (asked.sizeSequence) {
        void* sizeReply = nullptr;
        xcb_generic_error_t* sizeError = nullptr;
        // Asked before the position, so answered before it.
        if (!xcb_poll_for_reply(conn_, asked.sizeSequence, &sizeReply, &sizeError))
          xcb_discard_reply(conn_, asked.sizeSequence);
        else if (sizeReply)
          size = QSize(static_cast<xcb_get_geometry_reply_t*>(sizeReply)->width,
                       static_cast<xcb_get_geometry_reply_t*>(sizeReply)->height);
        std::free(sizeReply);
        std::free(sizeError);
      }
      if (auto* r = static_cast<xcb_translate_coordinates_reply_t*>(reply)) {
        if (asked.scale == 1.0 || size.isValid()) {
          const QPoint at(qRound(r->dst_x / asked.scale), qRound(r->dst_y / asked.scale));
          if (at != asked.wentOn.topLeft()) report(asked, at, r->dst_x, r->dst_y, size);
        }
        std::free(reply);
      }
      std::free(error);
    }
    if (open_.empty() && timer_) timer_->stop();
  }

  // A report of the window manager's kind: the position on the screen, the size the toolkit has.
  // A position the form itself asked for lately, short of its last request's, is only not yet the
  // newest; the reports of its newer requests are still to come. The last request's position is
  // news, though: a window manager that moved and resized the window at once may leave it to the
  // server's report of the size, and tell nothing more (openbox, at the end of a quick drag of the
  // left border). Nor is the answer news where the toolkit's rectangle is no
  // longer the one the report went on with: the form has asked for its rectangle since (taking the
  // report for a late one of its own), and the window goes where that request puts it, later
  // than the answer; given now, the answer's position would stay, and the window is elsewhere.
  // The position comes as the toolkit will have it (at) and in the server's pixels (x, y), with
  // the window's size in the server's pixels off a scale of 1.
  void report(const Question& asked, QPoint at, int16_t x, int16_t y, QSize size) {
    const xcb_window_t win = asked.window;
    QWidget* w = QWidget::find(static_cast<WId>(win));
    QWindow* window = w ? w->windowHandle() : nullptr;
    if (!window || !w->isVisible() || window->geometry() != asked.wentOn ||
        (FormAskedFor(w, QRect(at, window->geometry().size())) && !FormLastAskedAt(w, at)))
      return;
    if (!size.isValid()) size = window->geometry().size();
    xcb_configure_notify_event_t ev{};
    ev.response_type = XCB_CONFIGURE_NOTIFY;
    ev.event = win;
    ev.window = win;
    ev.above_sibling = XCB_NONE;
    ev.x = x;
    ev.y = y;
    ev.width = static_cast<uint16_t>(size.width());
    ev.height = static_cast<uint16_t>(size.height());
    char event[32] = {};  // every event on the wire is 32 bytes
    static_assert(sizeof ev <= sizeof event);
    std::memcpy(event, &ev, sizeof ev);
    xcb_send_event(conn_, false, win, XCB_EVENT_MASK_STRUCTURE_NOTIFY, event);
    xcb_flush(conn_);
  }

  QCoreApplication* app_ = nullptr;
  xcb_connection_t* conn_ = nullptr;
  xcb_window_t root_ = 0;
  QPointer<QTimer> timer_;
  std::vector<Question> open_;
};

}  // namespace
#endif

bool ServerPositionOf(QWidget* window, QPoint* at) {
#if defined(PLATFORM_HAVE_XSHAPE)
  Display* dpy = XDisplayOfApp();
  QWindow* handle = window ? window->windowHandle() : nullptr;
  if (!dpy || !handle || !window->isVisible() || handle->devicePixelRatio() != 1.0) return false;
  int x = 0, y = 0;
  Window child = 0;
  if (!XTranslateCoordinates(dpy, static_cast<Window>(window->winId()), DefaultRootWindow(dpy), 0, 0, &x, &y, &child))
    return false;
  *at = QPoint(x, y);
  return true;
#else
  (void)window;
  (void)at;
  return false;
#endif
}

void WatchResizeReports() {
#if defined(PLATFORM_HAVE_XSHAPE)
  Display* dpy = XDisplayOfApp();
  if (!dpy) return;
  static ResizeReports reports;
  reports.watch(dpy);
#endif
}

}  // namespace platform::forms
