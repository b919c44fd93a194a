// A keystroke in a box of the calculator: from the key event reaching the current box to the
// three other boxes written (temperature, section, load), against three plain text-box writes of
// the toolkit. Both in the real calculator window, shown, on the same platform.
//
//   bench_keystroke LIBFRAMIQUE [benchmark options]
#include "baseline_session.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QWidget>

namespace {

std::unique_ptr<ampelor::Form1> window;
QWidget* current = nullptr;
QLineEdit* plain[3] = {};

void Key(QWidget* w, int key, const QString& text) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
  QApplication::sendEvent(w, &press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
  QApplication::sendEvent(w, &release);
}

// The current box holds "10"; typing 0 makes it "100", Backspace makes it "10" again. Each of the
// two keystrokes runs the current conversion and writes the three other boxes.
void BM_KeystrokeInCurrentBox(benchmark::State& state) {
  bool type = true;
  for (auto _ : state) {
    if (type) Key(current, Qt::Key_0, QStringLiteral("0"));
    else Key(current, Qt::Key_Backspace, QString());
    type = !type;
  }
  benchmark::DoNotOptimize(window->Find(QStringLiteral("TextW")));
}

// Three writes of results of the same length into plain text boxes of the toolkit.
void BM_ThreePlainTextBoxWrites(benchmark::State& state) {
  static const QString a[2][3] = {{QStringLiteral("25"), QStringLiteral("6.4"), QStringLiteral("2244")},
                                  {QStringLiteral("26"), QStringLiteral("36.1"), QStringLiteral("18700")}};
  int k = 0;
  for (auto _ : state) {
    for (int i = 0; i < 3; ++i) plain[i]->setText(a[k][i]);
    k ^= 1;
  }
}

}  // namespace

BENCHMARK(BM_KeystrokeInCurrentBox)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_ThreePlainTextBoxWrites)->Repetitions(5)->ReportAggregatesOnly(true);

int main(int argc, char** argv) {
  window = benchwindow::StartWithWindow(argc, argv);
  if (!window) return 2;
  auto* textA = window->Find(QStringLiteral("TextA"));
  if (!textA) return 1;
  current = textA->widget();
  // Clicking into the box clears its guard; then the box holds "10".
  textA->SetFocus();
  QApplication::processEvents();
  Key(current, Qt::Key_1, QStringLiteral("1"));
  Key(current, Qt::Key_0, QStringLiteral("0"));
  QApplication::processEvents();
  auto* textW = window->Find(QStringLiteral("TextW"));
  std::printf("current box: %s, load box: %s\n",
              qPrintable(static_cast<QLineEdit*>(current)->text()),
              textW ? qPrintable(static_cast<QLineEdit*>(textW->widget())->text()) : "?");
  QWidget host;
  for (auto& p : plain) p = new QLineEdit(&host);
  host.show();
  QApplication::processEvents();

  benchwindow::InitializeBenchmarks(argc, argv);
  benchwindow::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatio("keystroke", "BM_KeystrokeInCurrentBox", "BM_ThreePlainTextBoxWrites", 3);
  window.reset();
  return 0;
}
