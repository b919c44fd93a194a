// Mouse events: button and shift state, X and Y in twips of the piece, the pressed piece keeping
// the mouse until release, moves without a button, the form's own surface against its controls.
// Input goes in through the window, as the system delivers it, so the toolkit's routing is real.
#include "test_util.h"

#include <QWindow>

#include <functional>

namespace formstest {
namespace {

using platform::forms::Label;
using platform::forms::PictureBox;
using platform::forms::Screen;
using platform::forms::UserControl;

struct MouseRecord {
  std::string what;
  std::int16_t button, shift;
  float x, y;
};

class MouseTest : public FormTest {
 protected:
  void SetUp() override {
    FormTest::SetUp();
    surface = form->Add<UserControl>("ctrl1");
    surface->Move(0, 0, 6000, 6000);
    piece = surface->Add<PictureBox>("pic_CenterCaption");
    piece->Move(1500, 0, 1500, 720);
    other = surface->Add<PictureBox>("pic_LeftBorder");
    other->Move(0, 1500, 135, 1500);
    label = form->Add<Label>("Label1");
    label->Move(3000, 3000, 1200, 300);
    label->setCaption("label");
    record(piece, "piece");
    record(other, "other");
    record(label, "label");
    record(form.get(), "form");
    piece->Click = [this] { log.push_back({"piece.Click", 0, 0, 0, 0}); };
  }
  void record(platform::forms::Control* c, const std::string& name) {
    c->MouseDown = [this, name](std::int16_t b, std::int16_t s, float x, float y) {
      log.push_back({name + ".Down", b, s, x, y});
    };
    c->MouseMove = [this, name](std::int16_t b, std::int16_t s, float x, float y) {
      log.push_back({name + ".Move", b, s, x, y});
    };
    c->MouseUp = [this, name](std::int16_t b, std::int16_t s, float x, float y) {
      log.push_back({name + ".Up", b, s, x, y});
    };
  }
  QWindow* window() { return form->widget()->windowHandle(); }
  // The pointer gets to a press point by moving there first; tests start from there.
  void startAt(QPoint p) {
    QTest::mouseMove(window(), p);
    log.clear();
  }
  // A point of the window from form pixels.
  QPoint at(int x, int y) { return QPoint(x, y); }
  std::vector<std::string> names() const {
    std::vector<std::string> n;
    for (const auto& r : log) n.push_back(r.what);
    return n;
  }

  UserControl* surface = nullptr;
  PictureBox* piece = nullptr;
  PictureBox* other = nullptr;
  Label* label = nullptr;
  std::vector<MouseRecord> log;
};

TEST_F(MouseTest, ThePressedPieceKeepsTheMouseUntilRelease) {
  // piece spans pixels 100..199 x 0..47.
  startAt(at(110, 10));
  QTest::mousePress(window(), Qt::LeftButton, {}, at(110, 10));
  QTest::mouseMove(window(), at(130, 20));
  QTest::mouseMove(window(), at(300, 300));   // outside the piece, over the form
  QTest::mouseMove(window(), at(450, -30));   // outside the window
  QTest::mouseMove(window(), at(5, 120));     // over another piece
  QTest::mouseRelease(window(), Qt::LeftButton, {}, at(5, 120));
  QTest::mouseMove(window(), at(5, 130));     // released: the other piece gets it now
  ASSERT_EQ(names(), (std::vector<std::string>{"piece.Down", "piece.Move", "piece.Move", "piece.Move", "piece.Move",
                                               "piece.Up", "other.Move"}));
  const float tx = Screen::TwipsPerPixelX(), ty = Screen::TwipsPerPixelY();
  EXPECT_EQ(log[0].button, 1);
  EXPECT_FLOAT_EQ(log[0].x, 10 * tx);
  EXPECT_FLOAT_EQ(log[0].y, 10 * ty);
  EXPECT_EQ(log[1].button, 1);
  EXPECT_FLOAT_EQ(log[1].x, 30 * tx);
  // Outside the piece the coordinates stay the piece's own, beyond its edges.
  EXPECT_EQ(log[2].button, 1);
  EXPECT_FLOAT_EQ(log[2].x, 200 * tx);
  EXPECT_FLOAT_EQ(log[2].y, 300 * ty);
  EXPECT_EQ(log[3].button, 1);
  EXPECT_FLOAT_EQ(log[3].x, 350 * tx);
  EXPECT_FLOAT_EQ(log[3].y, -30 * ty);
  EXPECT_FLOAT_EQ(log[4].x, -95 * tx);
  EXPECT_EQ(log[5].button, 1);
  EXPECT_EQ(log[6].button, 0);
  EXPECT_FLOAT_EQ(log[6].y, 30 * ty);
}

TEST_F(MouseTest, MovesWithoutAButtonAreDelivered) {
  QTest::mouseMove(window(), at(120, 5));
  QTest::mouseMove(window(), at(121, 6));
  ASSERT_EQ(names(), (std::vector<std::string>{"piece.Move", "piece.Move"}));
  EXPECT_EQ(log[1].button, 0);
  EXPECT_FLOAT_EQ(log[1].x, 21 * Screen::TwipsPerPixelX());
}

TEST_F(MouseTest, ButtonAndShiftState) {
  startAt(at(120, 5));
  QTest::mousePress(window(), Qt::RightButton, Qt::ShiftModifier, at(120, 5));
  QTest::mouseMove(window(), at(125, 5));
  QTest::mousePress(window(), Qt::LeftButton, Qt::ShiftModifier | Qt::ControlModifier, at(125, 5));
  QTest::mouseMove(window(), at(126, 5));
  QTest::mouseRelease(window(), Qt::RightButton, Qt::AltModifier, at(126, 5));
  QTest::mouseRelease(window(), Qt::LeftButton, {}, at(126, 5));
  ASSERT_EQ(names(), (std::vector<std::string>{"piece.Down", "piece.Move", "piece.Down", "piece.Move", "piece.Up",
                                               "piece.Up", "piece.Click"}));
  // A press or release names the button that changed; a move, every button held.
  EXPECT_EQ(log[0].button, 2);
  EXPECT_EQ(log[0].shift, 1);
  EXPECT_EQ(log[1].button, 2);
  EXPECT_EQ(log[2].button, 1);
  EXPECT_EQ(log[2].shift, 3);
  EXPECT_EQ(log[3].button, 3);
  EXPECT_EQ(log[4].button, 2);
  EXPECT_EQ(log[4].shift, 4);
  EXPECT_EQ(log[5].button, 1);
}

TEST_F(MouseTest, ClickOnlyWhenReleasedOverThePressedPiece) {
  startAt(at(150, 10));
  QTest::mouseClick(window(), Qt::LeftButton, {}, at(150, 10));
  EXPECT_EQ(names(), (std::vector<std::string>{"piece.Down", "piece.Up", "piece.Click"}));
  startAt(at(150, 10));
  QTest::mousePress(window(), Qt::LeftButton, {}, at(150, 10));
  QTest::mouseMove(window(), at(390, 300));
  QTest::mouseRelease(window(), Qt::LeftButton, {}, at(390, 300));
  EXPECT_EQ(names(), (std::vector<std::string>{"piece.Down", "piece.Move", "piece.Up"}));
  startAt(at(150, 10));
  // The right button clicks nothing.
  QTest::mouseClick(window(), Qt::RightButton, {}, at(150, 10));
  EXPECT_EQ(names(), (std::vector<std::string>{"piece.Down", "piece.Up"}));
}

// A double click raises what the runtime raises for one: the first press and release give
// MouseDown, MouseUp and Click; the second press is the double click itself, which raises no
// MouseDown, and its release only MouseUp. A piece whose press starts something (a drag, a menu)
// starts it once.
TEST_F(MouseTest, ADoubleClickRaisesMouseDownAndClickOnce) {
  startAt(at(150, 10));
  QTest::mouseDClick(window(), Qt::LeftButton, {}, at(150, 10));
  EXPECT_EQ(names(), (std::vector<std::string>{"piece.Down", "piece.Up", "piece.Click", "piece.Up"}));
  // The next press after the double click is a press of its own again.
  startAt(at(150, 10));
  QTest::mouseClick(window(), Qt::LeftButton, {}, at(150, 10));
  EXPECT_EQ(names(), (std::vector<std::string>{"piece.Down", "piece.Up", "piece.Click"}));
}

// The toolkit takes a second quick press near the first for a double click wherever the first
// one went. Only the piece that took the first press sees a double click; on any other piece the
// second press is a press of its own, with its MouseDown and, released there, its Click.
TEST_F(MouseTest, AQuickSecondPressOnAnotherPieceIsAPressOfItsOwn) {
  // Right beside `piece` (pixels 100..199 x 0..47), as the pieces of a title bar lie.
  PictureBox* left = surface->Add<PictureBox>("pic_LeftCaption");
  left->Move(0, 0, 1500, 720);
  record(left, "left");
  left->Click = [this] { log.push_back({"left.Click", 0, 0, 0, 0}); };
  struct Case {
    const char* what;
    QPoint first, second;
    std::vector<std::string> secondRaises;
  };
  const Case cases[] = {
      {"from the next piece", at(98, 10), at(101, 10), {"piece.Down", "piece.Up", "piece.Click"}},
      {"from the form below", at(120, 49), at(120, 46), {"piece.Down", "piece.Up", "piece.Click"}},
      {"from the piece back to the next one", at(101, 10), at(98, 10), {"left.Down", "left.Up", "left.Click"}},
      // The same piece twice is the double click: no second MouseDown, no second Click.
      {"on the same piece", at(150, 10), at(151, 10), {"piece.Up"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    startAt(c.first);
    QTest::mouseClick(window(), Qt::LeftButton, {}, c.first);
    ASSERT_FALSE(log.empty());
    ASSERT_TRUE(log[0].what.ends_with(".Down")) << "the first press is a press";
    // As quick as a person's double click: the test clock is not moved past the interval.
    QTest::lastMouseTimestamp -= QTest::mouseDoubleClickInterval;
    QTest::mouseMove(window(), c.second);
    log.clear();
    QTest::mousePress(window(), Qt::LeftButton, {}, c.second);
    QTest::mouseRelease(window(), Qt::LeftButton, {}, c.second);
    EXPECT_EQ(names(), c.secondRaises);
    if (!log.empty() && log[0].what.ends_with(".Down")) {
      EXPECT_EQ(log[0].button, 1);
      const int pieceLeft = log[0].what == "left.Down" ? 0 : 100;
      EXPECT_FLOAT_EQ(log[0].x, (c.second.x() - pieceLeft) * Screen::TwipsPerPixelX());
      EXPECT_FLOAT_EQ(log[0].y, c.second.y() * Screen::TwipsPerPixelY());
    }
  }
}

TEST_F(MouseTest, TheFormSurfaceGetsWhatNoControlCovers) {
  // Through the see-through component surface to the form; a label keeps its own events.
  QTest::mouseMove(window(), at(50, 50));
  QTest::mouseMove(window(), at(210, 205));   // over the label at 200..279 x 200..219
  ASSERT_EQ(names(), (std::vector<std::string>{"form.Move", "label.Move"}));
  EXPECT_FLOAT_EQ(log[0].x, 50 * Screen::TwipsPerPixelX());
  EXPECT_FLOAT_EQ(log[1].x, 10 * Screen::TwipsPerPixelX());
  startAt(at(50, 300));
  // A drag that starts on the form stays the form's over the label and the pieces.
  QTest::mousePress(window(), Qt::LeftButton, {}, at(50, 300));
  QTest::mouseMove(window(), at(210, 205));
  QTest::mouseMove(window(), at(150, 10));
  QTest::mouseRelease(window(), Qt::LeftButton, {}, at(150, 10));
  EXPECT_EQ(names(), (std::vector<std::string>{"form.Down", "form.Move", "form.Move", "form.Up"}));
}

// A move over a control is that control's, also where its widget leaves the event to the toolkit
// to hand on to the form: beside an option button's mark and caption, over a combo box's arrow.
TEST_F(MouseTest, AMoveOverAControlIsNeverTheFormsToo) {
  auto* option = form->Add<platform::forms::OptionButton>("Option1");
  option->Move(3000, 4500, 1500, 300);   // pixels 200..299 x 300..319
  option->setCaption("o");
  auto* combo = form->Add<platform::forms::ComboBox>("Combo1");
  combo->Move(3000, 5100, 1500, 300);   // pixels 200..299 x 340..359
  record(option, "option");
  form->widget()->show();
  QApplication::processEvents();
  startAt(at(150, 310));
  QTest::mouseMove(window(), at(290, 310));   // beside the option's short caption
  QTest::mouseMove(window(), at(296, 350));   // over the combo box's arrow
  QTest::mouseMove(window(), at(150, 350));   // the form again
  EXPECT_EQ(names(), (std::vector<std::string>{"option.Move", "form.Move"}));
}

TEST_F(MouseTest, AShapeLetsTheMouseThroughToTheForm) {
  // The thermometer's bar lies on the form; a drag starting on it is a drag on the form.
  auto* bar = form->Add<platform::forms::Shape>("Shape1");
  bar->Move(810, 1620, 225, 3780);   // pixels 54..68 x 108..359
  startAt(at(60, 200));
  QTest::mousePress(window(), Qt::LeftButton, {}, at(60, 200));
  QTest::mouseMove(window(), at(61, 150));
  QTest::mouseRelease(window(), Qt::LeftButton, {}, at(61, 150));
  ASSERT_EQ(names(), (std::vector<std::string>{"form.Down", "form.Move", "form.Up"}));
  EXPECT_FLOAT_EQ(log[1].x, 61 * Screen::TwipsPerPixelX());
  EXPECT_FLOAT_EQ(log[1].y, 150 * Screen::TwipsPerPixelY());
}

// A host may let its window go from inside a mouse handler of one of its pieces (the close
// button's click, say): the form, the piece and its widget are destroyed while the handler runs.
// Delivery then ends there; nothing of the destroyed piece is reached any more.
TEST_F(MouseTest, AHandlerMayDestroyTheFormOfItsOwnPiece) {
  bool buttonDown = false;
  for (const char* which : {"Down", "Move", "Up", "Click"}) {
    SCOPED_TRACE(which);
    if (!form) {
      SetUp();   // a fresh form with its pieces
      // The button that the last case pressed on the form that went comes up over this one.
      if (buttonDown) QTest::mouseRelease(window(), Qt::LeftButton, {}, at(390, 390));
    }
    startAt(at(150, 10));
    int calls = 0;
    auto destroy = [this, &calls](std::int16_t, std::int16_t, float, float) {
      ++calls;
      form.reset();
    };
    const std::string w = which;
    if (w == "Down") piece->MouseDown = destroy;
    if (w == "Move") piece->MouseMove = destroy;
    if (w == "Up") piece->MouseUp = destroy;
    if (w == "Click") piece->Click = [&] { destroy(0, 0, 0, 0); };
    QWindow* win = window();
    QTest::mousePress(win, Qt::LeftButton, {}, at(150, 10));
    buttonDown = true;
    if (form) QTest::mouseMove(win, at(155, 12));
    if (form) {
      QTest::mouseRelease(win, Qt::LeftButton, {}, at(155, 12));
      buttonDown = false;
    }
    EXPECT_FALSE(form);
    EXPECT_EQ(calls, 1);
  }
}

TEST_F(MouseTest, ThePressedPieceKeepsTheMouseWhenItMovesUnderIt) {
  // A caption piece that moves its host: the piece moves with every step, the mouse stays its own.
  piece->MouseMove = [this](std::int16_t b, std::int16_t, float x, float y) {
    log.push_back({"piece.Move", b, 0, x, y});
    if (b == 1) piece->setLeft(piece->Left() + 150);
  };
  startAt(at(110, 10));
  QTest::mousePress(window(), Qt::LeftButton, {}, at(110, 10));
  QTest::mouseMove(window(), at(120, 10));
  QTest::mouseMove(window(), at(130, 10));
  QTest::mouseRelease(window(), Qt::LeftButton, {}, at(130, 10));
  // Released over the piece, which has moved along: a click.
  ASSERT_EQ(names(), (std::vector<std::string>{"piece.Down", "piece.Move", "piece.Move", "piece.Up", "piece.Click"}));
  EXPECT_FLOAT_EQ(log[1].x, 20 * Screen::TwipsPerPixelX());
  EXPECT_FLOAT_EQ(log[2].x, 20 * Screen::TwipsPerPixelX());   // the piece moved 10 px on
}

}  // namespace
}  // namespace formstest

namespace formstest {
namespace {

// Which pieces take a click themselves and which let it through to the form.
struct ClickCase {
  const char* kind;
  std::function<platform::forms::Control*(platform::forms::Form&)> make;
  bool ownClick;
};

class ClickByKind : public FormTest, public ::testing::WithParamInterface<ClickCase> {};

TEST_P(ClickByKind, AClickGoesToThePieceOrThroughIt) {
  platform::forms::Control* c = GetParam().make(*form);
  c->Move(1500, 1500, 1500, 1500);   // pixels 100..199
  EventLog log;
  c->Click = log.on("piece.Click");
  c->MouseDown = [&](std::int16_t, std::int16_t, float, float) { log.events.push_back("piece.Down"); };
  form->MouseDown = [&](std::int16_t, std::int16_t, float, float) { log.events.push_back("form.Down"); };
  form->Click = log.on("form.Click");
  QWindow* win = form->widget()->windowHandle();
  QTest::mouseMove(win, QPoint(150, 150));
  QTest::mouseClick(win, Qt::LeftButton, {}, QPoint(150, 150));
  if (GetParam().ownClick) {
    EXPECT_EQ(log.events, (std::vector<std::string>{"piece.Down", "piece.Click"})) << GetParam().kind;
  } else {
    EXPECT_EQ(log.events, (std::vector<std::string>{"form.Down", "form.Click"})) << GetParam().kind;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ClickByKind,
    ::testing::Values(
        ClickCase{"Label", [](platform::forms::Form& f) { return f.Add<platform::forms::Label>("x"); }, true},
        ClickCase{"Image", [](platform::forms::Form& f) { return f.Add<platform::forms::Image>("x"); }, true},
        ClickCase{"PictureBox", [](platform::forms::Form& f) { return f.Add<platform::forms::PictureBox>("x"); }, true},
        ClickCase{"Frame", [](platform::forms::Form& f) { return f.Add<platform::forms::Frame>("x"); }, true},
        ClickCase{"Shape", [](platform::forms::Form& f) { return f.Add<platform::forms::Shape>("x"); }, false}),
    [](const auto& info) { return std::string(info.param.kind); });

}  // namespace
}  // namespace formstest

