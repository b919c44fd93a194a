// Owns the X clipboard with a text of a given size, so that a test can paste it into a box as a
// person would: fault_clipboard BYTES CHARACTER. Prints "ready" once it owns the clipboard and
// serves it until it is ended.
#include <QApplication>
#include <QClipboard>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s BYTES CHARACTER\n", argv[0]);
    return 2;
  }
  const long n = std::atol(argv[1]);
  QApplication::clipboard()->setText(QString(n, QLatin1Char(argv[2][0])));
  std::printf("ready\n");
  std::fflush(stdout);
  return app.exec();
}
