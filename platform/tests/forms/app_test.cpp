// Message boxes answered by the test, detection of another running instance (including one that
// was killed), the event loop reporting an error of a handler, and ending the program.
#include "test_util.h"

#include <QFile>
#include <QFontDatabase>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace formstest {
namespace {

using platform::forms::App;
using platform::forms::MsgBox;
using platform::forms::MsgBoxResult;

struct BoxSeen {
  QString title, text;
  QStringList buttons;
  QMessageBox::Icon icon = QMessageBox::Warning;
};

// Arms a timer that answers the next modal box by clicking the button with `answer` as its text
// role, and records what the box showed.
void AnswerNextBox(QMessageBox::StandardButton answer, BoxSeen* seen) {
  QTimer::singleShot(0, [=] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    seen->title = box->windowTitle();
    seen->text = box->text();
    seen->icon = box->icon();
    for (QAbstractButton* b : box->buttons()) seen->buttons << b->text().remove('&');
    box->button(answer)->click();
  });
}

TEST(MsgBoxTest, YesNoBoxShowsTextTitleNoIconAndReturnsTheChoice) {
  const QString text = QString::fromUtf8("《Tesselo》已启动，是否要再次启动？");
  for (auto [answer, expected] : {std::pair{QMessageBox::Yes, platform::forms::vbYes},
                                  std::pair{QMessageBox::No, platform::forms::vbNo}}) {
    BoxSeen seen;
    AnswerNextBox(answer, &seen);
    EXPECT_EQ(MsgBox(text, platform::forms::vbYesNo, "Norvale"), expected);
    EXPECT_EQ(seen.title, "Norvale");
    EXPECT_EQ(seen.text, text);
    EXPECT_EQ(seen.icon, QMessageBox::NoIcon);
    EXPECT_EQ(seen.buttons.size(), 2);
  }
}

// A text that looks like markup shows as written: as wide as its characters, tags included.
TEST(MsgBoxTest, TheTextShowsAsWrittenEvenWhenItLooksLikeMarkup) {
  const QString text = QStringLiteral("<b>1</b> < 2");
  int shownWidth = -1, writtenWidth = 0;
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
      shownWidth = label->sizeHint().width();
      writtenWidth = QFontMetrics(label->font()).horizontalAdvance(text);
    }
    box->button(QMessageBox::Ok)->click();
  });
  EXPECT_EQ(MsgBox(text, platform::forms::vbOKOnly, "t"), platform::forms::vbOK);
  EXPECT_GE(shownWidth, writtenWidth);
}

TEST(MsgBoxTest, OkBoxTakesTheProgramTitleWhenNoneIsGiven) {
  App::setTitle("Ampelor");
  BoxSeen seen;
  AnswerNextBox(QMessageBox::Ok, &seen);
  EXPECT_EQ(MsgBox(QString::fromUtf8("不能选择太大电线"), platform::forms::vbOKOnly, ""), platform::forms::vbOK);
  EXPECT_EQ(seen.title, "Ampelor");
  EXPECT_EQ(seen.buttons.size(), 1);
}

TEST(MsgBoxTest, AnAnswererStandsInForThePerson) {
  std::vector<std::string> asked;
  platform::forms::SetMsgBoxAnswerer([&](const QString& text, int buttons, const QString& title) {
    asked.push_back(text.toStdString() + "|" + std::to_string(buttons) + "|" + title.toStdString());
    return platform::forms::vbNo;
  });
  EXPECT_EQ(MsgBox("again?", platform::forms::vbYesNo, "Norvale"), platform::forms::vbNo);
  platform::forms::SetMsgBoxAnswerer(nullptr);
  EXPECT_EQ(asked, (std::vector<std::string>{"again?|4|Norvale"}));
}

// ---------------------------------------------------------------------------------------------
// Another instance

// Kills an instance started for a test when the test ends.
struct Reap {
  pid_t pid;
  ~Reap() {
    if (pid > 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  }
  void kill() {
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    pid = -1;
    ASSERT_TRUE(WIFSIGNALED(status));
  }
};

// Another copy of the program, a process of its own: it asks under the test's title, tells the test
// what it was told, and runs until it is killed; it dies with the test.
struct Instance {
  Reap reap{-1};
  bool sawAnother = false;
};

class InstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static int n = 0;
    App::setTitle(QStringLiteral("forms-test-%1-%2").arg(getpid()).arg(++n));
  }
  void TearDown() override { App::setTitle("forms_test"); }

  // `instance.reap.pid` stays -1 when the copy could not be started or did not answer.
  void start(Instance& instance) {
    const QByteArray title = App::Title().toLocal8Bit();
    int answer[2];
    if (pipe2(answer, O_CLOEXEC) != 0) return;
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (getppid() != parent) _exit(1);
      ::dup2(answer[1], 1);
      ::execl(INSTANCE_PROBE_PATH, INSTANCE_PROBE_PATH, title.constData(), static_cast<char*>(nullptr));
      _exit(127);
    }
    ::close(answer[1]);
    if (pid < 0) {
      ::close(answer[0]);
      return;
    }
    instance.reap.pid = pid;
    char c = 0;
    if (::read(answer[0], &c, 1) != 1 || (c != '0' && c != '1')) instance.reap.kill();
    ::close(answer[0]);
    instance.sawAnother = c == '1';
  }
};

TEST_F(InstanceTest, AloneTheFirstCallFindsNoOtherAndKeepsSayingSo) {
  EXPECT_FALSE(App::PrevInstance());
  EXPECT_FALSE(App::PrevInstance());
  EXPECT_TRUE(QFileInfo(App::InstanceLockPath()).fileName().contains(App::Title()));
}

TEST_F(InstanceTest, ARunningInstanceIsSeenAndAKilledOneLeavesNothingStale) {
  Instance first;
  start(first);
  ASSERT_GT(first.reap.pid, 0);
  EXPECT_FALSE(first.sawAnother);
  EXPECT_TRUE(App::PrevInstance());
  EXPECT_TRUE(App::PrevInstance());
  first.reap.kill();
  // The lock file is still there; the lock went with the process.
  EXPECT_TRUE(QFileInfo::exists(App::InstanceLockPath()));
  EXPECT_FALSE(App::PrevInstance());
  // This process still runs, so a copy started now sees it.
  Instance later;
  start(later);
  ASSERT_GT(later.reap.pid, 0);
  EXPECT_TRUE(later.sawAnother);
}

// A copy that was told another runs, and went on, is itself a running instance: once the first
// has gone, a third copy still sees the second.
TEST_F(InstanceTest, ACopyThatWentOnAfterBeingToldIsSeenOnceTheFirstHasGone) {
  Instance first;
  start(first);
  ASSERT_GT(first.reap.pid, 0);
  Instance second;
  start(second);
  ASSERT_GT(second.reap.pid, 0);
  EXPECT_TRUE(second.sawAnother);
  first.reap.kill();
  EXPECT_TRUE(App::PrevInstance());
  second.reap.kill();
  EXPECT_FALSE(App::PrevInstance());
}

// Copies started together, let go at one moment: exactly one of them finds itself alone (it shows
// its window) and every other one sees another (it asks). Two that each saw the other would both
// ask, and no window would show. Many rounds, since the moment two copies meet is short.
TEST_F(InstanceTest, OfCopiesStartedTogetherExactlyOneIsAlone) {
  constexpr int kCopies = 12;
  constexpr int kRounds = 25;
  const QByteArray title = App::Title().toLocal8Bit();
  for (int round = 0; round < kRounds; ++round) {
    App::setTitle(QStringLiteral("%1-together-%2").arg(QString::fromLocal8Bit(title)).arg(round));
    const QByteArray roundTitle = App::Title().toLocal8Bit();
    int cue[2];
    ASSERT_EQ(pipe2(cue, O_CLOEXEC), 0);
    std::vector<Reap> reaps(kCopies, Reap{-1});
    std::vector<int> answers;
    const pid_t parent = getpid();
    for (int i = 0; i < kCopies; ++i) {
      int answer[2];
      ASSERT_EQ(pipe2(answer, O_CLOEXEC), 0);
      const pid_t pid = fork();
      if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(1);
        ::dup2(cue[0], 0);
        ::dup2(answer[1], 1);
        ::execl(INSTANCE_PROBE_PATH, INSTANCE_PROBE_PATH, roundTitle.constData(), "--on-cue",
                static_cast<char*>(nullptr));
        _exit(127);
      }
      ::close(answer[1]);
      ASSERT_GT(pid, 0);
      reaps[i].pid = pid;
      answers.push_back(answer[0]);
      char ready = 0;
      ASSERT_EQ(::read(answer[0], &ready, 1), 1);
      ASSERT_EQ(ready, 'r');
    }
    // Every copy waits for its input to end: closing it lets them all go at once.
    ::close(cue[0]);
    ::close(cue[1]);
    int alone = 0;
    for (int fd : answers) {
      char c = 0;
      ASSERT_EQ(::read(fd, &c, 1), 1);
      ::close(fd);
      ASSERT_TRUE(c == '0' || c == '1');
      if (c == '0') ++alone;
    }
    ASSERT_EQ(alone, 1) << "round " << round << ": " << alone << " of " << kCopies
                        << " copies started together found themselves alone";
    ::unlink(QFile::encodeName(App::InstanceLockPath()).constData());
  }
}

// In a shared temporary folder another user can make the lock file first and hold a lock on it;
// the program then goes by no lock at all rather than by theirs.
TEST_F(InstanceTest, ALockFileOfAnotherUserIsNotTrusted) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs to give a file to another user";
  const QByteArray path = QFile::encodeName(App::InstanceLockPath());
  const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::fchown(fd, 65534, 65534), 0);
  struct flock held {};
  held.l_type = F_RDLCK;
  held.l_whence = SEEK_SET;
  held.l_len = 1;
  ASSERT_EQ(::fcntl(fd, F_OFD_SETLK, &held), 0);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(App::PrevInstance());
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            App::Title().toStdString() + ": cannot tell whether another copy runs, so this one runs as the only one: its lock file " +
                path.toStdString() + " belongs to another user\n");
  ::close(fd);
  ::unlink(path.constData());
}

// A link planted where the lock file goes is not followed; the copy runs as the only one, and says
// so, since a second copy would then ask nothing.
TEST_F(InstanceTest, ALinkInPlaceOfTheLockFileIsNotFollowedAndTheUserIsTold) {
  Instance first;
  start(first);  // one runs, but its lock file is no longer there to be found
  ASSERT_GT(first.reap.pid, 0);
  const QByteArray path = QFile::encodeName(App::InstanceLockPath());
  const QByteArray target = path + ".elsewhere";
  ASSERT_EQ(::unlink(path.constData()), 0);
  ASSERT_EQ(::symlink(target.constData(), path.constData()), 0);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(App::PrevInstance());
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            App::Title().toStdString() + ": cannot tell whether another copy runs, so this one runs as the only one: its lock file " +
                path.toStdString() + " cannot be opened: " + std::strerror(ELOOP) + "\n");
  EXPECT_FALSE(QFile::exists(QFile::decodeName(target)));
  ::unlink(path.constData());
}

TEST_F(InstanceTest, AnotherTitleIsAnotherProgram) {
  Instance first;
  start(first);
  ASSERT_GT(first.reap.pid, 0);
  App::setTitle(App::Title() + "-other");
  EXPECT_FALSE(App::PrevInstance());
}

// ---------------------------------------------------------------------------------------------
// The event loop and the end

TEST(AppRun, AnErrorInAHandlerIsReportedAndTheProgramGoesOnUntilEnd) {
  platform::forms::Form f("Form1");
  auto* box = f.Add<platform::forms::TextBox>("Text1");
  int changes = 0;
  box->Change = [&] {
    ++changes;
    throw platform::Error(platform::CTL_E_OVERFLOW, "Overflow");
  };
  f.Show();
  box->SetFocus();
  QTimer::singleShot(0, [&] { QTest::keyClicks(box->widget(), "12"); });
  QTimer::singleShot(10, [] { App::End(3); });
  ::testing::internal::CaptureStderr();
  const int status = App::Run();
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, 3);
  // Both keys reached the handler: the first error did not end anything.
  EXPECT_EQ(changes, 2);
  EXPECT_NE(err.find("Overflow"), std::string::npos) << err;
  // End unloaded every form.
  EXPECT_FALSE(f.widget()->isVisible());
  // Ended: a further Run returns at once with the same status.
  EXPECT_EQ(App::Run(), 3);
}

// The process ends with the status given and with everything it wrote, but runs no exit handler:
// the toolkit's global objects are not torn down under its threads.
TEST(AppRun, EndProcessKeepsWhatWasWrittenAndRunsNoExitHandler) {
  int out[2];
  ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    ::dup2(out[1], 1);
    ::dup2(out[1], 2);
    static char buffer[4096];
    std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);   // kept until flushed
    std::atexit([] { std::fputs("exit handler\n", stdout); });
    std::fputs("stdio ", stdout);
    std::cout << "stream ";
    std::fputs("error ", stderr);
    forms::EndProcess(7);
  }
  ::close(out[1]);
  ASSERT_GT(pid, 0);
  QByteArray said;
  char buf[256];
  for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) said.append(buf, n);
  ::close(out[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 7);
  EXPECT_TRUE(said.contains("stdio ") && said.contains("stream ") && said.contains("error ")) << said.toStdString();
  EXPECT_FALSE(said.contains("exit handler")) << said.toStdString();
}

TEST(AppRun, EndIgnoresErrorsOfTheFormsItCloses) {
  platform::forms::Form a("A"), b("B");
  a.Show();
  b.Show();
  App::End(0);
  EXPECT_FALSE(a.widget()->isVisible());
  EXPECT_FALSE(b.widget()->isVisible());
}

// The bytes of the font file the system picks for `pattern`, kept for the process, as a
// compiled-in font is.
const QByteArray& SystemFontData(const QString& pattern) {
  static std::map<QString, QByteArray> kept;
  QByteArray& data = kept[pattern];
  if (data.isEmpty()) {
    QProcess match;
    match.start(QStringLiteral("fc-match"), {QStringLiteral("-f"), QStringLiteral("%{file}"), pattern});
    if (match.waitForFinished(10000)) {
      QFile file(QString::fromLocal8Bit(match.readAllStandardOutput()).trimmed());
      if (file.open(QIODevice::ReadOnly)) data = file.readAll();
    }
  }
  return data;
}

// A program's text fonts lead, in the order they were added, so that each draws only what those
// before it lack; behind them stays the part of the default font that is a font of this machine,
// and a name no font stands behind is dropped. A label's family leads when the machine has it and
// is passed over when it does not, with the text fonts behind either way, and its FontName is the
// family set. Bytes that are no font change nothing.
TEST(AppTextFont, LeadAheadOfTheInstalledDefaultAndBehindALabelsInstalledFamily) {
  const QStringList installed = QFontDatabase::families();
  QString serif;
  for (const QString& f : installed)
    if (f.contains(QStringLiteral("Serif")) && !f.contains(QStringLiteral("Sans"))) serif = f;
  ASSERT_FALSE(serif.isEmpty()) << "no serif font installed";
  const QString missing = QStringLiteral("No Such Family Anywhere");
  ASSERT_FALSE(installed.contains(missing, Qt::CaseInsensitive));
  QFont start = QApplication::font();
  start.setFamilies({missing, serif});
  QApplication::setFont(start);

  EXPECT_FALSE(App::AddTextFont(QByteArrayLiteral("not a font at all")));
  EXPECT_EQ(QApplication::font(), start);

  const QByteArray& chinese = SystemFontData(QStringLiteral("sans-serif:lang=zh-cn"));
  const QByteArray& latin = SystemFontData(QStringLiteral("sans-serif:lang=en"));
  ASSERT_FALSE(chinese.isEmpty());
  ASSERT_FALSE(latin.isEmpty());
  ASSERT_TRUE(App::AddTextFont(chinese));
  QStringList families = QApplication::font().families();
  ASSERT_EQ(families.size(), 2) << families.join(QLatin1Char(',')).toStdString();
  const QString first = families[0];
  EXPECT_EQ(families[1], serif);
  EXPECT_TRUE(App::AddTextFont(chinese));  // once is enough: no second entry
  EXPECT_EQ(QApplication::font().families(), families);

  ASSERT_TRUE(App::AddTextFont(latin));
  families = QApplication::font().families();
  ASSERT_EQ(families.size(), 3) << families.join(QLatin1Char(',')).toStdString();
  EXPECT_EQ(families[0], first);
  const QString second = families[1];
  EXPECT_NE(second, first);
  EXPECT_EQ(families[2], serif);

  platform::forms::Form form(QStringLiteral("Form1"));
  platform::forms::Label label(&form, QStringLiteral("Label1"));
  const QString serifInOtherCase = serif.toLower();
  label.setFont(serifInOtherCase, 9, 700, false);
  EXPECT_EQ(label.widget()->font().families(), QStringList({serifInOtherCase, first, second}));
  EXPECT_EQ(label.FontName(), serifInOtherCase);
  label.setFont(missing, 8.25, 400, false);
  EXPECT_EQ(label.widget()->font().families(), QStringList({first, second, serif}));
  EXPECT_EQ(label.FontName(), missing);
  EXPECT_EQ(label.FontSize(), 8.25);
}

}  // namespace
}  // namespace formstest
