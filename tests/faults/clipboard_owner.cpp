// Owns the X clipboard with a text, so that a test can paste it into a box as a person would:
// fault_clipboard BYTES CHARACTER (that many of one character) or fault_clipboard --text TEXT.
// Prints "ready" once it owns the clipboard and serves it until it is ended.
#include <QApplication>
#include <QClipboard>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s BYTES CHARACTER | --text TEXT\n", argv[0]);
    return 2;
  }
  if (std::strcmp(argv[1], "--text") == 0) {
    QApplication::clipboard()->setText(QString::fromUtf8(argv[2]));
  } else {
    const long n = std::atol(argv[1]);
    QApplication::clipboard()->setText(QString(n, QLatin1Char(argv[2][0])));
  }
  std::printf("ready\n");
  std::fflush(stdout);
  return app.exec();
}
