// The host's icon in the notification area: the record the control gives the shell, tooltips cut
// at 64 bytes in single- and double-byte code pages, refusals that are not reported, and an
// entry that outlives the control.
#include "skin_host.h"

#include <platform/shell.h>

#include <gtest/gtest.h>

#include <array>

namespace {

using namespace skintest;
using com::Variant;
namespace shell = platform::shell;

class TrayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qunsetenv("AMPELOR_ACP");
    host_ = std::make_unique<Host>();
    QImage img(16, 16, QImage::Format_ARGB32);
    img.fill(Qt::blue);
    icon_ = gdi::Picture::Create(img, gdi::Picture::Icon, 24);
    host_->form().setIcon(icon_);
  }
  void TearDown() override {
    // Entries the test left stay with the platform; take them away so tests stay apart.
    for (const auto& e : shell::TrayEntries()) {
      shell::NOTIFYICONDATAA d;
      d.cbSize = shell::kNotifyIconDataSize;
      d.hWnd = e.hWnd;
      d.uID = e.uID;
      shell::Shell_NotifyIconA(shell::NIM_DELETE, &d);
    }
    host_.reset();
    qunsetenv("AMPELOR_ACP");
  }
  HRESULT add(const QString& tip, com::IDispatch* form = nullptr, HRESULT* code = nullptr) {
    Variant f = Variant::Dispatch(com::ComPtr<com::IDispatch>(form ? form : host_->form().Dispatch().get()));
    Variant t = Variant::Str(tip);
    return host_->invoke(id::AddSystemTrayIcon, com::DISPATCH_METHOD, {Variant::ByRef(&f), Variant::ByRef(&t)}, code);
  }
  HRESULT remove() {
    Variant f = Variant::Dispatch(host_->form().Dispatch());
    return host_->invoke(id::RemoveSystemTrayIcon, com::DISPATCH_METHOD, {Variant::ByRef(&f)});
  }
  std::vector<shell::TrayEntry> ours() {
    std::vector<shell::TrayEntry> out;
    for (const auto& e : shell::TrayEntries())
      if (e.hWnd == host_->form().hWnd()) out.push_back(e);
    return out;
  }

  std::unique_ptr<Host> host_;
  com::ComPtr<gdi::Picture> icon_;
};

TEST_F(TrayTest, AddShowsTheHostsIconUnderItsWindowWithTheIconHandleAsIdentifier) {
  ASSERT_EQ(add("Ampelor"), platform::S_OK);
  const auto e = ours();
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0].hWnd, host_->form().hWnd());
  EXPECT_EQ(static_cast<std::int32_t>(e[0].uID), icon_->Handle());
  EXPECT_EQ(e[0].hIcon, icon_->Handle());
  EXPECT_EQ(e[0].tip, "Ampelor");
}

// What a host sees of its icon: the shell's mouse notifications come to the host's own window as
// the ordinary mouse-move message 0x200, the shell's mouse message where a move carries its X, and
// the control raises none of its events for them.
TEST_F(TrayTest, ClicksOnTheIconReachTheHostsWindowAsMouseMovesCarryingTheMouseMessage) {
  std::vector<std::array<float, 4>> moves;
  host_->form().MouseMove = [&](std::int16_t b, std::int16_t s, float x, float y) {
    moves.push_back({float(b), float(s), x, y});
  };
  ASSERT_EQ(add("Ampelor"), platform::S_OK);
  const auto e = ours();
  ASSERT_EQ(e.size(), 1u);
  shell::SimulateTrayMouse(host_->form().hWnd(), e[0].uID, shell::WM_LBUTTONDOWN);
  shell::SimulateTrayMouse(host_->form().hWnd(), e[0].uID, shell::WM_LBUTTONUP);
  shell::SimulateTrayMouse(host_->form().hWnd(), e[0].uID, shell::WM_RBUTTONUP);
  host_->form().MouseMove = nullptr;
  ASSERT_EQ(moves.size(), 3u) << "every notification arrives as one mouse move of the host";
  const float tx = Host::Tx();
  EXPECT_FLOAT_EQ(moves[0][2], shell::WM_LBUTTONDOWN * tx);
  EXPECT_FLOAT_EQ(moves[1][2], shell::WM_LBUTTONUP * tx);
  EXPECT_FLOAT_EQ(moves[2][2], shell::WM_RBUTTONUP * tx);
  EXPECT_TRUE(host_->events().empty()) << "the tray icon raises no control event";
}

TEST_F(TrayTest, TooltipsAreCutToTheRecordsSixtyFourBytes) {
  struct Case {
    int length;
    int shown;
  };
  // 63 fit with their zero; 64 and more lose it, and only 64 characters stay.
  for (const Case c : {Case{0, 0}, Case{1, 1}, Case{63, 63}, Case{64, 64}, Case{100, 64}}) {
    QString tip;
    for (int i = 0; i < c.length; ++i) tip += QChar('a' + i % 26);
    ASSERT_EQ(add(tip), platform::S_OK);
    const auto e = ours();
    ASSERT_EQ(e.size(), 1u) << c.length;
    EXPECT_EQ(e[0].tip, tip.left(c.shown)) << c.length;
    ASSERT_EQ(remove(), platform::S_OK);
    EXPECT_TRUE(ours().empty());
  }
}

TEST_F(TrayTest, ADoubleByteCodePageFitsFewerCharacters) {
  qputenv("AMPELOR_ACP", "936");
  const QString chinese = QString::fromUtf8("电线截面计算器");  // 7 characters, 14 bytes
  struct Case {
    int repeat;
    int shown;
  };
  // 28 characters are 56 bytes and fit with their zero; 35 are 70 bytes and keep 32.
  for (const Case c : {Case{4, 28}, Case{5, 32}}) {
    const QString tip = chinese.repeated(c.repeat);
    ASSERT_EQ(add(tip), platform::S_OK);
    const auto e = ours();
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].tip, tip.left(c.shown)) << c.repeat;
    ASSERT_EQ(remove(), platform::S_OK);
  }
}

TEST_F(TrayTest, RefusalsAreNotReported) {
  // Remove without an add: the record is all zero and matches nothing.
  EXPECT_EQ(remove(), platform::S_OK);
  ASSERT_EQ(add("first"), platform::S_OK);
  // The same window and identifier again: refused, the first tooltip stays.
  EXPECT_EQ(add("second"), platform::S_OK);
  auto e = ours();
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0].tip, "first");
  EXPECT_EQ(remove(), platform::S_OK);
  EXPECT_TRUE(ours().empty());
  EXPECT_EQ(remove(), platform::S_OK) << "a second remove does nothing";
  EXPECT_TRUE(ours().empty());
}

TEST_F(TrayTest, AHostWithoutAnIconFailsBeforeTheShellWithTheWindowAlreadyRecorded) {
  ASSERT_EQ(add("shown"), platform::S_OK);
  forms::Form other(QStringLiteral("OtherHost"));
  auto iconless = FakeHost::Create(&other, {"hWnd"});
  HRESULT code = 0;
  EXPECT_EQ(add("never", iconless.get(), &code), platform::DISP_E_EXCEPTION);
  EXPECT_EQ(code, platform::CTL_E_OBJECTDOESNTSUPPORT);
  // The record now names the other window with the first icon: removing matches nothing.
  EXPECT_EQ(remove(), platform::S_OK);
  EXPECT_EQ(ours().size(), 1u);
}

// No host at all: reading its window fails as reading a member of Nothing does, with "Object
// variable not set" (91), and the shell is not called.
TEST_F(TrayTest, AddForNoHostFailsWithObjectVariableNotSetAndShowsNothing) {
  Variant f = Variant::Dispatch(com::ComPtr<com::IDispatch>());
  Variant t = Variant::Str(QStringLiteral("never"));
  HRESULT code = 0;
  EXPECT_EQ(host_->invoke(id::AddSystemTrayIcon, com::DISPATCH_METHOD, {Variant::ByRef(&f), Variant::ByRef(&t)}, &code),
            platform::DISP_E_EXCEPTION);
  EXPECT_EQ(static_cast<std::uint32_t>(code), 0x800A005Bu);
  EXPECT_TRUE(ours().empty());
}

TEST_F(TrayTest, TheEntryStaysWhenTheControlAndItsHostAreGone) {
  ASSERT_EQ(add("stays"), platform::S_OK);
  const gdi::HWND wnd = host_->form().hWnd();
  host_.reset();
  bool found = false;
  for (const auto& e : shell::TrayEntries()) found |= e.hWnd == wnd && e.tip == "stays";
  EXPECT_TRUE(found);
}

}  // namespace
