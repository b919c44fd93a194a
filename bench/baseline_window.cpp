// The yardstick for start-up and memory: the least a Qt Widgets program does to show a borderless
// window of the calculator's size. Built by the same build with the same flags as the programs it
// is compared with.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget w;
  w.setWindowTitle(QStringLiteral("Baseline"));
  w.setWindowFlag(Qt::FramelessWindowHint);
  w.resize(446, 434);
  w.show();
  return app.exec();
}
