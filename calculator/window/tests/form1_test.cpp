// Form1 as a person meets it: the real window from its design data, framed by the real Framique
// created from the registry, typed into, clicked and dragged with real input events.
#include "form1_fixture.h"

#include <platform/com.h>
#include <platform/gdi.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPainterPath>
#include <QRawFont>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QPalette>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTextLayout>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace ampelor::testing {
namespace {

namespace com = platform::com;
namespace forms = platform::forms;

const QString kTooLarge = QStringLiteral("不能选择太大电线");
const QString kPrompt = QStringLiteral("《Tesselo》已启动，是否要再次启动？");

// ---------------------------------------------------------------------------------------------
// The window as designed

TEST_F(Form1Test, WindowHasItsDesignedProperties) {
  StartWindow();
  EXPECT_EQ(form->Caption(), QStringLiteral("Ductavo"));
  EXPECT_FLOAT_EQ(form->ScaleWidth(), 6690);
  EXPECT_FLOAT_EQ(form->ScaleHeight(), 6510);
  // Borderless: the window's outer size is its client size, and the toolkit draws no frame.
  EXPECT_FLOAT_EQ(form->Width(), 6690);
  EXPECT_FLOAT_EQ(form->Height(), 6510);
  EXPECT_TRUE(form->widget()->windowFlags() & Qt::FramelessWindowHint);
  // The skin control gave the window its own background colour at Load: the same light grey.
  EXPECT_EQ(form->BackColor(), platform::RGB(192, 192, 192));
  ASSERT_TRUE(form->Picture());
  EXPECT_EQ(form->Picture()->PixelWidth(), 114);
  EXPECT_EQ(form->Picture()->PixelHeight(), 443);
  ASSERT_TRUE(form->Icon());
  EXPECT_EQ(form->Icon()->PixelWidth(), 32);
  EXPECT_EQ(form->Icon()->PixelHeight(), 32);
  EXPECT_EQ(form->Icon()->PictureType(), platform::gdi::Picture::Icon);
}

// The background picture is drawn unscaled at the top-left corner: the window's own pixels there
// are the picture's.
TEST_F(Form1Test, ThermometerPictureIsPaintedAtTopLeftUnscaled) {
  StartWindow();
  const QImage shot = form->widget()->grab().toImage();
  const QImage& pic = form->Picture()->Image();
  // Points of the picture away from the bar (x 54..69 px) and from the skin's chrome (the title
  // bar's 48 px and the left border's 9 px).
  for (QPoint p : {QPoint(20, 60), QPoint(30, 200), QPoint(90, 150), QPoint(100, 300), QPoint(40, 420)}) {
    SCOPED_TRACE(::testing::Message() << p.x() << "," << p.y());
    EXPECT_EQ(shot.pixelColor(p).rgb(), pic.pixelColor(p).rgb());
  }
}

struct DesignedControl {
  const char* name;
  const char* kind;
  const char* text;      // caption or text; nullptr for none
  float left, top, width, height;
  const char* container;
};

const DesignedControl kControls[] = {
    {"Label1", "Label", "电线截面(mm2):", 1845, 1005, 1275, 285, "Form1"},
    {"Combo1", "ComboBox", "2.5", 3165, 945, 1575, 300, "Form1"},
    {"Label3", "Label", "安全电流(A):", 1965, 1500, 1155, 330, "Form1"},
    {"TextA", "TextBox", "", 3165, 1500, 1575, 300, "Form1"},
    {"Label2", "Label", "长期负荷(瓦):", 1935, 2040, 1185, 330, "Form1"},
    {"TextW", "TextBox", "", 3165, 2040, 1575, 300, "Form1"},
    {"Label8", "Label", "功率因数取：", 1935, 2610, 1095, 255, "Form1"},
    {"Text1", "TextBox", "0.85", 3150, 2565, 840, 270, "Form1"},
    {"Frame1", "Frame", "", 1800, 3150, 1680, 510, "Form1"},
    {"Option1", "OptionButton", "铜", 225, 180, 600, 240, "Frame1"},
    {"Option2", "OptionButton", "铝", 900, 180, 465, 240, "Frame1"},
    {"Frame4", "Frame", "", 3645, 3150, 2250, 510, "Form1"},
    {"Option6", "OptionButton", "220V", 240, 180, 690, 240, "Frame4"},
    {"Option10", "OptionButton", "380V", 1200, 180, 690, 240, "Frame4"},
    {"Frame6", "Frame", "", 1800, 3780, 4080, 510, "Form1"},
    {"Option11", "OptionButton", "塑料绝缘", 480, 200, 1215, 180, "Frame6"},
    {"Option12", "OptionButton", "橡皮绝缘", 2160, 200, 1095, 180, "Frame6"},
    {"FramTM", "Frame", "环境温度℃", 1800, 4455, 1215, 705, "Form1"},
    {"TextTM", "TextBox", "25", 360, 270, 510, 285, "FramTM"},
    {"Frame3", "Frame", "同管根数", 3120, 4455, 2760, 705, "Form1"},
    {"Option7", "OptionButton", "2根", 270, 270, 600, 285, "Frame3"},
    {"Option8", "OptionButton", "3根", 1125, 270, 645, 330, "Frame3"},
    {"Option9", "OptionButton", "4根", 2025, 270, 570, 330, "Frame3"},
    {"Frame2", "Frame", "埋设方式", 1800, 5310, 4065, 915, "Form1"},
    {"Option3", "OptionButton", "塑料穿管", 270, 405, 1095, 285, "Frame2"},
    {"Option4", "OptionButton", "铁管", 1665, 405, 1095, 285, "Frame2"},
    {"Option5", "OptionButton", "空气中", 2790, 405, 1095, 285, "Frame2"},
    {"Shape1", "Shape", nullptr, 810, 1620, 225, 3780, "Form1"},
};

QString TextOf(forms::Control* c) {
  if (auto* l = dynamic_cast<forms::Label*>(c)) return l->Caption();
  if (auto* t = dynamic_cast<forms::TextBox*>(c)) return t->Text();
  if (auto* cb = dynamic_cast<forms::ComboBox*>(c)) return cb->Text();
  if (auto* o = dynamic_cast<forms::OptionButton*>(c)) return o->Caption();
  if (auto* f = dynamic_cast<forms::Frame*>(c)) return f->Caption();
  return {};
}

bool IsKind(forms::Control* c, const std::string& kind) {
  if (kind == "Label") return dynamic_cast<forms::Label*>(c);
  if (kind == "TextBox") return dynamic_cast<forms::TextBox*>(c);
  if (kind == "ComboBox") return dynamic_cast<forms::ComboBox*>(c);
  if (kind == "OptionButton") return dynamic_cast<forms::OptionButton*>(c);
  if (kind == "Frame") return dynamic_cast<forms::Frame*>(c);
  if (kind == "Shape") return dynamic_cast<forms::Shape*>(c);
  return false;
}

// Before Load's activation moves the bar: every control with its kind, text, place and frame.
TEST_F(Form1Test, EveryControlIsWhereTheDesignPutsIt) {
  form = std::make_unique<Form1>();
  form->LoadDesign(QStringLiteral(":/ampelor/form1.json"));
  for (const DesignedControl& d : kControls) {
    SCOPED_TRACE(d.name);
    forms::Control* c = form->Find(QString::fromLatin1(d.name));
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(IsKind(c, d.kind)) << "expected a " << d.kind;
    if (d.text) {
      EXPECT_EQ(TextOf(c), QString::fromUtf8(d.text));
    }
    EXPECT_FLOAT_EQ(c->Left(), d.left);
    EXPECT_FLOAT_EQ(c->Top(), d.top);
    EXPECT_FLOAT_EQ(c->Width(), d.width);
    EXPECT_FLOAT_EQ(c->Height(), d.height);
    ASSERT_NE(c->Parent(), nullptr);
    EXPECT_EQ(c->Parent()->Name(), QString::fromLatin1(d.container));
    EXPECT_TRUE(c->Enabled());
  }
}

TEST_F(Form1Test, ControlsHaveTheirDesignedStateAndColours) {
  form = std::make_unique<Form1>();
  form->LoadDesign(QStringLiteral(":/ampelor/form1.json"));
  auto& combo = C<forms::ComboBox>("Combo1");
  const QStringList list = {"1", "1.5", "2", "2.5", "3", "4", "5", "6", "8", "10",
                            "16", "20", "25", "35", "50", "70", "95", "120", "150"};
  ASSERT_EQ(combo.ListCount(), list.size());
  for (int i = 0; i < combo.ListCount(); ++i) EXPECT_EQ(combo.List(i), list[i]);

  const std::vector<std::pair<const char*, bool>> options = {
      {"Option1", false}, {"Option2", true},  {"Option6", true},  {"Option10", false},
      {"Option11", true}, {"Option12", false}, {"Option7", true},  {"Option8", false},
      {"Option9", false}, {"Option3", true},  {"Option4", false}, {"Option5", false}};
  for (auto [name, selected] : options) EXPECT_EQ(C<forms::OptionButton>(name).Value(), selected) << name;

  EXPECT_EQ(C<forms::Shape>("Shape1").FillColor(), platform::RGB(192, 0, 0));
  auto& tm = C<forms::TextBox>("TextTM");
  EXPECT_TRUE(tm.Locked());
  EXPECT_EQ(tm.ForeColor(), platform::RGB(192, 0, 0));
  EXPECT_EQ(C<forms::Frame>("FramTM").ForeColor(), platform::RGB(192, 0, 0));
  for (const char* box : {"TextA", "TextW", "Text1"}) EXPECT_FALSE(C<forms::TextBox>(box).Locked()) << box;
}

// The colour that fills most of a widget's rectangle in a grab of the whole window.
QRgb MostOf(const QImage& shot, const QWidget* w, const QWidget* window) {
  const QRect r(w->mapTo(window, QPoint(0, 0)), w->size());
  std::map<QRgb, int> count;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) ++count[shot.pixel(x, y) & 0xFFFFFF];
  return std::max_element(count.begin(), count.end(), [](const auto& a, const auto& b) { return a.second < b.second; })
      ->first;
}

// An option button is filled with its frame's light grey around its round mark and caption, as the
// frames are: the colour that fills most of its rectangle on the screen is that grey, not the
// toolkit's paler button colour.
TEST_F(Form1Test, OptionButtonsShowTheWindowsLightGreyBehindThem) {
  StartWindow();
  const QImage shot = form->widget()->grab().toImage();
  const QRgb grey = qRgb(192, 192, 192);
  for (const char* name : {"Option1", "Option2", "Option6", "Option10", "Option11", "Option12", "Option7",
                           "Option8", "Option9", "Option3", "Option4", "Option5"}) {
    EXPECT_EQ(QColor(MostOf(shot, W(name), form->widget())).name().toStdString(), QColor(grey).name().toStdString())
        << name;
  }
}

// The window's grey is its own, whatever the desktop's colours: on a desktop with a dark palette
// (light text on dark grounds), every caption drawn on that grey (the labels, the frames' titles,
// the option buttons' captions) is still drawn dark, so that it can be read. The darkest pixel of
// each caption's text area is compared with the grey's.
TEST_F(Form1Test, CaptionsOnTheWindowsGreyStayDarkOnADarkDesktop) {
  const QPalette before = QApplication::palette();
  QPalette dark = before;
  for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    dark.setColor(g, QPalette::Window, QColor(35, 38, 41));
    dark.setColor(g, QPalette::Base, QColor(27, 30, 32));
    dark.setColor(g, QPalette::Button, QColor(49, 54, 59));
    for (QPalette::ColorRole r : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
      dark.setColor(g, r, QColor(239, 240, 241));
  }
  QApplication::setPalette(dark);
  struct Restore {
    QPalette p;
    ~Restore() { QApplication::setPalette(p); }
  } restore{before};
  StartWindow();
  const QImage shot = form->widget()->grab().toImage();
  QStringList faint;
  auto darkest = [&](const QRect& r) {
    int least = 255;
    for (int y = std::max(r.top(), 0); y <= std::min(r.bottom(), shot.height() - 1); ++y)
      for (int x = std::max(r.left(), 0); x <= std::min(r.right(), shot.width() - 1); ++x)
        least = std::min(least, qGray(shot.pixel(x, y)));
    return least;
  };
  auto look = [&](const char* name, QRect local) {
    QWidget* w = W(name);
    const QRect r(w->mapTo(form->widget(), local.topLeft()), local.size());
    const int least = darkest(r);
    if (least > 100) faint << QStringLiteral("%1: darkest grey %2").arg(QLatin1String(name)).arg(least);
  };
  for (const char* name : {"Label1", "Label3", "Label2", "Label8"}) look(name, W(name)->rect());
  for (const char* name : {"FramTM", "Frame3", "Frame2"}) {
    QWidget* w = W(name);
    const QFontMetrics fm(w->font());
    const QString caption = C<forms::Frame>(name).Caption();
    look(name, QRect(8, 0, fm.horizontalAdvance(caption), fm.height()));
  }
  for (const char* name : {"Option1", "Option2", "Option6", "Option10", "Option11", "Option12", "Option7",
                           "Option8", "Option9", "Option3", "Option4", "Option5"}) {
    QWidget* w = W(name);
    QStyleOptionButton opt;
    opt.initFrom(w);
    opt.text = C<forms::OptionButton>(name).Caption();
    look(name, w->style()->subElementRect(QStyle::SE_RadioButtonContents, &opt, w));
  }
  EXPECT_TRUE(faint.isEmpty()) << "captions too light to read on the grey:\n"
                               << faint.join(QLatin1Char('\n')).toStdString();
  // The temperature box's dark red digits keep the light ground they were chosen for: the colour
  // that fills most of the box is light, not the desktop's dark box colour.
  const QRgb most = MostOf(shot, W("TextTM"), form->widget());
  EXPECT_GE(qGray(most), 200) << "the temperature box is filled with " << QColor(most).name().toStdString();
}

// The texts are Chinese: some font of the machine must draw them, or every label, frame and option
// shows empty boxes (the setup installs one).
TEST_F(Form1Test, ChineseTextsHaveAFontThatDrawsThem) {
  StartWindow();
  const QString sample = QStringLiteral("电线截面安全电流长期负荷功率因数铜铝塑料绝缘橡皮同管根数埋设方式环境温度空气中铁管");
  bool drawn = false;
  for (const QString& family : QFontDatabase::families(QFontDatabase::SimplifiedChinese)) {
    const QRawFont raw = QRawFont::fromFont(QFont(family), QFontDatabase::SimplifiedChinese);
    bool all = raw.isValid();
    for (QChar ch : sample) all = all && raw.supportsCharacter(ch);
    if (all) {
      drawn = true;
      break;
    }
  }
  EXPECT_TRUE(drawn) << "no installed font draws the window's Chinese texts";
}

// The font family that draws one character in `font`: the first the toolkit finds with a glyph.
QString FamilyDrawing(const QFont& font, QChar ch) {
  QTextLayout layout(QString(ch), font);
  layout.beginLayout();
  layout.createLine();
  layout.endLayout();
  const QList<QGlyphRun> runs = layout.glyphRuns();
  return runs.size() == 1 ? runs[0].rawFont().familyName() : QString();
}

// The file of the font the system draws user-interface text with for `pattern`'s language.
QString SystemFontFile(const QString& pattern) {
  QString out;
  if (RunProgram(QStringLiteral("fc-match"), {QStringLiteral("-f"), QStringLiteral("%{file}"), pattern},
                 &out) != 0)
    return {};
  return out.trimmed();
}
QString SystemChineseFontFile() { return SystemFontFile(QStringLiteral("sans-serif:lang=zh-cn")); }
QString SystemLatinFontFile() { return SystemFontFile(QStringLiteral("sans-serif:lang=en")); }

bool Mapped(const QString& file) {
  QFile maps(QStringLiteral("/proc/self/maps"));
  return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(file.toLocal8Bit());
}

// Every text the window and its message boxes show is drawn from the glyphs compiled into the
// window, so painting the window maps nothing of the system's font files (megabytes for Chinese,
// hundreds of kilobytes for Latin, of which reading a hundred glyphs maps a large part): the
// Chinese characters from its text font, the ASCII ones (captions, the boxes' numbers, the title
// bar's caption) from its Latin font. A character the window never shows still comes from the
// system's fonts: typed or pasted Chinese, or an accented letter, is drawn.
TEST_F(Form1Test, OwnTextsAreDrawnFromTheWindowsTextFonts) {
#ifndef AMPELOR_HAVE_TEXT_FONT
  GTEST_SKIP() << "built without the text font (no fontTools or no Chinese font at build time)";
#else
  const QString systemFont = SystemChineseFontFile();
  ASSERT_FALSE(systemFont.isEmpty());
  if (Mapped(systemFont)) GTEST_SKIP() << "an earlier test in this process drew with " << systemFont.toStdString();
#ifdef AMPELOR_HAVE_LATIN_FONT
  const QString latinFont = SystemLatinFontFile();
  ASSERT_FALSE(latinFont.isEmpty());
  if (Mapped(latinFont)) GTEST_SKIP() << "an earlier test in this process drew with " << latinFont.toStdString();
  const QString latin = QStringLiteral("Ampelor Latin");
#endif
  StartWindow();

  const QString own = QStringLiteral("Ampelor Text");
  QStringList wrong;
  int ascii = 0;
  auto check = [&](const QFont& font, const QString& text, const QString& where) {
    for (QChar ch : text) {
      if (ch.isSpace()) continue;
      const QString family = FamilyDrawing(font, ch);
#ifdef AMPELOR_HAVE_LATIN_FONT
      if (ch.unicode() < 0x80) {
        ++ascii;
        if (family != latin) wrong << where + QStringLiteral(": ") + ch + QStringLiteral(" from ") + family;
        continue;
      }
      if (family != own && family != latin)
        wrong << where + QStringLiteral(": ") + ch + QStringLiteral(" from ") + family;
#else
      if (ch.unicode() >= 0x80 && family != own)
        wrong << where + QStringLiteral(": ") + ch + QStringLiteral(" from ") + family;
#endif
    }
  };
  int texts = 0;
  for (QWidget* w : form->widget()->findChildren<QWidget*>()) {
    QStringList shown;
    if (auto* l = qobject_cast<QLabel*>(w)) shown << l->text();
    if (auto* b = qobject_cast<QAbstractButton*>(w)) shown << b->text();
    if (auto* g = qobject_cast<QGroupBox*>(w)) shown << g->title();
    if (auto* e = qobject_cast<QLineEdit*>(w)) shown << e->text();
    if (auto* c = qobject_cast<QComboBox*>(w))
      for (int i = 0; i < c->count(); ++i) shown << c->itemText(i);
    for (const QString& t : shown) {
      if (t.isEmpty()) continue;
      ++texts;
      check(w->font(), t, w->objectName());
    }
  }
  check(QApplication::font(), kTooLarge, QStringLiteral("message"));
  check(QApplication::font(), kPrompt, QStringLiteral("prompt"));
  EXPECT_GT(texts, 20);
  EXPECT_TRUE(wrong.isEmpty()) << wrong.join(QLatin1Char('\n')).toStdString();

  form->widget()->grab();
  EXPECT_FALSE(Mapped(systemFont)) << "painting the window read " << systemFont.toStdString();
#ifdef AMPELOR_HAVE_LATIN_FONT
  EXPECT_GT(ascii, 50);
  EXPECT_FALSE(Mapped(latinFont)) << "painting the window read " << latinFont.toStdString();

  // U+00E9 is in no text of the window: the system's Latin font draws it.
  const QString accented = FamilyDrawing(QApplication::font(), QChar(0xE9));
  EXPECT_FALSE(accented.isEmpty());
  EXPECT_NE(accented, latin);
  EXPECT_NE(accented, own);
#endif

  // U+6C49 is in no text of the window: the system font draws it, and then its file is mapped.
  const QString other = FamilyDrawing(QApplication::font(), QChar(0x6C49));
  EXPECT_FALSE(other.isEmpty());
  EXPECT_NE(other, own);
  EXPECT_TRUE(Mapped(systemFont));
#endif
}

// Collects the captions and list items of every control below `c`, with the control's name.
void CollectShownTexts(const forms::Container& c, std::vector<std::pair<QString, QString>>& out) {
  for (const auto& child : c.Controls()) {
    const QString& name = child->Name();
    if (auto* l = dynamic_cast<forms::Label*>(child.get())) out.emplace_back(name, l->Caption());
    if (auto* f = dynamic_cast<forms::Frame*>(child.get())) out.emplace_back(name, f->Caption());
    if (auto* o = dynamic_cast<forms::OptionButton*>(child.get())) out.emplace_back(name, o->Caption());
    if (auto* cb = dynamic_cast<forms::ComboBox*>(child.get()))
      for (int i = 0; i < cb->ListCount(); ++i) out.emplace_back(name, cb->List(i));
    if (auto* sub = dynamic_cast<forms::Container*>(child.get())) CollectShownTexts(*sub, out);
  }
}

// Every character of the window's captions, list and messages is drawn as a visible glyph, in
// the font of the control that shows it: "环境温度℃" shows its degree sign, not a blank.
TEST_F(Form1Test, EveryCharacterOfTheWindowsTextsIsDrawnVisibly) {
  StartWindow();
  std::vector<std::pair<QString, QString>> texts;
  CollectShownTexts(*form, texts);
  texts.emplace_back(QStringLiteral("message"), kTooLarge);
  texts.emplace_back(QStringLiteral("prompt"), kPrompt);
  ASSERT_GT(texts.size(), 40u);
  QStringList blank;
  for (const auto& [name, text] : texts) {
    forms::Control* c = form->Find(name);
    const QFont font = c ? c->widget()->font() : QApplication::font();
    for (QChar ch : text) {
      if (ch.isSpace()) continue;
      QTextLayout layout(QString(ch), font);
      layout.beginLayout();
      layout.createLine();
      layout.endLayout();
      bool drawn = false;
      for (const QGlyphRun& run : layout.glyphRuns())
        for (quint32 glyph : run.glyphIndexes())
          drawn = drawn || !run.rawFont().pathForGlyph(glyph).isEmpty();
      if (!drawn) blank << QStringLiteral("%1: %2 (U+%3)").arg(name, QString(ch)).arg(ch.unicode(), 4, 16, QLatin1Char('0'));
    }
  }
  EXPECT_TRUE(blank.isEmpty()) << "drawn as nothing:\n" << blank.join(QLatin1Char('\n')).toStdString();
}

// Every caption is shown whole in the rectangle its control was designed with: an option button's
// caption beside its round mark, a label's lines in its height, a frame's title in its width.
TEST_F(Form1Test, EveryCaptionFitsItsControl) {
  StartWindow();
  std::vector<std::pair<QString, QString>> texts;
  CollectShownTexts(*form, texts);
  QStringList cut;
  for (const auto& [name, text] : texts) {
    forms::Control* c = form->Find(name);
    if (!c || dynamic_cast<forms::ComboBox*>(c)) continue;
    QWidget* w = c->widget();
    const QFontMetrics fm(w->font());
    int room = w->width(), need = fm.horizontalAdvance(text);
    if (qobject_cast<QAbstractButton*>(w)) {
      // Drawn condensed where the system's font is wider than the design's: a caption cut short
      // leaves ink in the button's last column of pixels.
      const QImage img = w->grab().toImage();
      const QRgb ground = img.pixel(img.width() - 1, 0);
      for (int y = 0; y < img.height(); ++y)
        if (qGray(img.pixel(img.width() - 1, y)) < qGray(ground) - 48) {
          cut << QStringLiteral("%1 \"%2\": drawn into the button's edge").arg(name, text);
          break;
        }
      continue;
    } else if (auto* l = qobject_cast<QLabel*>(w)) {
      room = w->height();
      need = l->heightForWidth(w->width());
    } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
      QStyleOptionGroupBox opt;
      opt.initFrom(g);
      opt.text = g->title();
      opt.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
      room = w->width();
      need = w->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, w).right() + 1;
    }
    if (need > room) cut << QStringLiteral("%1 \"%2\": needs %3 px, has %4").arg(name, text).arg(need).arg(room);
  }
  EXPECT_TRUE(cut.isEmpty()) << "cut short:\n" << cut.join(QLatin1Char('\n')).toStdString();
}

// The window starts with the focus in the section box and its "2.5" selected: a section typed at
// once takes its place (not "2.510"). So does one typed after choosing from the list.
TEST_F(Form1Test, ASectionTypedAtOnceOrAfterAChoiceReplacesTheBoxsText) {
  StartWindow();
  QWidget* box = W("Combo1");
  ASSERT_TRUE(QTest::qWaitFor([&] { return box->isAncestorOf(QApplication::focusWidget()) || box->hasFocus(); }, 2000));
  QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("10"));
  EXPECT_EQ(Text("Combo1"), QStringLiteral("10"));
  EXPECT_EQ(Text("TextA"), QStringLiteral("48"));
  EXPECT_EQ(Text("TextW"), QStringLiteral("8976"));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);   // the next item of the list: 16
  QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("6"));
  EXPECT_EQ(Text("Combo1"), QStringLiteral("6"));
}

// The read-only temperature box takes no typing: a user cannot set a temperature there.
TEST_F(Form1Test, TemperatureBoxRefusesTyping) {
  StartWindow();
  ClickInto("TextTM");
  QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("40"));
  EXPECT_EQ(Text("TextTM"), QStringLiteral("25"));
}

// The skin control was created from the registry by its ProgID and loaded its stored properties.
TEST_F(Form1Test, SkinControlCarriesItsStoredProperties) {
  StartWindow();
  com::ComPtr<com::IDispatch> skin = form->Component(QStringLiteral("ctrl_SkinableForm1"));
  ASSERT_TRUE(skin);
  EXPECT_FALSE(com::GetProperty(skin.get(), QStringLiteral("MaximizeBtn")).toBool());
  EXPECT_TRUE(com::GetProperty(skin.get(), QStringLiteral("MinimizeBtn")).toBool());
  EXPECT_EQ(com::GetProperty(skin.get(), QStringLiteral("Caption")).toStr(), QStringLiteral("Ampelor"));
  EXPECT_EQ(com::GetProperty(skin.get(), QStringLiteral("SkinPath")).toStr(), QString());
  EXPECT_EQ(com::GetProperty(skin.get(), QStringLiteral("BackColor")).toColor(), platform::RGB(192, 192, 192));
  EXPECT_EQ(com::GetProperty(skin.get(), QStringLiteral("ForeColor")).toColor(), platform::RGB(255, 255, 128));
  EXPECT_EQ(com::GetProperty(skin.get(), QStringLiteral("CaptionTop")).toI2(), 320);
  EXPECT_FALSE(com::GetProperty(skin.get(), QStringLiteral("SystemIcon")).toBool());
  // The title bar says so too: the caption label shows "Ampelor"; no maximise button is offered.
  auto* caption = form->Get<forms::Label>(QStringLiteral("lbl_Caption"));
  ASSERT_NE(caption, nullptr);
  EXPECT_EQ(caption->Caption(), QStringLiteral("Ampelor"));
  auto* maximize = form->Find(QStringLiteral("img_MaximizeBtn"));
  ASSERT_NE(maximize, nullptr);
  EXPECT_FALSE(maximize->Visible());
}

// ---------------------------------------------------------------------------------------------
// Load

TEST_F(Form1Test, LoadAttachesTheSkinAndComputesNothing) {
  StartWindow();
  ASSERT_FALSE(form->Ended());
  // LoadSkin ran with this very window as the host: the control holds it, covers it and has
  // clipped it to its rounded shape.
  com::ComPtr<com::IDispatch> skin = form->Component(QStringLiteral("ctrl_SkinableForm1"));
  ASSERT_TRUE(skin);
  com::Variant host = com::GetProperty(skin.get(), QStringLiteral("v_oForm"));
  EXPECT_EQ(forms::Form::FromDispatch(host.dispatch().get()), form.get());
  auto* surface = form->Find(QStringLiteral("ctrl_SkinableForm1"));
  ASSERT_NE(surface, nullptr);
  EXPECT_FLOAT_EQ(surface->Width(), form->Width());
  EXPECT_FLOAT_EQ(surface->Height(), form->Height());
  const platform::gdi::HRGN rgn = platform::gdi::GetWindowRgnCopy(form->hWnd());
  EXPECT_NE(rgn, 0);
  if (rgn) {
    // The corner pixel is cut off; the middle of the window is inside.
    EXPECT_FALSE(platform::gdi::PtInRegion(rgn, 0, 0));
    EXPECT_TRUE(platform::gdi::PtInRegion(rgn, 223, 217));
    platform::gdi::DeleteObject(rgn);
  }
  // The first copy asks nothing, and no conversion ran.
  EXPECT_TRUE(asked.empty());
  EXPECT_EQ(Text("Combo1"), QStringLiteral("2.5"));
  EXPECT_EQ(Text("TextA"), QString());
  EXPECT_EQ(Text("TextW"), QString());
  EXPECT_EQ(Text("TextTM"), QStringLiteral("25"));
  EXPECT_EQ(Text("Text1"), QStringLiteral("0.85"));
  EXPECT_TRUE(form->widget()->isVisible());
}

// ---------------------------------------------------------------------------------------------
// The boxes, their guard flags and the options (typed and clicked)

// A typed section writes the current and the load; neither write starts a conversion of its own.
// For "3" a conversion started by the written current (22 A) would turn the section into 3.1.
TEST_F(Form1Test, TypedSectionWritesCurrentAndLoadWithoutCascade) {
  StartWindow();
  const struct {
    const char* typed;
    Boxes want;
  } cases[] = {
      {"25", {"25", "82", "15334"}},
      {"3", {"3", "22", "4114"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    TypeInto("Combo1", QString::fromUtf8(c.typed));
    ExpectBoxes(c.want);
    EXPECT_EQ(Text("TextTM"), QStringLiteral("25"));
  }
  EXPECT_TRUE(asked.empty());
}

// After a section conversion, a click into the current box clears its flag: the typed current
// converts, and the section it writes (3.1) starts no section conversion (which would make the
// current 22.4).
TEST_F(Form1Test, CurrentTypedAfterSectionConvertsWithoutCascade) {
  StartWindow();
  TypeInto("Combo1", QStringLiteral("3"));
  ExpectBoxes({"3", "22", "4114"});
  TypeInto("TextA", QStringLiteral("22"));
  ExpectBoxes({"3.1", "22", "4114"});
}

// A load typed after a current: the load box's own click clears its flag.
TEST_F(Form1Test, LoadTypedAfterCurrentConverts) {
  StartWindow();
  TypeInto("TextA", QStringLiteral("100"));
  ExpectBoxes({"36.1", "100", "18700"});
  TypeInto("TextW", QStringLiteral("1000"));
  ExpectBoxes({"0.7", "5.3", "1000"});
}

TEST_F(Form1Test, ChoosingFromTheListConvertsAsTypingDoes) {
  StartWindow();
  ChooseFromList(QStringLiteral("150"));
  ExpectBoxes({"150", "265", "49555"});
  // The same choice again, and a choice of the text the box holds already, still convert: the
  // list's Click runs whether or not the text changes.
  TypeInto("TextA", QStringLiteral("18"));
  ExpectBoxes({"2.5", "18", "3366"});
  ChooseFromList(QStringLiteral("2.5"));
  ExpectBoxes({"2.5", "18", "3366"});
  TypeInto("TextW", QStringLiteral("1000"));
  ChooseFromList(QStringLiteral("2.5"));
  ExpectBoxes({"2.5", "18", "3366"});
}

// A screen reader or an on-screen keyboard writes into the box the focus is in through the
// accessibility interface: an edit like typing, which the other boxes follow.
TEST_F(Form1Test, AWriteThroughTheAccessibilityInterfaceConvertsAsTypingDoes) {
  StartWindow();
  ClickInto("TextA");
  QAccessibleInterface* current = QAccessible::queryAccessibleInterface(W("TextA"));
  ASSERT_TRUE(current && current->editableTextInterface());
  current->editableTextInterface()->insertText(0, QStringLiteral("100"));
  ExpectBoxes({"36.1", "100", "18700"});
  ClickInto("Combo1");
  QAccessibleInterface* section =
      QAccessible::queryAccessibleInterface(qobject_cast<QComboBox*>(W("Combo1"))->lineEdit());
  ASSERT_TRUE(section && section->editableTextInterface());
  section->editableTextInterface()->replaceText(0, static_cast<int>(Text("Combo1").size()), QStringLiteral("10"));
  QApplication::processEvents();
  ExpectBoxes({"10", "48", "8976"});
}

// Choosing "in air" also selects 2 wires; 3 wires chosen afterwards still computes with the wires
// factor 1.0, since the in-air conversion forces it.
TEST_F(Form1Test, InAirSelectsTwoWiresAndOverridesThreeWires) {
  StartWindow();
  ClickOption("Option5");
  EXPECT_TRUE(C<forms::OptionButton>("Option5").Value());
  EXPECT_TRUE(C<forms::OptionButton>("Option7").Value());
  EXPECT_FALSE(C<forms::OptionButton>("Option3").Value());
  ClickOption("Option8");
  EXPECT_TRUE(C<forms::OptionButton>("Option8").Value());
  EXPECT_FALSE(C<forms::OptionButton>("Option7").Value());
  // Choosing computes nothing.
  ExpectBoxes({"2.5", "", ""});
  TypeInto("Combo1", QStringLiteral("25"));
  ExpectBoxes({"25", "114.8", "21467.6"});
}

// The power-factor box is clamped when the focus leaves it, and the next conversion uses it.
TEST_F(Form1Test, PowerFactorIsClampedWhenTheFocusLeaves) {
  StartWindow();
  const struct {
    const char* typed;
    const char* shown;
    const char* load10;   // load of section 10 (48 A) at 220 V with that power factor
  } cases[] = {
      {"1.5", "1", "10560"},
      {"1.2", "1", "10560"},
      {"0.3", "0.5", "5280"},
      {"abc", "0.5", "5280"},
      {"0.9", "0.9", "9504"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    TypeInto("Text1", QString::fromUtf8(c.typed));
    // Still being edited: nothing is clamped yet.
    EXPECT_EQ(Text("Text1"), QString::fromUtf8(c.typed));
    PressKey(Qt::Key_Tab);
    EXPECT_EQ(Text("Text1"), QString::fromUtf8(c.shown));
    TypeInto("Combo1", QStringLiteral("10"));
    ExpectBoxes({"10", "48", c.load10});
    TypeInto("Combo1", QStringLiteral("1"));  // so that the next "10" changes the box again
  }
}

// The one user error: a message box with the program's title and one OK button, the current box
// unchanged and the load recomputed from it.
TEST_F(Form1Test, TooLargeSectionShowsTheMessage) {
  StartWindow();
  TypeInto("Combo1", QStringLiteral("200"));
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].text, kTooLarge);
  EXPECT_EQ(asked[0].title, QStringLiteral("Ampelor"));
  EXPECT_EQ(asked[0].buttons, forms::vbOKOnly);
  // "20", typed on the way to "200", left 74 A in the current box.
  ExpectBoxes({"200", "74", "13838"});
}

// The real message box, answered by each key that closes it and by a click on its button: the
// window is active again afterwards with the focus in the section box, so the user's next key
// edits the section where the message interrupted the typing.
TEST_F(Form1Test, AnsweredTooLargeMessageGivesTypingBackToTheSectionBox) {
  StartWindow();
  forms::SetMsgBoxAnswerer(nullptr);  // the platform's own box, not the fixture's answers
  const struct {
    const char* how;
    int key;  // 0: a click on the OK button
  } answers[] = {{"Return", Qt::Key_Return}, {"Escape", Qt::Key_Escape}, {"Space", Qt::Key_Space},
                 {"click on OK", 0}};
  for (const auto& a : answers) {
    SCOPED_TRACE(a.how);
    TypeInto("Combo1", QStringLiteral("20"));
    QString title, text;
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box) return;
      title = box->windowTitle();
      text = box->text();
      if (a.key) {
        // To the widget of the box that has the focus (its button), as a key press goes; to the
        // box itself if none of its widgets took the focus in time.
        const bool focused = QTest::qWaitFor([&] { return box->isAncestorOf(QApplication::focusWidget()); }, 2000);
        QWidget* target = focused ? QApplication::focusWidget() : box;
        QTest::keyClick(target, static_cast<Qt::Key>(a.key));
      } else if (QAbstractButton* ok = box->button(QMessageBox::Ok)) {
        QTest::mouseClick(ok, Qt::LeftButton);
      }
      if (box->isVisible()) {
        ADD_FAILURE() << "the answer did not close the message box";
        box->reject();
      }
    });
    PressKey(Qt::Key_0);
    EXPECT_EQ(title, QStringLiteral("Ampelor"));
    EXPECT_EQ(text, kTooLarge);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "the message box is still open";
    ExpectBoxes({"200", "74", "13838"});
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == form->widget(); }, 2000))
        << "the window is not active after the message";
    QWidget* combo = W("Combo1");
    QWidget* f = QApplication::focusWidget();
    ASSERT_TRUE(f && (f == combo || combo->isAncestorOf(f))) << "the focus is not in the section box";
    // The next key goes on editing the section: "200" becomes "20" and converts.
    PressKey(Qt::Key_Backspace);
    ExpectBoxes({"20", "74", "13838"});
    PressKey(Qt::Key_Backspace);
    ExpectBoxes({"2", "14.4", "2692.8"});
  }
}

// ---------------------------------------------------------------------------------------------
// The worked examples, typed into the whole window

struct WorkedExample {
  const char* name;
  std::vector<const char*> clicks;   // option buttons clicked first, in order
  const char* box;                   // where the value is typed
  const char* typed;
  Boxes want;
};

void PrintTo(const WorkedExample& e, std::ostream* os) { *os << e.name; }

class Form1WorkedExample : public Form1Test, public ::testing::WithParamInterface<WorkedExample> {};

TEST_P(Form1WorkedExample, TypedValueGivesTheOtherTwo) {
  const WorkedExample& e = GetParam();
  StartWindow();
  for (const char* option : e.clicks) {
    ClickOption(option);
    ASSERT_TRUE(C<forms::OptionButton>(option).Value()) << option;
  }
  TypeInto(e.box, QString::fromUtf8(e.typed));
  ExpectBoxes(e.want);
  EXPECT_EQ(Text("TextTM"), QStringLiteral("25"));
  EXPECT_TRUE(asked.empty());
}

const WorkedExample kWorkedExamples[] = {
    {"Section2_5", {}, "Combo1", "2.5", {"2.5", "18", "3366"}},
    {"Load3366", {}, "TextW", "3366", {"2.5", "18", "3366"}},
    {"Current18", {}, "TextA", "18", {"2.5", "18", "3366"}},
    {"CopperSection2_5", {"Option1"}, "Combo1", "2.5", {"2.5", "24", "4488"}},
    {"CopperSection1", {"Option1"}, "Combo1", "1", {"1", "12.9", "2412.3"}},
    {"CopperCurrent24", {"Option1"}, "TextA", "24", {"2.5", "24", "4488"}},
    {"Section10", {}, "Combo1", "10", {"10", "48", "8976"}},
    {"Section35", {}, "Combo1", "35", {"35", "98", "18326"}},
    {"Section150", {}, "Combo1", "150", {"150", "265", "49555"}},
    {"IronSection4", {"Option4"}, "Combo1", "4", {"4", "31.3", "5853.1"}},
    {"IronSection16", {"Option4"}, "Combo1", "16", {"16", "74.9", "14006.3"}},
    {"IronSection50", {"Option4"}, "Combo1", "50", {"50", "133.4", "24945.8"}},
    {"IronCurrent31_3", {"Option4"}, "TextA", "31.3", {"4.3", "31.3", "5853.1"}},
    {"InAirAfterThreeWires", {"Option8", "Option5"}, "Combo1", "25", {"25", "114.8", "21467.6"}},
    {"RubberFourWiresSection2_5", {"Option12", "Option9"}, "Combo1", "2.5", {"2.5", "13.5", "2524.5"}},
    {"Copper380Section6", {"Option1", "Option10"}, "Combo1", "6", {"6", "44.1", "24671.1"}},
    {"Aluminium380Load20000", {"Option10"}, "TextW", "20000", {"6.5", "35.8", "20000"}},
    {"Current100", {}, "TextA", "100", {"36.1", "100", "18700"}},
    {"Current300Capped", {}, "TextA", "300", {"150", "265", "49555"}},
    {"CopperCurrent400Capped", {"Option1"}, "TextA", "400", {"150", "344.5", "64421.5"}},
    {"RubberFourWiresCurrent250Capped", {"Option12", "Option9"}, "TextA", "250", {"150", "198.2836", "37079"}},
    {"Load60000Capped", {}, "TextW", "60000", {"150", "265", "49555"}},
    {"Load1000", {}, "TextW", "1000", {"0.7", "5.3", "1000"}},
    {"EmptySection", {}, "Combo1", "", {"", "0", "0"}},
};

INSTANTIATE_TEST_SUITE_P(PartOneExamples, Form1WorkedExample, ::testing::ValuesIn(kWorkedExamples),
                         [](const ::testing::TestParamInfo<WorkedExample>& i) { return std::string(i.param.name); });

// ---------------------------------------------------------------------------------------------
// The thermometer

constexpr float kActivationHeight = 2668.22f;

float BoxRuleHeight(double t) {
  const float y = static_cast<float>(3843.53 - 44.47 * t);
  return 5400.0f - y;
}

TEST_F(Form1Test, ActivationSetsTheBarTo25Degrees) {
  form = std::make_unique<Form1>();
  form->LoadDesign(QStringLiteral(":/ampelor/form1.json"));
  auto& bar = C<forms::Shape>("Shape1");
  EXPECT_FLOAT_EQ(bar.Height(), 3780);
  EXPECT_FLOAT_EQ(bar.Top(), 1620);
  form->Show();
  form->widget()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form->widget()));
  EXPECT_EQ(bar.Height(), kActivationHeight);
  EXPECT_EQ(bar.Top(), 5400.0f - kActivationHeight);
  EXPECT_FLOAT_EQ(bar.Left(), 810);
  EXPECT_FLOAT_EQ(bar.Width(), 225);
  EXPECT_EQ(Text("TextTM"), QStringLiteral("25"));
  // The widget follows: the bar's bottom edge sits at 5400 twips (360 px at 15 twips a pixel).
  QWidget* w = W("Shape1");
  EXPECT_EQ(w->geometry().bottom() + 1, PixelOf({0, 5400}).y());
}

struct DragCase {
  const char* name;
  std::vector<QPointF> path;   // twips of the client area; the press is at the first point
  Qt::MouseButton button;
  const char* shown;           // nullptr: nothing changes
  float height;                // the bar's height afterwards (ignored when nothing changes)
};

void PrintTo(const DragCase& d, std::ostream* os) { *os << d.name; }

class Form1Drag : public Form1Test, public ::testing::WithParamInterface<DragCase> {};

// x 600 twips lies on the thermometer picture left of the bar; x 900 on the bar itself.
TEST_P(Form1Drag, DragMovesTheBarOnlyInsideTheBand) {
  const DragCase& d = GetParam();
  StartWindow();
  auto& bar = C<forms::Shape>("Shape1");
  const float heightBefore = bar.Height();
  Drag(d.path, d.button);
  if (!d.shown) {
    EXPECT_EQ(Text("TextTM"), QStringLiteral("25"));
    EXPECT_EQ(bar.Height(), heightBefore);
    EXPECT_EQ(bar.Top(), 5400.0f - heightBefore);
  } else {
    EXPECT_EQ(Text("TextTM"), QString::fromLatin1(d.shown));
    EXPECT_NEAR(bar.Height(), d.height, 0.01);
    EXPECT_NEAR(bar.Top() + bar.Height(), 5400.0f, 0.01);
  }
  // A drag computes nothing.
  EXPECT_EQ(Text("TextA"), QString());
}

const DragCase kDrags[] = {
    {"ToScaleTop", {{600, 3000}, {600, 1620}}, Qt::LeftButton, "50", 3780},
    {"AboveScaleTopClampsTo50", {{600, 3000}, {600, 1200}}, Qt::LeftButton, "50", 3780},
    {"JustInsideBandTop", {{600, 3000}, {600, 945}}, Qt::LeftButton, "50", 3780},
    {"BandTopEdgeIsOutside", {{600, 3000}, {600, 930}}, Qt::LeftButton, nullptr, 0},
    {"AboveBandIsOutside", {{600, 3000}, {600, 600}}, Qt::LeftButton, nullptr, 0},
    {"ToBulb", {{600, 3000}, {600, 5400}}, Qt::LeftButton, "-35", 0},
    {"BelowBulbIsOutside", {{600, 3000}, {600, 5415}}, Qt::LeftButton, nullptr, 0},
    {"RightOfTubeIsOutside", {{600, 3000}, {1575, 3000}}, Qt::LeftButton, nullptr, 0},
    {"LastColumnInside", {{600, 3000}, {1560, 3000}}, Qt::LeftButton, "19", 2400},
    {"ToActivationTop", {{600, 3000}, {600, 2730}}, Qt::LeftButton, "25", 2670},
    {"To40", {{600, 3000}, {600, 2055}}, Qt::LeftButton, "40", 3345},
    {"FollowsTheLastMove", {{600, 3000}, {600, 1620}, {600, 4005}, {600, 6000}}, Qt::LeftButton, "-4", 1395},
    {"StartingOnTheBar", {{900, 4000}, {900, 1620}}, Qt::LeftButton, "50", 3780},
    {"RightButtonChangesNothing", {{600, 3000}, {600, 1620}}, Qt::RightButton, nullptr, 0},
};

INSTANTIATE_TEST_SUITE_P(Thermometer, Form1Drag, ::testing::ValuesIn(kDrags),
                         [](const ::testing::TestParamInfo<DragCase>& i) { return std::string(i.param.name); });

TEST_F(Form1Test, DragWithBothButtonsChangesNothing) {
  StartWindow();
  auto& bar = C<forms::Shape>("Shape1");
  QTest::mousePress(Window(), Qt::LeftButton, {}, PixelOf({600, 3000}));
  QTest::mousePress(Window(), Qt::RightButton, {}, PixelOf({600, 3000}));
  QTest::mouseMove(Window(), PixelOf({600, 1620}));
  QTest::mouseMove(Window(), PixelOf({600, 4000}));
  QTest::mouseRelease(Window(), Qt::RightButton, {}, PixelOf({600, 4000}));
  QTest::mouseRelease(Window(), Qt::LeftButton, {}, PixelOf({600, 4000}));
  EXPECT_EQ(Text("TextTM"), QStringLiteral("25"));
  EXPECT_EQ(bar.Height(), kActivationHeight);
}

// A mouse position between two pixel rows (5401 twips) cannot come from a mouse at 15 twips a
// pixel; the window's own mouse-move event with that position is what a finer screen delivers.
TEST_F(Form1Test, MoveJustBelowTheBulbChangesNothing) {
  StartWindow();
  auto& bar = C<forms::Shape>("Shape1");
  ASSERT_TRUE(form->MouseMove);
  form->MouseMove(forms::vbLeftButton, 0, 600, 5401);
  EXPECT_EQ(Text("TextTM"), QStringLiteral("25"));
  EXPECT_EQ(bar.Height(), kActivationHeight);
  form->MouseMove(forms::vbLeftButton, 0, 600, 5400);
  EXPECT_EQ(Text("TextTM"), QStringLiteral("-35"));
  EXPECT_EQ(bar.Height(), 0.0f);
  // The modifier keys are not looked at.
  form->MouseMove(forms::vbLeftButton, 1 | 2, 600, 1620);
  EXPECT_EQ(Text("TextTM"), QStringLiteral("50"));
}

// Writing a temperature into the box moves the bar, clamped to the scale.
TEST_F(Form1Test, WrittenTemperatureMovesTheBarWithinTheScale) {
  StartWindow();
  auto& tm = C<forms::TextBox>("TextTM");
  auto& bar = C<forms::Shape>("Shape1");
  const struct {
    const char* written;
    const char* shown;
    double t;
  } cases[] = {{"60", "50", 50}, {"-40", "-35", -35}, {"30", "30", 30}, {"25", "25", 25}, {"", "", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.written);
    tm.setText(QString::fromLatin1(c.written));
    EXPECT_EQ(tm.Text(), QString::fromLatin1(c.shown));
    EXPECT_EQ(bar.Height(), BoxRuleHeight(c.t));
    EXPECT_EQ(bar.Top(), 5400.0f - bar.Height());
  }
  // "25" written puts the bar where activation does.
  tm.setText(QStringLiteral("1"));
  tm.setText(QStringLiteral("25"));
  EXPECT_NEAR(bar.Height(), kActivationHeight, 0.001);
}

// The temperature enters no calculation: the next conversion writes "25" back and the bar follows.
TEST_F(Form1Test, ConversionUndoesADrag) {
  StartWindow();
  auto& bar = C<forms::Shape>("Shape1");
  Drag({{600, 3000}, {600, 2055}});
  ASSERT_EQ(Text("TextTM"), QStringLiteral("40"));
  TypeInto("Combo1", QStringLiteral("10"));
  EXPECT_EQ(Text("TextTM"), QStringLiteral("25"));
  EXPECT_NEAR(bar.Height(), kActivationHeight, 0.001);
  ExpectBoxes({"10", "48", "8976"});
  // Likewise for a current and a load.
  Drag({{600, 3000}, {600, 5400}});
  ASSERT_EQ(Text("TextTM"), QStringLiteral("-35"));
  TypeInto("TextA", QStringLiteral("100"));
  EXPECT_EQ(Text("TextTM"), QStringLiteral("25"));
  ExpectBoxes({"36.1", "100", "18700"});
  Drag({{600, 3000}, {600, 1620}});
  TypeInto("TextW", QStringLiteral("1000"));
  EXPECT_EQ(Text("TextTM"), QStringLiteral("25"));
  ExpectBoxes({"0.7", "5.3", "1000"});
}

// ---------------------------------------------------------------------------------------------
// Accessibility

// The names a screen reader speaks. Qt on Linux reports an editable combo box's own text as its
// accessible name; the reader meets Combo1's name on the editable text inside it.
TEST_F(Form1Test, EveryBoxButtonAndFrameHasASpokenName) {
  StartWindow();
  const std::pair<const char*, const char*> names[] = {
      {"Combo1", "电线截面(mm2)"}, {"TextA", "安全电流(A)"}, {"TextW", "长期负荷(瓦)"},
      {"Text1", "功率因数取"},     {"TextTM", "环境温度℃"},
      {"Frame1", "导线材料"},      {"Frame4", "电源"},        {"Frame6", "绝缘材料"},
      {"FramTM", "环境温度℃"},     {"Frame3", "同管根数"},    {"Frame2", "埋设方式"},
      {"Option1", "铜"},           {"Option2", "铝"},         {"Option6", "220V"},
      {"Option10", "380V"},        {"Option11", "塑料绝缘"},  {"Option12", "橡皮绝缘"},
      {"Option7", "2根"},          {"Option8", "3根"},        {"Option9", "4根"},
      {"Option3", "塑料穿管"},     {"Option4", "铁管"},       {"Option5", "空气中"},
  };
  for (auto [control, name] : names) {
    SCOPED_TRACE(control);
    QWidget* w = W(control);
    EXPECT_EQ(w->accessibleName(), QString::fromUtf8(name));
    if (auto* combo = qobject_cast<QComboBox*>(w)) w = combo->lineEdit();
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->text(QAccessible::Name), QString::fromUtf8(name));
    // An option button is announced as one, with its state.
    if (auto* o = form->Get<forms::OptionButton>(QString::fromLatin1(control))) {
      EXPECT_EQ(a->role(), QAccessible::RadioButton);
      EXPECT_EQ(bool(a->state().checked), o->Value());
    }
  }
}

// A screen reader meets the window as a window, by its title.
TEST_F(Form1Test, TheWindowIsAWindowToAScreenReaderByItsTitle) {
  StartWindow();
  QAccessibleInterface* window = QAccessible::queryAccessibleInterface(form->widget());
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->role(), QAccessible::Window);
  EXPECT_EQ(window->text(QAccessible::Name).toStdString(), "Ductavo");
}

// The toolkit names the section box by the number in it; the label beside it is its label, which
// tells a screen reader's user what the number is.
TEST_F(Form1Test, TheSectionBoxHasTheLabelBesideItAsItsLabel) {
  StartWindow();
  QAccessibleInterface* combo = QAccessible::queryAccessibleInterface(W("Combo1"));
  ASSERT_NE(combo, nullptr);
  std::vector<std::string> labels;
  for (const auto& r : combo->relations(QAccessible::Label))
    labels.push_back(r.first->text(QAccessible::Name).toStdString());
  EXPECT_EQ(labels, std::vector<std::string>{"电线截面(mm2):"});
}

// Every label beside a box is that box's label, and only that box's: a screen reader reads it as
// the box's label rather than as loose text of the window.
TEST_F(Form1Test, EveryLabelIsTheLabelOfTheBoxBesideIt) {
  StartWindow();
  const std::pair<const char*, const char*> labelled[] = {
      {"Combo1", "电线截面(mm2):"}, {"TextA", "安全电流(A):"}, {"TextW", "长期负荷(瓦):"},
      {"Text1", "功率因数取："},    {"TextTM", nullptr},
  };
  for (auto [box, label] : labelled) {
    SCOPED_TRACE(box);
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(W(box));
    ASSERT_NE(a, nullptr);
    std::vector<std::string> labels;
    for (const auto& r : a->relations(QAccessible::Label))
      labels.push_back(r.first->text(QAccessible::Name).toStdString());
    EXPECT_EQ(labels, label ? std::vector<std::string>{label} : std::vector<std::string>{});
  }
}

// The temperature box is read-only to the user, through the accessibility interface too: a write
// there neither changes its text nor moves the thermometer's bar.
TEST_F(Form1Test, TheTemperatureBoxRefusesAWriteThroughTheAccessibilityInterface) {
  StartWindow();
  const float barTop = C<forms::Shape>("Shape1").Top();
  QAccessibleInterface* temp = QAccessible::queryAccessibleInterface(W("TextTM"));
  ASSERT_TRUE(temp && temp->editableTextInterface());
  temp->editableTextInterface()->replaceText(0, 2, QStringLiteral("40"));
  temp->editableTextInterface()->insertText(0, QStringLiteral("1"));
  QApplication::processEvents();
  EXPECT_EQ(Text("TextTM"), QStringLiteral("25"));
  EXPECT_EQ(temp->textInterface()->text(0, temp->textInterface()->characterCount()), QStringLiteral("25"));
  EXPECT_EQ(C<forms::Shape>("Shape1").Top(), barTop);
}

// A screen reader's user selects an option with its action; the window reacts as to a click.
TEST_F(Form1Test, OptionsAreSelectedByTheirAccessibleAction) {
  StartWindow();
  QAccessibleInterface* air = QAccessible::queryAccessibleInterface(W("Option5"));
  ASSERT_NE(air, nullptr);
  ASSERT_NE(air->actionInterface(), nullptr);
  air->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_TRUE(C<forms::OptionButton>("Option5").Value());
  EXPECT_TRUE(C<forms::OptionButton>("Option7").Value());
  EXPECT_TRUE(bool(air->state().checked));
  EXPECT_FALSE(bool(QAccessible::queryAccessibleInterface(W("Option3"))->state().checked));
}

// Each option group is one stop, at its selected button (the arrow keys reach the others), in
// both directions.
TEST_F(Form1Test, TabMovesThroughTheBoxesInReadingOrder) {
  StartWindow();
  const char* order[] = {"Combo1", "TextA", "TextW", "Text1", "Option2", "Option6", "Option11",
                         "TextTM", "Option7", "Option3", "Combo1"};
  for (auto [key, mods] : {std::pair{Qt::Key_Tab, Qt::NoModifier}, std::pair{Qt::Key_Backtab, Qt::ShiftModifier}}) {
    const bool back = key == Qt::Key_Backtab;
    SCOPED_TRACE(back ? "Shift+Tab" : "Tab");
    ClickInto("Combo1");
    for (size_t n = 1; n < std::size(order); ++n) {
      const size_t i = back ? std::size(order) - 1 - n : n;
      const char* was = order[back ? i + 1 : i - 1];
      PressKey(key, mods);
      QWidget* f = QApplication::focusWidget();
      QWidget* want = W(order[i]);
      EXPECT_TRUE(f && (f == want || want->isAncestorOf(f)))
          << "after " << was << " the focus should be on " << order[i] << ", is on "
          << (f ? f->objectName().toStdString() : "nothing");
    }
  }
}

// Without the mouse: the arrow keys choose within a group and the window reacts as to clicks (in
// air also selects 2 wires), and Tab then finds each group at its new choice.
TEST_F(Form1Test, OptionGroupsAreChosenWithTheArrowKeys) {
  StartWindow();
  auto focusIs = [&](const char* name) { return QApplication::focusWidget() == W(name); };
  auto value = [&](const char* name) { return C<forms::OptionButton>(name).Value(); };
  ClickInto("TextTM");
  PressKey(Qt::Key_Tab);
  ASSERT_TRUE(focusIs("Option7"));
  PressKey(Qt::Key_Right);                     // 3 wires
  EXPECT_TRUE(focusIs("Option8"));
  EXPECT_TRUE(value("Option8"));
  EXPECT_FALSE(value("Option7"));
  PressKey(Qt::Key_Tab);
  ASSERT_TRUE(focusIs("Option3"));
  PressKey(Qt::Key_Down);                      // iron conduit
  PressKey(Qt::Key_Down);                      // in air
  EXPECT_TRUE(focusIs("Option5"));
  EXPECT_TRUE(value("Option5"));
  EXPECT_FALSE(value("Option4"));
  EXPECT_TRUE(value("Option7")) << "in air chosen by key did not select 2 wires";
  PressKey(Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_TRUE(focusIs("Option7"));
  // Copper, from the conductor group's stop, and a section typed: the factors of the keys' choices.
  ClickInto("Text1");
  PressKey(Qt::Key_Tab);
  ASSERT_TRUE(focusIs("Option2"));
  PressKey(Qt::Key_Left);
  EXPECT_TRUE(value("Option1"));
  // Copper in air, 25 mm²: 1.3 x 1.4 x 82.008 (aluminium in air gives 114.8, copper in conduit 106.6).
  TypeInto("Combo1", QStringLiteral("25"));
  ExpectBoxes({"25", "149.3", "27919.1"});
}

// ---------------------------------------------------------------------------------------------
// Closing by the skin's close button

TEST_F(Form1Test, CloseButtonClosesEveryWindowAndEndsTheProgram) {
  StartWindow();
  // Another window of the program, which must close too.
  forms::Form other(QStringLiteral("Other"));
  other.setClientSize(1500, 1500);
  other.Show();
  ASSERT_TRUE(other.widget()->isVisible());

  forms::Control* close = form->Find(QStringLiteral("img_CloseBtn"));
  ASSERT_NE(close, nullptr);
  ASSERT_TRUE(close->Visible());
  QWidget* w = close->widget();
  ASSERT_TRUE(w->isVisible());
  const QPoint at = w->mapTo(form->widget(), w->rect().center());
  QTest::mouseClick(Window(), Qt::LeftButton, {}, at);
  QApplication::processEvents();
  EXPECT_TRUE(form->Ended());
  EXPECT_EQ(form->ExitStatus(), 0);
  EXPECT_FALSE(form->widget()->isVisible());
  EXPECT_FALSE(other.widget()->isVisible());
}

// Other events of the skin control are not the window's business: only clClick ends it.
TEST_F(Form1Test, OtherSkinEventsLeaveTheWindowOpen) {
  StartWindow();
  com::DispParams none;
  for (platform::DISPID id : {1, 5, 7, 8}) {
    ASSERT_TRUE(form->ComponentEvent);
    form->ComponentEvent(QStringLiteral("ctrl_SkinableForm1"), id, none);
  }
  // The close identifier from some other control is not the skin's close button either.
  form->ComponentEvent(QStringLiteral("SomethingElse"), Form1::kEventClClick, none);
  EXPECT_FALSE(form->Ended());
  EXPECT_TRUE(form->widget()->isVisible());
}

// ---------------------------------------------------------------------------------------------
// A second copy

// Runs the real Ampelor as the first copy, with the test's registry and instance folder.
class FirstCopy {
 public:
  explicit FirstCopy(const QString& runtimeDir) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p_.setProcessEnvironment(env);
    p_.setProcessChannelMode(QProcess::ForwardedChannels);
    p_.start(QStringLiteral(AMPELOR_PROGRAM), {});
  }
  ~FirstCopy() {
    if (p_.state() != QProcess::NotRunning) {
      p_.terminate();
      if (!p_.waitForFinished(5000)) p_.kill();
      p_.waitForFinished(5000);
    }
  }
  bool Running() { return p_.state() == QProcess::Running; }
  QProcess& process() { return p_; }

 private:
  QProcess p_;
};

// Whether some process holds the instance lock at `path`. Read from the kernel's lock table, so
// that looking never takes the lock itself (which would make the first copy ask its own prompt).
bool LockHeld(const QString& path) {
  struct stat st {};
  if (::stat(QFile::encodeName(path).constData(), &st) != 0) return false;
  QFile locks(QStringLiteral("/proc/locks"));
  if (!locks.open(QIODevice::ReadOnly)) return false;
  const QString inode = QStringLiteral(":%1 ").arg(static_cast<qulonglong>(st.st_ino));
  for (const QByteArray& line : locks.readAll().split('\n')) {
    const QString l = QString::fromLatin1(line);
    if (l.contains(QLatin1String("OFDLCK")) && l.contains(inode)) return true;
  }
  return false;
}

class Form1SecondCopy : public Form1Test {
 protected:
  void SetUp() override {
    Form1Test::SetUp();
    // A fresh instance folder for this test alone, shared with the first copy.
    ASSERT_TRUE(runtime_.isValid());
    QFile::setPermissions(runtime_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    setenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime_.path()).constData(), 1);
    first_ = std::make_unique<FirstCopy>(runtime_.path());
    ASSERT_TRUE(first_->process().waitForStarted(10000));
    const QString lock = forms::App::InstanceLockPath();
    ASSERT_TRUE(QTest::qWaitFor([&] { return LockHeld(lock) || !first_->Running(); }, 20000));
    ASSERT_TRUE(first_->Running()) << "the first copy ended by itself";
  }
  void TearDown() override {
    Form1Test::TearDown();
    first_.reset();
  }
  QTemporaryDir runtime_;
  std::unique_ptr<FirstCopy> first_;
};

TEST_F(Form1SecondCopy, AnsweredNoEndsBeforeTheWindowShows) {
  promptAnswer = forms::vbNo;
  form = std::make_unique<Form1>();
  form->LoadDesign(QStringLiteral(":/ampelor/form1.json"));
  int shows = 0;
  struct ShowCounter : QObject {
    int* n;
    explicit ShowCounter(int* n) : n(n) {}
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Show) ++*n;
      return false;
    }
  } counter(&shows);
  form->widget()->installEventFilter(&counter);
  form->Show();
  QApplication::processEvents();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].text, kPrompt);
  EXPECT_EQ(asked[0].title, QStringLiteral("Norvale"));
  EXPECT_EQ(asked[0].buttons, forms::vbYesNo);
  EXPECT_TRUE(form->Ended());
  EXPECT_EQ(form->ExitStatus(), 0);
  EXPECT_EQ(shows, 0);
  EXPECT_FALSE(form->widget()->isVisible());
  form->widget()->removeEventFilter(&counter);
  // The first copy runs on, alone.
  EXPECT_TRUE(first_->Running());
}

TEST_F(Form1SecondCopy, AnsweredYesRunsNormally) {
  promptAnswer = forms::vbYes;
  StartWindow();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].text, kPrompt);
  EXPECT_FALSE(form->Ended());
  EXPECT_TRUE(form->widget()->isVisible());
  TypeInto("Combo1", QStringLiteral("10"));
  ExpectBoxes({"10", "48", "8976"});
  EXPECT_TRUE(first_->Running());
}

// ---------------------------------------------------------------------------------------------
// The program itself, when its skin control cannot be had

class AmpelorProgram : public ::testing::Test {
 protected:
  void SetUp() override { PrepareProcess(); }
  // Runs Ampelor with a registry of its own; returns its status and what it printed.
  int Run(const QString& configHome, QString* out) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral(AMPELOR_PROGRAM), {});
    if (!p.waitForFinished(20000)) {
      p.kill();
      p.waitForFinished();
      return -2;
    }
    *out = QString::fromLocal8Bit(p.readAll()).trimmed();
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  }
  QTemporaryDir runtime_;
};

TEST_F(AmpelorProgram, SaysSoWhenFramiqueIsNotRegistered) {
  QTemporaryDir config;
  QString out;
  const int status = Run(config.path(), &out);
  EXPECT_GT(status, 0) << out.toStdString();
  EXPECT_TRUE(out.contains(QStringLiteral("not registered"))) << out.toStdString();
  EXPECT_TRUE(out.contains(QStringLiteral("regsvr"))) << out.toStdString();
  EXPECT_FALSE(out.contains(QLatin1Char('\n'))) << "one line: " << out.toStdString();
}

TEST_F(AmpelorProgram, SaysSoWhenTheLibraryFileIsGone) {
  QTemporaryDir config, libs;
  const QString copy = libs.filePath(QStringLiteral("libFramique.so"));
  ASSERT_TRUE(QFile::copy(QStringLiteral(AMPELOR_FRAMIQUE), copy));
  QProcess reg;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
  reg.setProcessEnvironment(env);
  reg.start(QStringLiteral(AMPELOR_REGSVR), {copy});
  ASSERT_TRUE(reg.waitForFinished(20000));
  ASSERT_EQ(reg.exitCode(), 0);
  ASSERT_TRUE(QFile::remove(copy));
  QString out;
  const int status = Run(config.path(), &out);
  EXPECT_GT(status, 0) << out.toStdString();
  EXPECT_TRUE(out.contains(QStringLiteral("gone"))) << out.toStdString();
  EXPECT_FALSE(out.contains(QLatin1Char('\n'))) << "one line: " << out.toStdString();
}

}  // namespace
}  // namespace ampelor::testing
