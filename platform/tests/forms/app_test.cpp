// Message boxes answered by the test, detection of another running instance (including one that
// was killed), the event loop reporting an error of a handler, and ending the program.
#include "test_util.h"

#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTimer>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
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

// Kills a holder that a failed check would leave behind.
struct Reap {
  pid_t pid;
  ~Reap() {
    if (pid > 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  }
};

class InstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static int n = 0;
    App::setTitle(QStringLiteral("forms-test-%1-%2").arg(getpid()).arg(++n));
  }
  void TearDown() override { App::setTitle("forms_test"); }

  // A first instance in a child process: takes the lock the way the program does and waits to be
  // killed. One that cannot take the lock leaves at once. Either way it never outlives the test.
  pid_t startHolder() {
    const QByteArray path = QFile::encodeName(App::InstanceLockPath());
    int ready[2];
    if (pipe(ready) != 0) return -1;
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
      // Only system calls after fork. The test's output and every other descriptor but the
      // answer pipe are not the child's to hold open.
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (getppid() != parent) _exit(1);
      for (int fd = 0; fd < 1024; ++fd)
        if (fd != ready[1]) ::close(fd);
      const int fd = ::open(path.constData(), O_RDWR | O_CREAT, 0600);
      const bool took = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
      const char answer = took ? '1' : '0';
      (void)!::write(ready[1], &answer, 1);
      if (!took) _exit(0);
      for (;;) pause();
    }
    ::close(ready[1]);
    if (pid < 0) {
      ::close(ready[0]);
      return -1;
    }
    char c = 0;
    const bool took = ::read(ready[0], &c, 1) == 1 && c == '1';
    ::close(ready[0]);
    if (!took) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
      return -1;
    }
    return pid;
  }
};

TEST_F(InstanceTest, AloneTheFirstCallFindsNoOtherAndKeepsSayingSo) {
  EXPECT_FALSE(App::PrevInstance());
  EXPECT_FALSE(App::PrevInstance());
  EXPECT_TRUE(QFileInfo(App::InstanceLockPath()).fileName().contains(App::Title()));
}

TEST_F(InstanceTest, ARunningInstanceIsSeenAndAKilledOneLeavesNothingStale) {
  Reap holder{startHolder()};
  ASSERT_GT(holder.pid, 0);
  EXPECT_TRUE(App::PrevInstance());
  EXPECT_TRUE(App::PrevInstance());
  ::kill(holder.pid, SIGKILL);
  int status = 0;
  ::waitpid(holder.pid, &status, 0);
  holder.pid = -1;
  ASSERT_TRUE(WIFSIGNALED(status));
  // The lock file is still there; the lock went with the process.
  EXPECT_TRUE(QFileInfo::exists(App::InstanceLockPath()));
  EXPECT_FALSE(App::PrevInstance());
  // Now this process is the first: a new holder cannot take the lock.
  Reap second{startHolder()};
  EXPECT_EQ(second.pid, -1);
}

TEST_F(InstanceTest, AnotherTitleIsAnotherProgram) {
  Reap holder{startHolder()};
  ASSERT_GT(holder.pid, 0);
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

TEST(AppRun, EndIgnoresErrorsOfTheFormsItCloses) {
  platform::forms::Form a("A"), b("B");
  a.Show();
  b.Show();
  App::End(0);
  EXPECT_FALSE(a.widget()->isVisible());
  EXPECT_FALSE(b.widget()->isVisible());
}

// A program's text font goes right after the default font, so that the default font keeps drawing
// what it has; labels whose family is set later keep it behind their own family. Bytes that are
// no font change nothing.
TEST(AppTextFont, GoesBehindTheDefaultFontAndStaysBehindALabelsFamily) {
  const QFont before = QApplication::font();
  EXPECT_FALSE(App::AddTextFont(QByteArrayLiteral("not a font at all")));
  EXPECT_EQ(QApplication::font(), before);

  QProcess match;
  match.start(QStringLiteral("fc-match"), {QStringLiteral("-f"), QStringLiteral("%{file}"),
                                            QStringLiteral("sans-serif:lang=zh-cn")});
  ASSERT_TRUE(match.waitForFinished(10000));
  QFile file(QString::fromLocal8Bit(match.readAllStandardOutput()).trimmed());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
  static const QByteArray data = file.readAll();  // kept for the process, as a compiled-in font
  ASSERT_TRUE(App::AddTextFont(data));
  const QStringList families = QApplication::font().families();
  ASSERT_EQ(families.size(), 2);
  EXPECT_EQ(families[0], before.family());
  const QString added = families[1];
  EXPECT_TRUE(App::AddTextFont(data));  // once is enough: no second entry
  EXPECT_EQ(QApplication::font().families().size(), 2);

  platform::forms::Form form(QStringLiteral("Form1"));
  platform::forms::Label label(&form, QStringLiteral("Label1"));
  label.setFont(QStringLiteral("Serif"), 9, 700, false);
  EXPECT_EQ(label.widget()->font().families(), QStringList({QStringLiteral("Serif"), added}));
  EXPECT_EQ(label.FontName(), QStringLiteral("Serif"));
}

}  // namespace
}  // namespace formstest
