// The standard controls over Qt widgets, with the runtime's change and click rules: the toolkit's
// own signals are used only where they mean exactly what the runtime's events mean.
#include "forms_internal.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStylePainter>
#include <QStyleOptionButton>
#include <QStyleOptionFocusRect>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace platform::forms {

namespace {

void SetPaletteColor(QWidget* w, QPalette::ColorRole role, OLE_COLOR c) {
  QPalette p = w->palette();
  p.setColor(role, ToQColor(c));
  w->setPalette(p);
}

// Focus moves inside the program count; a popup of the control itself or the whole window
// losing activation do not (the focus comes back to the same control).
bool IsRealFocusChange(QFocusEvent* e) {
  return e->reason() != Qt::PopupFocusReason && e->reason() != Qt::ActiveWindowFocusReason;
}

// What a line box keeps of a text written into it: the box holds at most its maximum length
// (32,767 characters), and the rest is cut. Writing a longer text that starts with what the box
// holds writes the same text again.
QStringView HeldPart(const QLineEdit* e, const QString& s) { return QStringView(s).left(e->maxLength()); }

bool IsLineBreak(QChar c) { return c == QLatin1Char('\n') || c == QLatin1Char('\r'); }

// A box of one line takes a pasted text only up to its first line break, as the
// runtime's single-line box does: a cell copied from a spreadsheet ("10\n") or two lines
// ("10\n20") give 10, and never a line feed that reading the number would skip over ("1020").
// The edit has left the caret at the end of what it inserted, so what follows the caret is the
// old text's tail. A line break written from code stays, as it was written. Returns the box's
// text after the cut.
QString KeepFirstLineOfInsert(QLineEdit* e, const QString& before, const QString& after) {
  if (std::none_of(after.begin(), after.end(), IsLineBreak)) return after;
  const qsizetype caret = e->cursorPosition();
  const qsizetype tail = after.size() - caret;
  if (tail < 0 || tail > before.size() || QStringView(after).right(tail) != QStringView(before).right(tail))
    return after;
  // Where the insert starts: the old text's head that the edit kept.
  qsizetype head = 0;
  const qsizetype headMax = std::min(before.size() - tail, caret);
  while (head < headMax && after[head] == before[head]) ++head;
  const QStringView inserted = QStringView(after).mid(head, caret - head);
  const auto brk = std::find_if(inserted.begin(), inserted.end(), IsLineBreak);
  if (brk == inserted.end()) return after;
  const qsizetype kept = brk - inserted.begin();
  const QString text = after.left(head) + inserted.left(kept).toString() + after.mid(caret);
  const QSignalBlocker block(e);
  // The insert is taken back and its first line made again, so that it stays one edit in the
  // box's history: Ctrl+Z then takes the box back to what it held before, and what was typed
  // before it stays to be undone. Where the box's history cannot give the text before back
  // exactly, the box is written, which starts its history anew.
  if (e->isUndoAvailable()) {
    e->undo();
    if (e->text() == before) {
      e->insert(inserted.left(kept).toString());
      if (e->text() == text) return text;
    }
  }
  e->setText(text);
  e->setCursorPosition(static_cast<int>(head + kept));
  return text;
}

QAccessibleInterface* FrameAccessibleFactory(const QString&, QObject* o);

class FrameWidget : public QWidget {
 public:
  // The factory is in place before the widget is first asked for (its caption or its place set).
  FrameWidget() {
    static const bool installed = (QAccessible::installFactory(FrameAccessibleFactory), true);
    (void)installed;
  }
  QString caption;
  QColor captionColor;
  QColor back;
  bool hasBack = false;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    if (hasBack) p.fillRect(rect(), back);
    const QFontMetrics fm(font());
    const int mid = caption.isEmpty() ? 0 : fm.height() / 2;
    // An etched line: a dark line with a light one below and right of it.
    const QRect box = rect().adjusted(0, mid, -1, -1);
    p.setPen(palette().color(QPalette::Dark));
    p.drawRect(box.adjusted(0, 0, -1, -1));
    p.setPen(palette().color(QPalette::Light));
    p.drawRect(box.adjusted(1, 1, 0, 0));
    if (!caption.isEmpty()) {
      const int x = 8;
      const int w = fm.horizontalAdvance(caption) + 4;
      p.fillRect(QRect(x - 2, 0, w, fm.height()), hasBack ? back : palette().color(QPalette::Window));
      p.setPen(captionColor.isValid() ? captionColor : palette().color(QPalette::WindowText));
      p.drawText(QRect(x, 0, w, fm.height()), Qt::AlignLeft | Qt::AlignVCenter, caption);
    }
  }
};

// A frame holds one group of option buttons (or a box and its caption): a screen reader must meet
// a group, named by its caption, that it reads before the button that takes the focus in it. The
// toolkit would call a frame made of a plain widget a filler of no kind, which readers pass over.
QAccessibleInterface* FrameAccessibleFactory(const QString&, QObject* o) {
  if (auto* w = dynamic_cast<FrameWidget*>(o)) return new QAccessibleWidget(w, QAccessible::Grouping);
  return nullptr;
}

class ShapeWidget : public QWidget {
 public:
  QColor fill = Qt::black;
  bool border = true;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), fill);
    if (border) {
      p.setPen(Qt::black);
      p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
  }
};

class ImageWidget : public QWidget {
 public:
  QImage image;
  bool stretch = false;

 protected:
  void paintEvent(QPaintEvent*) override {
    if (image.isNull()) return;
    QPainter p(this);
    if (stretch)
      p.drawImage(rect(), image);
    else
      p.drawImage(0, 0, image);
  }
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Label

Label::Label(Container* parent, const QString& name) : Control(parent, name, new QLabel) {
  auto* l = static_cast<QLabel*>(widget_);
  // A caption shows as written: a text that happens to look like markup is never read as such.
  l->setTextFormat(Qt::PlainText);
  l->setAutoFillBackground(false);
  l->setWordWrap(true);
  l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  l->setContentsMargins(0, 0, 0, 0);
}
QString Label::Caption() const { return static_cast<QLabel*>(widget_)->text(); }
void Label::setCaption(const QString& s) { static_cast<QLabel*>(widget_)->setText(s); }
void Label::setForeColor(OLE_COLOR c) {
  widget_->setProperty("oleForeColor", c);
  SetPaletteColor(widget_, QPalette::WindowText, c);
}
OLE_COLOR Label::ForeColor() const {
  const QVariant v = widget_->property("oleForeColor");
  return v.isValid() ? v.toUInt() : 0x80000012u;
}
void Label::setFont(const QString& family, double pointSize, int weight, bool italic) {
  // The family leads, followed by the program's fonts (its text fonts, App). A family that no
  // font of this machine has is passed over, as a missing font is replaced by the system's, so
  // that the toolkit does not look for it before every first text; FontName still gives it.
  QStringList families;
  if (QFontDatabase::families().contains(family, Qt::CaseInsensitive)) families << family;
  const QFont program = QApplication::font();
  const QStringList behind = program.families().isEmpty() ? QStringList{program.family()} : program.families();
  for (const QString& f : behind)
    if (!families.contains(f, Qt::CaseInsensitive)) families << f;
  QFont f = widget_->font();
  f.setFamilies(families);
  f.setPointSizeF(pointSize);
  f.setWeight(static_cast<QFont::Weight>(std::clamp(weight, 1, 1000)));
  f.setItalic(italic);
  widget_->setProperty("fontName", family);
  widget_->setFont(f);
}
QString Label::FontName() const {
  const QVariant name = widget_->property("fontName");
  return name.isValid() ? name.toString() : widget_->font().family();
}
double Label::FontSize() const { return widget_->font().pointSizeF(); }
int Label::FontWeight() const { return widget_->font().weight(); }
void Label::setAlignment(int alignment) {
  Qt::Alignment h = Qt::AlignLeft;
  if (alignment == 1) h = Qt::AlignRight;
  if (alignment == 2) h = Qt::AlignHCenter;
  static_cast<QLabel*>(widget_)->setAlignment(h | Qt::AlignTop);
}
void Label::setBackStyleOpaque(bool opaque) { widget_->setAutoFillBackground(opaque); }
void Label::setLabelFor(Control* control) {
  // The toolkit gives a screen reader the label of a control through the label's buddy. A caption
  // without an access key ("&") makes no shortcut of it.
  static_cast<QLabel*>(widget_)->setBuddy(control ? control->widget() : nullptr);
}

// ---------------------------------------------------------------------------------------------
// TextBox

TextBox::TextBox(Container* parent, const QString& name) : Control(parent, name, new QLineEdit) {
  consumeMouse_ = false;
  widget_->setAccessibleName(name);
  auto* e = static_cast<QLineEdit*>(widget_);
  // A dragged text is refused, as by the runtime's box: a drop would change a box the focus is
  // not in, which its form never hears of as the user's edit.
  e->setAcceptDrops(false);
  // textEdited is the user's change only; changes from code raise Change in setText. The box
  // reports an edit even when it leaves the text as it was; the text it replaced is kept to tell.
  QObject::connect(e, &QLineEdit::textEdited, e, [this](const QString& s) { userTyped(s); });
  // An edit comes as textEdited and then textChanged, and the program's own writes send neither:
  // a text that changes with no textEdited before it was written from outside the program's code
  // (a screen reader or an on-screen keyboard through the accessibility interface). It is a
  // change like any other, except in a locked box: that one is read-only to the user however the
  // user reaches it, and the toolkit's accessibility interface edits a read-only line box all the
  // same. Its text goes back at once, which the reader is told as well.
  QObject::connect(e, &QLineEdit::textChanged, e, [this, e] {
    if (e->text() == text_) return;
    if (e->isReadOnly()) {
      const QSignalBlocker block(e);
      e->setText(text_);
      return;
    }
    userTyped(e->text());
  });
}
void TextBox::userTyped(const QString& edited) {
  const QString s = KeepFirstLineOfInsert(static_cast<QLineEdit*>(widget_), text_, edited);
  if (s == text_) return;
  text_ = s;
  Guarded([&] { Raise(Change); });
}
QString TextBox::Text() const { return static_cast<QLineEdit*>(widget_)->text(); }
void TextBox::setText(const QString& s) {
  auto* e = static_cast<QLineEdit*>(widget_);
  if (e->text() == HeldPart(e, s)) return;
  {
    const QSignalBlocker block(e);
    e->setText(s);
  }
  text_ = e->text();
  Raise(Change);
}
bool TextBox::Locked() const { return static_cast<QLineEdit*>(widget_)->isReadOnly(); }
void TextBox::setLocked(bool readOnly) { static_cast<QLineEdit*>(widget_)->setReadOnly(readOnly); }
void TextBox::setForeColor(OLE_COLOR c) {
  foreColor_ = c;
  SetPaletteColor(widget_, QPalette::Text, c);
}
OLE_COLOR TextBox::ForeColor() const { return foreColor_; }
void TextBox::setBackColor(OLE_COLOR c) {
  backColor_ = c;
  SetPaletteColor(widget_, QPalette::Base, c);
}
OLE_COLOR TextBox::BackColor() const { return backColor_; }

namespace {

// Whether an editable line box takes this key for itself rather than letting it be a shortcut:
// a character, or one of the editing keys, typed alone, with Shift or on the keypad. The toolkit's
// box answers the same for these keys, but only after comparing the key with every standard key
// sequence of the platform, which costs more than the rest of the keystroke.
bool IsPlainEditingKey(const QKeyEvent* k) {
  const Qt::KeyboardModifiers m = k->modifiers();
  if (m != Qt::NoModifier && m != Qt::ShiftModifier && m != Qt::KeypadModifier) return false;
  switch (k->key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Left:
    case Qt::Key_Right:
      return true;
    default:
      return k->key() < Qt::Key_Escape;
  }
}

// Answers the toolkit's shortcut question for an editable line box; true when answered.
bool KeepPlainKeyInBox(QEvent* e, const QLineEdit* edit) {
  if (e->type() != QEvent::ShortcutOverride || !edit || edit->isReadOnly()) return false;
  auto* k = static_cast<QKeyEvent*>(e);
  if (!IsPlainEditingKey(k)) return false;
  k->accept();
  return true;
}

}  // namespace

bool TextBox::widgetEvent(QEvent* e) {
  if (KeepPlainKeyInBox(e, static_cast<QLineEdit*>(widget_))) return true;
  if (e->type() == QEvent::FocusIn && static_cast<QFocusEvent*>(e)->reason() != Qt::PopupFocusReason) {
    if (!focused_) {
      focused_ = true;
      Guarded([&] { Raise(GotFocus); });
    }
  } else if (e->type() == QEvent::FocusOut && IsRealFocusChange(static_cast<QFocusEvent*>(e))) {
    focusTakenAway();
  }
  return Control::widgetEvent(e);
}

void TextBox::focusTakenAway() {
  if (!focused_) return;
  focused_ = false;
  Guarded([&] { Raise(Validate); });
}

// ---------------------------------------------------------------------------------------------
// ComboBox

namespace {

// A key that types a character (with Shift or on the keypad at most).
bool TypesACharacter(const QKeyEvent* k) {
  if (k->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier)) return false;
  const QString t = k->text();
  return !t.isEmpty() && std::all_of(t.begin(), t.end(), [](QChar c) { return c.isPrint(); });
}

// While its list is open the keyboard is the list's, and the toolkit's list takes a typed
// character as a search among its items: the box would show nothing of what was typed, and Enter
// would then choose the item the search found ("2.5" for a typed "2.7"). What is typed there goes
// into the box instead and takes the place of its text, as typing does after a choice from the
// list, and the list closes: the box converts what was typed, and Enter then chooses nothing.
//
// Alt+Up opens and closes the list as Alt+Down and F4 do, choosing nothing; the toolkit takes it
// for Up, and would choose the item before the current one with the list closed and move the
// list's highlight with it open.
class ComboWidget : public QComboBox {
 public:
  void showPopup() override {
    if (!listWatched_) {
      listWatched_ = true;
      view()->installEventFilter(&typing_);
    }
    QComboBox::showPopup();
  }

 protected:
  void keyPressEvent(QKeyEvent* e) override {
    if (IsAltUp(e)) {
      showPopup();
      return;
    }
    QComboBox::keyPressEvent(e);
  }

 private:
  static bool IsAltUp(const QKeyEvent* k) {
    return k->key() == Qt::Key_Up && (k->modifiers() & ~Qt::KeypadModifier) == Qt::AltModifier;
  }
  class OpenListTyping : public QObject {
   public:
    explicit OpenListTyping(QComboBox* c) : combo_(c) {}

   protected:
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() != QEvent::KeyPress) return false;
      const auto* k = static_cast<QKeyEvent*>(e);
      if (IsAltUp(k)) {
        combo_->hidePopup();
        return true;
      }
      if (!TypesACharacter(k)) return false;
      QKeyEvent typed(QEvent::KeyPress, k->key(), k->modifiers(), k->nativeScanCode(), k->nativeVirtualKey(),
                      k->nativeModifiers(), k->text(), k->isAutoRepeat(), k->count());
      combo_->hidePopup();
      combo_->lineEdit()->selectAll();
      QCoreApplication::sendEvent(combo_->lineEdit(), &typed);
      return true;
    }

   private:
    QComboBox* combo_;
  };
  bool listWatched_ = false;
  OpenListTyping typing_{this};
};

}  // namespace

ComboBox::ComboBox(Container* parent, const QString& name) : Control(parent, name, new ComboWidget) {
  consumeMouse_ = false;
  widget_->setAccessibleName(name);
  auto* c = static_cast<QComboBox*>(widget_);
  c->setEditable(true);
  // Inline completion would rewrite what the user types; the list does not grow by Enter.
  c->setCompleter(nullptr);
  c->setInsertPolicy(QComboBox::NoInsert);
  c->setMaxVisibleItems(20);
  c->lineEdit()->setAcceptDrops(false);   // as in a text box
  // As in a text box, an edit that leaves the text as it was is no Change.
  QObject::connect(c->lineEdit(), &QLineEdit::textEdited, c, [this](const QString& s) { userTyped(s); });
  // A text that changes with no textEdited before it is a choice from the list, whose activated
  // follows at once, or a write from outside the program's code (through the accessibility
  // interface), which is a Change as in a text box. Which one it was is known once the toolkit
  // has finished with it.
  QObject::connect(c->lineEdit(), &QLineEdit::textChanged, c, [this, c] {
    if (c->lineEdit()->text() == text_ || outsideWritePending_) return;
    outsideWritePending_ = true;
    QTimer::singleShot(0, c, [this] { takeOutsideWrite(); });
  });
  // activated is a choice from the list (popup, arrow keys, wheel); the text it brings is no
  // Change. The case where the toolkit would call a typed item's text a choice when the
  // editing ends cannot arise: syncCurrent keeps the current item on the typed text.
  QObject::connect(c, &QComboBox::activated, c, [this](int index) { userChose(index); });
}

QString ComboBox::Text() const { return static_cast<QComboBox*>(widget_)->currentText(); }

void ComboBox::syncCurrent() {
  auto* c = static_cast<QComboBox*>(widget_);
  const QString t = c->lineEdit()->text();
  const int i = c->findText(t, Qt::MatchExactly | Qt::MatchCaseSensitive);
  listIndex_ = i;
  if (i >= 0 && i != c->currentIndex()) {
    const QSignalBlocker block(c);
    const QSignalBlocker blockEdit(c->lineEdit());
    const int pos = c->lineEdit()->cursorPosition();
    c->setCurrentIndex(i);
    c->lineEdit()->setCursorPosition(pos);
  }
}

void ComboBox::userTyped(const QString& edited) {
  outsideWritePending_ = false;
  const QString s = KeepFirstLineOfInsert(static_cast<QComboBox*>(widget_)->lineEdit(), text_, edited);
  if (s == text_) return;
  text_ = s;
  syncCurrent();
  Guarded([&] { Raise(Change); });
}

void ComboBox::takeOutsideWrite() {
  if (!outsideWritePending_) return;
  userTyped(static_cast<QComboBox*>(widget_)->lineEdit()->text());
}

void ComboBox::userChose(int index) {
  outsideWritePending_ = false;
  text_ = static_cast<QComboBox*>(widget_)->lineEdit()->text();
  listIndex_ = index;
  Guarded([&] { Raise(Click); });
  // The chosen text is selected, as the runtime's box selects it, so that typing replaces it.
  if (focused_) static_cast<QComboBox*>(widget_)->lineEdit()->selectAll();
}

void ComboBox::setText(const QString& s) {
  auto* c = static_cast<QComboBox*>(widget_);
  if (c->lineEdit()->text() == HeldPart(c->lineEdit(), s)) return;
  {
    const QSignalBlocker block(c);
    const QSignalBlocker blockEdit(c->lineEdit());
    c->setEditText(s);
  }
  text_ = c->lineEdit()->text();
  syncCurrent();
  Raise(Change);
}

void ComboBox::AddItem(const QString& s) {
  auto* c = static_cast<QComboBox*>(widget_);
  const QString keep = c->lineEdit()->text();
  const QSignalBlocker block(c);
  const QSignalBlocker blockEdit(c->lineEdit());
  c->addItem(s);
  // The first item must not replace the text.
  if (c->lineEdit()->text() != keep) c->setEditText(keep);
  const int i = c->findText(keep, Qt::MatchExactly | Qt::MatchCaseSensitive);
  if (i >= 0) c->setCurrentIndex(i);
  listIndex_ = i;
}
int ComboBox::ListCount() const { return static_cast<QComboBox*>(widget_)->count(); }
QString ComboBox::List(int index) const {
  auto* c = static_cast<QComboBox*>(widget_);
  if (index < 0 || index >= c->count()) throw Error(CTL_E_INVALIDPROPERTYARRAYINDEX, "Invalid property array index");
  return c->itemText(index);
}
int ComboBox::ListIndex() const { return listIndex_; }

void ComboBox::setListIndex(int index) {
  auto* c = static_cast<QComboBox*>(widget_);
  if (index < -1 || index >= c->count()) throw Error(CTL_E_INVALIDPROPERTYVALUE, "Invalid property value: ListIndex");
  {
    const QSignalBlocker block(c);
    const QSignalBlocker blockEdit(c->lineEdit());
    if (index >= 0)
      c->setCurrentIndex(index);
    else
      c->setEditText(QString());
  }
  text_ = c->lineEdit()->text();
  listIndex_ = index;
  if (index >= 0) Raise(Click);
}

bool ComboBox::widgetEvent(QEvent* e) {
  // The box hands the question to its line box directly, past any filter of the line box.
  if (KeepPlainKeyInBox(e, static_cast<QComboBox*>(widget_)->lineEdit())) return true;
  if (e->type() == QEvent::FocusIn && static_cast<QFocusEvent*>(e)->reason() != Qt::PopupFocusReason) {
    // The first time the box gets the focus its whole text is selected, as the runtime's box does:
    // a window that starts in this box takes what is typed first in place of its text. A click
    // puts the caret where it falls, as ever.
    if (!beenFocused_) {
      beenFocused_ = true;
      static_cast<QComboBox*>(widget_)->lineEdit()->selectAll();
    }
    if (!focused_) {
      focused_ = true;
      Guarded([&] { Raise(GotFocus); });
    }
  } else if (e->type() == QEvent::FocusOut && IsRealFocusChange(static_cast<QFocusEvent*>(e))) {
    focusTakenAway();
  }
  return Control::widgetEvent(e);
}

void ComboBox::focusTakenAway() {
  // The drop-down list takes the focus while it is open; that is still this control.
  auto* c = static_cast<QComboBox*>(widget_);
  if (!focused_ || (c->view() && c->view()->isVisible())) return;
  focused_ = false;
  Guarded([&] { Raise(Validate); });
}

// ---------------------------------------------------------------------------------------------
// OptionButton

// Option buttons are laid out for the runtime's narrow gap between the round indicator and the
// caption; the toolkit's wider gap cuts short captions such as "220V" in their designed width.
class OptionStyle : public QProxyStyle {
 public:
  int pixelMetric(PixelMetric m, const QStyleOption* o, const QWidget* w) const override {
    if (m == PM_RadioButtonLabelSpacing) return 3;
    return QProxyStyle::pixelMetric(m, o, w);
  }
};

static QStyle* OptionButtonStyle() {
  static QStyle* style = [] {
    auto* s = new OptionStyle;
    s->setParent(qApp);  // lives as long as the application, like the toolkit's own style
    return s;
  }();
  return style;
}

// A click selects, it never clears: the runtime's option button has no way back by clicking.
class OptionWidget : public QRadioButton {
 public:
  OptionWidget() {
    setAutoExclusive(false);
    setStyle(OptionButtonStyle());
  }
  OptionButton* owner = nullptr;

 protected:
  // The button is its whole rectangle, as the runtime's is, not just its round mark and caption.
  bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
  // A caption wider than the room beside the round mark (the system's font is wider than the one
  // the window was designed with: "220V" in its 46 px) is drawn condensed just enough to show
  // whole, never cut. The font stays as it is: a font of another width would be looked up and
  // opened anew, which costs the window's start more than all its option buttons.
  void paintEvent(QPaintEvent* e) override {
    QStyleOptionButton opt;
    initStyleOption(&opt);
    const QRect room = style()->subElementRect(QStyle::SE_RadioButtonContents, &opt, this);
    const qreal need = QFontMetricsF(font()).horizontalAdvance(opt.text);
    if (need <= room.width() || room.width() <= 0) return QRadioButton::paintEvent(e);
    QStylePainter p(this);
    QStyleOptionButton mark = opt;
    mark.text.clear();
    p.drawControl(QStyle::CE_RadioButton, mark);
    QStyleOptionButton label = opt;
    label.rect = QRect(0, room.top(), static_cast<int>(std::ceil(need)), room.height());
    // A pixel short of the edge, where the last stroke of an uncut caption would stand.
    p.translate(room.left(), 0);
    p.scale((room.width() - 1) / need, 1);
    p.drawControl(QStyle::CE_RadioButtonLabel, label);
    // The keyboard's focus frame goes round the caption as the style puts it round one that fits
    // (the mark was drawn without a caption, so the style had no caption to frame): without it the
    // focus on such a button shows only as a tint of its round mark.
    if (opt.state & QStyle::State_HasFocus) {
      p.resetTransform();
      QStyleOptionFocusRect focus;
      focus.QStyleOption::operator=(opt);
      const QRect text = style()->itemTextRect(fontMetrics(), room, Qt::AlignLeft | Qt::AlignVCenter,
                                               isEnabled(), opt.text);
      focus.rect = QRect(room.left(), text.top(), room.width(), text.height()).adjusted(-3, -2, 3, 2) & rect();
      p.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }
  }
  void nextCheckState() override {
    if (owner) Guarded([&] { owner->select(); });
  }
  // The arrow keys work inside the button's group, as the runtime's option buttons do: they move
  // the selection to the group's next or previous button. The toolkit's button, outside one of
  // its own exclusive groups, would move the focus along the window's tab chain instead.
  void keyPressEvent(QKeyEvent* e) override {
    if (owner && (e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
      switch (e->key()) {
        case Qt::Key_Up:
        case Qt::Key_Left:
          Guarded([&] { owner->stepInGroup(false); });
          return;
        case Qt::Key_Down:
        case Qt::Key_Right:
          Guarded([&] { owner->stepInGroup(true); });
          return;
        default:
          break;
      }
    }
    QRadioButton::keyPressEvent(e);
  }
};

// The group rule is the platform's own (the toolkit's exclusive groups refuse to clear their
// checked button), and the toolkit calls a non-exclusive radio button a check box. A screen reader
// must hear an option button, checked or not, that its Press or Toggle selects.
class OptionAccessible : public QAccessibleWidget {
 public:
  explicit OptionAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::RadioButton) {}
  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
      return static_cast<QRadioButton*>(widget())->text().remove(QLatin1Char('&'));
    return QAccessibleWidget::text(t);
  }
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.checkable = true;
    s.checked = static_cast<QRadioButton*>(widget())->isChecked();
    return s;
  }
  QStringList actionNames() const override {
    return QStringList{pressAction(), toggleAction()} + QAccessibleWidget::actionNames();
  }
  void doAction(const QString& action) override {
    if (action == pressAction() || action == toggleAction())
      static_cast<QRadioButton*>(widget())->click();
    else
      QAccessibleWidget::doAction(action);
  }
};

static QAccessibleInterface* OptionAccessibleFactory(const QString&, QObject* o) {
  if (auto* w = dynamic_cast<OptionWidget*>(o)) return new OptionAccessible(w);
  return nullptr;
}

OptionButton::OptionButton(Container* parent, const QString& name) : Control(parent, name, new OptionWidget) {
  consumeMouse_ = false;
  static_cast<OptionWidget*>(widget_)->owner = this;
  static const bool installed = (QAccessible::installFactory(OptionAccessibleFactory), true);
  (void)installed;
  // A button added to a group that has its selection already is reached by the arrow keys.
  updateTabStops();
}

std::vector<OptionButton*> OptionButton::group() const {
  std::vector<OptionButton*> out;
  if (Container* c = Parent())
    for (const auto& sibling : c->Controls())
      if (auto* o = dynamic_cast<OptionButton*>(sibling.get())) out.push_back(o);
  // While it is being made, a button is not yet among its container's controls.
  if (std::find(out.begin(), out.end(), this) == out.end()) out.push_back(const_cast<OptionButton*>(this));
  std::stable_sort(out.begin(), out.end(),
                   [](const OptionButton* a, const OptionButton* b) { return a->TabIndex() < b->TabIndex(); });
  return out;
}

void OptionButton::stepInGroup(bool forward) {
  const std::vector<OptionButton*> g = group();
  const auto n = static_cast<std::ptrdiff_t>(g.size());
  const std::ptrdiff_t at = std::find(g.begin(), g.end(), this) - g.begin();
  // Buttons that cannot take the focus (hidden, disabled) are stepped over.
  for (std::ptrdiff_t k = 1; k < n; ++k) {
    OptionButton* next = g[static_cast<size_t>((at + (forward ? k : n - k)) % n)];
    QWidget* w = next->widget_;
    if (!w->isEnabled() || !w->isVisibleTo(w->window())) continue;
    // Selected first, so that a screen reader meets the button with the focus already checked. Its
    // Click handler may fail, or even take the window away: the focus follows if the button is left.
    const QPointer<QWidget> alive(w);
    if (!next->Value()) Guarded([&] { next->select(); });
    if (alive) w->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return;
  }
}

void OptionButton::updateTabStops() {
  const std::vector<OptionButton*> g = group();
  const bool chosen = std::any_of(g.begin(), g.end(), [](const OptionButton* o) { return o->Value(); });
  for (OptionButton* o : g) {
    const Qt::FocusPolicy policy = !chosen || o->Value() ? Qt::StrongFocus : Qt::ClickFocus;
    if (o->widget_->focusPolicy() != policy) o->widget_->setFocusPolicy(policy);
  }
}
QString OptionButton::Caption() const { return static_cast<QRadioButton*>(widget_)->text(); }
void OptionButton::setCaption(const QString& s) { static_cast<QRadioButton*>(widget_)->setText(s); }
bool OptionButton::Value() const { return static_cast<QRadioButton*>(widget_)->isChecked(); }

void OptionButton::select() {
  // One group per container: the option buttons that are direct children of the same one.
  if (Container* c = Parent())
    for (const auto& sibling : c->Controls())
      if (auto* o = dynamic_cast<OptionButton*>(sibling.get()); o && o != this)
        static_cast<QRadioButton*>(o->widget_)->setChecked(false);
  static_cast<QRadioButton*>(widget_)->setChecked(true);
  updateTabStops();
  Raise(Click);
}

void OptionButton::setValue(bool v) {
  if (v) {
    select();
  } else {
    static_cast<QRadioButton*>(widget_)->setChecked(false);
    updateTabStops();
  }
}
void OptionButton::setBackColor(OLE_COLOR c) {
  // The toolkit fills a button with its button colour; the runtime's option button is filled with
  // its back colour, like a frame.
  widget_->setBackgroundRole(QPalette::Window);
  widget_->setAutoFillBackground(true);
  SetPaletteColor(widget_, QPalette::Window, c);
}
void OptionButton::setForeColor(OLE_COLOR c) {
  widget_->setProperty("oleForeColor", c);
  SetPaletteColor(widget_, QPalette::WindowText, c);
}
OLE_COLOR OptionButton::ForeColor() const {
  const QVariant v = widget_->property("oleForeColor");
  return v.isValid() ? v.toUInt() : 0x80000012u;
}

// ---------------------------------------------------------------------------------------------
// Frame: children sit relative to the frame's own top-left corner, as the runtime places them.

Frame::Frame(Container* parent, const QString& name) : Container(parent, name, new FrameWidget) {}
QString Frame::Caption() const { return static_cast<FrameWidget*>(widget_)->caption; }
void Frame::setCaption(const QString& s) {
  auto* f = static_cast<FrameWidget*>(widget_);
  f->caption = s;
  f->setAccessibleName(s);
  f->update();
}
void Frame::setForeColor(OLE_COLOR c) {
  auto* f = static_cast<FrameWidget*>(widget_);
  f->setProperty("oleForeColor", c);
  f->captionColor = ToQColor(c);
  f->update();
}
OLE_COLOR Frame::ForeColor() const {
  const QVariant v = widget_->property("oleForeColor");
  return v.isValid() ? v.toUInt() : 0x80000012u;
}
void Frame::setBackColor(OLE_COLOR c) {
  auto* f = static_cast<FrameWidget*>(widget_);
  f->back = ToQColor(c);
  f->hasBack = true;
  SetPaletteColor(f, QPalette::Window, c);
  f->update();
}
QWidget* Frame::childArea() const { return widget_; }

// ---------------------------------------------------------------------------------------------
// Shape

// A shape is drawn, not a window: the mouse goes through it to whatever lies below (the form, for
// the thermometer's bar).
Shape::Shape(Container* parent, const QString& name) : Control(parent, name, new ShapeWidget) {
  widget_->setAttribute(Qt::WA_TransparentForMouseEvents);
}
void Shape::setFillColor(OLE_COLOR c) {
  auto* s = static_cast<ShapeWidget*>(widget_);
  s->setProperty("oleFillColor", c);
  s->fill = ToQColor(c);
  s->update();
}
OLE_COLOR Shape::FillColor() const {
  const QVariant v = widget_->property("oleFillColor");
  return v.isValid() ? v.toUInt() : 0u;
}
void Shape::setBorderVisible(bool v) {
  auto* s = static_cast<ShapeWidget*>(widget_);
  s->border = v;
  s->update();
}

// ---------------------------------------------------------------------------------------------
// Image

Image::Image(Container* parent, const QString& name) : Control(parent, name, new ImageWidget) {}
com::ComPtr<gdi::Picture> Image::Picture() const { return picture_; }
void Image::setPicture(const com::ComPtr<gdi::Picture>& p) {
  picture_ = p;
  auto* w = static_cast<ImageWidget*>(widget_);
  w->image = p ? p->Image() : QImage();
  fitToPicture();
  w->update();
}
bool Image::Stretch() const { return stretch_; }
void Image::setStretch(bool s) {
  stretch_ = s;
  static_cast<ImageWidget*>(widget_)->stretch = s;
  fitToPicture();
  widget_->update();
}
void Image::fitToPicture() {
  if (stretch_ || !picture_) return;
  setWidth(PixelsToTwipsX(picture_->PixelWidth()));
  setHeight(PixelsToTwipsY(picture_->PixelHeight()));
}

}  // namespace platform::forms
