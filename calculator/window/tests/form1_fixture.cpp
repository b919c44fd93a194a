// The real window under test: process set-up (private folders, registration by regsvr), and the
// user's actions as real input events.
#include "form1_fixture.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <cmath>
#include <cstdlib>

namespace ampelor::testing {

namespace forms = platform::forms;

namespace {

QTemporaryDir* g_home = nullptr;

void Fail(const QString& what) {
  ADD_FAILURE() << what.toStdString();
  throw std::runtime_error(what.toStdString());
}

}  // namespace

int RunProgram(const QString& program, const QStringList& args, QString* output, int timeoutMs) {
  QProcess p;
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(program, args);
  if (!p.waitForStarted(timeoutMs)) return -1;
  if (!p.waitForFinished(timeoutMs)) {
    p.kill();
    p.waitForFinished();
    return -1;
  }
  if (output) *output = QString::fromLocal8Bit(p.readAll());
  return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

QString PrepareProcess() {
  if (g_home) return g_home->path();
  g_home = new QTemporaryDir;  // lives as long as the process
  const QString config = g_home->filePath(QStringLiteral("config"));
  const QString runtime = g_home->filePath(QStringLiteral("runtime"));
  QDir().mkpath(config);
  QDir().mkpath(runtime);
  QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  // The registry is per user under XDG_CONFIG_HOME; the instance lock under XDG_RUNTIME_DIR.
  // Both private, so that tests running side by side see neither each other nor a user's copy.
  setenv("XDG_CONFIG_HOME", QFile::encodeName(config).constData(), 1);
  setenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime).constData(), 1);

  static int argc = 1;
  static char name[] = "form1_test";
  static char* argv[] = {name, nullptr};
  forms::Initialize(argc, argv);
  forms::App::setTitle(QStringLiteral("Ampelor"));

  QString out;
  const int status = RunProgram(QStringLiteral(AMPELOR_REGSVR), {QStringLiteral(AMPELOR_FRAMIQUE)}, &out);
  if (status != 0) Fail(QStringLiteral("regsvr failed (%1): %2").arg(status).arg(out));
  return config;
}

void Form1Test::SetUp() {
  PrepareProcess();
  asked.clear();
  forms::SetMsgBoxAnswerer([this](const QString& text, int buttons, const QString& title) {
    asked.push_back({text, buttons, title});
    return buttons == forms::vbYesNo ? promptAnswer : forms::vbOK;
  });
}

void Form1Test::TearDown() {
  form.reset();
  forms::SetMsgBoxAnswerer(nullptr);
}

void Form1Test::StartWindow() {
  form = std::make_unique<Form1>();
  form->LoadDesign(QStringLiteral(":/ampelor/form1.json"));
  form->Show();
  if (form->Ended()) return;
  QWidget* top = form->widget();
  top->activateWindow();
  if (!QTest::qWaitForWindowActive(top)) Fail(QStringLiteral("the window never became active"));
}

QWidget* Form1Test::W(const char* name) {
  platform::forms::Control* c = form->Find(QString::fromLatin1(name));
  if (!c) Fail(QStringLiteral("no control %1").arg(QLatin1String(name)));
  return c->widget();
}

QWindow* Form1Test::Window() { return form->widget()->windowHandle(); }

QString Form1Test::Text(const char* name) {
  if (auto* cb = form->Get<forms::ComboBox>(QString::fromLatin1(name))) return cb->Text();
  return C<forms::TextBox>(name).Text();
}

QPoint Form1Test::PixelOf(QPointF twips) const {
  return {static_cast<int>(std::lround(twips.x() / forms::Screen::TwipsPerPixelX())),
          static_cast<int>(std::lround(twips.y() / forms::Screen::TwipsPerPixelY()))};
}

void Form1Test::ExpectBoxes(const Boxes& want) {
  EXPECT_EQ(Text("Combo1"), QString::fromUtf8(want.combo));
  EXPECT_EQ(Text("TextA"), QString::fromUtf8(want.current));
  EXPECT_EQ(Text("TextW"), QString::fromUtf8(want.load));
}

void Form1Test::ClickInto(const char* box) {
  QWidget* w = W(box);
  if (auto* cb = qobject_cast<QComboBox*>(w)) w = cb->lineEdit();
  // Through the window, so that the event reaches whatever lies at that point, as a click would.
  const QPoint at = w->mapTo(form->widget(), w->rect().center());
  QTest::mouseClick(Window(), Qt::LeftButton, {}, at);
  QApplication::processEvents();
  QWidget* f = QApplication::focusWidget();
  QWidget* control = W(box);
  if (!f || (f != control && !control->isAncestorOf(f)))
    Fail(QStringLiteral("a click into %1 gave it no focus").arg(QLatin1String(box)));
}

void Form1Test::PressKey(int key, Qt::KeyboardModifiers mods) {
  QWidget* target = QApplication::focusWidget();
  if (!target) Fail(QStringLiteral("no widget has the focus for a key press"));
  QTest::keyClick(target, static_cast<Qt::Key>(key), mods);
  QApplication::processEvents();
}

void Form1Test::TypeInto(const char* box, const QString& text) {
  ClickInto(box);
  PressKey(Qt::Key_A, Qt::ControlModifier);
  if (text.isEmpty()) {
    PressKey(Qt::Key_Delete);
  } else {
    QTest::keyClicks(QApplication::focusWidget(), text);
  }
  QApplication::processEvents();
}

void Form1Test::ChooseFromList(const QString& item) {
  auto* cb = qobject_cast<QComboBox*>(W("Combo1"));
  if (!cb) Fail(QStringLiteral("Combo1 is no combo box"));
  const int index = cb->findText(item, Qt::MatchExactly);
  if (index < 0) Fail(QStringLiteral("Combo1's list has no %1").arg(item));
  // The arrow at the right end opens the list; a click on the item chooses it.
  const QPoint arrow(cb->width() - 4, cb->height() / 2);
  QTest::mouseClick(Window(), Qt::LeftButton, {}, cb->mapTo(form->widget(), arrow));
  QAbstractItemView* view = cb->view();
  if (!QTest::qWaitFor([&] { return view->isVisible(); }, 2000)) Fail(QStringLiteral("Combo1's list did not open"));
  // The list ignores a release for a moment after it opens, so that the release of the opening
  // click chooses nothing; a person's second click comes later than that.
  QTest::qWait(QApplication::doubleClickInterval() + 50);
  const QModelIndex mi = view->model()->index(index, 0);
  view->scrollTo(mi);
  const QPoint at = view->visualRect(mi).center();
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
  if (!QTest::qWaitFor([&] { return !view->isVisible(); }, 2000)) Fail(QStringLiteral("Combo1's list did not close"));
  QApplication::processEvents();
}

void Form1Test::ClickOption(const char* option) {
  QWidget* w = W(option);
  // The circle, near the left edge: a radio button reacts on its indicator and text only.
  const QPoint at = w->mapTo(form->widget(), QPoint(6, w->height() / 2));
  QTest::mouseClick(Window(), Qt::LeftButton, {}, at);
  QApplication::processEvents();
}

void Form1Test::Drag(const std::vector<QPointF>& twips, Qt::MouseButton button) {
  if (twips.empty()) return;
  QTest::mousePress(Window(), button, {}, PixelOf(twips.front()));
  for (size_t i = 1; i < twips.size(); ++i) QTest::mouseMove(Window(), PixelOf(twips[i]));
  QTest::mouseRelease(Window(), button, {}, PixelOf(twips.back()));
  QApplication::processEvents();
}

}  // namespace ampelor::testing
