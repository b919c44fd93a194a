// The change and click rules of every control kind, on real widgets: typing against writes from
// code against writes of the same text, list choices, option groups, focus events.
#include "test_util.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QClipboard>
#include <QColor>
#include <QComboBox>
#include <QDropEvent>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QMimeData>
#include <QRadioButton>
#include <QShortcut>
#include <QStyle>
#include <QStyleOptionButton>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <ostream>
#include <string>
#include <utility>

namespace formstest {
namespace {

using platform::forms::ComboBox;
using platform::forms::Frame;
using platform::forms::OptionButton;
using platform::forms::TextBox;

// ---------------------------------------------------------------------------------------------
// Text box

struct TextCase {
  const char* what;
  const char* initial;
  std::function<void(TextBox&)> act;
  int changes;
  const char* finalText;
};

// What a screen reader or an on-screen keyboard does to a box through the accessibility
// interface: replaces characters [start, end) of its text.
void WriteAccessibly(QWidget* edit, int start, int end, const char* text) {
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(edit);
  ASSERT_TRUE(a && a->editableTextInterface());
  a->editableTextInterface()->replaceText(start, end, QString::fromUtf8(text));
}

void PrintTo(const TextCase& c, std::ostream* os) { *os << c.what; }

// Another program's window, for the form's window to lose the activation to.
void ShowOtherWindow(QWidget& other) {
  other.resize(200, 100);
  other.show();
}

// Makes w the active window, as the window system does when the user clicks into it.
void MakeActive(QWidget* w) {
  w->activateWindow();
  QApplication::setActiveWindow(w);
  QCoreApplication::processEvents();
}

// Logs a box's GotFocus and Validate as "<name>.GotFocus" and "<name>.Validate".
template <class Box>
void LogFocusOf(EventLog& log, Box* box, const std::string& name) {
  box->GotFocus = log.on(name + ".GotFocus");
  box->Validate = log.on(name + ".Validate");
}

class TextBoxChange : public FormTest, public ::testing::WithParamInterface<TextCase> {};

TEST_P(TextBoxChange, RaisesChangeExactlyWhenTheTextChanges) {
  const TextCase& c = GetParam();
  auto* box = form->Add<TextBox>("Text1");
  box->Move(100, 100, 1500, 300);
  box->setText(c.initial);
  std::vector<QString> seen;
  box->Change = [&] { seen.push_back(box->Text()); };
  box->SetFocus();
  c.act(*box);
  EXPECT_EQ(static_cast<int>(seen.size()), c.changes) << c.what;
  EXPECT_EQ(box->Text(), QString(c.finalText)) << c.what;
  // Every Change sees the text it announces.
  if (!seen.empty()) {
    EXPECT_EQ(seen.back(), box->Text()) << c.what;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TextBoxChange,
    ::testing::Values(
        TextCase{"typing three characters", "", [](TextBox& b) { QTest::keyClicks(b.widget(), "100"); }, 3, "100"},
        TextCase{"a write from code", "25", [](TextBox& b) { b.setText("40"); }, 1, "40"},
        TextCase{"a write of the same text", "25", [](TextBox& b) { b.setText("25"); }, 0, "25"},
        TextCase{"the same text twice", "", [](TextBox& b) { b.setText("7"); b.setText("7"); }, 1, "7"},
        TextCase{"clearing from code", "25", [](TextBox& b) { b.setText(""); }, 1, ""},
        TextCase{"backspace", "25",
                 [](TextBox& b) {
                   QTest::keyClick(b.widget(), Qt::Key_End);
                   QTest::keyClick(b.widget(), Qt::Key_Backspace);
                 },
                 1, "2"},
        TextCase{"a character typed over itself", "5",
                 [](TextBox& b) {
                   QTest::keyClick(b.widget(), Qt::Key_A, Qt::ControlModifier);
                   QTest::keyClicks(b.widget(), "5");
                 },
                 0, "5"},
        TextCase{"a text typed over the same text changes it on the way", "25",
                 [](TextBox& b) {
                   QTest::keyClick(b.widget(), Qt::Key_A, Qt::ControlModifier);
                   QTest::keyClicks(b.widget(), "25");
                 },
                 2, "25"},
        TextCase{"cursor keys change nothing", "25",
                 [](TextBox& b) {
                   QTest::keyClick(b.widget(), Qt::Key_Home);
                   QTest::keyClick(b.widget(), Qt::Key_Right);
                 },
                 0, "25"},
        TextCase{"typing into a read-only box", "25",
                 [](TextBox& b) {
                   b.setLocked(true);
                   QTest::keyClicks(b.widget(), "9");
                 },
                 0, "25"},
        TextCase{"a text written through the accessibility interface", "25",
                 [](TextBox& b) { WriteAccessibly(b.widget(), 2, 2, "0"); }, 1, "250"},
        TextCase{"the same text written through the accessibility interface", "25",
                 [](TextBox& b) { WriteAccessibly(b.widget(), 0, 2, "25"); }, 0, "25"},
        TextCase{"a read-only box written into through the accessibility interface", "25",
                 [](TextBox& b) {
                   b.setLocked(true);
                   WriteAccessibly(b.widget(), 2, 2, "0");
                 },
                 0, "25"},
        TextCase{"a read-only box's whole text replaced through the accessibility interface", "25",
                 [](TextBox& b) {
                   b.setLocked(true);
                   WriteAccessibly(b.widget(), 0, 2, "-10");
                 },
                 0, "25"},
        TextCase{"a read-only box's text deleted through the accessibility interface", "25",
                 [](TextBox& b) {
                   b.setLocked(true);
                   WriteAccessibly(b.widget(), 0, 1, "");
                 },
                 0, "25"},
        TextCase{"a box unlocked again takes a write through the accessibility interface", "25",
                 [](TextBox& b) {
                   b.setLocked(true);
                   b.setLocked(false);
                   WriteAccessibly(b.widget(), 0, 2, "30");
                 },
                 1, "30"},
        TextCase{"a read-only box written from code", "25",
                 [](TextBox& b) {
                   b.setLocked(true);
                   b.setText("50");
                 },
                 1, "50"}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

// A box holds one line: of a pasted text it takes what comes before the first line break,
// wherever the text goes in.
struct PasteCase {
  const char* what;
  const char* initial;
  std::function<void(QLineEdit*)> place;  // the caret or selection the paste goes to
  const char* pasted;
  const char* finalText;
  int changes;
};

const PasteCase kPasteCases[] = {
    {"two lines", "", [](QLineEdit*) {}, "10\n20", "10", 1},
    {"a spreadsheet cell with its line end", "", [](QLineEdit*) {}, "10\n", "10", 1},
    {"lines ended by CR LF", "", [](QLineEdit*) {}, "2.5\r\n4\r\n", "2.5", 1},
    {"into the middle of the text", "25", [](QLineEdit* e) { e->setCursorPosition(1); }, "1\n9", "215", 1},
    {"over a selection", "250", [](QLineEdit* e) { e->setSelection(1, 1); }, "0\n7", "200", 1},
    {"a text that begins with its line break only clears the selection", "25",
     [](QLineEdit* e) { e->selectAll(); }, "\n7", "", 1},
    {"a line break at the caret leaves the text as it was", "25", [](QLineEdit* e) { e->end(false); },
     "\n7", "25", 0},
    {"one line goes in whole", "4", [](QLineEdit* e) { e->end(false); }, "00", "400", 1},
};

void PrintTo(const PasteCase& c, std::ostream* os) { *os << c.what; }

void PasteAt(QLineEdit* e, const PasteCase& c) {
  c.place(e);
  QGuiApplication::clipboard()->setText(QString::fromUtf8(c.pasted));
  QTest::keyClick(e, Qt::Key_V, Qt::ControlModifier);
}

class TextBoxPaste : public FormTest, public ::testing::WithParamInterface<PasteCase> {};

TEST_P(TextBoxPaste, TakesThePastedTextUpToItsFirstLineBreak) {
  const PasteCase& c = GetParam();
  auto* box = form->Add<TextBox>("Text1");
  box->Move(100, 100, 1500, 300);
  box->setText(c.initial);
  box->SetFocus();
  std::vector<QString> seen;
  box->Change = [&] { seen.push_back(box->Text()); };
  PasteAt(static_cast<QLineEdit*>(box->widget()), c);
  EXPECT_EQ(box->Text(), QString(c.finalText)) << c.what;
  EXPECT_EQ(static_cast<int>(seen.size()), c.changes) << c.what;
  if (!seen.empty()) {
    EXPECT_EQ(seen.back(), QString(c.finalText)) << c.what;
  }
}

// The paste is one edit of the box, cut or not: Ctrl+Z takes the box back to what it held before
// it, and Ctrl+Shift+Z brings the paste back as the box took it, each a Change when the text
// changes.
TEST_P(TextBoxPaste, IsUndoneAndRedoneAsTheBoxTookIt) {
  const PasteCase& c = GetParam();
  auto* box = form->Add<TextBox>("Text1");
  box->Move(100, 100, 1500, 300);
  box->setText(c.initial);
  box->SetFocus();
  auto* edit = static_cast<QLineEdit*>(box->widget());
  PasteAt(edit, c);
  ASSERT_EQ(box->Text(), QString(c.finalText)) << c.what;
  std::vector<QString> seen;
  box->Change = [&] { seen.push_back(box->Text()); };
  QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(box->Text(), QString(c.initial)) << c.what;
  QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(box->Text(), QString(c.finalText)) << c.what;
  const std::vector<QString> expected = QString(c.initial) == QString(c.finalText)
                                            ? std::vector<QString>{}
                                            : std::vector<QString>{c.initial, c.finalText};
  EXPECT_EQ(seen, expected) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Cases, TextBoxPaste, ::testing::ValuesIn(kPasteCases),
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

// A text dragged over a box and dropped, as the window system hands it to the window: the boxes
// take no drop, so their text stays and no Change comes.
TEST_F(FormTest, TextAndComboBoxesRefuseADroppedText) {
  auto* box = form->Add<TextBox>("Text1");
  box->Move(100, 100, 1500, 300);
  box->setText("25");
  auto* combo = form->Add<ComboBox>("Combo1");
  combo->Move(100, 600, 1500, 300);
  for (const char* s : {"2.5", "4"}) combo->AddItem(s);
  combo->setText("4");
  int changes = 0;
  box->Change = [&] { ++changes; };
  combo->Change = [&] { ++changes; };
  QWindow* window = form->widget()->windowHandle();
  ASSERT_NE(window, nullptr);
  for (QWidget* target : {box->widget(), static_cast<QWidget*>(static_cast<QComboBox*>(combo->widget())->lineEdit())}) {
    QMimeData data;
    data.setText("10");
    const QPoint at = target->mapTo(target->window(), QPoint(target->width() - 4, target->height() / 2));
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(window, &enter);
    EXPECT_FALSE(enter.isAccepted()) << target->objectName().toStdString();
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(window, &drop);
  }
  QApplication::processEvents();
  EXPECT_EQ(box->Text(), "25");
  EXPECT_EQ(combo->Text(), "4");
  EXPECT_EQ(changes, 0);
}

// A line break the program wrote stays: only what the user brings in is cut.
TEST_F(FormTest, TextBoxKeepsALineBreakWrittenFromCodeWhenTypingAfterIt) {
  auto* box = form->Add<TextBox>("Text1");
  box->Move(100, 100, 1500, 300);
  box->setText("1\n2");
  box->SetFocus();
  auto* edit = static_cast<QLineEdit*>(box->widget());
  edit->end(false);
  QTest::keyClicks(edit, "3");
  EXPECT_EQ(box->Text(), "1\n23");
}

// After a handler rewrote the box, typing back what was typed before is a change again.
TEST_F(FormTest, TextBoxChangeAfterItsHandlerRewroteTheBoxComparesWithTheRewrittenText) {
  auto* box = form->Add<TextBox>("TextA");
  box->SetFocus();
  std::vector<QString> seen;
  box->Change = [&] {
    seen.push_back(box->Text());
    if (box->Text() == "9") box->setText("5");
  };
  QTest::keyClicks(box->widget(), "9");
  QTest::keyClick(box->widget(), Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(box->widget(), "9");
  EXPECT_EQ(seen, (std::vector<QString>{"9", "5", "9", "5"}));
  EXPECT_EQ(box->Text(), "5");
}

// A box holds at most 32,767 characters: a longer text written from code is cut to that length,
// and writing it again (or any text that starts with what the box holds) is writing the same text,
// no Change. A text of exactly that length is the control row.
TEST_F(FormTest, ATextLongerThanABoxHoldsWrittenAgainIsNoChange) {
  auto* box = form->Add<TextBox>("Text1");
  auto* combo = form->Add<ComboBox>("Combo1");
  int changes = 0;
  box->Change = [&] { ++changes; };
  combo->Change = [&] { ++changes; };
  const QString fits(32767, QLatin1Char('7'));
  const QString longer = fits + QStringLiteral("8888");
  const struct {
    const char* what;
    std::function<void(const QString&)> write;
    std::function<QString()> read;
  } boxes[] = {
      {"text box", [&](const QString& s) { box->setText(s); }, [&] { return box->Text(); }},
      {"combo box", [&](const QString& s) { combo->setText(s); }, [&] { return combo->Text(); }},
  };
  for (const auto& b : boxes) {
    SCOPED_TRACE(b.what);
    changes = 0;
    b.write(longer);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(b.read(), fits) << "cut to what the box holds";
    b.write(longer);
    b.write(fits + QStringLiteral("9"));
    b.write(fits);
    EXPECT_EQ(changes, 1) << "the same text written again";
    b.write(QString(32767, QLatin1Char('6')) + QStringLiteral("8888"));
    EXPECT_EQ(changes, 2) << "a different text";
    b.write(QStringLiteral("1"));
    EXPECT_EQ(changes, 3);
  }
}

TEST_F(FormTest, TextBoxChangeThatRewritesItsOwnBoxRunsNestedOnce) {
  // A handler that caps the value writes the box it is handling; that write raises Change again,
  // inside the first, and the nested run sees the capped text.
  auto* box = form->Add<TextBox>("TextA");
  box->SetFocus();
  std::vector<QString> seen;
  box->Change = [&] {
    seen.push_back(box->Text());
    if (box->Text() == "999") box->setText("500");
  };
  QTest::keyClicks(box->widget(), "999");
  EXPECT_EQ(seen, (std::vector<QString>{"9", "99", "999", "500"}));
  EXPECT_EQ(box->Text(), "500");
}

TEST_F(FormTest, TextBoxFocusRaisesGotFocusAndLeavingRaisesValidate) {
  auto* a = form->Add<TextBox>("TextA");
  auto* b = form->Add<TextBox>("TextB");
  a->Move(0, 0, 1500, 300);
  b->Move(0, 600, 1500, 300);
  LogFocusOf(log, a, "A");
  LogFocusOf(log, b, "B");
  a->SetFocus();
  b->SetFocus();
  a->SetFocus();
  EXPECT_EQ(log.events, (std::vector<std::string>{"A.GotFocus", "A.Validate", "B.GotFocus", "B.Validate",
                                                  "A.GotFocus"}));
  // Focusing the box that has the focus is no new GotFocus.
  log.clear();
  a->SetFocus();
  EXPECT_TRUE(log.events.empty());
}

// The focus moved while the window is inactive (a click into another control that reaches the
// program before the window manager's activation, or SetFocus while another window is active):
// the toolkit tells neither control until the window is active again. The control left still
// raises its Validate, before the new one's GotFocus, and its GotFocus the next time it gets the
// focus; a move between the same two controls in an active window is the control row.
TEST_F(FormTest, AFocusMovedWhileTheWindowIsInactiveStillLeavesTheControlItWasIn) {
  auto* text1 = form->Add<TextBox>("Text1");
  auto* text2 = form->Add<TextBox>("Text2");
  auto* combo = form->Add<ComboBox>("Combo1");
  auto* option = form->Add<OptionButton>("Option1");
  text1->Move(0, 0, 1500, 300);
  text2->Move(0, 600, 1500, 300);
  combo->Move(0, 1200, 1500, 300);
  option->Move(0, 1800, 1500, 300);
  option->setCaption("Option1");
  LogFocusOf(log, text1, "Text1");
  LogFocusOf(log, text2, "Text2");
  LogFocusOf(log, combo, "Combo1");
  struct Focusable {
    platform::forms::Control* control;
    std::string name;
    bool raises;   // a box raises GotFocus and Validate; an option button neither
  };
  const Focusable t1{text1, "Text1", true}, t2{text2, "Text2", true}, cb{combo, "Combo1", true},
      op{option, "Option1", false};
  const struct {
    Focusable from, to;
    bool byClick;   // a click into the control, else SetFocus from code
    bool inactive;
  } cases[] = {
      {t1, t2, true, false},  {t1, t2, true, true},  {t1, cb, false, false}, {t1, cb, false, true},
      {cb, t1, true, true},   {t2, op, true, true},  {cb, op, false, true},
  };
  QWidget other;
  ShowOtherWindow(other);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
  auto moveTo = [&](const Focusable& f, bool byClick) {
    if (!byClick) {
      f.control->SetFocus();
      return;
    }
    // The control's own widget, or the line box inside a combo box, where a click falls.
    QWidget* w = f.control->widget();
    if (auto* c = qobject_cast<QComboBox*>(w)) w = c->lineEdit();
    QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(5, w->height() / 2));
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.from.name + " to " + c.to.name + (c.byClick ? " by a click" : " by SetFocus") +
                 (c.inactive ? ", the window inactive" : ", the window active"));
    MakeActive(form->widget());
    moveTo(c.from, false);
    ASSERT_TRUE(c.from.control->widget()->hasFocus());
    log.clear();
    if (c.inactive) {
      MakeActive(&other);
      ASSERT_FALSE(form->widget()->isActiveWindow());
    }
    moveTo(c.to, c.byClick);
    MakeActive(form->widget());
    ASSERT_TRUE(c.to.control->widget()->hasFocus());
    std::vector<std::string> want{c.from.name + ".Validate"};
    if (c.to.raises) want.push_back(c.to.name + ".GotFocus");
    EXPECT_EQ(log.events, want);
    // Back into the control left: it gets the focus anew.
    log.clear();
    moveTo(c.from, false);
    want.clear();
    if (c.to.raises) want.push_back(c.to.name + ".Validate");
    want.push_back(c.from.name + ".GotFocus");
    EXPECT_EQ(log.events, want);
  }
}

// Going over to another window and back leaves the box where it was: the focus never left the
// form, so the box raises no Validate and no second GotFocus, and the form, active again, raises no
// second Activate (that is for another form of the program becoming active).
TEST_F(FormTest, AnotherWindowActivatedAndLeftAgainRaisesNothing) {
  auto* text1 = form->Add<TextBox>("Text1");
  auto* combo = form->Add<ComboBox>("Combo1");
  text1->Move(0, 0, 1500, 300);
  combo->Move(0, 600, 1500, 300);
  LogFocusOf(log, text1, "Text1");
  LogFocusOf(log, combo, "Combo1");
  form->Activate = log.on("TestForm.Activate");
  QWidget other;
  ShowOtherWindow(other);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
  const struct {
    platform::forms::Control* control;
    std::string name;
  } cases[] = {{text1, "Text1"}, {combo, "Combo1"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MakeActive(form->widget());
    c.control->SetFocus();
    QCoreApplication::processEvents();
    ASSERT_TRUE(c.control->widget()->hasFocus());
    log.clear();
    for (int round = 0; round < 2; ++round) {
      MakeActive(&other);
      ASSERT_FALSE(form->widget()->isActiveWindow());
      MakeActive(form->widget());
      ASSERT_TRUE(form->widget()->isActiveWindow());
    }
    ASSERT_TRUE(c.control->widget()->hasFocus());
    EXPECT_EQ(log.events, std::vector<std::string>{});
    // The box still counts itself focused: leaving it now raises its Validate, once.
    (c.control == text1 ? static_cast<platform::forms::Control*>(combo) : text1)->SetFocus();
    QCoreApplication::processEvents();
    const std::string to = c.control == text1 ? "Combo1" : "Text1";
    EXPECT_EQ(log.events, (std::vector<std::string>{c.name + ".Validate", to + ".GotFocus"}));
  }
}

// The Tab key goes through the boxes by TabIndex, lowest first, round at the end, and Shift+Tab
// the other way, whatever order they were created in; a window shown starts in the lowest one.
TEST_F(FormTest, TheTabKeyFollowsTabIndexWhateverTheCreationOrder) {
  const struct {
    const char* what;
    std::vector<int> indexes;   // of the boxes in the order they are created
  } cases[] = {
      {"the last one created first", {1, 0}},
      {"the last one created first of three", {1, 2, 0}},
      {"reversed", {2, 1, 0}},
      {"the first one created last", {2, 0, 1}},
      {"in creation order", {0, 1, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    platform::forms::Form f("TabForm");
    f.setClientSize(3000, 3000);
    std::vector<TextBox*> byIndex(c.indexes.size());
    for (size_t i = 0; i < c.indexes.size(); ++i) {
      auto* box = f.Add<TextBox>(QStringLiteral("Text%1").arg(i));
      box->Move(0, static_cast<float>(450 * i), 1500, 300);
      box->setTabIndex(c.indexes[i]);
      byIndex[static_cast<size_t>(c.indexes[i])] = box;
    }
    std::vector<std::string> forward, backward, expected;
    for (TextBox* box : byIndex) expected.push_back(box->Name().toStdString());
    f.Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f.widget()));
    QApplication::setActiveWindow(f.widget());
    // The window starts in the lowest one.
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_EQ(QApplication::focusWidget(), byIndex.front()->widget());
    byIndex.front()->SetFocus();
    for (size_t i = 0; i < byIndex.size(); ++i) {
      forward.push_back(QApplication::focusWidget()->objectName().toStdString());
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    EXPECT_EQ(forward, expected);
    EXPECT_EQ(QApplication::focusWidget(), byIndex.front()->widget());
    for (size_t i = 0; i < byIndex.size(); ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
      backward.insert(backward.begin(), QApplication::focusWidget()->objectName().toStdString());
    }
    EXPECT_EQ(backward, expected);
  }
}

TEST_F(FormTest, TextBoxTextColourAndReadOnly) {
  auto* box = form->Add<TextBox>("TextTM");
  box->setForeColor(platform::RGB(192, 0, 0));
  box->setLocked(true);
  EXPECT_EQ(box->ForeColor(), platform::RGB(192, 0, 0));
  EXPECT_EQ(box->widget()->palette().color(QPalette::Text), QColor(192, 0, 0));
  EXPECT_TRUE(box->Locked());
  EXPECT_TRUE(static_cast<QLineEdit*>(box->widget())->isReadOnly());
}

// A key typed into a box is the box's own, not a shortcut of the program, exactly when the
// toolkit's line box would take it: characters and editing keys alone, with Shift or on the
// keypad, in a box that is not locked. Everything else still reaches the program's shortcuts.
struct KeyCase {
  const char* what;
  Qt::Key key;
  Qt::KeyboardModifiers mods;
  bool locked;
  bool shortcutFires;
  const char* finalText;
};

// Types the case's key into `target` under a program-wide shortcut for that very key; how often
// the shortcut ran.
int ShortcutRunsOnKey(QWidget* window, QWidget* target, const KeyCase& c) {
  int fired = 0;
  QShortcut shortcut(QKeySequence(c.key | c.mods), window, nullptr, nullptr, Qt::ApplicationShortcut);
  QObject::connect(&shortcut, &QShortcut::activated, [&] { ++fired; });
  QTest::keyClick(target, c.key, c.mods);
  return fired;
}

class TextBoxKeys : public FormTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(TextBoxKeys, ShortcutsGetOnlyTheKeysTheBoxDoesNotTake) {
  const KeyCase& c = GetParam();
  auto* box = form->Add<TextBox>("Text1");
  box->Move(100, 100, 1500, 300);
  box->setText("25");
  box->setLocked(c.locked);
  box->SetFocus();
  static_cast<QLineEdit*>(box->widget())->setCursorPosition(2);
  EXPECT_EQ(ShortcutRunsOnKey(form->widget(), box->widget(), c), c.shortcutFires ? 1 : 0) << c.what;
  EXPECT_EQ(box->Text(), QString(c.finalText)) << c.what;
}

const KeyCase kEditableBoxKeys[] = {
    {"a digit", Qt::Key_0, Qt::NoModifier, false, false, "250"},
    // The test tool types the letter unshifted; the key is what matters here.
    {"a letter with Shift", Qt::Key_A, Qt::ShiftModifier, false, false, "25a"},
    {"a keypad digit", Qt::Key_7, Qt::KeypadModifier, false, false, "257"},
    {"backspace", Qt::Key_Backspace, Qt::NoModifier, false, false, "2"},
    {"home", Qt::Key_Home, Qt::NoModifier, false, false, "25"},
    {"select all is the box's own", Qt::Key_A, Qt::ControlModifier, false, false, "25"},
    {"alt and a digit", Qt::Key_1, Qt::AltModifier, false, true, "25"},
    {"a function key", Qt::Key_F5, Qt::NoModifier, false, true, "25"},
};
const KeyCase kLockedBoxKeys[] = {
    {"a digit in a locked box", Qt::Key_0, Qt::NoModifier, true, true, "25"},
    {"backspace in a locked box", Qt::Key_Backspace, Qt::NoModifier, true, true, "25"},
};

INSTANTIATE_TEST_SUITE_P(Editable, TextBoxKeys, ::testing::ValuesIn(kEditableBoxKeys));
INSTANTIATE_TEST_SUITE_P(Locked, TextBoxKeys, ::testing::ValuesIn(kLockedBoxKeys));

// ---------------------------------------------------------------------------------------------
// Combo box

const char* const kSections[] = {"1", "1.5", "2", "2.5", "3", "4", "5", "6", "8", "10", "16"};

struct ComboCase {
  const char* what;
  std::function<void(ComboBox&)> act;
  int changes;
  int clicks;
  const char* finalText;
};

void PrintTo(const ComboCase& c, std::ostream* os) { *os << c.what; }

class ComboBoxEvents : public FormTest, public ::testing::WithParamInterface<ComboCase> {};

TEST_P(ComboBoxEvents, ChangeForTextClickForAChoiceNeverBoth) {
  const ComboCase& c = GetParam();
  auto* combo = form->Add<ComboBox>("Combo1");
  combo->Move(3165, 945, 1575, 300);
  for (const char* s : kSections) combo->AddItem(s);
  combo->setText("2.5");
  auto* other = form->Add<TextBox>("TextA");
  other->Move(3165, 1500, 1575, 300);
  std::vector<QString> changes, clicks;
  combo->Change = [&] { changes.push_back(combo->Text()); };
  combo->Click = [&] { clicks.push_back(combo->Text()); };
  combo->SetFocus();
  c.act(*combo);
  EXPECT_EQ(static_cast<int>(changes.size()), c.changes) << c.what;
  EXPECT_EQ(static_cast<int>(clicks.size()), c.clicks) << c.what;
  EXPECT_EQ(combo->Text(), QString(c.finalText)) << c.what;
  // A Click sees the chosen text already in the box.
  if (!clicks.empty()) {
    EXPECT_EQ(clicks.back(), QString(c.finalText)) << c.what;
  }
}

void ChooseFromPopup(ComboBox& c, int row) {
  auto* qc = static_cast<QComboBox*>(c.widget());
  qc->showPopup();
  QAbstractItemView* view = qc->view();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(view->window()));
  const QRect r = view->visualRect(view->model()->index(row, 0));
  QTest::mouseMove(view->viewport(), r.center());
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, r.center());
  QTest::qWait(20);
}

// Keys pressed while the list is open, each to the widget that has the keyboard then: the list
// while it shows, the box's text otherwise.
void TypeWithTheListOpen(ComboBox& c, const char* text, bool enter) {
  auto* qc = static_cast<QComboBox*>(c.widget());
  qc->showPopup();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(qc->view()->window()));
  auto target = [qc]() -> QWidget* {
    return qc->view()->isVisible() ? static_cast<QWidget*>(qc->view()) : qc->lineEdit();
  };
  for (const char* ch = text; *ch; ++ch) QTest::keyClick(target(), *ch);
  if (enter) QTest::keyClick(target(), Qt::Key_Return);
  QTest::qWait(20);
}

void SelectAllAndType(ComboBox& c, const char* text) {
  QWidget* edit = static_cast<QComboBox*>(c.widget())->lineEdit();
  QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(edit, text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ComboBoxEvents,
    ::testing::Values(
        ComboCase{"typing a section", [](ComboBox& c) { SelectAllAndType(c, "25"); }, 2, 0, "25"},
        ComboCase{"typing a text that begins an item is not completed",
                  [](ComboBox& c) { SelectAllAndType(c, "7"); }, 1, 0, "7"},
        ComboCase{"a write from code", [](ComboBox& c) { c.setText("16"); }, 1, 0, "16"},
        ComboCase{"a character typed over itself",
                  [](ComboBox& c) {
                    c.setText("4");
                    SelectAllAndType(c, "4");
                  },
                  1, 0, "4"},
        ComboCase{"an item chosen from code, then its text typed over it",
                  [](ComboBox& c) {
                    c.setListIndex(5);
                    SelectAllAndType(c, "4");
                  },
                  0, 1, "4"},
        ComboCase{"an item chosen from the list, then its text typed over it",
                  [](ComboBox& c) {
                    ChooseFromPopup(c, 5);
                    SelectAllAndType(c, "4");
                  },
                  0, 1, "4"},
        ComboCase{"a write of the same text", [](ComboBox& c) { c.setText("2.5"); }, 0, 0, "2.5"},
        ComboCase{"a choice from code", [](ComboBox& c) { c.setListIndex(9); }, 0, 1, "10"},
        ComboCase{"a choice from the list", [](ComboBox& c) { ChooseFromPopup(c, 10); }, 0, 1, "16"},
        ComboCase{"choosing the item already shown", [](ComboBox& c) { ChooseFromPopup(c, 3); }, 0, 1, "2.5"},
        ComboCase{"the down key chooses the next item",
                  [](ComboBox& c) { QTest::keyClick(c.widget(), Qt::Key_Down); }, 0, 1, "3"},
        ComboCase{"typing an item's text and leaving is no choice",
                  [](ComboBox& c) {
                    SelectAllAndType(c, "16");
                    c.ParentForm()->Get<TextBox>("TextA")->SetFocus();
                  },
                  2, 0, "16"},
        ComboCase{"a text written through the accessibility interface",
                  [](ComboBox& c) {
                    WriteAccessibly(static_cast<QComboBox*>(c.widget())->lineEdit(), 0, 3, "16");
                    QCoreApplication::processEvents();
                  },
                  1, 0, "16"},
        ComboCase{"typing with the list open types into the box, and Enter chooses nothing",
                  [](ComboBox& c) { TypeWithTheListOpen(c, "2.7", true); }, 3, 0, "2.7"},
        ComboCase{"typing an item's text with the list open is no choice",
                  [](ComboBox& c) {
                    c.setText("");
                    TypeWithTheListOpen(c, "16", false);
                  },
                  3, 0, "16"},
        ComboCase{"typing an item's text and Enter is no choice",
                  [](ComboBox& c) {
                    SelectAllAndType(c, "10");
                    QTest::keyClick(static_cast<QComboBox*>(c.widget())->lineEdit(), Qt::Key_Return);
                  },
                  2, 0, "10"}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST_F(FormTest, ComboBoxTakesAPastedTextUpToItsFirstLineBreakAndFindsItsItem) {
  auto* combo = form->Add<ComboBox>("Combo1");
  combo->Move(3165, 945, 1575, 300);
  for (const char* s : kSections) combo->AddItem(s);
  combo->setText("4");
  combo->SetFocus();
  std::vector<QString> changes;
  int clicks = 0;
  combo->Change = [&] { changes.push_back(combo->Text()); };
  combo->Click = [&] { ++clicks; };
  QLineEdit* edit = static_cast<QComboBox*>(combo->widget())->lineEdit();
  edit->selectAll();
  QGuiApplication::clipboard()->setText("10\n");
  QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(combo->Text(), "10");
  EXPECT_EQ(changes, (std::vector<QString>{"10"}));
  EXPECT_EQ(clicks, 0);
  EXPECT_EQ(combo->ListIndex(), 9);
}

// What was typed before a paste that was cut at its line break stays in the box's history: Ctrl+Z
// undoes the paste, then the typing, in a text box and in the section box alike.
TEST_F(FormTest, TypingBeforeAPasteCutAtItsLineBreakCanStillBeUndone) {
  auto* box = form->Add<TextBox>("TextA");
  box->Move(100, 100, 1500, 300);
  auto* combo = form->Add<ComboBox>("Combo1");
  combo->Move(100, 600, 1575, 300);
  for (const char* s : kSections) combo->AddItem(s);
  combo->setText("");
  const std::pair<platform::forms::Control*, QLineEdit*> boxes[] = {
      {box, static_cast<QLineEdit*>(box->widget())},
      {combo, static_cast<QComboBox*>(combo->widget())->lineEdit()}};
  for (const auto& [control, edit] : boxes) {
    const std::string name = control->Name().toStdString();
    control->SetFocus();
    std::vector<QString> seen;
    auto log = [&, edit = edit] { seen.push_back(edit->text()); };
    box->Change = log;
    combo->Change = log;
    QTest::keyClicks(edit, "40");
    edit->selectAll();
    QGuiApplication::clipboard()->setText("10\n");
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(edit->text(), "10") << name;
    QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(edit->text(), "40") << name;
    QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(edit->text(), "") << name;
    EXPECT_EQ(seen, (std::vector<QString>{"4", "40", "10", "40", ""})) << name;
  }
}

TEST_F(FormTest, ComboBoxListAndIndex) {
  auto* combo = form->Add<ComboBox>("Combo1");
  for (const char* s : kSections) combo->AddItem(s);
  EXPECT_EQ(combo->ListCount(), 11);
  EXPECT_EQ(combo->List(3), "2.5");
  // Adding items does not put one into the box.
  EXPECT_EQ(combo->Text(), "");
  combo->setListIndex(4);
  EXPECT_EQ(combo->ListIndex(), 4);
  combo->setText("abc");
  EXPECT_EQ(combo->ListIndex(), -1);
  for (int index : {11, -1}) {
    try {
      (void)combo->List(index);
      ADD_FAILURE() << "List(" << index << ") gave an item";
    } catch (const platform::Error& e) {
      EXPECT_EQ(e.code(), platform::CTL_E_INVALIDPROPERTYARRAYINDEX) << index;
    }
  }
  EXPECT_THROW(combo->setListIndex(11), platform::Error);
}

// Typing in the section box's text keeps to the same rule as a text box.
class ComboBoxKeys : public FormTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(ComboBoxKeys, ShortcutsGetOnlyTheKeysTheBoxDoesNotTake) {
  const KeyCase& c = GetParam();
  auto* combo = form->Add<ComboBox>("Combo1");
  combo->Move(100, 100, 1500, 300);
  for (const char* s : kSections) combo->AddItem(s);
  combo->setText("25");
  combo->SetFocus();
  static_cast<QComboBox*>(combo->widget())->lineEdit()->setCursorPosition(2);
  EXPECT_EQ(ShortcutRunsOnKey(form->widget(), combo->widget(), c), c.shortcutFires ? 1 : 0) << c.what;
  EXPECT_EQ(combo->Text(), QString(c.finalText)) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Editable, ComboBoxKeys, ::testing::ValuesIn(kEditableBoxKeys));

TEST_F(FormTest, ComboBoxGotFocusOnceWhileItsListIsOpen) {
  auto* combo = form->Add<ComboBox>("Combo1");
  auto* other = form->Add<TextBox>("TextA");
  other->Move(0, 900, 1500, 300);
  for (const char* s : kSections) combo->AddItem(s);
  LogFocusOf(log, combo, "Combo1");
  combo->Click = log.on("Combo1.Click");
  combo->SetFocus();
  ChooseFromPopup(*combo, 2);
  other->SetFocus();
  EXPECT_EQ(log.events, (std::vector<std::string>{"Combo1.GotFocus", "Combo1.Click", "Combo1.Validate"}));
}

// Alt+Up opens the list and closes it again, as Alt+Down does, and chooses nothing either way.
TEST_F(FormTest, ComboBoxAltUpOpensAndClosesItsListChoosingNothing) {
  auto* combo = form->Add<ComboBox>("Combo1");
  for (const char* s : kSections) combo->AddItem(s);
  combo->setText("2.5");
  combo->Change = log.on("Combo1.Change");
  combo->Click = log.on("Combo1.Click");
  combo->SetFocus();
  auto* qc = static_cast<QComboBox*>(combo->widget());
  for (bool open : {true, false}) {
    SCOPED_TRACE(open ? "with the list closed" : "with the list open");
    QTest::keyClick(open ? static_cast<QWidget*>(qc->lineEdit()) : qc->view(), Qt::Key_Up, Qt::AltModifier);
    if (open) {
      EXPECT_TRUE(QTest::qWaitForWindowExposed(qc->view()->window()));
    }
    EXPECT_EQ(qc->view()->isVisible(), open);
    EXPECT_EQ(combo->Text(), QStringLiteral("2.5"));
    EXPECT_EQ(log.events, std::vector<std::string>{});
  }
}

// The first time the box gets the focus its whole text is selected, however the focus came; later
// focus from code leaves the text as the user left it (Tab selects it, as in every line box). A
// choice from the list is selected too, so that what is typed next replaces it.
TEST_F(FormTest, ComboBoxSelectsItsTextOnItsFirstFocusAndAfterAChoice) {
  auto* combo = form->Add<ComboBox>("Combo1");
  auto* other = form->Add<TextBox>("TextA");
  other->Move(0, 900, 1500, 300);
  for (const char* s : kSections) combo->AddItem(s);
  QLineEdit* edit = static_cast<QComboBox*>(combo->widget())->lineEdit();
  const struct {
    const char* step;
    std::function<void()> act;
    QString text;   // after typing "7"
  } steps[] = {
      {"first focus, from code", [&] { combo->setText(QStringLiteral("2.5")); combo->SetFocus(); }, QStringLiteral("7")},
      {"focus back by Tab", [&] { other->SetFocus(); QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab); },
       QStringLiteral("7")},
      {"focus back from code", [&] { other->SetFocus(); combo->SetFocus(); }, QStringLiteral("77")},
      {"a choice from the list", [&] { ChooseFromPopup(*combo, 2); }, QStringLiteral("7")},
      {"a choice by the arrow key", [&] { QTest::keyClick(edit, Qt::Key_Down); }, QStringLiteral("7")},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.step);
    s.act();
    ASSERT_TRUE(edit->hasFocus());
    QTest::keyClick(edit, Qt::Key_7);
    EXPECT_EQ(combo->Text().toStdString(), s.text.toStdString());
  }
}

TEST_F(FormTest, ComboBoxFirstFocusByAClickPutsTheCaretWhereItFalls) {
  auto* combo = form->Add<ComboBox>("Combo1");
  combo->setText(QStringLiteral("2.5"));
  QLineEdit* edit = static_cast<QComboBox*>(combo->widget())->lineEdit();
  QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(1, edit->height() / 2));
  ASSERT_TRUE(edit->hasFocus());
  QTest::keyClick(edit, Qt::Key_1);
  EXPECT_EQ(combo->Text(), QStringLiteral("12.5"));
}

// A label set to stand for a control is that control's label to a screen reader: the toolkit
// names a combo box by its text, and the label tells what the text is.
TEST_F(FormTest, ALabelIsTheLabelOfTheControlItStandsFor) {
  auto* label = form->Add<platform::forms::Label>("Label1");
  label->setCaption(QString::fromUtf8("电线截面(mm2):"));
  auto* other = form->Add<platform::forms::Label>("Label2");
  other->setCaption(QStringLiteral("other"));
  auto* combo = form->Add<ComboBox>("Combo1");
  combo->AddItem(QStringLiteral("2.5"));
  auto labels = [&] {
    std::vector<std::string> out;
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(combo->widget());
    for (const auto& r : a->relations(QAccessible::Label)) out.push_back(r.first->text(QAccessible::Name).toStdString());
    return out;
  };
  EXPECT_TRUE(labels().empty());
  label->setLabelFor(combo);
  EXPECT_EQ(labels(), (std::vector<std::string>{"电线截面(mm2):"}));
  label->setLabelFor(nullptr);
  EXPECT_TRUE(labels().empty());
}

// A frame is a group to a screen reader, named by its caption (or by the name its design gives
// a frame without one), with its option buttons inside it: not a filler of no kind.
TEST_F(FormTest, AFrameIsAGroupNamedByItsCaption) {
  auto* frame = form->Add<Frame>("Frame2");
  frame->setCaption(QString::fromUtf8("埋设方式"));
  auto* option = frame->Add<OptionButton>("Option3");
  option->setCaption(QString::fromUtf8("塑料穿管"));
  auto* plain = form->Add<Frame>("Frame1");
  plain->setAccessibleName(QString::fromUtf8("导线材料"));
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(frame->widget());
  ASSERT_TRUE(a);
  EXPECT_EQ(a->role(), QAccessible::Grouping);
  EXPECT_EQ(a->text(QAccessible::Name).toStdString(), "埋设方式");
  QAccessibleInterface* o = QAccessible::queryAccessibleInterface(option->widget());
  ASSERT_TRUE(o && o->parent());
  EXPECT_EQ(o->parent()->object(), frame->widget());
  QAccessibleInterface* b = QAccessible::queryAccessibleInterface(plain->widget());
  ASSERT_TRUE(b);
  EXPECT_EQ(b->role(), QAccessible::Grouping);
  EXPECT_EQ(b->text(QAccessible::Name).toStdString(), "导线材料");
}

// ---------------------------------------------------------------------------------------------
// Option buttons

class OptionGroups : public FormTest {
 protected:
  void SetUp() override {
    FormTest::SetUp();
    frame1 = form->Add<Frame>("Frame1");
    frame1->Move(1800, 3150, 1680, 510);
    frame2 = form->Add<Frame>("Frame2");
    frame2->Move(1800, 4000, 4065, 915);
    opt1 = frame1->Add<OptionButton>("Option1");
    opt1->Move(225, 180, 600, 240);
    opt2 = frame1->Add<OptionButton>("Option2");
    opt2->Move(900, 180, 465, 240);
    opt3 = frame2->Add<OptionButton>("Option3");
    opt3->Move(270, 405, 1095, 285);
    opt4 = frame2->Add<OptionButton>("Option4");
    opt4->Move(1665, 405, 1095, 285);
    for (auto* o : {opt1, opt2, opt3, opt4}) o->Click = log.on(o->Name().toStdString() + ".Click");
    opt2->setValue(true);
    opt3->setValue(true);
    log.clear();
  }
  std::vector<bool> values() const { return {opt1->Value(), opt2->Value(), opt3->Value(), opt4->Value()}; }
  static void userClick(OptionButton* o) {
    // The indicator and text take the click, not the whole widget.
    QTest::mouseClick(o->widget(), Qt::LeftButton, {}, QPoint(6, o->widget()->height() / 2));
  }

  Frame* frame1 = nullptr;
  Frame* frame2 = nullptr;
  OptionButton *opt1 = nullptr, *opt2 = nullptr, *opt3 = nullptr, *opt4 = nullptr;
};

TEST_F(OptionGroups, SettingValueSelectsClearsTheGroupAndRaisesClick) {
  opt1->setValue(true);
  EXPECT_EQ(values(), (std::vector<bool>{true, false, true, false}));
  EXPECT_EQ(log.events, (std::vector<std::string>{"Option1.Click"}));
}

TEST_F(OptionGroups, UserClickDoesTheSame) {
  userClick(opt4);
  EXPECT_EQ(values(), (std::vector<bool>{false, true, false, true}));
  EXPECT_EQ(log.events, (std::vector<std::string>{"Option4.Click"}));
}

// The button is its whole rectangle: a click beside its caption, towards its right end, selects it
// as a click on its round mark does.
TEST_F(OptionGroups, AClickAnywhereOnTheButtonSelectsIt) {
  opt1->setCaption(QString::fromUtf8("铜"));
  opt3->setCaption(QString::fromUtf8("塑料穿管"));
  opt4->setCaption(QString::fromUtf8("铁管"));
  for (OptionButton* o : {opt4, opt3, opt1}) {
    QWidget* w = o->widget();
    for (QPoint p : {QPoint(w->width() - 2, w->height() / 2), QPoint(w->width() - 2, w->height() - 2)}) {
      o->setValue(false);
      log.clear();
      QTest::mouseClick(w, Qt::LeftButton, {}, p);
      EXPECT_TRUE(o->Value()) << o->Name().toStdString() << " at " << p.x() << "," << p.y();
      EXPECT_EQ(log.events, (std::vector<std::string>{o->Name().toStdString() + ".Click"}))
          << o->Name().toStdString() << " at " << p.x() << "," << p.y();
    }
  }
  EXPECT_EQ(values(), (std::vector<bool>{true, false, true, false}));
}

// The columns of a widget's own drawing in which its caption leaves ink, left of `from` ignored
// (the round mark): the first and the last, or -1, -1 when there is none.
std::pair<int, int> InkColumns(QWidget* w, int from) {
  const QImage img = w->grab().toImage();
  const QColor ground = w->palette().color(w->backgroundRole());
  int first = -1, last = -1;
  for (int x = from; x < img.width(); ++x)
    for (int y = 0; y < img.height(); ++y) {
      const QColor c = img.pixelColor(x, y);
      if (std::abs(c.red() - ground.red()) + std::abs(c.green() - ground.green()) + std::abs(c.blue() - ground.blue()) > 96) {
        if (first < 0) first = x;
        last = x;
        break;
      }
    }
  return {first, last};
}

// A caption wider than the room beside the mark is drawn condensed just enough to show whole: its
// ink stops short of the button's right edge and keeps most of its natural width. One that fits
// is drawn as it is.
// The first button on white with the caption "220V": where the caption starts (right of the round
// mark), its natural width, and a way to give it `share` of that width as room.
struct CaptionRoom {
  int mark;
  qreal full;
  std::function<void(qreal)> give;
};
CaptionRoom Give220VRoom(OptionButton* button) {
  QWidget* w = button->widget();
  button->setBackColor(0xFFFFFF);
  button->setCaption(QStringLiteral("220V"));
  QStyleOptionButton opt;
  opt.initFrom(w);
  const int mark = w->style()->subElementRect(QStyle::SE_RadioButtonContents, &opt, w).left();
  const qreal full = QFontMetricsF(w->font()).horizontalAdvance(QStringLiteral("220V"));
  return {mark, full, [=](qreal share) {
            button->Move(225, 180, (mark + std::floor(full * share)) * platform::forms::Screen::TwipsPerPixelX(),
                         240);
          }};
}

TEST_F(OptionGroups, ACaptionThatDoesNotFitIsCondensedToShowWhole) {
  form->Show();
  QWidget* w = opt1->widget();
  const CaptionRoom room = Give220VRoom(opt1);
  const int mark = room.mark;
  const auto& giveRoom = room.give;
  giveRoom(2);
  const auto [natFirst, natLast] = InkColumns(w, mark);
  ASSERT_GT(natLast, natFirst);
  const int natural = natLast - natFirst + 1;
  for (qreal share : {1.5, 0.95, 0.85}) {
    SCOPED_TRACE(share);
    giveRoom(share);
    const auto [first, last] = InkColumns(w, mark);
    EXPECT_LT(last, w->width() - 1) << "the caption runs into the button's edge";
    if (share >= 1)
      EXPECT_EQ(last - first + 1, natural);
    else
      EXPECT_GE(last - first + 1, natural * share - 2);
  }
}

// The keyboard's focus shows as a frame round the caption, a condensed caption as much as one that
// fits: the columns right of the round mark change when the button takes the focus by Tab.
TEST_F(OptionGroups, TheFocusFrameGoesRoundACondensedCaptionToo) {
  form->Show();
  QWidget* win = form->widget();
  win->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(win));
  QWidget* w = opt1->widget();
  const CaptionRoom room = Give220VRoom(opt1);
  const int mark = room.mark;
  auto captionPart = [&] {
    const QImage img = w->grab().toImage();
    return img.copy(mark, 0, img.width() - mark, img.height());
  };
  for (qreal share : {2.0, 0.85}) {
    SCOPED_TRACE(share);
    room.give(share);
    opt2->widget()->setFocus(Qt::OtherFocusReason);
    ASSERT_FALSE(w->hasFocus());
    const QImage without = captionPart();
    // As Tab gives it: the window then shows where the keyboard's focus is.
    w->setFocus(Qt::TabFocusReason);
    win->setAttribute(Qt::WA_KeyboardFocusChange);
    ASSERT_TRUE(w->hasFocus());
    const QImage with = captionPart();
    int changed = 0;
    for (int y = 0; y < with.height(); ++y)
      for (int x = 0; x < with.width(); ++x) changed += with.pixel(x, y) != without.pixel(x, y);
    EXPECT_GT(changed, 0) << "the focus does not show beside the mark";
  }
}

TEST_F(OptionGroups, ClickingTheSelectedButtonKeepsItSelected) {
  userClick(opt2);
  EXPECT_EQ(values(), (std::vector<bool>{false, true, true, false}));
  EXPECT_EQ(log.count("Option2.Click"), 1);
}

TEST_F(OptionGroups, SettingFalseClearsWithoutClick) {
  opt2->setValue(false);
  EXPECT_EQ(values(), (std::vector<bool>{false, false, true, false}));
  EXPECT_TRUE(log.events.empty());
}

TEST_F(OptionGroups, AClickHandlerThatSelectsAnotherGroupRunsItsClickInside) {
  // "In air" selects "2 wires", whose own Click runs inside.
  opt1->Click = [&] {
    log.events.push_back("Option1.Click");
    opt4->setValue(true);
    log.events.push_back("Option1.Click end");
  };
  userClick(opt1);
  EXPECT_EQ(log.events, (std::vector<std::string>{"Option1.Click", "Option4.Click", "Option1.Click end"}));
  EXPECT_EQ(values(), (std::vector<bool>{true, false, false, true}));
}

TEST_F(OptionGroups, ButtonsOfTheFormItselfAreAGroupOfTheirOwn) {
  auto* loose = form->Add<OptionButton>("Loose");
  loose->setValue(true);
  EXPECT_EQ(values(), (std::vector<bool>{false, true, true, false}));
  EXPECT_TRUE(loose->Value());
}

TEST_F(OptionGroups, ChildrenSitRelativeToTheFrameTopLeft) {
  const QPoint p = opt1->widget()->mapTo(form->widget(), QPoint(0, 0));
  EXPECT_EQ(p, QPoint(1800 / 15 + 225 / 15, 3150 / 15 + 180 / 15));
}

// A keyboard user's group: a box before it, a frame of three buttons added in another order than
// their tab indexes, and a box after it.
class OptionKeys : public FormTest {
 protected:
  void SetUp() override {
    FormTest::SetUp();
    before = form->Add<TextBox>("Before");
    before->Move(100, 100, 1500, 300);
    frame = form->Add<Frame>("Frame3");
    frame->Move(100, 600, 4000, 700);
    c = frame->Add<OptionButton>("C");
    c->Move(2700, 270, 900, 285);
    a = frame->Add<OptionButton>("A");
    a->Move(270, 270, 900, 285);
    b = frame->Add<OptionButton>("B");
    b->Move(1500, 270, 900, 285);
    after = form->Add<TextBox>("After");
    after->Move(100, 1500, 1500, 300);
    before->setTabIndex(0);
    a->setTabIndex(1);
    b->setTabIndex(2);
    c->setTabIndex(3);
    after->setTabIndex(4);
    for (auto* o : {a, b, c}) o->Click = log.on(o->Name().toStdString() + ".Click");
  }
  // The control whose widget has the focus, by name.
  std::string focused() const {
    QWidget* f = QApplication::focusWidget();
    for (platform::forms::Control* x : std::initializer_list<platform::forms::Control*>{before, a, b, c, after})
      if (x->widget() == f) return x->Name().toStdString();
    return f ? std::string("a widget of no control here") : std::string("nothing");
  }
  std::string selected() const {
    std::string s;
    for (auto* o : {a, b, c})
      if (o->Value()) s += o->Name().toStdString();
    return s;
  }
  void press(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QWidget* f = QApplication::focusWidget();
    ASSERT_NE(f, nullptr);
    QTest::keyClick(f, static_cast<Qt::Key>(key), mods);
  }

  TextBox *before = nullptr, *after = nullptr;
  Frame* frame = nullptr;
  OptionButton *a = nullptr, *b = nullptr, *c = nullptr;
};

struct ArrowCase {
  const char* what;
  const char* from;   // the selected button, which has the focus
  int key;
  const char* to;     // the button then focused and selected
};
void PrintTo(const ArrowCase& k, std::ostream* os) { *os << k.what; }

class OptionArrows : public OptionKeys, public ::testing::WithParamInterface<ArrowCase> {};

// The arrow keys move the selection inside the group, in tab order and round at its ends, and
// raise the newly selected button's Click once; the focus goes with the selection and never
// leaves the group.
TEST_P(OptionArrows, MoveTheSelectionWithinTheGroup) {
  const ArrowCase& k = GetParam();
  OptionButton* from = form->Get<OptionButton>(QString::fromLatin1(k.from));
  ASSERT_NE(from, nullptr);
  from->setValue(true);
  from->SetFocus();
  ASSERT_EQ(focused(), k.from);
  log.clear();
  press(k.key);
  EXPECT_EQ(focused(), k.to) << k.what;
  EXPECT_EQ(selected(), k.to) << k.what;
  EXPECT_EQ(log.events, (std::vector<std::string>{std::string(k.to) + ".Click"})) << k.what;
}

INSTANTIATE_TEST_SUITE_P(
    Keys, OptionArrows,
    ::testing::Values(ArrowCase{"right: the next button", "A", Qt::Key_Right, "B"},
                      ArrowCase{"down: the next button", "B", Qt::Key_Down, "C"},
                      ArrowCase{"left: the previous button", "C", Qt::Key_Left, "B"},
                      ArrowCase{"up: the previous button", "B", Qt::Key_Up, "A"},
                      ArrowCase{"right on the last button: round to the first", "C", Qt::Key_Right, "A"},
                      ArrowCase{"up on the first button: round to the last", "A", Qt::Key_Up, "C"}),
    [](const ::testing::TestParamInfo<ArrowCase>& i) { return "Case" + std::to_string(i.index); });

// A screen reader is told of the focus on a button that is already checked, not of an unchecked
// button that becomes checked after.
TEST_F(OptionKeys, TheButtonAnArrowReachesIsCheckedWhenItGetsTheFocus) {
  struct Watch : QObject {
    OptionButton* o = nullptr;
    std::vector<bool> atFocus;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::FocusIn) atFocus.push_back(o->Value());
      return false;
    }
  } watch;
  watch.o = b;
  b->widget()->installEventFilter(&watch);
  a->setValue(true);
  a->SetFocus();
  press(Qt::Key_Right);
  b->widget()->removeEventFilter(&watch);
  EXPECT_EQ(watch.atFocus, (std::vector<bool>{true}));
}

TEST_F(OptionKeys, ArrowKeysStepOverADisabledButton) {
  a->setValue(true);
  b->setEnabled(false);
  a->SetFocus();
  log.clear();
  press(Qt::Key_Right);
  EXPECT_EQ(focused(), "C");
  EXPECT_EQ(selected(), "C");
  EXPECT_EQ(log.events, (std::vector<std::string>{"C.Click"}));
}

// The group is one stop of the Tab key, at its selected button, both ways and after the
// selection moved; a group with nothing selected keeps every button a stop.
TEST_F(OptionKeys, TabEntersTheGroupAtItsSelectedButton) {
  b->setValue(true);
  before->SetFocus();
  std::vector<std::string> forward, backward;
  for (int i = 0; i < 2; ++i) {
    press(Qt::Key_Tab);
    forward.push_back(focused());
  }
  for (int i = 0; i < 2; ++i) {
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    backward.push_back(focused());
  }
  EXPECT_EQ(forward, (std::vector<std::string>{"B", "After"}));
  EXPECT_EQ(backward, (std::vector<std::string>{"B", "Before"}));

  press(Qt::Key_Tab);
  press(Qt::Key_Down);   // the selection moves to C
  ASSERT_EQ(selected(), "C");
  before->SetFocus();
  press(Qt::Key_Tab);
  EXPECT_EQ(focused(), "C");
  after->SetFocus();
  press(Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(focused(), "C");

  // A program that clears the selection leaves every button reachable.
  c->setValue(false);
  before->SetFocus();
  std::vector<std::string> all;
  for (int i = 0; i < 4; ++i) {
    press(Qt::Key_Tab);
    all.push_back(focused());
  }
  EXPECT_EQ(all, (std::vector<std::string>{"A", "B", "C", "After"}));
}

// The space bar still selects the focused button; a click still focuses a button that is no stop.
TEST_F(OptionKeys, SpaceAndClickStillSelect) {
  b->setValue(true);
  QTest::mouseClick(a->widget(), Qt::LeftButton, {}, QPoint(6, a->widget()->height() / 2));
  EXPECT_EQ(focused(), "A");
  EXPECT_EQ(selected(), "A");
  c->setValue(false);
  log.clear();
  // A button without the selection that has the focus (the program cleared the group).
  a->setValue(false);
  ASSERT_EQ(focused(), "A");
  press(Qt::Key_Space);
  EXPECT_EQ(selected(), "A");
  EXPECT_EQ(log.events, (std::vector<std::string>{"A.Click"}));
}

}  // namespace
}  // namespace formstest

namespace formstest {
namespace {

int PixelsOf(const QImage& img, QColor c, int rows) {
  int n = 0;
  for (int y = 0; y < std::min(rows, img.height()); ++y)
    for (int x = 0; x < img.width(); ++x) n += img.pixelColor(x, y) == c;
  return n;
}

TEST_F(FormTest, AFrameDrawsItsCaptionInItsCaptionColour) {
  auto* frame = form->Add<platform::forms::Frame>("FramTM");
  frame->Move(1800, 4455, 1215, 705);
  frame->setBackColor(platform::RGB(192, 192, 192));
  frame->setCaption(QString::fromUtf8("环境温度℃"));
  EXPECT_EQ(PixelsOf(frame->widget()->grab().toImage(), QColor(192, 0, 0), 20), 0);
  frame->setForeColor(platform::RGB(192, 0, 0));
  EXPECT_EQ(frame->ForeColor(), platform::RGB(192, 0, 0));
  EXPECT_GT(PixelsOf(frame->widget()->grab().toImage(), QColor(192, 0, 0), 20), 0);
  EXPECT_EQ(frame->Caption(), QString::fromUtf8("环境温度℃"));
}

}  // namespace
}  // namespace formstest
