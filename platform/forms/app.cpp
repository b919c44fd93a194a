// The program around the forms: the toolkit's start, message boxes, detection of another running
// instance, the event loop and ending the program.
#include "forms_internal.h"
#include "../shell/tray_sink.h"

#ifdef PLATFORM_HAVE_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <thread>
#include <fcntl.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::forms {

namespace {

std::function<MsgBoxResult(const QString&, int, const QString&)>& Answerer() {
  static std::function<MsgBoxResult(const QString&, int, const QString&)> a;
  return a;
}

QString& TitleStore() {
  static QString t;
  return t;
}

int g_lockFd = -1;
QString g_lockPath;
bool g_ending = false;
int g_endStatus = 0;
// Whether a message box that belongs to no window of this program was shown, and the window of
// any program that was active before it (0 for none); see MsgBox and App::End.
bool g_boxWithoutWindow = false;
unsigned long g_activeBeforeBox = 0;

// A title may hold any character; the file name keeps letters, digits and a few marks.
QString FileNamePart(const QString& s) {
  QString out;
  for (QChar c : s) out += (c.isLetterOrNumber() || c == '-' || c == '_' || c == '.') ? c : QChar('_');
  return out.isEmpty() ? QStringLiteral("_") : out;
}

QString UserName() {
  if (const passwd* pw = getpwuid(getuid())) return QString::fromLocal8Bit(pw->pw_name);
  return QString::number(getuid());
}

}  // namespace

void ReportHandlerError(const char* what) {
  std::fprintf(stderr, "%s: run-time error in an event handler: %s\n", qPrintable(App::Title()), what);
  std::fflush(stderr);
}

// ---------------------------------------------------------------------------------------------
// Message boxes

void SetMsgBoxAnswerer(std::function<MsgBoxResult(const QString&, int, const QString&)> answerer) {
  Answerer() = std::move(answerer);
}

MsgBoxResult MsgBox(const QString& text, int buttons, const QString& title) {
  const QString shownTitle = title.isEmpty() ? App::Title() : title;
  const bool yesNo = (buttons & 0x7) == vbYesNo;
  if (Answerer()) return Answerer()(text, yesNo ? vbYesNo : vbOKOnly, shownTitle);
  QMessageBox box;
  box.setIcon(QMessageBox::NoIcon);
  box.setWindowTitle(shownTitle);
  // The text shows as written, never read as markup.
  box.setTextFormat(Qt::PlainText);
  box.setText(text);
  if (yesNo) {
    QPushButton* yes = box.addButton(QMessageBox::Yes);
    QPushButton* no = box.addButton(QMessageBox::No);
    box.setDefaultButton(yes);
    box.setEscapeButton(no);
  } else {
    QPushButton* ok = box.addButton(QMessageBox::Ok);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
  }
  // The box belongs to the window that was active when it was asked for: once answered, that
  // window is active again with the focus where it was, so typing goes on where it stopped. The
  // window system gives the activation to whatever it likes otherwise, often to nothing.
  // A box that belongs to no window of the program (the second copy's question, asked before its
  // window is shown) was given the activation by the window of whichever program had it. Should the
  // program end without showing a window, that window gets it back (App::End), or, where there was
  // none or it has gone meanwhile (another copy's question), the topmost window of another program:
  // a window manager that hands the focus on by its own rules leaves it nowhere when that window is
  // kept off the taskbar (another copy of this program), and the keyboard would then reach nothing.
  const QPointer<QWidget> owner = QApplication::activeWindow();
  const unsigned long before = owner ? 0 : ActiveWindowOfScreen();
  // The box may come before any form is shown (the second copy's question): the toolkit must
  // still learn where the window manager put it.
  WatchResizeReports();
  box.exec();
  if (owner && owner->isVisible() && !owner->isMinimized()) owner->activateWindow();
  if (!owner) {
    g_boxWithoutWindow = true;
    g_activeBeforeBox = before;
  }
  if (!yesNo) return vbOK;
  return box.clickedButton() == box.button(QMessageBox::Yes) ? vbYes : vbNo;
}

// ---------------------------------------------------------------------------------------------
// App

QString App::Title() {
  if (!TitleStore().isEmpty()) return TitleStore();
  if (QCoreApplication::instance()) return QCoreApplication::applicationName();
  return {};
}

void App::setTitle(const QString& t) { TitleStore() = t; }

QString App::InstanceLockPath() {
  QString dir = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (dir.isEmpty() || !QFileInfo(dir).isDir()) dir = QDir::tempPath();
  return QDir(dir).filePath(FileNamePart(Title()) + QLatin1Char('.') + FileNamePart(UserName()) +
                            QStringLiteral(".instance.lock"));
}

// Every copy that has asked holds a shared lock on the first byte of the lock file, through an open
// file of its own, for as long as it runs; the system drops it when the copy dies, however it dies.
// Another copy runs when an exclusive lock on that byte would be kept out: the system counts only
// the locks of other open files, never the asker's own. Copies come in one at a time: each holds
// the second byte exclusively while it looks and takes its own lock, so of copies started together
// the first to come in sees none and shows its window, and every later one sees it and asks.
// (Looking and locking without that, two copies that both lock before either looks would both
// ask, and neither would show a window.)
namespace {

// A lock of `type` on byte `at` of a lock file.
struct flock ByteLock(short type, off_t at) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = at;
  lock.l_len = 1;
  return lock;
}
struct flock FirstByte(short type) { return ByteLock(type, 0); }

// Waits, bounded, for the way in: it is held only while one copy looks and locks. A copy that is
// stopped there (in a debugger) keeps no other one waiting for long.
bool ComeIn(int fd) {
  for (int tries = 0; tries < 2000; ++tries) {
    struct flock door = ByteLock(F_WRLCK, 1);
    if (::fcntl(fd, F_OFD_SETLK, &door) == 0) return true;
    if (errno != EAGAIN && errno != EACCES && errno != EINTR) return false;
    ::usleep(1000);
  }
  return false;
}

void GoOn(int fd) {
  struct flock door = ByteLock(F_UNLCK, 1);
  ::fcntl(fd, F_OFD_SETLK, &door);
}

// Whether an open file other than fd holds a lock on the first byte.
bool OtherHolds(int fd, bool& other) {
  struct flock probe = FirstByte(F_WRLCK);
  if (::fcntl(fd, F_OFD_GETLK, &probe) != 0) return false;
  other = probe.l_type != F_UNLCK;
  return true;
}

// Where no lock can be kept, every copy runs as if it were the only one: the user is told so,
// since a second copy then shows no question.
bool CannotTell(const QString& path, const char* what, int error = 0) {
  std::fprintf(stderr, "%s: cannot tell whether another copy runs, so this one runs as the only one: its lock file %s %s%s%s\n",
               qPrintable(App::Title()), qPrintable(path), what, error ? ": " : "", error ? std::strerror(error) : "");
  std::fflush(stderr);
  return false;
}

}  // namespace

bool App::PrevInstance() {
  const QString path = InstanceLockPath();
  if (g_lockFd < 0 || path != g_lockPath) {
    const QByteArray p = QFile::encodeName(path);
    // No following of a planted link in a shared temporary folder.
    const int fd = ::open(p.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return CannotTell(path, "cannot be opened", errno);   // nowhere to keep a lock
    // Nor a file another user put there first, whose locks would be theirs to hold.
    struct stat st {};
    const bool known = ::fstat(fd, &st) == 0;
    if (!known || st.st_uid != ::geteuid()) {
      const int error = errno;
      ::close(fd);
      return known ? CannotTell(path, "belongs to another user") : CannotTell(path, "cannot be looked at", error);
    }
    const bool inside = ComeIn(fd);
    bool other = false;
    const bool looked = OtherHolds(fd, other);
    struct flock running = FirstByte(F_RDLCK);
    const bool locked = ::fcntl(fd, F_OFD_SETLK, &running) == 0;
    const int lockError = locked ? 0 : errno;
    if (inside) GoOn(fd);
    if (!locked) {
      ::close(fd);
      return CannotTell(path, "cannot be locked", lockError);
    }
    if (g_lockFd >= 0) ::close(g_lockFd);
    g_lockFd = fd;
    g_lockPath = path;
    return looked && other;
  }
  bool other = false;
  return OtherHolds(g_lockFd, other) && other;
}

int App::Run() {
  if (g_ending) return g_endStatus;
  if (!QCoreApplication::instance()) throw Error(E_UNEXPECTED, "Run before Initialize");
  return QCoreApplication::exec();
}

void App::End(int status) {
  g_ending = true;
  g_endStatus = status;
  // A program that ends from its question, before any window of its own was shown, gives the
  // activation back to the window that had it before the question.
  const std::vector<Form*> forms = Form::Forms();
  const bool shown = std::any_of(forms.begin(), forms.end(), [](Form* f) { return f->widget()->isVisible(); });
  if (!shown && g_boxWithoutWindow) ActivateWindowOfScreen(g_activeBeforeBox);
  g_boxWithoutWindow = false;
  g_activeBeforeBox = 0;
  for (Form* f : Form::Forms()) {
    try {
      f->Unload();
    } catch (...) {
      // Ending ignores whatever a form does on its way out.
    }
  }
  if (QCoreApplication::instance()) QCoreApplication::exit(status);
}

bool App::AddTextFont(const QByteArray& data) {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
    throw Error(E_UNEXPECTED, "AddTextFont before Initialize");
  const int id = QFontDatabase::addApplicationFontFromData(data);
  if (id < 0) return false;
  const QStringList added = QFontDatabase::applicationFontFamilies(id);
  if (added.isEmpty()) {
    QFontDatabase::removeApplicationFont(id);
    return false;
  }
  // The text fonts lead, in the order they were added; behind them stay the families of the
  // default font that are fonts of this machine. A default that no font stands behind (the
  // toolkit's "Sans Serif" is an alias of the font configuration) is dropped: the toolkit would
  // look for it before every first text of a script and size, fail, and ask the font
  // configuration for a sorted list of all its fonts each time. For a character the text fonts
  // lack, the toolkit asks the font configuration all the same, and that list begins with the
  // system's default font.
  static QStringList textFamilies;
  if (textFamilies.contains(added.first())) return true;
  textFamilies << added.first();
  QFont font = QApplication::font();
  QStringList before = font.families();
  if (before.isEmpty()) before << font.family();
  const QStringList installed = QFontDatabase::families();
  QStringList families = textFamilies;
  for (const QString& f : before)
    if (!families.contains(f) && installed.contains(f, Qt::CaseInsensitive)) families << f;
  font.setFamilies(families);
  QApplication::setFont(font);
  return true;
}

// ---------------------------------------------------------------------------------------------

namespace {

// Errors that escape a handler the platform did not wrap end here rather than in terminate().
class PlatformApplication : public QApplication {
 public:
  PlatformApplication(int& argc, char** argv) : QApplication(argc, argv) {}
  bool notify(QObject* receiver, QEvent* e) override {
    const MouseEventScope mouse(receiver, e);
    try {
      return QApplication::notify(receiver, e);
    } catch (const std::exception& ex) {
      ReportHandlerError(ex.what());
    } catch (...) {
      ReportHandlerError("unknown error");
    }
    return false;
  }
};

// Without a display the toolkit cannot start, and it would abort the program, leaving a core dump
// and the advice to reinstall. Until the toolkit has started, its fatal message is replaced by
// one line that says which display could not be opened, and the program ends with status 1.
QByteArray g_startProgram;
QByteArray g_startProblem;

// Qt's own options, written with one dash or two.
QByteArray OptionValue(int argc, char** argv, const char* name) {
  QByteArray value;
  for (int i = 1; i + 1 < argc; ++i) {
    QByteArray a(argv[i]);
    if (a.startsWith("--")) a.remove(0, 1);
    if (a == name) value = argv[i + 1];
  }
  return value;
}

QByteArray DescribeMissingDisplay(int argc, char** argv) {
  QByteArray platform = OptionValue(argc, argv, "-platform");
  QByteArray from = "-platform";
  if (platform.isEmpty()) {
    platform = qgetenv("QT_QPA_PLATFORM");
    from = "QT_QPA_PLATFORM";
  }
  if (!platform.isEmpty() && !platform.startsWith("xcb"))
    return "the display platform \"" + platform + "\" (" + from + ") cannot be started";
  QByteArray display = OptionValue(argc, argv, "-display");
  from = "-display";
  if (display.isEmpty()) {
    display = qgetenv("DISPLAY");
    from = "DISPLAY";
  }
  if (display.isEmpty()) return "there is no display to show a window on (DISPLAY is not set); start it in a desktop session";
  return "the display \"" + display + "\" (" + from + ") cannot be opened: no X server answers there, or this user may not use it";
}

void StartMessage(QtMsgType type, const QMessageLogContext& context, const QString& text);
QtMessageHandler g_messagesBeforeStart = nullptr;

void StartMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type != QtFatalMsg) {
    if (g_messagesBeforeStart) g_messagesBeforeStart(type, context, text);
    return;
  }
  const QByteArray why = text.contains(QLatin1String("platform plugin")) ? g_startProblem : text.simplified().toLocal8Bit();
  std::fprintf(stderr, "%s: %s\n", g_startProgram.constData(), why.constData());
  std::fflush(stderr);
  _exit(1);
}

}  // namespace

void Initialize(int& argc, char** argv) {
  if (!QCoreApplication::instance()) {
#ifdef __GLIBC__
    // One allocation arena for every thread. The program's few threads (the font configuration's
    // below, the toolkit's display and bus readers) allocate little, and an arena of their own
    // keeps hundreds of kilobytes resident that the main thread can never reuse.
    mallopt(M_ARENA_MAX, 1);
#endif
#ifdef PLATFORM_HAVE_FONTCONFIG
    // The font configuration (dozens of files to parse) is read while the toolkit connects to the
    // display, rather than after it, when the first text needs a font. The toolkit finds it read.
    std::thread fonts([] { FcInit(); });
#endif
    g_startProgram = argc > 0 && argv[0] ? QFile::encodeName(QFileInfo(QFile::decodeName(argv[0])).fileName())
                                          : QByteArray("program");
    g_startProblem = DescribeMissingDisplay(argc, argv);
    g_messagesBeforeStart = qInstallMessageHandler(StartMessage);
    // Lives as long as the process: the program ends by leaving the event loop.
    new PlatformApplication(argc, argv);
    qInstallMessageHandler(g_messagesBeforeStart);
#ifdef PLATFORM_HAVE_FONTCONFIG
    fonts.join();
#endif
  }
  g_ending = false;
  g_endStatus = 0;
  // The whole program ends through App::End or when its last window closes.
  QApplication::setQuitOnLastWindowClosed(true);
  // The notification area talks to a form as a mouse move on its window (message 0x200).
  shell::SetTrayMessageHandler([](gdi::HWND wnd, std::uint32_t msg, std::uint32_t, std::uint32_t lParam) {
    if (msg == 0x200) DeliverTrayMouse(wnd, lParam);
  });
}

void EndProcess(int status) {
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  ::_exit(status);
}

}  // namespace platform::forms
