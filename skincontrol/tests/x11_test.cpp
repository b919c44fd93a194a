// The skinned host in a real X server with a window manager and a notification area: the window
// is really shaped to its rounded rectangle, the screen shows the skin's title bar, and real
// pointer input from xdotool moves, resizes and closes it. Runs inside the private desktop of
// the end-to-end harness; without one it is skipped.
#include "skin_host.h"

#include <platform/shell.h>

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QTemporaryFile>
#include <QTimer>
#include <QTest>
#include <QWidget>

#ifdef FRAMIQUE_HAVE_XSHAPE
#include <X11/Xlib.h>
#include <X11/extensions/shape.h>
#endif

#include <cmath>
#include <functional>

namespace {

using namespace skintest;
using com::Variant;

bool OnX() { return qEnvironmentVariableIsSet("DISPLAY") && QGuiApplication::platformName() == "xcb"; }

void Xdotool(const QStringList& args) {
  QProcess p;
  p.start(QStringLiteral("xdotool"), args);
  ASSERT_TRUE(p.waitForFinished(10000));
  ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
}

// Processes events until `done` holds or the time is up; the window manager answers late.
bool WaitFor(const std::function<bool()>& done, int ms = 3000) {
  for (int waited = 0; waited < ms; waited += 20) {
    if (done()) return true;
    QTest::qWait(20);
  }
  return done();
}

class X11Test : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureRegistered();
    if (!OnX()) GTEST_SKIP() << "needs a real X server (run inside the end-to-end harness)";
    host_ = std::make_unique<Host>(6690, 6510);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host_->form().widget()));
    ASSERT_EQ(host_->loadSkin(), platform::S_OK);
    QTest::qWait(200);
  }
  Host& h() { return *host_; }
  QPoint globalOf(const char* piece, QPoint local) { return h().piece<forms::Control>(piece)->widget()->mapToGlobal(local); }
  void drag(QPoint from, QPoint to) {
    Xdotool({"mousemove", QString::number(from.x()), QString::number(from.y())});
    QTest::qWait(100);
    Xdotool({"mousedown", "1"});
    QTest::qWait(100);
    Xdotool({"mousemove", QString::number(to.x()), QString::number(to.y())});
    QTest::qWait(100);
    Xdotool({"mouseup", "1"});
    QTest::qWait(100);
  }
  std::unique_ptr<Host> host_;
};

#ifdef FRAMIQUE_HAVE_XSHAPE
TEST_F(X11Test, TheWindowIsReallyShapedToItsRoundedRectangle) {
  Display* dpy = XOpenDisplay(nullptr);
  ASSERT_NE(dpy, nullptr);
  const auto wid = static_cast<Window>(h().form().widget()->winId());
  std::vector<gdi::Rect> got;
  WaitFor([&] {
    int count = 0, ordering = 0;
    XRectangle* rects = XShapeGetRectangles(dpy, wid, ShapeBounding, &count, &ordering);
    got.clear();
    for (int i = 0; i < count; ++i)
      got.push_back({rects[i].x, rects[i].y, rects[i].x + rects[i].width, rects[i].y + rects[i].height});
    if (rects) XFree(rects);
    return count > 1;
  });
  XCloseDisplay(dpy);
  // Compare row by row: the server may band the same shape differently.
  const gdi::HRGN want = gdi::CreateRoundRectRgn(0, 0, 446, 434, 15, 15);
  auto inside = [](const std::vector<gdi::Rect>& rs, int x, int y) {
    for (const auto& r : rs)
      if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return true;
    return false;
  };
  const auto wantRects = gdi::RegionRects(want);
  for (int y = 0; y < 434; y += 1)
    for (int x : {0, 1, 2, 3, 4, 5, 6, 7, 8, 100, 437, 438, 439, 440, 441, 442, 443, 444, 445})
      ASSERT_EQ(inside(got, x, y), inside(wantRects, x, y)) << "x=" << x << " y=" << y;
  EXPECT_FALSE(inside(got, 0, 0)) << "the corner is cut off";
  EXPECT_TRUE(inside(got, 223, 217));
  gdi::DeleteObject(want);
}
#endif

TEST_F(X11Test, TheScreenShowsTheSkinsTitleBarAndBorders) {
  QScreen* screen = QGuiApplication::primaryScreen();
  const QPoint origin = h().form().widget()->mapToGlobal(QPoint(0, 0));
  const QImage shot = screen->grabWindow(0, origin.x(), origin.y(), 446, 434).toImage().convertToFormat(QImage::Format_RGB32);
  // FRAMIQUE_SHOT=file.png keeps what the screen showed, to look at.
  if (qEnvironmentVariableIsSet("FRAMIQUE_SHOT")) shot.save(qEnvironmentVariable("FRAMIQUE_SHOT"));
  const QImage left = Bitmap("LEFT"), right = Bitmap("RIGHT"), centre = Bitmap("CENTER"), strip = Bitmap("BORDERS");
  int same = 0, total = 0;
  auto expect = [&](int x, int y, QRgb want) {
    ++total;
    same += (shot.pixel(x, y) & 0xFFFFFF) == (want & 0xFFFFFF);
  };
  // Points of the title bar away from the caption text, the icon and the buttons.
  for (int y = 30; y < 48; y += 3) {
    for (int x = 20; x < 80; x += 7) expect(x, y, left.pixel(x, y));
    for (int x = 100; x < 340; x += 11) expect(x, y, centre.pixel((x - 80) % 50, y));
    for (int x = 351; x < 446; x += 9) expect(x, y, right.pixel(x - 350, y));
  }
  for (int y = 60; y < 400; y += 13) expect(3, y, strip.pixel(3, (y - 48) % 10));
  for (int x = 20; x < 420; x += 17) expect(x, 429, strip.pixel(20 + x % 9, 5));
  EXPECT_GE(same, total * 95 / 100) << same << " of " << total << " pixels show the skin";
}

TEST_F(X11Test, RealDragsMoveAndResizeTheWindow) {
  const float left = h().form().Left(), top = h().form().Top();
  const QPoint from = globalOf("pic_CenterCaption", QPoint(60, 30));
  drag(from, from + QPoint(20, 10));
  EXPECT_TRUE(WaitFor([&] { return h().form().Left() == left + 300 && h().form().Top() == top + 150; }))
      << "moved to " << h().form().Left() << ", " << h().form().Top();
  const QPoint movedTo = h().form().widget()->mapToGlobal(QPoint(0, 0));
  EXPECT_TRUE(WaitFor([&] { return h().form().widget()->mapToGlobal(QPoint(0, 0)) == movedTo; }));

  const float height = h().form().Height();
  const QPoint foot = globalOf("pic_DownBorder", QPoint(200, 5));
  drag(foot, foot + QPoint(0, 40));
  EXPECT_TRUE(WaitFor([&] { return h().form().Height() == height + 600; })) << h().form().Height();
  EXPECT_EQ(h().pic("pic_DownBorder")->Top(), h().form().Height() - 150);
}

// A click on the left end of the title bar and at once a drag from the centre piece a few pixels
// on, in one go as a person does it: the window follows the drag alone.
TEST_F(X11Test, ADragRightAfterAClickOnTheNextPieceOfTheTitleBarMovesByTheDragAlone) {
  const float left = h().form().Left(), top = h().form().Top();
  const QPoint click = globalOf("pic_LeftCaption", QPoint(78, 30));
  const QPoint press = globalOf("pic_CenterCaption", QPoint(1, 30));
  const QPoint to = press + QPoint(30, 20);
  auto n = [](int v) { return QString::number(v); };
  Xdotool({"mousemove", n(click.x()), n(click.y()), "click", "1", "mousemove", n(press.x()), n(press.y()),
           "mousedown", "1", "mousemove", n(to.x()), n(to.y()), "mouseup", "1"});
  EXPECT_TRUE(WaitFor([&] { return h().form().Left() == left + 450 && h().form().Top() == top + 300; }))
      << "moved by " << h().form().Left() - left << ", " << h().form().Top() - top;
}

TEST_F(X11Test, ARealClickOnTheCloseImageRaisesClClick) {
  const QPoint close = globalOf("img_CloseBtn", QPoint(6, 6));
  Xdotool({"mousemove", QString::number(close.x()), QString::number(close.y())});
  QTest::qWait(100);
  Xdotool({"click", "1"});
  EXPECT_TRUE(WaitFor([&] { return !h().events().empty(); }));
  EXPECT_EQ(h().eventIds(), std::vector<DISPID>{id::clClick});
  EXPECT_TRUE(h().form().widget()->isVisible());
}

TEST_F(X11Test, TheTrayIconAppearsInARealNotificationArea) {
  QImage img(16, 16, QImage::Format_ARGB32);
  img.fill(Qt::darkCyan);
  auto icon = gdi::Picture::Create(img, gdi::Picture::Icon, 24);
  h().form().setIcon(icon);
  Variant f = Variant::Dispatch(h().form().Dispatch()), tip = Variant::Str("Ampelor");
  h().call(id::AddSystemTrayIcon, {Variant::ByRef(&f), Variant::ByRef(&tip)});
  bool shown = WaitFor([&] {
    for (const auto& e : platform::shell::TrayEntries())
      if (e.hWnd == h().form().hWnd() && e.visibleInTray) return true;
    return false;
  });
  EXPECT_TRUE(shown);
  h().call(id::RemoveSystemTrayIcon, {Variant::ByRef(&f)});
  for (const auto& e : platform::shell::TrayEntries()) EXPECT_NE(e.hWnd, h().form().hWnd());
}

TEST_F(X11Test, MaximiseAndRestoreLayTheChromeOutForTheSizeTheWindowManagerGives) {
  const float width = h().form().Width(), height = h().form().Height();
  const QPoint max = globalOf("img_MaximizeBtn", QPoint(6, 6));
  Xdotool({"mousemove", QString::number(max.x()), QString::number(max.y())});
  QTest::qWait(100);
  Xdotool({"click", "1"});
  ASSERT_TRUE(WaitFor([&] { return h().form().WindowState() == 2 && h().form().Width() > width; }));
  // The pass ran for the maximised size, not for the size before it.
  const float W = h().form().Width(), H = h().form().Height();
  EXPECT_EQ(h().pic("pic_RightCaption")->Left(), W - 1440);
  EXPECT_EQ(h().pic("pic_DownBorder")->Top(), H - 150);
  const gdi::HRGN rgn = gdi::GetWindowRgnCopy(h().form().hWnd());
  const gdi::HRGN want = gdi::CreateRoundRectRgn(0, 0, int(std::lround(W / 15)), int(std::lround(H / 15)), 15, 15);
  EXPECT_EQ(gdi::RegionRects(rgn), gdi::RegionRects(want));
  gdi::DeleteObject(rgn);
  gdi::DeleteObject(want);

  QTest::qWait(100);
  const QPoint restore = globalOf("img_RestoreBtn", QPoint(6, 6));
  Xdotool({"mousemove", QString::number(restore.x()), QString::number(restore.y())});
  QTest::qWait(100);
  Xdotool({"click", "1"});
  ASSERT_TRUE(WaitFor([&] { return h().form().WindowState() == 0 && h().form().Width() == width; }));
  EXPECT_EQ(h().form().Height(), height);
  EXPECT_EQ(h().pic("pic_RightCaption")->Left(), width - 1440);
  EXPECT_TRUE(h().img("img_MaximizeBtn")->Visible());
  EXPECT_FALSE(h().img("img_RestoreBtn")->Visible());
}

// A host whose own timer comes due while the window manager carries out a maximise or a restore
// clicked on the skin, and which closes and destroys its window there: the click ends without
// reaching the window, the control or its pieces again. A host that still holds the control gets
// an error from it afterwards, as from any control whose form is gone.
class X11TimerHostTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    EnsureRegistered();
    if (!OnX()) GTEST_SKIP() << "needs a real X server (run inside the end-to-end harness)";
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    file.write(R"({
      "name": "TimerHost",
      "properties": { "BorderStyle": 0, "ClientWidth": 6690, "ClientHeight": 6510 },
      "controls": [
        { "name": "ctrl_SkinableForm1", "type": "Component", "progid": "quillane.ctrl_SkinableForm",
          "left": 0, "top": 0, "width": 495, "height": 375, "bag": {} } ] })");
    file.close();
    form_ = std::make_unique<forms::Form>(QStringLiteral("TimerHost"));
    form_->LoadDesign(file.fileName());
    form_->Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form_->widget()));
    Variant me = Variant::Dispatch(form_->Dispatch());
    com::InvokeById(ctl().get(), id::LoadSkin, com::DISPATCH_METHOD, {Variant::ByRef(&me)});
  }
  com::ComPtr<com::IDispatch> ctl() { return form_->Component(QStringLiteral("ctrl_SkinableForm1")); }
  // Clicks `button` with the host's timer due; whether the timer ran inside the click.
  bool clickWithTheTimerDue(const char* button) {
    auto* img = form_->Get<forms::Image>(QString::fromLatin1(button));
    bool inside = false, clicking = true;
    QObject due;  // a timer that has not run by the end of this goes with it
    QTimer::singleShot(0, &due, [&] {
      inside = clicking;
      form_.reset();
    });
    QTest::mouseClick(img->widget(), Qt::LeftButton, {}, QPoint(6, 6));
    clicking = false;
    return inside;
  }
  static void ExpectTheErrorOfAControlWhoseFormIsGone(com::IDispatch* kept) {
    com::DispParams none;
    com::ExcepInfo ex;
    Variant r;
    EXPECT_EQ(kept->Invoke(id::Refresh, com::DISPATCH_METHOD, none, &r, &ex), platform::DISP_E_EXCEPTION);
    EXPECT_EQ(ex.scode, platform::E_UNEXPECTED);
  }
  std::unique_ptr<forms::Form> form_;
};

TEST_P(X11TimerHostTest, MaximiseEndsQuietlyWhenTheHostDestroysItsWindowMeanwhile) {
  com::ComPtr<com::IDispatch> kept = GetParam() ? ctl() : nullptr;
  ASSERT_TRUE(clickWithTheTimerDue("img_MaximizeBtn")) << "the maximise waited for no window manager";
  EXPECT_FALSE(form_);
  if (kept) ExpectTheErrorOfAControlWhoseFormIsGone(kept.get());
}

TEST_P(X11TimerHostTest, RestoreEndsQuietlyWhenTheHostDestroysItsWindowMeanwhile) {
  com::ComPtr<com::IDispatch> kept = GetParam() ? ctl() : nullptr;
  auto* max = form_->Get<forms::Image>(QStringLiteral("img_MaximizeBtn"));
  QTest::mouseClick(max->widget(), Qt::LeftButton, {}, QPoint(6, 6));
  ASSERT_EQ(form_->WindowState(), 2);
  ASSERT_TRUE(clickWithTheTimerDue("img_RestoreBtn")) << "the restore waited for no window manager";
  EXPECT_FALSE(form_);
  if (kept) ExpectTheErrorOfAControlWhoseFormIsGone(kept.get());
}

INSTANTIATE_TEST_SUITE_P(HostKeepsTheControl, X11TimerHostTest, ::testing::Values(false, true));

}  // namespace
