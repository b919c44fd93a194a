// A second yardstick for start-up and memory, for information beside the baseline window: the
// same minimal window with one label that shows a line of the calculator's Chinese text in the
// system's fonts. The difference to the baseline window is what the toolkit's text stack costs
// any program that shows such a line (the font configuration, the font files, shaping and glyphs);
// the difference to the calculator is what the calculator adds on top.
#include <QApplication>
#include <QLabel>
#include <QWidget>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget w;
  w.setWindowTitle(QStringLiteral("Text window"));
  w.setWindowFlag(Qt::FramelessWindowHint);
  w.resize(446, 434);
  QLabel label(QStringLiteral("电线截面(mm2): 安全电流(A): 长期负荷(瓦):"), &w);
  label.move(16, 16);
  w.show();
  return app.exec();
}
