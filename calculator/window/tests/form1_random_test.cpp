// The real window against the window's behaviour over plain boxes: long random sessions of what a
// user does (typing key by key, Backspace, the list by mouse and by keyboard, the option buttons by
// mouse and arrow keys, the power-factor box, Tab and Shift+Tab, the "too large" message answered
// in its own modal box), sent to Form1 as real input events on the offscreen platform and replayed
// on PlainMainWindow, the boxes the ampacity command's session uses. After every key and every
// click the two must show the same texts in all five boxes, the same option buttons selected, the
// same messages, and the focus where the user's action put it.
//
// How the real actions map onto the plain window, which has no focus, no caret and no keys (the
// session mode's "section TEXT" is a click into the box, its GotFocus, and the whole text written,
// its Change; this test goes key by key):
//   - The focus is kept here, for the plain window: a click into a box, a click on an option
//     button, the list's arrow, Tab and Shift+Tab move it. A move out of the power-factor box runs
//     its Validate; a move into the section, current or load box runs that box's GotFocus. A box
//     that has the focus already gets no GotFocus for another click into it. Tab follows the
//     window's tab stops: the four edit boxes, then each option group at its selected button, the
//     temperature box between the insulation and the wire-count groups.
//   - A key that edits a box (a character, Backspace, Delete, Ctrl+V) gives the box the text the
//     edit leaves, computed here from the plain box's text and the real box's caret and selection
//     before the key (a pasted text up to its first line break); the plain box takes it as a write,
//     which raises its Change when it differs (the session's "section TEXT", one key at a time).
//     The temperature box is read-only. Ctrl+A, Return, Escape, Home, End and Left in a box change
//     no text and run nothing.
//   - A choice from the list, by the mouse or by the keyboard (Up and Down in the box, or the
//     opened list), is the session's "pick TEXT": the box takes the item's text without a Change
//     and its Click runs the conversion, even for the item it shows already. Which item the
//     keyboard reaches is the one after or before the list's current item, which is the last item
//     whose exact text the box held.
//     The list opened and closed again by Escape chooses nothing.
//   - A click on an option button, Space on a focused one, and an arrow key on a focused one (the
//     next or previous button of its group, round), is the session's option click: the button is
//     selected and its Click runs.
//   - The message box is answered by Return, Escape, Space or a click on OK in turn; the plain
//     window records the message instead. The box is no window of the program: closing it
//     activates the window again, which raises no Activate.
//   - A mouse drag over the thermometer: each move after the press is the window's MouseMove,
//     with the buttons held and the position in twips of the pixel it reaches.
// Besides the five boxes' texts, the option buttons, the messages and the focus, the thermometer
// bar's top and height are compared.
#include "form1_fixture.h"

#include <window/plain_main_window.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace ampelor::testing {
namespace {

namespace forms = platform::forms;
using window::PlainMainWindow;
using window::PlainOptionButton;
using window::PlainTextBox;

// Texts a user types into the section, current and load boxes: ordinary values, values on the
// edges of the tables (the middle curve's gap near 90 A, 93 A, the 150 mm² cap, 200 mm²), texts
// that are no number, and numbers too long or too large for any table.
const char* const kValues[] = {
    "2.5", "10", "abc", "", "1e39", "200", "0.5", "35", "93", "-5", "1", "1.5", "150", "16",
    "90", "88.2", "16830", "265", "300", "1000", "3366", "49555", "99999", "18", "74", "114.8",
    "123456789012345678901234567890", "0.000000000001", "3.14159265358979", "1e3", "-", ".",
    "1,5", " 25", "25 ", "0x10", "4", "70", "120", "250", "5000"};
// Texts for the power-factor box.
const char* const kPowerFactors[] = {"0.9", "1.5", "0.3", "abc", "", "1", "0.85", "0.5", "2",
                                     "-1", "0.75", "1e2", "0.666666", ".9"};
// Single characters typed into whatever box has the focus.
const char kExtraChars[] = "0123456789.e-a 5";

const char* const kBoxes[] = {"Combo1", "TextA", "TextW", "Text1", "TextTM"};
// Every control the focus can be on, to name where it is.
const char* const kFocusable[] = {"Combo1", "TextA", "TextW", "Text1", "TextTM", "Option1",
                                  "Option2", "Option3", "Option4", "Option5", "Option6",
                                  "Option7", "Option8", "Option9", "Option10", "Option11",
                                  "Option12"};
// The option groups, each in its tab order (the arrow keys' order).
const std::vector<std::vector<const char*>> kGroups = {
    {"Option1", "Option2"},             // conductor
    {"Option6", "Option10"},            // supply
    {"Option11", "Option12"},           // insulation
    {"Option7", "Option8", "Option9"},  // wires in one conduit
    {"Option3", "Option4", "Option5"},  // laying
};

bool IsOption(const std::string& name) { return name.rfind("Option", 0) == 0; }

class Form1RandomSession : public Form1Test, public ::testing::WithParamInterface<std::uint32_t> {
 protected:
  void SetUp() override {
    Form1Test::SetUp();
    // The platform's own modal message box, answered by a person's key or click.
    forms::SetMsgBoxAnswerer(nullptr);
    answerer.setInterval(5);
    QObject::connect(&answerer, &QTimer::timeout, [this] { AnswerMessageBox(); });
    answerer.start();
  }
  void TearDown() override {
    answerer.stop();
    Form1Test::TearDown();
  }

  // --- The message box -------------------------------------------------------------------------

  void AnswerMessageBox() {
    if (answering) return;
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible()) return;
    answering = true;
    const bool okOnly = box->buttons().size() == 1 && box->button(QMessageBox::Ok);
    shown.push_back(box->windowTitle() + QStringLiteral(": ") + box->text() +
                    (okOnly ? QStringLiteral(" [OK]") : QStringLiteral(" [other buttons]")));
    const int how = answers++ % 4;
    if (how == 3) {
      if (QAbstractButton* ok = box->button(QMessageBox::Ok)) QTest::mouseClick(ok, Qt::LeftButton);
    } else {
      const Qt::Key key = how == 0 ? Qt::Key_Return : how == 1 ? Qt::Key_Escape : Qt::Key_Space;
      // To the box's button that has the focus, as a key press goes, once the box has given it.
      const bool focused = QTest::qWaitFor([&] { return box->isAncestorOf(QApplication::focusWidget()); }, 2000);
      QWidget* target = focused ? QApplication::focusWidget() : box;
      QTest::keyClick(target, key);
    }
    if (box->isVisible()) {
      ADD_FAILURE() << "the answer did not close the message box";
      box->done(0);
    }
    answering = false;
  }

  // --- The plain window's side -------------------------------------------------------------------

  PlainTextBox& PlainBox(const std::string& name) {
    if (name == "Combo1") return plain->Combo1;
    if (name == "TextA") return plain->TextA;
    if (name == "TextW") return plain->TextW;
    if (name == "Text1") return plain->Text1;
    return plain->TextTM;
  }
  PlainOptionButton& PlainOption(const std::string& name) {
    static const std::pair<const char*, PlainOptionButton PlainMainWindow::*> all[] = {
        {"Option1", &PlainMainWindow::Option1},   {"Option2", &PlainMainWindow::Option2},
        {"Option3", &PlainMainWindow::Option3},   {"Option4", &PlainMainWindow::Option4},
        {"Option5", &PlainMainWindow::Option5},   {"Option6", &PlainMainWindow::Option6},
        {"Option7", &PlainMainWindow::Option7},   {"Option8", &PlainMainWindow::Option8},
        {"Option9", &PlainMainWindow::Option9},   {"Option10", &PlainMainWindow::Option10},
        {"Option11", &PlainMainWindow::Option11}, {"Option12", &PlainMainWindow::Option12}};
    for (const auto& [n, member] : all)
      if (name == n) return (*plain).*member;
    throw std::runtime_error("no option " + name);
  }
  const std::vector<const char*>& GroupOf(const std::string& option) {
    for (const auto& g : kGroups)
      if (std::find_if(g.begin(), g.end(), [&](const char* n) { return option == n; }) != g.end()) return g;
    throw std::runtime_error("no group for " + option);
  }
  std::string SelectedOf(const std::vector<const char*>& group) {
    for (const char* n : group)
      if (PlainOption(n).Value()) return n;
    return group.front();
  }

  // The focus moves to a control: the power-factor box's Validate when it is left, the GotFocus
  // of the section, current or load box that receives it.
  void PlainFocus(const std::string& to) {
    if (to == focus) return;
    if (focus == "Text1") plain->behaviour.Text1_Validate();
    focus = to;
    if (to == "Combo1") plain->behaviour.Combo1_GotFocus();
    if (to == "TextA") plain->behaviour.TextA_GotFocus();
    if (to == "TextW") plain->behaviour.TextW_GotFocus();
  }
  // The list's current item follows the box whenever its text is exactly an item.
  void FollowList() {
    const auto& list = PlainMainWindow::SectionList();
    const auto it = std::find(list.begin(), list.end(), plain->Combo1.Text());
    if (it != list.end()) listIndex = static_cast<int>(it - list.begin());
  }
  void PlainPick(int index) {
    PlainFocus("Combo1");
    listIndex = index;
    plain->Combo1.Assign(PlainMainWindow::SectionList()[static_cast<size_t>(index)]);
    plain->behaviour.Combo1_Click();
    FollowList();
  }
  void PlainClickOption(const std::string& name) {
    PlainFocus(name);
    plain->Click(PlainOption(name));
    FollowList();
  }
  // The window's tab stops, in order, for the selections the plain window holds now.
  std::vector<std::string> TabStops() {
    return {"Combo1", "TextA", "TextW", "Text1", SelectedOf(kGroups[0]), SelectedOf(kGroups[1]),
            SelectedOf(kGroups[2]), "TextTM", SelectedOf(kGroups[3]), SelectedOf(kGroups[4])};
  }

  // --- The real window's side -----------------------------------------------------------------------

  QLineEdit* RealEdit(const std::string& name) {
    QWidget* w = W(name.c_str());
    if (auto* cb = qobject_cast<QComboBox*>(w)) return cb->lineEdit();
    return qobject_cast<QLineEdit*>(w);
  }
  std::string RealFocus() {
    QWidget* f = QApplication::focusWidget();
    if (!f) return "(nothing)";
    for (const char* n : kFocusable) {
      QWidget* w = W(n);
      if (f == w || w->isAncestorOf(f)) return n;
    }
    return "(" + f->objectName().toStdString() + ")";
  }

  // --- One step: the action on both sides, then the comparison ------------------------------------

  // Records the step; false once the two sides differ (the session stops there).
  bool Step(const std::string& what) {
    log.push_back(what);
    if (HasFatalFailure()) return false;
    std::ostringstream diff;
    auto box = [&](const char* name) {
      const std::string real = Text(name).toStdString();
      const std::string want = PlainBox(name).Text();
      if (real != want) diff << "  " << name << ": window \"" << real << "\", plain \"" << want << "\"\n";
    };
    for (const char* n : kBoxes) box(n);
    for (const auto& g : kGroups)
      for (const char* n : g)
        if (C<forms::OptionButton>(n).Value() != PlainOption(n).Value())
          diff << "  " << n << ": window " << C<forms::OptionButton>(n).Value() << ", plain "
               << PlainOption(n).Value() << "\n";
    auto& bar = C<forms::Shape>("Shape1");
    if (bar.Top() != plain->Shape1.Top() || bar.Height() != plain->Shape1.Height())
      diff << "  Shape1 top, height: window " << bar.Top() << ", " << bar.Height() << ", plain "
           << plain->Shape1.Top() << ", " << plain->Shape1.Height() << "\n";
    const auto& messages = plain->Messages();
    if (shown.size() != messages.size())
      diff << "  messages: window " << shown.size() << ", plain " << messages.size() << "\n";
    for (size_t i = 0; i < std::min(shown.size(), messages.size()); ++i)
      if (shown[i] != QStringLiteral("Ampelor: ") + QString::fromStdString(messages[i]) + QStringLiteral(" [OK]"))
        diff << "  message " << i << ": window \"" << shown[i].toStdString() << "\", plain \"" << messages[i] << "\"\n";
    if (QApplication::activeModalWidget())
      diff << "  a message box is still open\n";
    const std::string real = RealFocus();
    if (real != focus) diff << "  focus: window " << real << ", expected " << focus << "\n";
    if (diff.str().empty()) return true;
    std::ostringstream out;
    out << "seed " << GetParam() << ": the window and the plain window differ after step " << log.size()
        << ".\nActions from the start:\n";
    for (size_t i = 0; i < log.size(); ++i) out << "  " << (i + 1) << ". " << log[i] << "\n";
    out << "Differences:\n" << diff.str();
    ADD_FAILURE() << out.str();
    return false;
  }

  // A key other than a character, pressed in the control that has the focus. Backspace and Delete
  // edit a line box; the others (Ctrl+A, Return, Home, End, Left) change no text.
  bool Key(Qt::Key key, Qt::KeyboardModifiers mods, const std::string& what) {
    QWidget* target = QApplication::focusWidget();
    if (!target) return Step(what + " (nothing had the focus)");
    const bool edits = EditableBox() && mods == Qt::NoModifier && (key == Qt::Key_Backspace || key == Qt::Key_Delete);
    std::string predicted;
    if (edits) {
      QLineEdit* e = RealEdit(focus);
      QString t = QString::fromStdString(PlainBox(focus).Text());
      const int selLen = static_cast<int>(e->selectedText().size());
      const int caret = e->cursorPosition();
      if (selLen > 0)
        t.remove(e->selectionStart(), selLen);
      else if (key == Qt::Key_Backspace && caret > 0)
        t.remove(caret - 1, 1);
      else if (key == Qt::Key_Delete && caret < t.size())
        t.remove(caret, 1);
      predicted = t.toStdString();
    }
    QTest::keyClick(target, key, mods);
    QApplication::processEvents();
    if (edits) PlainBox(focus).SetText(predicted);
    FollowList();
    return Step(what);
  }
  // A character typed into the control that has the focus: it replaces the selection or goes in at
  // the caret of a line box; Space on an option button clicks it.
  bool Char(char c) {
    QWidget* target = QApplication::focusWidget();
    const std::string what = std::string("type '") + c + "' in " + focus;
    if (!target) return Step(what + " (nothing had the focus)");
    const bool edits = EditableBox();
    const std::string predicted = edits ? TypedIn(QString(QLatin1Char(c))) : std::string();
    QTest::keyClick(target, c);
    QApplication::processEvents();
    if (edits) PlainBox(focus).SetText(predicted);
    if (c == ' ' && IsOption(focus)) PlainClickOption(focus);
    FollowList();
    return Step(what);
  }
  // The text the focused box holds once `typed` goes in, in place of the real box's selection or
  // at its caret, worked out from the plain box's text.
  std::string TypedIn(const QString& typed) {
    QLineEdit* e = RealEdit(focus);
    QString t = QString::fromStdString(PlainBox(focus).Text());
    const int selLen = static_cast<int>(e->selectedText().size());
    if (selLen > 0)
      t.replace(e->selectionStart(), selLen, typed);
    else
      t.insert(e->cursorPosition(), typed);
    return t.toStdString();
  }
  // The focus is in a box the user can type into (the temperature box is read-only).
  bool EditableBox() const {
    return focus == "Combo1" || focus == "TextA" || focus == "TextW" || focus == "Text1";
  }

  bool ClickBox(const std::string& name) {
    ClickInto(name.c_str());
    PlainFocus(name);
    return Step("click into " + name);
  }
  // Click into the box, select everything, type the text key by key (Delete for nothing).
  bool Replace(const std::string& name, const std::string& text) {
    if (!ClickBox(name)) return false;
    if (!Key(Qt::Key_A, Qt::ControlModifier, "Ctrl+A in " + name)) return false;
    if (text.empty()) return Key(Qt::Key_Delete, Qt::NoModifier, "Delete in " + name);
    for (char c : text)
      if (!Char(c)) return false;
    return true;
  }
  bool Option(const std::string& name) {
    ClickOption(name.c_str());
    PlainClickOption(name);
    return Step("click " + name);
  }
  bool Tab(bool back) {
    const std::vector<std::string> stops = TabStops();
    auto at = std::find(stops.begin(), stops.end(), focus);
    const auto n = static_cast<std::ptrdiff_t>(stops.size());
    const std::ptrdiff_t i = at == stops.end() ? 0 : at - stops.begin();
    const std::string next = stops[static_cast<size_t>((i + (back ? n - 1 : 1)) % n)];
    QWidget* target = QApplication::focusWidget();
    if (!target) return Step("Tab (nothing had the focus)");
    QTest::keyClick(target, back ? Qt::Key_Backtab : Qt::Key_Tab, back ? Qt::ShiftModifier : Qt::NoModifier);
    QApplication::processEvents();
    PlainFocus(next);
    return Step(std::string(back ? "Shift+Tab" : "Tab") + " from " + stops[static_cast<size_t>(i)]);
  }
  // An arrow key on the focused option button: the next or previous button of its group.
  bool OptionArrow(bool forward) {
    const auto& g = GroupOf(focus);
    const auto n = static_cast<std::ptrdiff_t>(g.size());
    const std::ptrdiff_t i = std::find_if(g.begin(), g.end(), [&](const char* x) { return focus == x; }) - g.begin();
    const std::string next = g[static_cast<size_t>((i + (forward ? 1 : n - 1)) % n)];
    const std::string from = focus;
    QTest::keyClick(QApplication::focusWidget(), forward ? Qt::Key_Right : Qt::Key_Left);
    QApplication::processEvents();
    PlainClickOption(next);
    return Step(std::string(forward ? "Right" : "Left") + " on " + from);
  }
  bool PickByMouse(int index) {
    const std::string item = PlainMainWindow::SectionList()[static_cast<size_t>(index)];
    ChooseFromList(QString::fromStdString(item));
    PlainPick(index);
    return Step("choose " + item + " from the list with the mouse");
  }
  // Up or Down in the section box: the list's previous or next item, if there is one.
  bool PickByArrow(bool down) {
    const int to = listIndex + (down ? 1 : -1);
    QTest::keyClick(QApplication::focusWidget(), down ? Qt::Key_Down : Qt::Key_Up);
    QApplication::processEvents();
    if (to >= 0 && to < static_cast<int>(PlainMainWindow::SectionList().size())) PlainPick(to);
    return Step(std::string(down ? "Down" : "Up") + " in Combo1");
  }
  // Alt+Down opens the list at its current item; the arrows move in it; Return chooses.
  bool PickFromOpenList(int moves) {
    auto* cb = qobject_cast<QComboBox*>(W("Combo1"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down, Qt::AltModifier);
    QAbstractItemView* view = cb->view();
    if (!QTest::qWaitFor([&] { return view->isVisible(); }, 2000)) {
      ADD_FAILURE() << "Alt+Down did not open the list";
      return false;
    }
    const int last = static_cast<int>(PlainMainWindow::SectionList().size()) - 1;
    const int to = std::clamp(listIndex + moves, 0, last);
    // A person's next key comes after the window system has made the open list the active window.
    // The keys go to the list once the window system has made it the active window.
    static_cast<void>(QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == view->window()->windowHandle(); }, 1000));
    for (int k = 0; k < std::abs(moves); ++k) QTest::keyClick(view, moves > 0 ? Qt::Key_Down : Qt::Key_Up);
    QTest::keyClick(view, Qt::Key_Return);

    if (!QTest::qWaitFor([&] { return !view->isVisible(); }, 2000)) {
      ADD_FAILURE() << "Return did not close the list";
      return false;
    }
    QApplication::processEvents();
    PlainPick(to);
    return Step("Alt+Down, " + std::to_string(moves) + " arrow moves and Return in the list of Combo1");
  }

  // The list opened with the mouse on its arrow and closed with Escape: nothing is chosen.
  bool OpenAndCloseList() {
    auto* cb = qobject_cast<QComboBox*>(W("Combo1"));
    QTest::mouseClick(Window(), Qt::LeftButton, {}, cb->mapTo(form->widget(), QPoint(cb->width() - 4, cb->height() / 2)));
    QAbstractItemView* view = cb->view();
    if (!QTest::qWaitFor([&] { return view->isVisible(); }, 2000)) {
      ADD_FAILURE() << "a click on the arrow did not open the list";
      return false;
    }
    // The keys go to the list once the window system has made it the active window.
    static_cast<void>(QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == view->window()->windowHandle(); }, 1000));
    QTest::keyClick(view, Qt::Key_Escape);
    if (!QTest::qWaitFor([&] { return !view->isVisible(); }, 2000)) {
      ADD_FAILURE() << "Escape did not close the list";
      return false;
    }
    QApplication::processEvents();
    PlainFocus("Combo1");
    return Step("open the list of Combo1 with the mouse and close it with Escape");
  }
  // Ctrl+V in the control that has the focus, with a text on the clipboard: a line box takes it
  // up to its first line break, in place of the selection or at the caret.
  bool Paste(const std::string& clip) {
    QApplication::clipboard()->setText(QString::fromStdString(clip));
    QWidget* target = QApplication::focusWidget();
    std::string escaped;
    for (char c : clip) escaped += c == '\n' ? std::string("\\n") : c == '\r' ? std::string("\\r") : std::string(1, c);
    const std::string what = "paste \"" + escaped + "\" in " + focus;
    if (!target) return Step(what + " (nothing had the focus)");
    const bool edits = EditableBox();
    const std::string predicted =
        edits ? TypedIn(QString::fromStdString(clip.substr(0, clip.find_first_of("\r\n")))) : std::string();
    QTest::keyClick(target, Qt::Key_V, Qt::ControlModifier);
    QApplication::processEvents();
    if (edits) PlainBox(focus).SetText(predicted);
    FollowList();
    return Step(what);
  }
  // A drag with the mouse over the window's surface left of the boxes, where the thermometer is
  // (points in twips of the client area): each move after the press is the window's MouseMove,
  // at the twips of the pixel it lands on, with the buttons held.
  bool DragOnWindow(const std::vector<QPointF>& twips, Qt::MouseButton button) {
    Drag(twips, button);
    const std::int16_t bits = button == Qt::LeftButton ? 1 : button == Qt::RightButton ? 2 : 4;
    std::ostringstream what;
    what << (button == Qt::LeftButton ? "left" : "right") << " drag on the window through";
    for (size_t i = 0; i < twips.size(); ++i) {
      const QPoint px = PixelOf(twips[i]);
      what << " (" << px.x() << ", " << px.y() << ")";
      if (i > 0)
        plain->behaviour.Form_MouseMove(bits, 0, static_cast<float>(px.x()) * forms::Screen::TwipsPerPixelX(),
                                        static_cast<float>(px.y()) * forms::Screen::TwipsPerPixelY());
    }
    what << " px";
    return Step(what.str());
  }

  // --- The session ------------------------------------------------------------------------------

  void RunSession(std::uint32_t seed, int actions) {
    std::mt19937 rng(seed);
    auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
    auto value = [&] { return std::string(kValues[pick(static_cast<int>(std::size(kValues)))]); };
    const char* const threeBoxes[] = {"Combo1", "TextA", "TextW"};
    const auto& list = PlainMainWindow::SectionList();
    for (int a = 0; a < actions; ++a) {
      const int r = pick(100);
      bool ok = true;
      if (r < 26) {
        ok = Replace(threeBoxes[pick(3)], value());
      } else if (r < 37) {
        ok = Char(kExtraChars[pick(static_cast<int>(sizeof kExtraChars) - 1)]);
      } else if (r < 44) {
        ok = Key(Qt::Key_Backspace, Qt::NoModifier, "Backspace in " + focus);
      } else if (r < 48) {
        // Keys that move the caret, delete or confirm; on an option button Left is a choice.
        const Qt::Key keys[] = {Qt::Key_Home, Qt::Key_End, Qt::Key_Left, Qt::Key_Return, Qt::Key_Escape, Qt::Key_Delete};
        const char* const names[] = {"Home", "End", "Left", "Return", "Escape", "Delete"};
        const int k = pick(6);
        ok = k == 2 && IsOption(focus) ? OptionArrow(false)
                                       : Key(keys[k], Qt::NoModifier, std::string(names[k]) + " in " + focus);
      } else if (r < 52) {
        ok = PickByMouse(pick(static_cast<int>(list.size())));
      } else if (r < 57) {
        if (focus != "Combo1") ok = ClickBox("Combo1");
        if (ok) ok = PickByArrow(pick(2) == 0);
      } else if (r < 59) {
        if (focus != "Combo1") ok = ClickBox("Combo1");
        if (ok) ok = PickFromOpenList(pick(9) - 4);
      } else if (r < 61) {
        ok = OpenAndCloseList();
      } else if (r < 80) {
        const auto& g = kGroups[static_cast<size_t>(pick(static_cast<int>(kGroups.size())))];
        ok = Option(g[static_cast<size_t>(pick(static_cast<int>(g.size())))]);
        // Now and then the arrow keys go on from the clicked button.
        for (int k = pick(4) == 0 ? 1 + pick(3) : 0; ok && k > 0; --k) ok = OptionArrow(pick(2) == 0);
      } else if (r < 87) {
        // The power factor: typed, then the box left by Tab or by a click into another box.
        ok = Replace("Text1", kPowerFactors[pick(static_cast<int>(std::size(kPowerFactors)))]);
        if (ok) ok = pick(2) ? Tab(false) : ClickBox(kBoxes[pick(3)]);
      } else if (r < 93) {
        ok = Tab(pick(3) == 0);
      } else if (r < 95) {
        const char* const clips[] = {"35", "2.5\n", "10\n20", "abc", "1e39", "\n5", "150\r\n", "0.9"};
        ok = Paste(clips[pick(static_cast<int>(std::size(clips)))]);
      } else if (r < 97) {
        // Pressed on the window's own surface (the skin's title bar above and its border below
        // take a press for themselves); the moves may go anywhere.
        std::vector<QPointF> points{QPointF(600 + pick(1100), 900 + pick(5100))};
        for (int k = 1 + pick(4); k > 0; --k) points.emplace_back(600 + pick(1100), 700 + pick(5700));
        ok = DragOnWindow(points, pick(5) ? Qt::LeftButton : Qt::RightButton);
      } else {
        ok = ClickBox(kBoxes[pick(static_cast<int>(std::size(kBoxes)))]);
      }
      if (!ok) return;
    }
    std::cout << "seed " << seed << ": " << actions << " actions, " << log.size() << " keys and clicks, "
              << shown.size() << " message boxes answered\n";
  }

  void Start() {
    StartWindow();
    ASSERT_FALSE(form->Ended());
    plain = std::make_unique<PlainMainWindow>();
    focus = "Combo1";
    listIndex = 3;  // "2.5"
    log.clear();
    shown.clear();
    // The window starts with the focus in the section box.
    ASSERT_TRUE(QTest::qWaitFor([&] { return RealFocus() == "Combo1"; }, 2000)) << RealFocus();
    ASSERT_TRUE(Step("start"));
  }

  std::unique_ptr<PlainMainWindow> plain;
  std::string focus;
  int listIndex = 3;
  std::vector<std::string> log;
  std::vector<QString> shown;  // the message boxes the window showed: "title: text"
  QTimer answerer;
  bool answering = false;
  int answers = 0;
};

// Four sessions of 100 actions each (some 250 keys and clicks), with fixed seeds. A failure names
// its seed and lists every key and click from the window's start. More or longer sessions, to look
// further: AMPELOR_RANDOM_SESSIONS and AMPELOR_RANDOM_ACTIONS in the environment.
unsigned FromEnvironment(const char* name, unsigned otherwise) {
  const char* v = std::getenv(name);
  const int n = v ? std::atoi(v) : 0;
  return n > 0 ? static_cast<unsigned>(n) : otherwise;
}

TEST_P(Form1RandomSession, WindowAgreesWithThePlainWindowAfterEveryKeyAndClick) {
  Start();
  RunSession(GetParam(), static_cast<int>(FromEnvironment("AMPELOR_RANDOM_ACTIONS", 100)));
}

INSTANTIATE_TEST_SUITE_P(Seeds, Form1RandomSession,
                         ::testing::Range(1u, 1u + FromEnvironment("AMPELOR_RANDOM_SESSIONS", 4)),
                         [](const ::testing::TestParamInfo<std::uint32_t>& i) {
                           return "Seed" + std::to_string(i.param);
                         });

}  // namespace
}  // namespace ampelor::testing
