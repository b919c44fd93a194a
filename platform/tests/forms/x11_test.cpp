// On a real X display with a window manager (run with QT_QPA_PLATFORM=xcb under Xvfb and openbox;
// skipped elsewhere): the form stays off the taskbar by the window-manager hint and can still be
// minimised and restored, and its outer rectangle is the real window's.
#include "test_util.h"

#include <QAccessible>
#include <QGuiApplication>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <QWindow>
#include <QResizeEvent>

#include <functional>

#ifdef FORMS_TEST_XLIB
#include <QtGui/qguiapplication_platform.h>
#include <X11/Xlib.h>
#endif

namespace formstest {
namespace {

QString Prop(QWidget* w, const char* name) {
  QProcess p;
  p.start("xprop", {"-id", QString::number(w->winId()), name});
  p.waitForFinished(5000);
  return QString::fromLocal8Bit(p.readAllStandardOutput());
}

class OnX : public ::testing::Test {
 protected:
  void SetUp() override {
    if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs an X display";
  }
};

// A borderless form of 300 x 200 px shown at (100, 100).
void ShowBorderlessAt100(platform::forms::Form& f) {
  f.setBorderless(true);
  f.setLeft(1500);
  f.setTop(1500);
  f.setClientSize(4500, 3000);
  f.Show();
}

TEST_F(OnX, OffTheTaskbarAndStillMinimisable) {
  platform::forms::Form f("Form1");
  f.setBorderless(true);
  f.setShowInTaskbar(false);
  f.setClientSize(6690, 6510);
  f.Show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(f.widget()));
  EXPECT_TRUE(QTest::qWaitFor([&] { return Prop(f.widget(), "_NET_WM_STATE").contains("_NET_WM_STATE_SKIP_TASKBAR"); }, 3000))
      << Prop(f.widget(), "_NET_WM_STATE").toStdString();
  EXPECT_FALSE(Prop(f.widget(), "_NET_WM_WINDOW_TYPE").contains("UTILITY"));
  f.setWindowState(1);
  EXPECT_TRUE(QTest::qWaitFor([&] { return Prop(f.widget(), "_NET_WM_STATE").contains("_NET_WM_STATE_HIDDEN"); }, 3000))
      << Prop(f.widget(), "_NET_WM_STATE").toStdString();
  EXPECT_EQ(f.WindowState(), 1);
  // Minimised is still Visible, as the runtime has it.
  EXPECT_TRUE(f.Visible());
  f.setWindowState(0);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !Prop(f.widget(), "_NET_WM_STATE").contains("_NET_WM_STATE_HIDDEN"); }, 3000));
  // Still off the taskbar after coming back, and after the frame setting changed on a shown window.
  EXPECT_TRUE(Prop(f.widget(), "_NET_WM_STATE").contains("_NET_WM_STATE_SKIP_TASKBAR"));
  f.setBorderless(false);
  // The window manager draws its frame around the window now (its extents are no longer zero).
  EXPECT_TRUE(QTest::qWaitFor([&] { return !Prop(f.widget(), "_NET_FRAME_EXTENTS").contains("= 0, 0, 0, 0"); }, 3000))
      << Prop(f.widget(), "_NET_FRAME_EXTENTS").toStdString();
  EXPECT_TRUE(QTest::qWaitFor([&] { return Prop(f.widget(), "_NET_WM_STATE").contains("_NET_WM_STATE_SKIP_TASKBAR"); }, 3000))
      << Prop(f.widget(), "_NET_WM_STATE").toStdString();
  f.setBorderless(true);
  EXPECT_TRUE(QTest::qWaitFor([&] { return Prop(f.widget(), "_NET_FRAME_EXTENTS").contains("= 0, 0, 0, 0"); }, 3000))
      << Prop(f.widget(), "_NET_FRAME_EXTENTS").toStdString();
}

// Shows a borderless form of 300 x 200 px kept off the taskbar; whether its window came on the screen.
bool ShowBorderlessOffTheTaskbar(platform::forms::Form& f) {
  f.setBorderless(true);
  f.setShowInTaskbar(false);
  f.setClientSize(4500, 3000);
  f.Show();
  return QTest::qWaitForWindowExposed(f.widget());
}

// Whether the form's window is (or within 3 s comes to be) off the taskbar.
bool OffTheTaskbar(platform::forms::Form& f) {
  return QTest::qWaitFor([&] { return Prop(f.widget(), "_NET_WM_STATE").contains("_NET_WM_STATE_SKIP_TASKBAR"); }, 3000);
}

// The window manager's state of a window as it has put it in WM_STATE ("Normal", "Iconic"; empty
// once it has let the window go), and the server's map state of the window ("IsViewable", ...).
QString WmState(QWidget* w) {
  const QString p = Prop(w, "WM_STATE");
  const int at = p.indexOf("window state: ");
  return at < 0 ? QString() : p.mid(at + 14).section('\n', 0, 0).trimmed();
}

QString MapState(QWidget* w) {
  QProcess p;
  p.start("xwininfo", {"-id", QString::number(w->winId())});
  p.waitForFinished(5000);
  for (const QString& line : QString::fromLocal8Bit(p.readAllStandardOutput()).split('\n'))
    if (line.trimmed().startsWith("Map State:")) return line.section(':', 1).trimmed();
  return QString();
}

// The window manager deals with what it is asked in order: once a window mapped now is taken in,
// it has dealt with everything asked of it before, and a form's window is as it leaves it.
void WaitForTheWindowManager() {
  QWidget probe;
  probe.resize(50, 50);
  probe.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return WmState(&probe) == "Normal"; }, 5000)) << "the probe window is not managed";
}

// Hiding a window withdraws it, and the window manager then forgets its states, perhaps only after
// the form has written them for the next showing, or lets the next mapping go unmanaged. Whatever
// the order, each showing (and each change of frame) ends off the taskbar; twenty rounds make a
// lost race show. The form writes the state itself before it maps the window, and the window is
// exposed as soon as it is mapped, so a showing is judged only once the window manager has dealt
// with it: managed, mapped, and still off the taskbar. A change of frame is judged at once, as the
// hiding after it is meant to meet the window manager still busy with the frame.
TEST_F(OnX, StaysOffTheTaskbarEachTimeItIsShownAgain) {
  platform::forms::Form f("Form1");
  ASSERT_TRUE(ShowBorderlessOffTheTaskbar(f));
  auto offTaskbar = [&] { return OffTheTaskbar(f); };
  ASSERT_TRUE(offTaskbar());
  for (int round = 0; round < 20; ++round) {
    if (round % 2) {
      f.Hide();
      f.Show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(f.widget())) << "round " << round;
      WaitForTheWindowManager();
      ASSERT_EQ(WmState(f.widget()).toStdString(), "Normal") << "round " << round;
      ASSERT_EQ(MapState(f.widget()).toStdString(), "IsViewable") << "round " << round;
      ASSERT_TRUE(Prop(f.widget(), "_NET_WM_STATE").contains("_NET_WM_STATE_SKIP_TASKBAR"))
          << "round " << round << ": " << Prop(f.widget(), "_NET_WM_STATE").toStdString();
    } else {
      f.setBorderless(round % 4 == 0 ? false : true);
      ASSERT_TRUE(QTest::qWaitForWindowExposed(f.widget())) << "round " << round;
      ASSERT_TRUE(offTaskbar()) << "round " << round << ": " << Prop(f.widget(), "_NET_WM_STATE").toStdString();
    }
  }
}

// A form hidden and shown again at once, again and again, before the window manager has taken in
// the window of the showing before: in the end the form is shown, managed, mapped and off the
// taskbar, whatever the window manager made of the mappings in between. Three forms in turn, as
// the order in which the window manager meets the mappings varies from one to the next.
TEST_F(OnX, HiddenAndShownAgainAtOnceEndsShownAndOffTheTaskbar) {
  for (int form = 0; form < 3; ++form) {
    platform::forms::Form f("Form1");
    f.setBorderless(true);
    f.setShowInTaskbar(false);
    f.setClientSize(4500, 3000);
    f.Show();
    for (int round = 0; round < 10; ++round) {
      f.Hide();
      f.Show();
    }
    WaitForTheWindowManager();
    EXPECT_TRUE(f.Visible()) << "form " << form;
    EXPECT_EQ(WmState(f.widget()).toStdString(), "Normal") << "form " << form;
    EXPECT_EQ(MapState(f.widget()).toStdString(), "IsViewable") << "form " << form;
    EXPECT_TRUE(Prop(f.widget(), "_NET_WM_STATE").contains("_NET_WM_STATE_SKIP_TASKBAR"))
        << "form " << form << ": " << Prop(f.widget(), "_NET_WM_STATE").toStdString();
  }
}

// A form hidden right after its frame changed while it was shown (a window manager may still be
// putting the window back on the screen from its old frame then): it ends hidden, unmapped and
// let go, and shown again it is off the taskbar. Many rounds, as the window manager's moment
// varies from one to the next.
TEST_F(OnX, HiddenRightAfterItsFrameChangedEndsHiddenAndShowsOffTheTaskbar) {
  platform::forms::Form f("Form1");
  ASSERT_TRUE(ShowBorderlessOffTheTaskbar(f));
  auto offTaskbar = [&] { return OffTheTaskbar(f); };
  ASSERT_TRUE(offTaskbar());
  for (int round = 0; round < 30; ++round) {
    f.setBorderless(round % 2 == 1);
    f.Hide();
    WaitForTheWindowManager();
    EXPECT_FALSE(f.Visible()) << "round " << round;
    EXPECT_EQ(MapState(f.widget()).toStdString(), "IsUnMapped") << "round " << round;
    EXPECT_NE(WmState(f.widget()).toStdString(), "Normal") << "round " << round;
    f.Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f.widget())) << "round " << round;
    ASSERT_TRUE(offTaskbar()) << "round " << round << ": " << Prop(f.widget(), "_NET_WM_STATE").toStdString();
  }
}

// The window's rectangle as the X server has it, not as the toolkit believes it.
QRect ServerRect(QWidget* w) {
  QProcess p;
  p.start("xdotool", {"getwindowgeometry", "--shell", QString::number(w->winId())});
  p.waitForFinished(5000);
  QRect r;
  for (const QString& line : QString::fromLocal8Bit(p.readAllStandardOutput()).split('\n')) {
    const QString value = line.section('=', 1);
    if (line.startsWith("X=")) r.moveLeft(value.toInt());
    if (line.startsWith("Y=")) r.moveTop(value.toInt());
    if (line.startsWith("WIDTH=")) r.setWidth(value.toInt());
    if (line.startsWith("HEIGHT=")) r.setHeight(value.toInt());
  }
  return r;
}

std::string Text(const QRect& r) {
  return QStringLiteral("(%1, %2, %3x%4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
}

TEST_F(OnX, TheOuterRectangleIsTheRealWindow) {
  platform::forms::Form f("Form1");
  ShowBorderlessAt100(f);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(f.widget()));
  f.setLeft(3000);
  EXPECT_TRUE(QTest::qWaitFor([&] { return ServerRect(f.widget()) == QRect(200, 100, 300, 200); }, 3000))
      << Text(ServerRect(f.widget()));
  EXPECT_EQ(f.Left(), 3000.0f);
}

// A form kept off the taskbar becomes the active window when it is shown, whether it is shown as a
// normal window or maximised, and raises its Activate.
TEST_F(OnX, AFormShownMaximisedIsActivatedAsANormalOneIs) {
  for (std::int16_t state : {0, 2}) {
    EventLog log;
    platform::forms::Form f("Form1");
    f.setBorderless(true);
    f.setShowInTaskbar(false);
    f.setClientSize(4500, 3000);
    f.Activate = log.on("Form1.Activate");
    f.setWindowState(state);
    f.Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f.widget())) << "state " << state;
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.widget()->isActiveWindow(); }, 3000)) << "state " << state;
    EXPECT_EQ(log.events, std::vector<std::string>{"Form1.Activate"}) << "state " << state;
    EXPECT_EQ(f.WindowState(), state);
  }
}

// SetFocus on a box of a form whose window is not the active one brings that window forward too,
// so what is typed next goes into the box, whichever window was active before.
TEST_F(OnX, SetFocusOnABoxOfAnInactiveFormActivatesItsWindow) {
  platform::forms::Form f("Form1");
  ShowBorderlessAt100(f);
  auto* text1 = f.Add<platform::forms::TextBox>("Text1");
  auto* text2 = f.Add<platform::forms::TextBox>("Text2");
  text1->Move(0, 0, 1500, 300);
  text2->Move(0, 600, 1500, 300);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(f.widget()));
  QWidget other;
  other.setGeometry(500, 400, 200, 100);
  other.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
  for (platform::forms::TextBox* box : {text2, text1}) {
    SCOPED_TRACE(box->Name().toStdString());
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return other.isActiveWindow(); }, 3000));
    box->SetFocus();
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.widget()->isActiveWindow(); }, 3000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return box->widget()->hasFocus(); }, 3000));
  }
}

// The outer size set before a framed form is first shown is the size of the framed window.
TEST_F(OnX, AFramedFormSizedBeforeItIsShownKeepsThatOuterSize) {
  platform::forms::Form f("Form1");
  f.setWidth(4500);
  f.setHeight(3000);
  f.Show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(f.widget()));
  QWidget* w = f.widget();
  auto sizes = [&] {
    return QStringLiteral("outer %1x%2, inner %3x%4")
        .arg(w->frameGeometry().width()).arg(w->frameGeometry().height())
        .arg(w->width()).arg(w->height()).toStdString();
  };
  EXPECT_TRUE(QTest::qWaitFor([&] { return w->frameGeometry().size() == QSize(300, 200) && w->size() != QSize(300, 200); }, 3000))
      << sizes();
  EXPECT_EQ(f.Width(), 4500.0f);
  EXPECT_EQ(f.Height(), 3000.0f);
}

// The toolkit keeps the rectangle for the widget and for its window, and a window system's report
// reaches the window first. A resize asked in between gets the window to the form's rectangle, not
// to the window's other position with the new size.
TEST_F(OnX, AResizeWhileTheWindowIsAheadOfItsWidgetSendsTheFormsWholeRectangle) {
  platform::forms::Form f("Form1");
  ShowBorderlessAt100(f);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(f.widget()));
  QWidget* w = f.widget();
  f.setLeft(1650);   // to 110 px and back: a position the form has asked for
  f.setLeft(1500);
  ASSERT_TRUE(QTest::qWaitFor([&] { return ServerRect(w) == QRect(100, 100, 300, 200); }, 3000)) << Text(ServerRect(w));
  QTest::qWait(200);   // the reports are in

  w->windowHandle()->setPosition(110, 100);   // the window ahead of its widget (here by a direct move)
  f.setWidth(5250);
  EXPECT_EQ(Text(w->windowHandle()->geometry()), Text(QRect(100, 100, 350, 200))) << "the window was last sent this";
  EXPECT_TRUE(QTest::qWaitFor([&] { return ServerRect(w) == QRect(100, 100, 350, 200); }, 3000)) << Text(ServerRect(w));
  EXPECT_EQ(f.Left(), 1500.0f);
  EXPECT_EQ(f.Width(), 5250.0f);
}

// Each step of a quick drag of the left border puts Left and then Width, two requests, and the
// window manager answers while the drag goes on, some answers after newer requests. Whatever it
// answers in between, each drag ends with the right edge where it was and the window as wide as
// the steps made it, on the server and in the form. Every step builds on the form's rectangle, as
// the skinned window's borders do, so a report taken wrongly shows in the end.
TEST_F(OnX, QuickDragsOfTheLeftEdgeKeepTheRightEdge) {
  platform::forms::Form f("Form1");
  ShowBorderlessAt100(f);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(f.widget()));
  QWidget* w = f.widget();
  for (int drag = 0; drag < 16; ++drag) {
    const float dx = drag % 2 ? -15.0f : 15.0f;   // one pixel a step, inwards, then back out
    for (int step = 0; step < 40; ++step) {
      f.setLeft(f.Left() + dx);
      f.setWidth(f.Width() - dx);
      // The reports in by now, as between two moves of the mouse.
      QCoreApplication::processEvents();
    }
    const QRect end = drag % 2 ? QRect(100, 100, 300, 200) : QRect(140, 100, 260, 200);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ServerRect(w) == end && w->frameGeometry() == end; }, 3000))
        << "drag " << drag << ": the window is at " << Text(ServerRect(w)) << " (the toolkit has "
        << Text(w->frameGeometry()) << "), not at " << Text(end);
    ASSERT_EQ(f.Left(), float(end.x() * 15)) << "drag " << drag;
    ASSERT_EQ(f.Width(), float(end.width() * 15)) << "drag " << drag;
  }
}

#ifdef FORMS_TEST_XLIB
// Sends the window a notice of its rectangle as a window manager sends one.
void NotifyGeometry(QWidget* w, int x, int y, int width, int height) {
  Display* dpy = XOpenDisplay(nullptr);
  ASSERT_NE(dpy, nullptr);
  XEvent e{};
  e.xconfigure.type = ConfigureNotify;
  e.xconfigure.display = dpy;
  e.xconfigure.event = e.xconfigure.window = static_cast<Window>(w->winId());
  e.xconfigure.x = x;
  e.xconfigure.y = y;
  e.xconfigure.width = width;
  e.xconfigure.height = height;
  XSendEvent(dpy, e.xconfigure.window, False, StructureNotifyMask, &e);
  XFlush(dpy);
  XCloseDisplay(dpy);
  QTest::qWait(200);
}

// A window manager may grant the form's resize at another place and say nothing of the move; here
// another program moves the window as the form's resize is carried out. The server's report of a
// resize gives the window's position only within its parent, and the form still learns where on
// the screen the window now is. Without a window manager nobody else reports the move.
TEST_F(OnX, AResizeGrantedElsewhereShowsInTheFormsRectangle) {
  Display* own = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->display();
  XWindowAttributes root{};
  ASSERT_TRUE(XGetWindowAttributes(own, DefaultRootWindow(own), &root));
  // A window manager carries out another program's request as it sees fit (fluxbox leaves the
  // window where it is): it runs without one (forms_x11_no_wm).
  if (root.all_event_masks & SubstructureRedirectMask) GTEST_SKIP() << "needs a display without a window manager";
  platform::forms::Form f("Form1");
  ShowBorderlessAt100(f);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(f.widget()));
  QWidget* w = f.widget();
  ASSERT_TRUE(QTest::qWaitFor([&] { return ServerRect(w) == QRect(100, 100, 300, 200); }, 3000)) << Text(ServerRect(w));
  for (const QRect& to : {QRect(160, 130, 340, 200), QRect(150, 120, 320, 210)}) {
    f.setWidth(to.width() * 15.0f);
    f.setHeight(to.height() * 15.0f);
    XSync(own, False);  // the form's requests are carried out first
    Display* dpy = XOpenDisplay(nullptr);
    ASSERT_NE(dpy, nullptr);
    XMoveResizeWindow(dpy, static_cast<Window>(w->winId()), to.x(), to.y(), to.width(), to.height());
    XFlush(dpy);
    XCloseDisplay(dpy);
    EXPECT_TRUE(QTest::qWaitFor([&] { return w->geometry() == to; }, 3000))
        << "the window is at " << Text(w->geometry()) << ", not at " << Text(to);
    EXPECT_EQ(ServerRect(w), to);
    EXPECT_EQ(f.Left(), to.x() * 15.0f);
    EXPECT_EQ(f.Top(), to.y() * 15.0f);
    EXPECT_EQ(f.Width(), to.width() * 15.0f);
    EXPECT_EQ(f.Height(), to.height() * 15.0f);
  }
}

// Calls back for each event the object receives.
class EventWatch : public QObject {
 public:
  EventWatch(QObject* target, std::function<void(QEvent*)> seen) : target_(target), seen_(std::move(seen)) {
    target_->installEventFilter(this);
  }
  ~EventWatch() override { target_->removeEventFilter(this); }
  bool eventFilter(QObject*, QEvent* e) override {
    seen_(e);
    return false;
  }

 private:
  QObject* target_;
  std::function<void(QEvent*)> seen_;
};

// Right after a border drag another program moves the window and gives it back the size it had
// before the drag. The form takes the report of that size for a late one of its own requests and
// asks for its rectangle again; wherever the window ends, the toolkit and the form have it there,
// and the next drag starts from where the window is. Run without a window manager too, where
// nobody but the server reports the move.
TEST_F(OnX, AnotherProgramsMoveAndResizeAfterADragLeavesTheFormWhereTheWindowIs) {
  platform::forms::Form f("Form1");
  ShowBorderlessAt100(f);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(f.widget()));
  QWidget* w = f.widget();
  ASSERT_TRUE(QTest::qWaitFor([&] { return ServerRect(w) == QRect(100, 100, 300, 200); }, 3000)) << Text(ServerRect(w));
  for (int step = 0; step < 30; ++step) {   // the left edge 30 px outwards
    f.setLeft(f.Left() - 15.0f);
    f.setWidth(f.Width() + 15.0f);
    QCoreApplication::processEvents();
  }
  ASSERT_TRUE(QTest::qWaitFor([&] { return ServerRect(w) == QRect(70, 100, 330, 200); }, 3000)) << Text(ServerRect(w));
  bool sizeReported = false;
  EventWatch watch(w, [&](QEvent* e) {
    if (e->type() == QEvent::Resize && static_cast<QResizeEvent*>(e)->size().width() == 300) sizeReported = true;
  });
  Display* dpy = XOpenDisplay(nullptr);
  ASSERT_NE(dpy, nullptr);
  XMoveResizeWindow(dpy, static_cast<Window>(w->winId()), 107, 123, 300, 200);
  XSync(dpy, False);
  XCloseDisplay(dpy);
  // The toolkit passes on the newest of the reports it has in at once: on a busy machine the form's
  // own request that follows may already have replaced the report of that size.
  (void)QTest::qWaitFor([&] { return sizeReported; }, 3000);
  QTest::qWait(500);   // the reports are in
  auto agreed = [&] {
    const QRect real = ServerRect(w);
    return w->geometry() == real && f.Left() == real.x() * 15.0f && f.Top() == real.y() * 15.0f &&
           f.Width() == real.width() * 15.0f && f.Height() == real.height() * 15.0f;
  };
  EXPECT_TRUE(QTest::qWaitFor(agreed, 3000))
      << "the window is at " << Text(ServerRect(w)) << "; the toolkit has " << Text(w->geometry())
      << ", the form (" << f.Left() / 15 << ", " << f.Top() / 15 << ", " << f.Width() / 15 << ", "
      << f.Height() / 15 << ")";
}

// A window manager may keep a window on the screen (metacity): a drag by the title bar past the
// screen's top-left corner asks for places off the screen, and the window stops at the corner,
// where it stayed before some of those requests. Once the window manager has answered, the form is
// where the window is, so that what is measured from the form (a drag on the window, the next move
// by the title bar) starts from there.
TEST_F(OnX, AMoveTheWindowManagerKeepsOnTheScreenLeavesTheFormWhereTheWindowIs) {
  platform::forms::Form f("Form1");
  ShowBorderlessAt100(f);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(f.widget()));
  QWidget* w = f.widget();
  ASSERT_TRUE(QTest::qWaitFor([&] { return ServerRect(w) == QRect(100, 100, 300, 200); }, 3000)) << Text(ServerRect(w));
  for (int step = 1; step <= 12; ++step) {   // 25 px up and left at each step, to (-200, -200)
    f.Move(1500.0f - 375.0f * step, 1500.0f - 375.0f * step, f.Width(), f.Height());
    QCoreApplication::processEvents();
    QTest::qWait(20);
  }
  auto agreed = [&] {
    const QRect real = ServerRect(w);
    return f.Left() == real.x() * 15.0f && f.Top() == real.y() * 15.0f;
  };
  EXPECT_TRUE(QTest::qWaitFor(agreed, 6000))
      << "the window is at " << Text(ServerRect(w)) << ", the form at (" << f.Left() / 15 << ", "
      << f.Top() / 15 << ")";
}

// A window manager may report the requests of a burst late, some after the last one's report.
// Those late reports change neither the form's rectangle nor the size the window is drawn at.
TEST_F(OnX, ReportsOfEarlierRequestsAfterTheLastOneChangeNothing) {
  platform::forms::Form f("Form1");
  ShowBorderlessAt100(f);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(f.widget()));
  QWidget* w = f.widget();
  f.setWidth(6000);
  f.setWidth(5250);
  ASSERT_TRUE(QTest::qWaitFor([&] { return w->width() == 350; }, 3000)) << w->width();
  QTest::qWait(200);  // the server's reports of the two requests are in

  NotifyGeometry(w, 100, 100, 400, 200);   // the first request, late
  EXPECT_EQ(f.Width(), 5250.0f);
  EXPECT_TRUE(QTest::qWaitFor([&] { return w->width() == 350; }, 3000))
      << "after a late report the window is drawn " << w->width() << " px wide";
  NotifyGeometry(w, 100, 100, 350, 200);   // the last request
  NotifyGeometry(w, 100, 100, 400, 200);   // and the first once more, after it
  EXPECT_EQ(f.Width(), 5250.0f);
  EXPECT_EQ(f.Left(), 1500.0f);
  EXPECT_TRUE(QTest::qWaitFor([&] { return w->width() == 350; }, 3000))
      << "the window is drawn " << w->width() << " px wide";

  // A rectangle the form never asked for is the window manager's own, and is taken.
  NotifyGeometry(w, 100, 100, 420, 200);
  EXPECT_EQ(f.Width(), 6300.0f);
}

// A quick drag asks for a new rectangle at every step, a hundred before a busy window manager has
// answered the first. A late report of the drag's first steps is still no change of its own.
TEST_F(OnX, ALateReportOfTheFirstStepOfALongDragChangesNothing) {
  platform::forms::Form f("Form1");
  ShowBorderlessAt100(f);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(f.widget()));
  QWidget* w = f.widget();
  for (int step = 1; step <= 120; ++step) {
    f.setLeft(float(1500 + 15 * step));   // one pixel further each time
    f.setWidth(float(4500 - 15 * step));  // the right edge staying
  }
  ASSERT_TRUE(QTest::qWaitFor([&] { return w->frameGeometry() == QRect(220, 100, 180, 200); }, 3000))
      << w->frameGeometry().x() << "," << w->frameGeometry().width();
  QTest::qWait(200);  // the server's reports of the requests are in

  NotifyGeometry(w, 101, 100, 299, 200);   // the first step, late
  NotifyGeometry(w, 102, 100, 299, 200);   // the second one half done
  EXPECT_EQ(f.Left(), 3300.0f);
  EXPECT_EQ(f.Width(), 2700.0f);
  EXPECT_TRUE(QTest::qWaitFor([&] { return w->frameGeometry() == QRect(220, 100, 180, 200); }, 3000))
      << "after late reports the window is at " << w->frameGeometry().x() << ", "
      << w->frameGeometry().width() << " px wide";
}

// Where the X server has the window's top-left corner on the screen, in the program's coordinates
// (the server's pixels over the window's scale).
QPoint ServerOrigin(QWidget* w) {
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) return {};
  int x = 0, y = 0;
  Window child = 0;
  XTranslateCoordinates(dpy, static_cast<Window>(w->winId()), DefaultRootWindow(dpy), 0, 0, &x, &y, &child);
  XCloseDisplay(dpy);
  const qreal scale = w->windowHandle() ? w->windowHandle()->devicePixelRatio() : 1.0;
  return {qRound(x / scale), qRound(y / scale)};
}

// A window manager may frame a message box at one place, tell the program so, and then move the
// frame to where the box asked to be without a word (icewm, for a box of its own position). Once
// the box is on the screen, where the program has it and its buttons, which is what a screen
// reader reads and where a click by their extents lands, is where the box is.
TEST_F(OnX, AMessageBoxIsWhereTheProgramHasIt) {
  bool shown = false;
  QPoint program, server;
  QRect yesRead, yesReal;
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    shown = QTest::qWaitForWindowExposed(box);
    // The toolkit learns of the window manager's placing in its own time; the checks below tell.
    (void)QTest::qWaitFor([&] { return box->mapToGlobal(QPoint()) == ServerOrigin(box); }, 3000);
    program = box->mapToGlobal(QPoint());
    server = ServerOrigin(box);
    QAbstractButton* yes = box->button(QMessageBox::Yes);
    if (QAccessibleInterface* a = QAccessible::queryAccessibleInterface(yes)) yesRead = a->rect();
    yesReal = QRect(server + yes->mapTo(box, QPoint()), yes->size());
    box->button(QMessageBox::No)->click();
  });
  EXPECT_EQ(platform::forms::MsgBox(QString::fromUtf8("不能选择太大电线，是否继续？"), platform::forms::vbYesNo,
                                    "Norvale"),
            platform::forms::vbNo);
  ASSERT_TRUE(shown) << "the box is never on the screen";
  EXPECT_EQ(program, server) << "the program has the box at (" << program.x() << ", " << program.y()
                             << "), the server at (" << server.x() << ", " << server.y() << ")";
  EXPECT_EQ(yesRead, yesReal) << "a screen reader reads the Yes button at " << Text(yesRead) << ", it is at "
                              << Text(yesReal);
}
#endif

}  // namespace
}  // namespace formstest
