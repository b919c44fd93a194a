// Shell_NotifyIconA on the offscreen platform: entries are kept without a visible tray, adds and
// deletes are refused exactly when the shell refuses them, and mouse notifications reach the owner.
#include <platform/gdi.h>
#include <platform/shell.h>

#include "../../shell/tray_sink.h"

#include <QSystemTrayIcon>
#include <QWidget>

#include <gtest/gtest.h>

#include <ostream>

// Readable failure messages for texts.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

#include <memory>
#include <tuple>
#include <vector>

using namespace platform;
using namespace platform::shell;

namespace {

using Message = std::tuple<gdi::HWND, std::uint32_t, std::uint32_t, std::uint32_t>;

// A real owner window, a record as the control fills it, and the messages its window receives.
class NotifyIcon : public ::testing::Test {
 protected:
  // Pinning the code page to 1252 keeps the tooltip bytes the same under any locale; a test that
  // needs another page sets it itself.
  void SetUp() override {
    qputenv("AMPELOR_ACP", "1252");
    owner = std::make_unique<QWidget>();
    hwnd = gdi::HandleOfWidget(owner.get());
    // The handler captures the fixture, so it must not stay registered after the fixture is gone;
    // TearDown clears it.
    SetTrayMessageHandler([this](gdi::HWND w, std::uint32_t m, std::uint32_t wp, std::uint32_t lp) {
      received.emplace_back(w, m, wp, lp);
    });
    // Entries are not owned by the fixture and can outlast a test. A failed assertion here skips
    // the test body, but TearDown still runs and deletes what was left.
    ASSERT_TRUE(TrayEntries().empty()) << "an earlier test left an entry behind";
  }
  // The handler goes first, so that nothing sent during the clean-up reaches received. The entries
  // are then deleted while owner still exists, since the fixture's members are destroyed only
  // after TearDown.
  void TearDown() override {
    SetTrayMessageHandler({});
    for (const TrayEntry& e : TrayEntries()) {
      NOTIFYICONDATAA d = Record(e.uID, "");
      // Record fills in the fixture's own window, but an entry is identified by window and
      // identifier together, so the entry's own handle has to replace it.
      d.hWnd = e.hWnd;
      Shell_NotifyIconA(NIM_DELETE, &d);
    }
    qunsetenv("AMPELOR_ACP");
  }

  NOTIFYICONDATAA Record(std::uint32_t id, const QString& tip) const {
    NOTIFYICONDATAA d;
    d.cbSize = kNotifyIconDataSize;
    d.hWnd = hwnd;
    d.uID = id;
    d.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    d.uCallbackMessage = WM_MOUSEMOVE;
    // The icon number repeats the identifier, so a check can tell which record an entry's icon
    // came from.
    d.hIcon = static_cast<HICON>(id);
    // The text, a zero and padding spaces make 64 characters, and longer text is cut. "Ampelor"
    // gives 7 letters, the zero and 56 spaces. GetACP is asked at this moment, so a test that
    // changes AMPELOR_ACP must do so before it calls Record.
    d.szTip = TipToAnsi((tip + QChar(0)).leftJustified(64, u' ', true), GetACP());
    return d;
  }

  std::unique_ptr<QWidget> owner;
  gdi::HWND hwnd = 0;
  std::vector<Message> received;
};

}  // namespace

TEST_F(NotifyIcon, EntryIsKeptWhereNoTrayIsVisible) {
  ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable()) << "this test expects the offscreen platform";
  const NOTIFYICONDATAA d = Record(0x4242, "Ampelor");
  EXPECT_EQ(Shell_NotifyIconA(NIM_ADD, &d), 1);
  const auto entries = TrayEntries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].hWnd, hwnd);
  EXPECT_EQ(entries[0].uID, 0x4242u);
  EXPECT_EQ(entries[0].hIcon, 0x4242);
  EXPECT_EQ(entries[0].tip, "Ampelor");
  EXPECT_FALSE(entries[0].visibleInTray);
}

TEST_F(NotifyIcon, SecondAddForTheSameWindowAndIdentifierIsRefused) {
  const NOTIFYICONDATAA first = Record(7, "first");
  const NOTIFYICONDATAA again = Record(7, "second");
  ASSERT_EQ(Shell_NotifyIconA(NIM_ADD, &first), 1);
  EXPECT_EQ(Shell_NotifyIconA(NIM_ADD, &again), 0);
  ASSERT_EQ(TrayEntries().size(), 1u);
  EXPECT_EQ(TrayEntries()[0].tip, "first");

  // Another identifier, or another window, is another entry.
  const NOTIFYICONDATAA other = Record(8, "other");
  EXPECT_EQ(Shell_NotifyIconA(NIM_ADD, &other), 1);
  QWidget second;
  NOTIFYICONDATAA elsewhere = Record(7, "elsewhere");
  elsewhere.hWnd = gdi::HandleOfWidget(&second);
  EXPECT_EQ(Shell_NotifyIconA(NIM_ADD, &elsewhere), 1);
  EXPECT_EQ(TrayEntries().size(), 3u);
  // The second widget is destroyed when the test body ends, before TearDown runs, so its entry is
  // removed here while the window still exists.
  Shell_NotifyIconA(NIM_DELETE, &elsewhere);
}

TEST_F(NotifyIcon, DeleteTwiceAndDeleteWithoutAddAreRefused) {
  const NOTIFYICONDATAA zero{};  // the control's record before any add
  EXPECT_EQ(Shell_NotifyIconA(NIM_DELETE, &zero), 0);
  const NOTIFYICONDATAA d = Record(9, "tip");
  EXPECT_EQ(Shell_NotifyIconA(NIM_DELETE, &d), 0);
  EXPECT_TRUE(TrayEntries().empty());

  // With two entries present, the deletes below show that just the matching one goes and that the
  // refused repeat leaves the other alone.
  const NOTIFYICONDATAA keep = Record(10, "keep");
  ASSERT_EQ(Shell_NotifyIconA(NIM_ADD, &keep), 1);
  ASSERT_EQ(Shell_NotifyIconA(NIM_ADD, &d), 1);
  EXPECT_EQ(Shell_NotifyIconA(NIM_DELETE, &d), 1);
  EXPECT_EQ(Shell_NotifyIconA(NIM_DELETE, &d), 0);
  ASSERT_EQ(TrayEntries().size(), 1u);
  EXPECT_EQ(TrayEntries()[0].uID, 10u);
  // Once deleted it can be added again.
  EXPECT_EQ(Shell_NotifyIconA(NIM_ADD, &d), 1);
}

TEST_F(NotifyIcon, NullRecordAndUnknownOperationsAreRefused) {
  EXPECT_EQ(Shell_NotifyIconA(NIM_ADD, nullptr), 0);
  const NOTIFYICONDATAA d = Record(11, "tip");
  EXPECT_EQ(Shell_NotifyIconA(3, &d), 0);
  EXPECT_EQ(Shell_NotifyIconA(NIM_MODIFY, &d), 0);  // nothing to modify yet
  EXPECT_TRUE(TrayEntries().empty());
}

TEST_F(NotifyIcon, ModifyChangesOnlyWhatItsFlagsName) {
  const NOTIFYICONDATAA d = Record(12, "before");
  ASSERT_EQ(Shell_NotifyIconA(NIM_ADD, &d), 1);
  NOTIFYICONDATAA m = Record(12, "after");
  m.uFlags = NIF_TIP;
  // The record carries 999 but its flags lack NIF_ICON, so the entry keeps 12, which Record took
  // from the identifier.
  m.hIcon = 999;
  ASSERT_EQ(Shell_NotifyIconA(NIM_MODIFY, &m), 1);
  EXPECT_EQ(TrayEntries()[0].tip, "after");
  EXPECT_EQ(TrayEntries()[0].hIcon, 12);
}

// A modify that names some members leaves the others as they were, the callback message among
// them: after a new tooltip or icon alone, clicks still reach the owner with the first message.
TEST_F(NotifyIcon, ModifyOfOtherMembersKeepsTheCallbackMessage) {
  struct Case {
    std::uint32_t flags;
    std::uint32_t expectedMessage;
  };
  // Entries stay until TearDown and a second add for the same window and identifier is refused, so
  // each round takes a new identifier, 41 to 44.
  std::uint32_t id = 40;
  for (const Case& c : {Case{NIF_TIP, 0x8001}, Case{NIF_ICON, 0x8001}, Case{NIF_ICON | NIF_TIP, 0x8001},
                        Case{NIF_MESSAGE, 0x8002}}) {
    SCOPED_TRACE(c.flags);
    received.clear();
    NOTIFYICONDATAA d = Record(++id, "before");
    d.uCallbackMessage = 0x8001;
    ASSERT_EQ(Shell_NotifyIconA(NIM_ADD, &d), 1);
    NOTIFYICONDATAA m = Record(id, "after");
    m.uFlags = c.flags;
    m.uCallbackMessage = 0x8002;
    ASSERT_EQ(Shell_NotifyIconA(NIM_MODIFY, &m), 1);
    // The modify record carries 0x8002 in every round. With NIF_TIP alone the click still arrives
    // as 0x8001, and only the NIF_MESSAGE round yields 0x8002.
    SimulateTrayMouse(hwnd, id, WM_LBUTTONUP);
    EXPECT_EQ(received, (std::vector<Message>{{hwnd, c.expectedMessage, id, WM_LBUTTONUP}}));
  }
}

TEST_F(NotifyIcon, TooltipIsDecodedFromTheSystemCodePage) {
  qputenv("AMPELOR_ACP", "936");
  const QString tip = QString::fromUtf8("电线截面计算");
  const NOTIFYICONDATAA d = Record(13, tip);
  // Six characters take two bytes each in 936, so the zero is the 13th byte: 电 is b5e7 at the
  // start and 算 is cbe3 before the zero.
  EXPECT_EQ(QByteArray(d.szTip.data(), 13).toHex(), "b5e7cfdfbdd8c3e6bcc6cbe300");
  ASSERT_EQ(Shell_NotifyIconA(NIM_ADD, &d), 1);
  EXPECT_EQ(TrayEntries()[0].tip, tip);
}

TEST_F(NotifyIcon, MouseNotificationsReachTheOwnerWithIdentifierAndMouseMessage) {
  const NOTIFYICONDATAA d = Record(0x5151, "tip");
  ASSERT_EQ(Shell_NotifyIconA(NIM_ADD, &d), 1);
  for (std::uint32_t m : {WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK,
                          WM_RBUTTONDOWN, WM_RBUTTONUP})
    SimulateTrayMouse(hwnd, 0x5151, m);
  // The second number is the callback message, which Record sets to WM_MOUSEMOVE, 0x200; the
  // fourth is the mouse message itself. The two are equal in the first entry only because of that
  // choice.
  const std::vector<Message> expected = {
      {hwnd, 0x200, 0x5151, 0x200}, {hwnd, 0x200, 0x5151, 0x201}, {hwnd, 0x200, 0x5151, 0x202},
      {hwnd, 0x200, 0x5151, 0x203}, {hwnd, 0x200, 0x5151, 0x204}, {hwnd, 0x200, 0x5151, 0x205}};
  EXPECT_EQ(received, expected);

  // Nothing for an identifier that is not shown, nor after the delete.
  received.clear();
  SimulateTrayMouse(hwnd, 0x5152, WM_LBUTTONDOWN);
  ASSERT_EQ(Shell_NotifyIconA(NIM_DELETE, &d), 1);
  SimulateTrayMouse(hwnd, 0x5151, WM_LBUTTONDOWN);
  EXPECT_TRUE(received.empty());
}

TEST_F(NotifyIcon, CallbackMessageIsTheRecordsOwnAndNeedsItsFlag) {
  NOTIFYICONDATAA d = Record(20, "tip");
  d.uCallbackMessage = 0x8001;
  ASSERT_EQ(Shell_NotifyIconA(NIM_ADD, &d), 1);
  NOTIFYICONDATAA quiet = Record(21, "tip");
  // The record still holds 0x200 as its callback message, but without NIF_MESSAGE it does not
  // count, so the click on 21 adds nothing to received.
  quiet.uFlags = NIF_ICON | NIF_TIP;
  ASSERT_EQ(Shell_NotifyIconA(NIM_ADD, &quiet), 1);
  SimulateTrayMouse(hwnd, 20, WM_RBUTTONUP);
  SimulateTrayMouse(hwnd, 21, WM_RBUTTONUP);
  EXPECT_EQ(received, (std::vector<Message>{{hwnd, 0x8001, 20, WM_RBUTTONUP}}));
}

TEST_F(NotifyIcon, OwnerMayDeleteTheEntryWhileHandlingItsNotification) {
  const NOTIFYICONDATAA d = Record(30, "tip");
  ASSERT_EQ(Shell_NotifyIconA(NIM_ADD, &d), 1);
  // The value stays -1 if the handler never runs, which the check can tell from a refused delete,
  // 0.
  int deleted = -1;
  SetTrayMessageHandler([&](gdi::HWND, std::uint32_t, std::uint32_t, std::uint32_t) {
    deleted = Shell_NotifyIconA(NIM_DELETE, &d);
  });
  // The delete runs inside this call, so the call has to cope with its entry vanishing before the
  // handler returns.
  SimulateTrayMouse(hwnd, 30, WM_LBUTTONUP);
  EXPECT_EQ(deleted, 1);
  EXPECT_TRUE(TrayEntries().empty());
}
