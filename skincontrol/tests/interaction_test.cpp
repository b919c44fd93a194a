// The chrome as a window frame: moving by the title bar, resizing by the borders with the
// 2000-twip floor, the window buttons, the pointer shapes and the press bookkeeping. The pieces'
// mouse events are raised as the forms runtime raises them (button, shift, X and Y in twips of
// the piece), and a few drags go through real mouse input on the offscreen widgets.
#include "skin_host.h"

#include <gtest/gtest.h>

#include <QCursor>
#include <QTest>
#include <QWidget>
#include <QWindow>

namespace {

using namespace skintest;
using com::Variant;

constexpr std::int16_t L = forms::vbLeftButton, R = forms::vbRightButton;

Qt::CursorShape CursorOf(std::int16_t pointer) {
  switch (pointer) {
    case forms::vbSizeNS: return Qt::SizeVerCursor;
    case forms::vbSizeWE: return Qt::SizeHorCursor;
    case forms::vbSizeAll: return Qt::SizeAllCursor;
    default: return Qt::ArrowCursor;
  }
}

class InteractionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host_ = std::make_unique<Host>(6690, 6510);
    ASSERT_EQ(host_->loadSkin(), platform::S_OK);
  }
  Host& h() { return *host_; }
  forms::Control* p(const char* name) { return h().piece<forms::Control>(name); }
  // A piece without a handler for the event does nothing with it.
  void down(const char* piece, std::int16_t b, float x, float y) {
    if (p(piece)->MouseDown) p(piece)->MouseDown(b, 0, x, y);
  }
  void move(const char* piece, std::int16_t b, float x, float y) {
    if (p(piece)->MouseMove) p(piece)->MouseMove(b, 0, x, y);
  }
  void up(const char* piece, std::int16_t b, float x, float y) {
    if (p(piece)->MouseUp) p(piece)->MouseUp(b, 0, x, y);
  }
  struct Rect {
    float left, top, width, height;
    bool operator==(const Rect&) const = default;
  };
  Rect hostRect() { return {h().form().Left(), h().form().Top(), h().form().Width(), h().form().Height()}; }
  std::int16_t pointer() { return h().surface()->MousePointer(); }

  std::unique_ptr<Host> host_;
};

// ---------------------------------------------------------------------------------------------
// Moving

TEST_F(InteractionTest, EveryCaptionPieceMovesTheHostStepByStep) {
  for (const char* piece : {"pic_CenterCaption", "pic_LeftCaption", "pic_RightCaption", "lbl_Caption"}) {
    SCOPED_TRACE(piece);
    const Rect start = hostRect();
    down(piece, L, 600, 300);
    // The piece moves with the host, so each move reports the pointer's travel since the last.
    move(piece, L, 900, 450);
    move(piece, L, 615, 285);
    const Rect now = hostRect();
    EXPECT_FLOAT_EQ(now.left, start.left + 300 + 15);
    EXPECT_FLOAT_EQ(now.top, start.top + 150 - 15);
    EXPECT_EQ(now.width, start.width);
    EXPECT_EQ(now.height, start.height);
    // Without the left button (or with another one) moves do nothing.
    move(piece, 0, 1000, 1000);
    move(piece, R, 1000, 1000);
    move(piece, L | R, 1000, 1000);
    EXPECT_EQ(hostRect(), now);
    up(piece, L, 615, 285);
  }
}

TEST_F(InteractionTest, ACentreDragOf300By150TwipsWithRealInputMovesTheHostByThatAndShowsTheMoveArrow) {
  QWidget* centre = p("pic_CenterCaption")->widget();
  const Rect start = hostRect();
  const QPoint global = centre->mapToGlobal(QPoint(30, 20));
  QTest::mousePress(centre, Qt::LeftButton, {}, centre->mapFromGlobal(global));
  QTest::mouseMove(centre, centre->mapFromGlobal(global + QPoint(20, 10)));
  QTest::mouseRelease(centre, Qt::LeftButton, {}, centre->mapFromGlobal(global + QPoint(20, 10)));
  const Rect now = hostRect();
  EXPECT_FLOAT_EQ(now.left - start.left, 300);
  EXPECT_FLOAT_EQ(now.top - start.top, 150);
  EXPECT_EQ(pointer(), forms::vbSizeAll);
}

// A click on one piece of the title bar and, as quickly as a double click, a press a few pixels
// on over the next piece to drag from there: the host follows the pointer's travel from that
// second press, and does not jump by the distance between the two pieces' origins.
TEST_F(InteractionTest, ADragStartedRightAfterAClickOnTheNextCaptionPieceMovesByItsOwnTravel) {
  QWidget* window = h().form().widget();
  QWindow* handle = window->windowHandle();
  ASSERT_NE(handle, nullptr);
  struct Case {
    const char* first;
    QPoint firstAt;   // in the piece, pixels
    const char* second;
    QPoint secondAt;
  };
  const Case cases[] = {
      {"pic_LeftCaption", {78, 40}, "pic_CenterCaption", {1, 40}},
      {"pic_CenterCaption", {2, 40}, "pic_LeftCaption", {79, 40}},
      {"pic_CenterCaption", {268, 30}, "pic_RightCaption", {1, 30}},
      {"pic_CenterCaption", {10, 11}, "lbl_Caption", {10, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.first) + " then " + c.second);
    // Window points are taken afresh for each step: the window moves under the pointer.
    auto point = [&](const char* piece, QPoint at) { return p(piece)->widget()->mapTo(window, at); };
    QTest::mouseMove(handle, point(c.first, c.firstAt));
    QTest::mouseClick(handle, Qt::LeftButton, {}, point(c.first, c.firstAt));
    QTest::lastMouseTimestamp -= QTest::mouseDoubleClickInterval;   // a person's quick second press
    const QPoint press = point(c.second, c.secondAt);
    QTest::mouseMove(handle, press);
    const Rect start = hostRect();
    QTest::mousePress(handle, Qt::LeftButton, {}, press);
    // 20 px right and 10 down; the window moved with the pointer, so the next point is again
    // the press point in window coordinates.
    QTest::mouseMove(handle, press + QPoint(20, 10));
    const Rect now = hostRect();
    QTest::mouseRelease(handle, Qt::LeftButton, {}, press);
    EXPECT_FLOAT_EQ(now.left - start.left, 20 * Host::Tx());
    EXPECT_FLOAT_EQ(now.top - start.top, 10 * Host::Ty());
    QTest::lastMouseTimestamp += QTest::mouseDoubleClickInterval;
  }
}

TEST_F(InteractionTest, APressStoresItsPointPerPieceAndOnlyForTheLeftButton) {
  struct Case {
    const char* piece;
    std::int16_t button;
    bool stores;
    std::vector<DISPID> events;
  };
  const Case cases[] = {
      {"pic_LeftCaption", L, true, {id::sysClick}},
      {"pic_LeftCaption", R, false, {id::sysClick}},
      {"pic_LeftCaption", forms::vbMiddleButton, false, {id::sysClick}},
      {"pic_RightCaption", L, true, {}},
      {"pic_RightCaption", R, false, {}},
      {"pic_CenterCaption", L, true, {}},
      {"lbl_Caption", L, true, {}},
      {"lbl_Caption", R, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.piece) + " button " + std::to_string(c.button));
    h().put(id::v_iMouseX, Variant::R4(-1));
    h().put(id::v_iMouseY, Variant::I2(-1));
    h().events().clear();
    Variant seenAtEvent;
    down(c.piece, c.button, 412.25f, 97.5f);
    EXPECT_EQ(h().eventIds(), c.events);
    if (c.stores) {
      // X kept as it came, Y rounded halves to even.
      EXPECT_FLOAT_EQ(h().get(id::v_iMouseX).toR4(), 412.25f);
      EXPECT_EQ(h().get(id::v_iMouseX).vt(), com::VT_R4);
      EXPECT_EQ(h().get(id::v_iMouseY).toI2(), 98);
    } else {
      EXPECT_FLOAT_EQ(h().get(id::v_iMouseX).toR4(), -1);
      EXPECT_EQ(h().get(id::v_iMouseY).toI2(), -1);
    }
  }
}

TEST_F(InteractionTest, SysClickComesAfterThePressPointIsStored) {
  h().put(id::v_iMouseX, Variant::R4(0));
  float seen = -1;
  // A host that reads the press point in its handler sees the new one.
  h().onEvent([&](const Event&) { seen = h().get(id::v_iMouseX).toR4(); });
  down("pic_LeftCaption", L, 321, 45);
  ASSERT_EQ(h().eventIds(), std::vector<DISPID>{id::sysClick});
  EXPECT_FLOAT_EQ(seen, 321);
}

TEST_F(InteractionTest, TheCentrePressIsIgnoredOnAMaximisedHostAndItsMoveAlwaysSetsTheMoveArrow) {
  h().form().setWindowState(2);
  QTest::qWait(20);
  h().put(id::v_iMouseX, Variant::R4(7));
  down("pic_CenterCaption", L, 500, 500);
  EXPECT_FLOAT_EQ(h().get(id::v_iMouseX).toR4(), 7);
  h().surface()->setMousePointer(0);
  const Rect start = hostRect();
  move("pic_CenterCaption", L, 900, 900);
  EXPECT_EQ(hostRect(), start);
  EXPECT_EQ(pointer(), forms::vbSizeAll);
  // The same through the dispatch members a host can call.
  h().surface()->setMousePointer(0);
  Variant b = Variant::I2(0), s = Variant::I2(0), x = Variant::R4(1), y = Variant::R4(1);
  h().call(id::pic_CenterCaption_MouseMove, {Variant::ByRef(&b), Variant::ByRef(&s), Variant::ByRef(&x), Variant::ByRef(&y)});
  EXPECT_EQ(pointer(), forms::vbSizeAll);
}

TEST_F(InteractionTest, TheCentreMembersCalledByDispatchMoveTheHost) {
  const Rect start = hostRect();
  Variant b = Variant::I2(1), s = Variant::I2(0), x = Variant::R4(100), y = Variant::R4(100);
  h().call(id::pic_CenterCaption_MouseDown, {Variant::ByRef(&b), Variant::ByRef(&s), Variant::ByRef(&x), Variant::ByRef(&y)});
  x = Variant::R4(130);
  y = Variant::R4(160);
  h().call(id::pic_CenterCaption_MouseMove, {Variant::ByRef(&b), Variant::ByRef(&s), Variant::ByRef(&x), Variant::ByRef(&y)});
  EXPECT_FLOAT_EQ(hostRect().left, start.left + 30);
  EXPECT_FLOAT_EQ(hostRect().top, start.top + 60);
}

// X crosses as a single and the press keeps it unrounded: a host that drives the centre piece in
// fractions of a twip moves its window by exactly the travel it gave.
TEST_F(InteractionTest, TheCentreMembersKeepFractionsOfATwipInX) {
  const Rect start = hostRect();
  Variant b = Variant::I2(1), s = Variant::I2(0), x = Variant::R4(100.5f), y = Variant::R4(100);
  h().call(id::pic_CenterCaption_MouseDown, {Variant::ByRef(&b), Variant::ByRef(&s), Variant::ByRef(&x), Variant::ByRef(&y)});
  EXPECT_FLOAT_EQ(h().get(id::v_iMouseX).toR4(), 100.5f);
  x = Variant::R4(130.25f);
  h().call(id::pic_CenterCaption_MouseMove, {Variant::ByRef(&b), Variant::ByRef(&s), Variant::ByRef(&x), Variant::ByRef(&y)});
  EXPECT_FLOAT_EQ(hostRect().left, start.left + 29.75f);
  EXPECT_FLOAT_EQ(hostRect().top, start.top);
}

TEST_F(InteractionTest, TheMoveArrowStaysUntilAButtonOrABorderSetsAnotherPointer) {
  move("pic_CenterCaption", 0, 10, 10);
  EXPECT_EQ(pointer(), forms::vbSizeAll);
  move("pic_LeftCaption", 0, 10, 10);
  move("lbl_Caption", 0, 10, 10);
  EXPECT_EQ(pointer(), forms::vbSizeAll);
  struct Case {
    const char* piece;
    float x, y;
    std::int16_t shape;
  };
  for (const Case& c : {Case{"img_CloseBtn", 5, 5, forms::vbDefault}, Case{"pic_DownBorder", 40, 70, forms::vbSizeNS},
                        Case{"img_MinimizeBtn", 5, 5, forms::vbDefault}, Case{"pic_LeftBorder", 40, 70, forms::vbSizeWE},
                        Case{"img_MaximizeBtn", 5, 5, forms::vbDefault}, Case{"pic_RightBorder", 40, 70, forms::vbSizeWE}}) {
    move("pic_CenterCaption", 0, 10, 10);
    move(c.piece, 0, c.x, c.y);
    EXPECT_EQ(pointer(), c.shape) << c.piece;
    // The real cursor over the pieces follows the one setting.
    EXPECT_EQ(p("pic_CenterCaption")->widget()->cursor().shape(), CursorOf(c.shape)) << c.piece;
  }
}

TEST_F(InteractionTest, ReleasingTheCaptionLabelSetsTheHostsOwnPointer) {
  h().form().setMousePointer(forms::vbSizeAll);
  up("lbl_Caption", L, 3, 3);
  EXPECT_EQ(h().form().MousePointer(), forms::vbDefault);
  // The other caption pieces do nothing on release.
  h().form().setMousePointer(forms::vbSizeAll);
  for (const char* piece : {"pic_CenterCaption", "pic_LeftCaption", "pic_RightCaption"}) up(piece, L, 3, 3);
  EXPECT_EQ(h().form().MousePointer(), forms::vbSizeAll);
}

// ---------------------------------------------------------------------------------------------
// Resizing

TEST_F(InteractionTest, TheBottomBorderResizesDownToJustAbove2000Twips) {
  const Rect start = hostRect();
  down("pic_DownBorder", L, 300, 60);
  EXPECT_EQ(h().get(id::v_bResizing).boolVal(), platform::VARIANT_TRUE);
  move("pic_DownBorder", L, 300, 1560);   // +1500
  EXPECT_EQ(hostRect().height, start.height + 1500);
  EXPECT_EQ(hostRect().width, start.width);
  EXPECT_EQ(pointer(), forms::vbSizeNS);
  // The pass followed: the bottom border sits at the new foot.
  EXPECT_EQ(p("pic_DownBorder")->Top(), start.height + 1500 - 150);
  EXPECT_EQ(p("pic_LeftBorder")->Height(), start.height + 1500 - 720);
  // Upwards in steps of 1000 twips until the next would reach 2000 or less.
  float height = hostRect().height;
  while (height - 1000 > 2000) {
    move("pic_DownBorder", L, 300, 60 - 1000);
    height -= 1000;
    ASSERT_EQ(hostRect().height, height);
  }
  move("pic_DownBorder", L, 300, 60 - 1000);
  EXPECT_EQ(hostRect().height, height) << "a step to 2000 or less is ignored";
  EXPECT_GT(hostRect().height, 2000);
  // Exactly 2000 is refused too, 2001 is taken.
  move("pic_DownBorder", L, 300, 60 - (height - 2000));
  EXPECT_EQ(hostRect().height, height);
  move("pic_DownBorder", L, 300, 60 - (height - 2001));
  EXPECT_EQ(hostRect().height, 2001);
  up("pic_DownBorder", L, 300, 60);
  EXPECT_EQ(h().get(id::v_bResizing).boolVal(), platform::VARIANT_FALSE);
}

TEST_F(InteractionTest, TheLeftBorderKeepsTheRightEdgeAndTheRightBorderTheLeftOne) {
  const Rect start = hostRect();
  const float right = start.left + start.width;
  down("pic_LeftBorder", L, 60, 900);
  move("pic_LeftBorder", L, 660, 950);   // 600 right: narrower
  EXPECT_FLOAT_EQ(hostRect().left, start.left + 600);
  EXPECT_FLOAT_EQ(hostRect().width, start.width - 600);
  EXPECT_FLOAT_EQ(hostRect().left + hostRect().width, right);
  EXPECT_EQ(hostRect().height, start.height);
  EXPECT_EQ(pointer(), forms::vbSizeWE);
  // Shrinking past the floor is ignored; the right edge still holds.
  move("pic_LeftBorder", L, 60 + (hostRect().width - 2000), 950);
  EXPECT_FLOAT_EQ(hostRect().width, start.width - 600);
  EXPECT_FLOAT_EQ(hostRect().left + hostRect().width, right);
  up("pic_LeftBorder", L, 0, 0);

  const Rect mid = hostRect();
  down("pic_RightBorder", L, 50, 900);
  move("pic_RightBorder", L, 950, 900);
  EXPECT_EQ(hostRect().left, mid.left);
  EXPECT_FLOAT_EQ(hostRect().width, mid.width + 900);
  EXPECT_EQ(p("pic_RightBorder")->Left(), hostRect().width - 120) << "the pass moved the border";
  up("pic_RightBorder", L, 0, 0);
}

TEST_F(InteractionTest, ABorderMoveAtThePressPointDoesNothingNotEvenThePointer) {
  down("pic_DownBorder", L, 300, 60);
  h().surface()->setMousePointer(0);
  const Rect start = hostRect();
  move("pic_DownBorder", L, 900, 60);
  EXPECT_EQ(hostRect(), start);
  EXPECT_EQ(pointer(), 0);
  up("pic_DownBorder", L, 0, 0);
  down("pic_LeftBorder", L, 60, 300);
  move("pic_LeftBorder", L, 60, 900);
  EXPECT_EQ(hostRect(), start);
  EXPECT_EQ(pointer(), 0);
}

// The place where a border leaves the pointer alone is the last press on a border or on an end of
// the title bar; a press that starts a move on the caption text or the centre does not move it.
TEST_F(InteractionTest, ABorderStillPointIsTheLastBorderOrEndPressNotACaptionTextOrCentrePress) {
  down("pic_DownBorder", L, 300, 60);
  up("pic_DownBorder", L, 300, 60);
  down("pic_CenterCaption", L, 600, 100);
  // Hovering over the bottom border in the row of the centre press: the sizing arrow shows.
  h().surface()->setMousePointer(0);
  move("pic_DownBorder", 0, 300, 100);
  EXPECT_EQ(pointer(), forms::vbSizeNS);
  // In the row of the border press nothing happens.
  h().surface()->setMousePointer(0);
  move("pic_DownBorder", 0, 300, 60);
  EXPECT_EQ(pointer(), 0);

  down("pic_LeftBorder", L, 60, 300);
  up("pic_LeftBorder", L, 60, 300);
  down("lbl_Caption", L, 90, 100);
  up("lbl_Caption", L, 90, 100);
  h().surface()->setMousePointer(0);
  move("pic_LeftBorder", 0, 90, 300);
  EXPECT_EQ(pointer(), forms::vbSizeWE);
  h().surface()->setMousePointer(0);
  move("pic_RightBorder", 0, 60, 300);
  EXPECT_EQ(pointer(), 0);
}

// Only a press of the left button alone starts a resize: pressing with another button held too,
// or with another button only, and then dragging with the left one leaves the size alone.
TEST_F(InteractionTest, ABorderPressWithAnyOtherButtonDownStartsNoResize) {
  const Rect start = hostRect();
  for (std::int16_t b : {R, std::int16_t(L | R), std::int16_t(L | forms::vbMiddleButton)}) {
    SCOPED_TRACE(b);
    down("pic_DownBorder", b, 300, 60);
    move("pic_DownBorder", L, 300, 360);
    down("pic_RightBorder", b, 60, 300);
    move("pic_RightBorder", L, 360, 300);
    down("pic_LeftBorder", b, 60, 300);
    move("pic_LeftBorder", L, 360, 300);
    EXPECT_EQ(hostRect(), start);
  }
}

TEST_F(InteractionTest, OnAMaximisedHostDragsChangeNothingAndBordersLeaveThePointer) {
  h().form().setWindowState(2);
  QTest::qWait(20);
  const Rect start = hostRect();
  h().surface()->setMousePointer(0);
  for (const char* piece : {"pic_CenterCaption", "pic_LeftCaption", "pic_RightCaption", "lbl_Caption"}) {
    down(piece, L, 100, 100);
    move(piece, L, 700, 400);
  }
  h().surface()->setMousePointer(0);
  for (const char* border : {"pic_DownBorder", "pic_LeftBorder", "pic_RightBorder"}) {
    down(border, L, 50, 50);
    move(border, L, 650, 650);
    EXPECT_EQ(pointer(), 0) << border;
    up(border, L, 650, 650);
  }
  EXPECT_EQ(hostRect(), start);
}

TEST_F(InteractionTest, WithoutAllowResizingBorderDragsNeitherResizeNorChangeThePointer) {
  h().put(id::AllowResizing, Variant::Bool(false));
  const Rect start = hostRect();
  h().surface()->setMousePointer(0);
  for (const char* border : {"pic_DownBorder", "pic_LeftBorder", "pic_RightBorder"}) {
    down(border, L, 50, 50);
    EXPECT_EQ(h().get(id::v_bResizing).boolVal(), platform::VARIANT_FALSE) << border;
    move(border, L, 650, 650);
    EXPECT_EQ(pointer(), 0) << border;
  }
  EXPECT_EQ(hostRect(), start);
}

TEST_F(InteractionTest, ASideDragUnderWayGoesOnWhenResizingIsSwitchedOffUntilARelease) {
  const Rect start = hostRect();
  down("pic_RightBorder", L, 50, 50);
  h().put(id::AllowResizing, Variant::Bool(false));
  h().surface()->setMousePointer(0);
  move("pic_RightBorder", L, 350, 50);
  EXPECT_FLOAT_EQ(hostRect().width, start.width + 300);
  EXPECT_EQ(pointer(), 0) << "the pointer is left alone";
  // The bottom border does nothing on moves then.
  move("pic_DownBorder", L, 50, 650);
  EXPECT_EQ(hostRect().height, start.height);
  up("pic_RightBorder", L, 0, 0);
  move("pic_RightBorder", L, 650, 50);
  EXPECT_FLOAT_EQ(hostRect().width, start.width + 300);
}

TEST_F(InteractionTest, AResizeEndsOnlyAtAReleaseOverABorder) {
  down("pic_RightBorder", L, 50, 50);
  up("pic_CenterCaption", L, 5, 5);
  up("lbl_Caption", L, 5, 5);
  EXPECT_EQ(h().get(id::v_bResizing).boolVal(), platform::VARIANT_TRUE);
  up("pic_DownBorder", R, 5, 5);
  EXPECT_EQ(h().get(id::v_bResizing).boolVal(), platform::VARIANT_FALSE);
}

TEST_F(InteractionTest, ABorderDragWithRealInputResizesTheHost) {
  QWidget* border = p("pic_DownBorder")->widget();
  const Rect start = hostRect();
  const QPoint global = border->mapToGlobal(QPoint(100, 5));
  QTest::mousePress(border, Qt::LeftButton, {}, border->mapFromGlobal(global));
  QTest::mouseMove(border, border->mapFromGlobal(global + QPoint(0, 40)));
  QTest::mouseRelease(border, Qt::LeftButton, {}, border->mapFromGlobal(global + QPoint(0, 40)));
  EXPECT_FLOAT_EQ(hostRect().height, start.height + 600);
  EXPECT_EQ(h().get(id::v_bResizing).boolVal(), platform::VARIANT_FALSE);
}

// ---------------------------------------------------------------------------------------------
// Window buttons

TEST_F(InteractionTest, MaximiseThenRestoreTogglesTheImagesAndRebuildsTheChrome) {
  const int clearsBefore = h().pic("pic_LeftCaption")->ClearCount();
  QTest::mouseClick(p("img_MaximizeBtn")->widget(), Qt::LeftButton, {}, QPoint(4, 4));
  EXPECT_FALSE(p("img_MaximizeBtn")->Visible());
  EXPECT_TRUE(p("img_RestoreBtn")->Visible());
  EXPECT_EQ(h().form().WindowState(), 2);
  QTest::qWait(20);
  EXPECT_EQ(h().pic("pic_LeftCaption")->ClearCount(), clearsBefore) << "maximise runs the pass, not LoadSkin";
  EXPECT_EQ(p("pic_RightCaption")->Left(), h().surface()->Width() - 1440);

  QTest::mouseClick(p("img_RestoreBtn")->widget(), Qt::LeftButton, {}, QPoint(4, 4));
  EXPECT_EQ(h().form().WindowState(), 0);
  EXPECT_TRUE(p("img_MaximizeBtn")->Visible());
  EXPECT_FALSE(p("img_RestoreBtn")->Visible());
  EXPECT_EQ(h().pic("pic_LeftCaption")->ClearCount(), clearsBefore + 1) << "restore ran LoadSkin";
  EXPECT_EQ(h().get(id::v_oForm).dispatch().get(), h().form().Dispatch().get());
  EXPECT_EQ(h().surface()->Width(), h().form().Width());
  EXPECT_TRUE(h().events().empty());
}

TEST_F(InteractionTest, MinimiseSetsTheWindowStateAndLeavesTheImages) {
  QTest::mouseClick(p("img_MinimizeBtn")->widget(), Qt::LeftButton, {}, QPoint(4, 4));
  EXPECT_EQ(h().form().WindowState(), 1);
  EXPECT_TRUE(p("img_MaximizeBtn")->Visible());
  EXPECT_FALSE(p("img_RestoreBtn")->Visible());
}

}  // namespace
