// Ampelor: the wire-section calculator. Its only window, Form1, does all the work; this file starts
// the forms runtime, builds the window and runs the event loop.
#include "form1.h"

#include <platform/forms.h>
#include <platform/types.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <exception>

namespace forms = platform::forms;

namespace {

// A path as a shell takes it when pasted: as it stands when it holds only plain characters, else
// in single quotes (a quote inside written as '\'').
QString ShellWord(const QString& path) {
  bool plain = !path.isEmpty();
  for (const QChar c : path)
    if (c.unicode() < 0x80 && !c.isLetterOrNumber() && !QStringLiteral("/._+-,:@%=").contains(c)) plain = false;
  if (plain) return path;
  QString quoted = path;
  quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
  return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// regsvr and libFramique.so lie beside the program: installed in prefix/bin and the library folder
// (prefix/lib, or prefix/lib/<multiarch>), in the build tree in bin and lib. When both are there,
// the message can name the exact command, one that works pasted into a shell from a folder whose
// name has blanks or quotes.
QString RegisterCommand() {
  const QDir bin(QCoreApplication::applicationDirPath());
  const QString regsvr = bin.filePath(QStringLiteral("regsvr"));
  if (!QFileInfo::exists(regsvr)) return {};
  for (const QString& libraries : {QStringLiteral(AMPELOR_BIN_TO_LIB), QStringLiteral("../lib")}) {
    const QString library = QDir::cleanPath(bin.filePath(libraries + QStringLiteral("/libFramique.so")));
    if (QFileInfo::exists(library)) return ShellWord(regsvr) + QLatin1Char(' ') + ShellWord(library);
  }
  return {};
}

// The window's whole run; its status is the program's.
int Run() {
  try {
    ampelor::Form1 form;
    form.LoadDesign(QStringLiteral(":/ampelor/form1.json"));
    // Load runs inside Show; a second copy whose prompt was answered No ends there, before its
    // window ever appears.
    form.Show();
    if (form.Ended()) return form.ExitStatus();
    return forms::App::Run();
  } catch (const platform::Error& e) {
    // Most often the skin control cannot be created: Framique is not registered for this user, or
    // its library file has gone. Say so in one line instead of showing a window without a frame
    // that could not even be closed.
    const QString line = ampelor::Form1::DescribeStartError(e, RegisterCommand());
    std::fprintf(stderr, "Ampelor: %s\n", line.toLocal8Bit().constData());
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Ampelor: %s\n", QString::fromUtf8(e.what()).simplified().toLocal8Bit().constData());
    return 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  forms::Initialize(argc, argv);
  forms::App::setTitle(QStringLiteral("Ampelor"));
  forms::EndProcess(Run());
}
