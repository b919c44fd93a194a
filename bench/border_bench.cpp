// One step of a border drag on the calculator window: a mouse move over the right border that
// gives the host its new size and runs Refresh, then the repaint that causes; against one full
// repaint of the same window. The step alternates one pixel wider and one narrower.
//
//   bench_border LIBFRAMIQUE [benchmark options]
#include "baseline_session.h"

#include <QMouseEvent>
#include <QWidget>

namespace {

std::unique_ptr<ampelor::Form1> window;
QWidget* border = nullptr;
QWidget* top = nullptr;

void Mouse(QEvent::Type type, QPoint local, Qt::MouseButton b, Qt::MouseButtons bs) {
  QMouseEvent e(type, QPointF(local), QPointF(border->mapToGlobal(local)), b, bs, Qt::NoModifier);
  QApplication::sendEvent(border, &e);
}

void BM_BorderDragStep(benchmark::State& state) {
  const QPoint grip(4, border->height() / 2);
  Mouse(QEvent::MouseButtonPress, grip, Qt::LeftButton, Qt::LeftButton);
  int dx = 1;
  for (auto _ : state) {
    Mouse(QEvent::MouseMove, grip + QPoint(dx, 0), Qt::NoButton, Qt::LeftButton);
    QApplication::processEvents();
    dx = -dx;
  }
  Mouse(QEvent::MouseButtonRelease, grip, Qt::LeftButton, Qt::NoButton);
  QApplication::processEvents();
}

// One full repaint: every widget of the window paints itself once and the window is presented,
// as after a resize. An update of the window alone leaves out the widgets that paint opaquely
// (the skin's pieces, the option buttons), whose pixels the toolkit keeps, so those are marked too;
// marking every widget would paint the see-through ones twice.
void BM_FullRepaint(benchmark::State& state) {
  QList<QWidget*> roots{top};
  for (QWidget* w : top->findChildren<QWidget*>())
    if (w->isVisible() && (w->testAttribute(Qt::WA_OpaquePaintEvent) || w->autoFillBackground()))
      roots.append(w);
  for (auto _ : state) {
    for (QWidget* w : roots) w->update();
    QApplication::processEvents();
  }
}

}  // namespace

BENCHMARK(BM_BorderDragStep)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_FullRepaint)->Repetitions(5)->ReportAggregatesOnly(true);

int main(int argc, char** argv) {
  window = benchwindow::StartWithWindow(argc, argv);
  if (!window) return 2;
  auto* piece = window->Find(QStringLiteral("pic_RightBorder"));
  if (!piece) return 1;
  border = piece->widget();
  top = window->widget()->window();
  const float before = window->Width();
  benchwindow::InitializeBenchmarks(argc, argv);
  benchwindow::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatio("border-drag step", "BM_BorderDragStep", "BM_FullRepaint", 1.5);
  std::printf("window width before %.0f twips, after %.0f\n", before, window->Width());
  window.reset();
  return 0;
}
