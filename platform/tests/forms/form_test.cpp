// Forms on real windows: the outer rectangle in twips, client size, window state, background
// colour and picture, icon, pointer, Load and Activate, the form as a late-bound object, and the
// notification area's message reaching the form as a mouse move.
#include "test_util.h"

#include <platform/shell.h>

#include <QAccessible>
#include <QCursor>
#include <QElapsedTimer>
#include <QImage>
#include <QScreen>

namespace formstest {
namespace {

using platform::forms::Form;
using platform::forms::Screen;
namespace com = platform::com;
namespace gdi = platform::gdi;

// A new QImage has undefined pixels until it is filled. The result is counted, so a caller that
// uses its handle must hold on to the pointer for as long.
com::ComPtr<gdi::Picture> SolidPicture(int w, int h, QColor c, gdi::Picture::Kind kind = gdi::Picture::Bitmap) {
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(c);
  return gdi::Picture::Create(img, kind, 24);
}

TEST_F(FormTest, OuterRectangleMovesAndSizesTheWindowAtOnce) {
  form->setLeft(1500);
  // Deliberately off the pixel grid: at 15 twips a pixel this is a little over 50 pixels. Top()
  // still has to give back 750.5, so the form must remember the twips it was given and not work
  // them out from the window.
  form->setTop(750.5f);
  form->setWidth(6690);
  form->setHeight(6510);
  EXPECT_EQ(form->Left(), 1500.0f);
  EXPECT_EQ(form->Top(), 750.5f);
  EXPECT_EQ(form->Width(), 6690.0f);
  EXPECT_EQ(form->Height(), 6510.0f);
  const float tx = Screen::TwipsPerPixelX(), ty = Screen::TwipsPerPixelY();
  // Read without running the event loop in between, which is what makes the moves and sizes count
  // as immediate.
  const QRect g = form->widget()->frameGeometry();
  EXPECT_EQ(g.x(), platform::forms::TwipsToPixelsX(1500));
  EXPECT_EQ(g.y(), platform::forms::TwipsToPixelsY(750.5));
  EXPECT_EQ(g.width(), platform::forms::TwipsToPixelsX(6690));
  EXPECT_EQ(g.height(), platform::forms::TwipsToPixelsY(6510));
  // Borderless: the client area is the whole window.
  EXPECT_FLOAT_EQ(form->ScaleWidth(), g.width() * tx);
  EXPECT_FLOAT_EQ(form->ScaleHeight(), g.height() * ty);
}

// A screen reader meets a form as a window, named by its caption.
TEST_F(FormTest, AFormIsAWindowNamedByItsCaption) {
  form->setCaption(QString::fromUtf8("Ductavo"));
  // The interface belongs to the toolkit's accessibility cache and must not be deleted here.
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(form->widget());
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->role(), QAccessible::Window);
  EXPECT_EQ(a->text(QAccessible::Name), QString::fromUtf8("Ductavo"));
}

// Minimised it keeps that name: the toolkit names a minimised window by its icon text, and the
// runtime's window has one caption for both (the taskbar's and the task switcher's name too).
TEST_F(FormTest, AMinimisedFormKeepsItsCaptionAsItsName) {
  form->setCaption(QString::fromUtf8("Ductavo"));
  form->Show();
  form->setWindowState(1);
  ASSERT_TRUE(form->widget()->isMinimized());
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(form->widget());
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->text(QAccessible::Name), QString::fromUtf8("Ductavo"));
  EXPECT_EQ(form->widget()->windowIconText(), QString::fromUtf8("Ductavo"));
  // Changed while minimised, so the new caption must reach the icon text as well as the title; the
  // check after restoring then covers the title.
  form->setCaption(QStringLiteral("Other"));
  EXPECT_EQ(a->text(QAccessible::Name), QStringLiteral("Other"));
  form->setWindowState(0);
  EXPECT_EQ(a->text(QAccessible::Name), QStringLiteral("Other"));
}

TEST_F(FormTest, ClientSizeSetsTheInnerAreaAndTheOuterFollows) {
  form->setClientSize(6690, 6510);
  EXPECT_EQ(form->widget()->size(), QSize(platform::forms::TwipsToPixelsX(6690), platform::forms::TwipsToPixelsY(6510)));
  // The inner size is reported from whole pixels: 6690 twips become 446 pixels, and these become
  // twips again. A size off the grid would read back rounded.
  EXPECT_FLOAT_EQ(form->ScaleWidth(), platform::forms::TwipsToPixelsX(6690) * Screen::TwipsPerPixelX());
  EXPECT_FLOAT_EQ(form->Width(), form->widget()->frameGeometry().width() * Screen::TwipsPerPixelX());
}

TEST_F(FormTest, WindowStateTakesEffectAtOnceAndSizesFollow) {
  form->setWidth(6000);
  form->setHeight(4500);
  form->setWindowState(2);
  // Checked straight after the call, before any events are processed: the state must not depend on
  // the window system's answer. The size may arrive later, hence the waiting comparison below.
  EXPECT_EQ(form->WindowState(), 2);
  EXPECT_TRUE(form->widget()->isMaximized());
  const QRect avail = QGuiApplication::primaryScreen()->availableGeometry();
  QTRY_COMPARE(form->widget()->frameGeometry().size(), avail.size());
  EXPECT_FLOAT_EQ(form->Width(), avail.width() * Screen::TwipsPerPixelX());
  EXPECT_FLOAT_EQ(form->Height(), avail.height() * Screen::TwipsPerPixelY());
  // A maximised form cannot be moved or sized, as the runtime has it.
  EXPECT_THROW(form->setLeft(0), platform::Error);
  EXPECT_THROW(form->setHeight(3000), platform::Error);
  form->setWindowState(0);
  EXPECT_EQ(form->WindowState(), 0);
  // Back to the size from before maximising: 6000 by 4500 twips at 15 a pixel.
  QTRY_COMPARE(form->widget()->frameGeometry().size(), QSize(400, 300));
  EXPECT_EQ(form->Width(), 6000.0f);
  EXPECT_EQ(form->Height(), 4500.0f);
  form->setWindowState(1);
  EXPECT_EQ(form->WindowState(), 1);
  EXPECT_TRUE(form->widget()->isMinimized());
  // Valid states are 0 to 2. The refused call must leave the form minimised, as the next line
  // checks.
  EXPECT_THROW(form->setWindowState(3), platform::Error);
  EXPECT_EQ(form->WindowState(), 1);
}

// Coming back from minimised to the state the window had before keeps its size: the call returns
// at once, without holding the program as if waiting for a size that is not going to change.
struct StateRound {
  const char* what;
  // Must not be empty, as the test takes back() of it.
  std::vector<std::int16_t> states;   // set one after the other; the last one is timed
};

class FormStateRound : public FormTest, public ::testing::WithParamInterface<StateRound> {};

TEST_P(FormStateRound, ReturnsAtOnceWhenTheSizeStaysTheSame) {
  const StateRound& c = GetParam();
  form->setWidth(6000);
  form->setHeight(4500);
  // Sets all states but the last. For {2, 1, 2} the form is maximised and minimised here, and the
  // timed call below maximises it again.
  for (std::size_t i = 0; i + 1 < c.states.size(); ++i) form->setWindowState(c.states[i]);
  // Taken while the form is minimised. The widget keeps its earlier size in that state, so
  // restoring brings no change of size that a wait could end on.
  const QSize before = form->widget()->size();
  QElapsedTimer timer;
  timer.start();
  form->setWindowState(c.states.back());
  const qint64 ms = timer.elapsed();
  EXPECT_EQ(form->WindowState(), c.states.back()) << c.what;
  EXPECT_EQ(form->widget()->size(), before) << c.what;
  // Far more than the call needs, but short enough to expose one that sits out a timeout.
  EXPECT_LT(ms, 500) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Cases, FormStateRound,
                         ::testing::Values(StateRound{"normal, minimised, normal again", {1, 0}},
                                           StateRound{"maximised, minimised, maximised again", {2, 1, 2}}),
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

// A hidden form keeps its window state: it reads back as it was when the form was hidden, a state
// set meanwhile is the one the form shows in next (a window taken off the screen while minimised
// and brought back as a normal window, say).
struct HiddenStateCase {
  const char* what;
  // Set while the form is on the screen, before Hide().
  std::int16_t beforeHiding;
  std::int16_t setWhileHidden;   // -1: none
  // Read before setWhileHidden is applied, so it shows that hiding by itself changes nothing.
  std::int16_t readWhileHidden;
  // The state expected after Show(): the one set meanwhile, or else the one from before hiding.
  std::int16_t shownAs;
};

class FormHiddenState : public FormTest, public ::testing::WithParamInterface<HiddenStateCase> {};

TEST_P(FormHiddenState, KeepsItsStateAndShowsInTheStateSetMeanwhile) {
  const HiddenStateCase& c = GetParam();
  form->setWidth(6000);
  form->setHeight(4500);
  form->setWindowState(c.beforeHiding);
  form->Hide();
  EXPECT_EQ(form->WindowState(), c.readWhileHidden) << c.what;
  // A negative value skips the call, which leaves the state from before hiding in force for
  // Show().
  if (c.setWhileHidden >= 0) form->setWindowState(c.setWhileHidden);
  form->Show();
  // A window that comes back minimised may never be exposed, so a wait that runs out is accepted
  // for state 1. The wait is the left operand and therefore runs in that case too, giving events
  // time to arrive.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form->widget()) || c.shownAs == 1) << c.what;
  EXPECT_EQ(form->WindowState(), c.shownAs) << c.what;
  EXPECT_EQ(form->widget()->isMinimized(), c.shownAs == 1) << c.what;
  EXPECT_EQ(form->widget()->isMaximized(), c.shownAs == 2) << c.what;
  if (c.shownAs == 0) {
    QTRY_COMPARE(form->widget()->frameGeometry().size(), QSize(400, 300));
  }
}

// Read the first case as: minimise, hide, read 1, set 0, show, and find a normal window. The cases
// with -1 check that the old state returns when nothing was set.
INSTANTIATE_TEST_SUITE_P(
    Cases, FormHiddenState,
    ::testing::Values(HiddenStateCase{"minimised, hidden, set normal", 1, 0, 1, 0},
                      HiddenStateCase{"minimised, hidden, shown again", 1, -1, 1, 1},
                      HiddenStateCase{"maximised, hidden, set normal", 2, 0, 2, 0},
                      HiddenStateCase{"maximised, hidden, shown again", 2, -1, 2, 2},
                      HiddenStateCase{"normal, hidden, set maximised", 0, 2, 0, 2}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

// Makes its own form because the fixture's is already visible, and here the state has to be set
// before the first Show().
TEST(FormState, AStateSetBeforeShowingAppliesWhenShown) {
  Form f("Pending");
  f.setWindowState(2);
  EXPECT_EQ(f.WindowState(), 2);
  f.Show();
  EXPECT_TRUE(f.widget()->isMaximized());
}

TEST_F(FormTest, BackColorAndBackgroundPictureUnscaledAtTopLeft) {
  form->setClientSize(1500, 1500);
  form->setBackColor(platform::RGB(192, 192, 192));
  form->setPicture(SolidPicture(20, 10, Qt::red));
  EXPECT_EQ(form->BackColor(), platform::RGB(192, 192, 192));
  // grab() paints the widget into an image, so other windows on the screen cannot affect the
  // pixels.
  const QImage shot = form->widget()->grab().toImage();
  EXPECT_EQ(shot.pixelColor(0, 0), QColor(Qt::red));
  // The picture covers x 0 to 19 and y 0 to 9. This is its last pixel; the next two points lie one
  // step right of it and one step below it, and must show the background. A stretched or tiled
  // picture would fail there or at (99, 99), the far corner of the 100 pixel square.
  EXPECT_EQ(shot.pixelColor(19, 9), QColor(Qt::red));
  EXPECT_EQ(shot.pixelColor(20, 9), QColor(192, 192, 192));
  EXPECT_EQ(shot.pixelColor(19, 10), QColor(192, 192, 192));
  EXPECT_EQ(shot.pixelColor(99, 99), QColor(192, 192, 192));
}

TEST_F(FormTest, IconHasAHandleAndHWndIsTheWindow) {
  auto icon = SolidPicture(32, 32, Qt::yellow, gdi::Picture::Icon);
  form->setIcon(icon);
  ASSERT_TRUE(form->Icon());
  EXPECT_NE(form->Icon()->Handle(), 0);
  // The same handle as the picture that was set, so the form did not make a new icon from it.
  EXPECT_EQ(form->Icon()->Handle(), icon->Handle());
  EXPECT_FALSE(form->widget()->windowIcon().isNull());
  EXPECT_NE(form->hWnd(), 0);
  EXPECT_EQ(gdi::WidgetOfHandle(form->hWnd()), form->widget());
}

struct PointerCase {
  std::int16_t value;
  Qt::CursorShape shape;
};

class FormPointer : public FormTest, public ::testing::WithParamInterface<PointerCase> {};

TEST_P(FormPointer, ShapesOnTheRealCursor) {
  form->setMousePointer(GetParam().value);
  EXPECT_EQ(form->MousePointer(), GetParam().value);
  EXPECT_EQ(form->widget()->cursor().shape(), GetParam().shape);
  // Pointer 0 means no cursor of the form's own. The shape alone cannot tell this from an arrow
  // set explicitly, so the attribute is checked as well.
  EXPECT_EQ(form->widget()->testAttribute(Qt::WA_SetCursor), GetParam().value != 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, FormPointer,
                         ::testing::Values(PointerCase{15, Qt::SizeAllCursor}, PointerCase{7, Qt::SizeVerCursor},
                                           PointerCase{9, Qt::SizeHorCursor}, PointerCase{0, Qt::ArrowCursor}));

TEST_F(FormTest, AnUnknownPointerIsRefusedAndChangesNothing) {
  // A value other than the default 0, so that a refused call resetting the pointer would be
  // noticed.
  form->setMousePointer(9);
  EXPECT_THROW(form->setMousePointer(99), platform::Error);
  EXPECT_EQ(form->MousePointer(), 9);
  EXPECT_EQ(form->widget()->cursor().shape(), Qt::SizeHorCursor);
}

TEST(FormEvents, LoadRunsOnceBeforeTheFirstShow) {
  Form f("Form1");
  std::vector<std::string> seen;
  // Notes whether the window was visible at that moment, so the comparison at the end covers both
  // how often Load ran and that it ran before the window appeared.
  f.Load = [&] { seen.push_back(f.widget()->isVisible() ? "Load while visible" : "Load"); };
  f.Show();
  f.Hide();
  f.Show();
  EXPECT_EQ(seen, (std::vector<std::string>{"Load"}));
  EXPECT_TRUE(f.widget()->isVisible());
}

TEST(FormEvents, AFormUnloadedInItsLoadIsNeverShown) {
  Form f("Form1");
  // Load runs inside Show(), so Show() must notice, once the handler has returned, that the form
  // was unloaded and stop there.
  f.Load = [&] { f.Unload(); };
  f.Show();
  EXPECT_FALSE(f.widget()->isVisible());
  EXPECT_FALSE(f.Visible());
}

TEST(FormEvents, ActivateWhenTheFormBecomesTheProgramsActiveForm) {
  Form a("A"), b("B");
  EventLog log;
  a.Activate = log.on("A.Activate");
  b.Activate = log.on("B.Activate");
  a.Show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(a.widget()));
  a.widget()->activateWindow();
  // Each activation is waited for before the next one is asked for; otherwise the order compared
  // at the end would be left to chance.
  QTRY_COMPARE(log.count("A.Activate"), 1);
  b.Show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(b.widget()));
  b.widget()->activateWindow();
  QTRY_COMPARE(log.count("B.Activate"), 1);
  a.widget()->activateWindow();
  // Unlike Load, Activate comes again each time the form becomes active.
  QTRY_COMPARE(log.count("A.Activate"), 2);
  // Comparing the whole list also catches an extra Activate that the counts, met earlier, would
  // have let pass.
  EXPECT_EQ(log.events, (std::vector<std::string>{"A.Activate", "B.Activate", "A.Activate"}));
}

TEST(FormEvents, BorderlessAndOffTheTaskbarKeepAnOrdinaryWindow) {
  Form f("Form1");
  f.setBorderless(true);
  f.setShowInTaskbar(false);
  f.Show();
  EXPECT_TRUE(f.widget()->windowFlags() & Qt::FramelessWindowHint);
  // Not a tool window: those cannot be minimised on their own under some window managers.
  EXPECT_EQ(f.widget()->windowType(), Qt::Window);
  f.setWindowState(1);
  EXPECT_EQ(f.WindowState(), 1);
}

TEST(FormEvents, TheDefaultStartPositionIsLeftToTheSystem) {
  Form f("Form1");
  f.setClientSize(3000, 3000);
  f.Show();
  // Qt sets WA_Moved when a position is asked for explicitly, and without it the window system
  // chooses the place. Setting a size must not count as a position, while setting Left alone does.
  EXPECT_FALSE(f.widget()->testAttribute(Qt::WA_Moved));
  Form g("Form2");
  g.setLeft(1500);
  g.Show();
  EXPECT_TRUE(g.widget()->testAttribute(Qt::WA_Moved));
}

// ---------------------------------------------------------------------------------------------
// Late-bound

TEST_F(FormTest, TheFormAsALateBoundObject) {
  com::ComPtr<com::IDispatch> d = form->Dispatch();
  ASSERT_TRUE(d);
  // Leads back to the same form object, not to a copy or a wrapper.
  EXPECT_EQ(Form::FromDispatch(d.get()), form.get());
  com::PutProperty(d.get(), "Left", com::Variant::R4(1515));
  com::PutProperty(d.get(), "width", com::Variant::R4(7000));
  com::PutProperty(d.get(), "Height", com::Variant::I4(5000));   // coerced to single
  EXPECT_EQ(form->Left(), 1515.0f);
  // 7000 twips are not a whole number of pixels at 15 a pixel, yet they read back exactly; the
  // name also differs in case from the one used to set it.
  EXPECT_EQ(com::GetProperty(d.get(), "Width").r4(), 7000.0f);
  EXPECT_EQ(com::GetProperty(d.get(), "HEIGHT").r4(), 5000.0f);
  EXPECT_EQ(com::GetProperty(d.get(), "ScaleWidth").r4(), form->ScaleWidth());
  EXPECT_EQ(com::GetProperty(d.get(), "ScaleHeight").r4(), form->ScaleHeight());
  com::PutProperty(d.get(), "BackColor", com::Variant::Color(platform::RGB(192, 192, 192)));
  EXPECT_EQ(form->BackColor(), platform::RGB(192, 192, 192));
  com::PutProperty(d.get(), "MousePointer", com::Variant::I2(15));
  EXPECT_EQ(form->MousePointer(), 15);
  com::PutProperty(d.get(), "Caption", com::Variant::Str("Ductavo"));
  EXPECT_EQ(form->Caption(), "Ductavo");
  EXPECT_EQ(com::GetProperty(d.get(), "hWnd").toI4(), form->hWnd());
  // VARIANT_TRUE is -1, so comparing with 1 would fail.
  EXPECT_EQ(com::GetProperty(d.get(), "Visible").boolVal(), platform::VARIANT_TRUE);
  // Comes after the position and size checks on purpose: a maximised form refuses to be moved,
  // which is the error that setting Left below has to bring back.
  com::PutProperty(d.get(), "WindowState", com::Variant::I2(2));
  EXPECT_EQ(form->WindowState(), 2);
  EXPECT_EQ(com::GetProperty(d.get(), "WindowState").i2(), 2);
  // An error of the form comes back through the call.
  EXPECT_THROW(com::PutProperty(d.get(), "Left", com::Variant::R4(0)), platform::Error);
  EXPECT_THROW(com::GetProperty(d.get(), "NoSuchMember"), platform::Error);
}

TEST_F(FormTest, TheIconThroughTheLateBoundFormReadsAsItsHandle) {
  auto icon = SolidPicture(32, 32, Qt::yellow, gdi::Picture::Icon);
  com::ComPtr<com::IDispatch> d = form->Dispatch();
  // Set by reference: the picture object itself is assigned, and the next line checks that the
  // form holds that very object.
  com::PutRefProperty(d.get(), "Icon", com::Variant::Dispatch(com::ComPtr<com::IDispatch>(icon.get())));
  EXPECT_EQ(form->Icon().get(), icon.get());
  const com::Variant v = com::GetProperty(d.get(), "Icon");
  EXPECT_EQ(v.vt(), com::VT_DISPATCH);
  // Read as a number, a picture gives its handle.
  EXPECT_EQ(v.toI4(), icon->Handle());
  EXPECT_EQ(com::GetProperty(v.dispatch().get(), "Handle").toI4(), icon->Handle());
  // Something that is no picture is refused.
  EXPECT_THROW(com::PutRefProperty(d.get(), "Icon", com::Variant::Dispatch(d)), platform::Error);
}

TEST(FormDispatch, OutlivesItsFormAndThenFails) {
  com::ComPtr<com::IDispatch> d;
  {
    Form f("Gone");
    // Kept outside the block so that it outlives the form. Afterwards it must know that the form
    // is gone, giving a null form and an error instead of reaching into a destroyed object.
    d = f.Dispatch();
    EXPECT_EQ(com::GetProperty(d.get(), "Caption").str(), "Gone");
  }
  EXPECT_EQ(Form::FromDispatch(d.get()), nullptr);
  EXPECT_THROW(com::GetProperty(d.get(), "Caption"), platform::Error);
}

// Both an object of another kind and a null pointer give null, so a caller needs no check of its
// own first.
TEST(FormDispatch, SomethingElseIsNoForm) {
  auto pic = SolidPicture(2, 2, Qt::black);
  EXPECT_EQ(Form::FromDispatch(pic.get()), nullptr);
  EXPECT_EQ(Form::FromDispatch(nullptr), nullptr);
}

// ---------------------------------------------------------------------------------------------
// The notification area

TEST_F(FormTest, ATrayMessageArrivesAsAMouseMoveCarryingTheMouseMessage) {
  namespace shell = platform::shell;
  std::vector<std::array<float, 4>> moves;
  form->MouseMove = [&](std::int16_t b, std::int16_t s, float x, float y) { moves.push_back({float(b), float(s), x, y}); };
  auto icon = SolidPicture(16, 16, Qt::red, gdi::Picture::Icon);
  shell::NOTIFYICONDATAA rec;
  rec.cbSize = 88;
  rec.hWnd = form->hWnd();
  rec.uID = static_cast<std::uint32_t>(icon->Handle());
  rec.uFlags = shell::NIF_MESSAGE | shell::NIF_ICON | shell::NIF_TIP;
  // The message the icon sends to the window. As it is the mouse move message, the form takes each
  // tray event for a mouse move, and the real mouse message travels where the horizontal position
  // would be.
  rec.uCallbackMessage = shell::WM_MOUSEMOVE;
  rec.hIcon = icon->Handle();
  ASSERT_NE(shell::Shell_NotifyIconA(shell::NIM_ADD, &rec), 0);
  shell::SimulateTrayMouse(form->hWnd(), rec.uID, shell::WM_LBUTTONDOWN);
  shell::SimulateTrayMouse(form->hWnd(), rec.uID, shell::WM_RBUTTONUP);
  // Removed before the checks, so a failing ASSERT cannot leave the icon behind. It reuses rec,
  // whose window and uID are those the icon was added with.
  shell::Shell_NotifyIconA(shell::NIM_DELETE, &rec);
  ASSERT_EQ(moves.size(), 2u);
  EXPECT_EQ(moves[0][0], 0);
  EXPECT_EQ(moves[0][1], 0);
  // The form treats the message number as pixels and converts it: 0x201 is 513, which gives 7695
  // at 15 twips a pixel. A handler divides by TwipsPerPixelX() to get the message back. Button,
  // shift and y stay 0.
  EXPECT_FLOAT_EQ(moves[0][2], 0x201 * Screen::TwipsPerPixelX());
  EXPECT_EQ(moves[0][3], 0);
  EXPECT_FLOAT_EQ(moves[1][2], 0x205 * Screen::TwipsPerPixelX());
}

}  // namespace
}  // namespace formstest
