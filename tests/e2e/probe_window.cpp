// A tiny Qt window that the end-to-end harness proves itself on: it has a name, a text box with an
// accessible name, a notched shape, a tray icon and a button that ends it with status 0.
#include <QApplication>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRegion>
#include <QSystemTrayIcon>
#include <QWidget>

#include <cstdio>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget w;
  w.setWindowTitle(QStringLiteral("E2EProbe"));
  w.setWindowFlag(Qt::FramelessWindowHint);
  w.resize(300, 200);
  auto* edit = new QLineEdit(&w);
  edit->setAccessibleName(QStringLiteral("探针"));
  edit->setGeometry(20, 40, 200, 28);
  auto* quit = new QPushButton(QStringLiteral("Quit"), &w);
  quit->setAccessibleName(QStringLiteral("Quit"));
  quit->setGeometry(20, 100, 100, 30);
  QObject::connect(quit, &QPushButton::clicked, &app, [] { QApplication::exit(0); });
  // Two 10 x 10 notches at the top corners: a shape the checks can predict exactly.
  QRegion mask(0, 0, 300, 200);
  mask -= QRegion(0, 0, 10, 10);
  mask -= QRegion(290, 0, 10, 10);
  w.setMask(mask);
  QPixmap pm(16, 16);
  pm.fill(Qt::red);
  QSystemTrayIcon tray{QIcon(pm)};
  std::printf("tray=%d\n", QSystemTrayIcon::isSystemTrayAvailable() ? 1 : 0);
  std::fflush(stdout);
  tray.show();
  w.move(100, 100);
  w.show();
  return app.exec();
}
