// The host's icon in the shell's notification area. The record is kept with a wide tooltip and
// converted to the shell's 88-byte ANSI form for every call, then copied back.
#include "ctrl_skinable_form.h"

#include <algorithm>
#include <cstring>

namespace framique {

using namespace platform;
namespace shell = platform::shell;

shell::NOTIFYICONDATAA ToAnsiRecord(const TrayIconRecord& r, std::uint32_t codePage) {
  shell::NOTIFYICONDATAA a;
  a.cbSize = r.cbSize;
  a.hWnd = r.hWnd;
  a.uID = r.uID;
  a.uFlags = r.uFlags;
  a.uCallbackMessage = r.uCallbackMessage;
  a.hIcon = r.hIcon;
  const QString tip(reinterpret_cast<const QChar*>(r.szTip.data()), int(r.szTip.size()));
  // Double-byte code pages need two bytes a character: what does not fit in 64 bytes is cut.
  const QByteArray bytes = shell::WideToAnsi(tip, codePage);
  std::memcpy(a.szTip.data(), bytes.constData(), std::min<size_t>(a.szTip.size(), size_t(bytes.size())));
  return a;
}

TrayIconRecord FromAnsiRecord(const shell::NOTIFYICONDATAA& a, std::uint32_t codePage) {
  TrayIconRecord r;
  r.cbSize = a.cbSize;
  r.hWnd = a.hWnd;
  r.uID = a.uID;
  r.uFlags = a.uFlags;
  r.uCallbackMessage = a.uCallbackMessage;
  r.hIcon = a.hIcon;
  const QString tip = shell::AnsiToWide(QByteArray(a.szTip.data(), int(a.szTip.size())), codePage);
  // A fixed-length text: padded with spaces when the bytes gave fewer characters.
  r.szTip.fill(u' ');
  for (int i = 0; i < std::min<int>(tip.size(), int(r.szTip.size())); ++i) r.szTip[i] = tip.at(i).unicode();
  return r;
}

void SkinableForm::CallTray(std::uint32_t message) {
  const std::uint32_t acp = shell::GetACP();
  const shell::NOTIFYICONDATAA ansi = ToAnsiRecord(v_tTrayIcon, acp);
  // A refusal (already shown, nothing to delete) is not reported.
  shell::Shell_NotifyIconA(message, &ansi);
  v_tTrayIcon = FromAnsiRecord(ansi, acp);
}

void SkinableForm::AddSystemTrayIcon(com::IDispatch* m_Form, const QString& m_Tooltip) {
  if (!m_Form) throw Error(hr(0x800A005B), "AddSystemTrayIcon: Object variable not set");
  v_tTrayIcon.hWnd = com::GetProperty(m_Form, QStringLiteral("hWnd")).toI4();
  // The icon read as a number is its default member, the handle.
  v_tTrayIcon.uID = static_cast<std::uint32_t>(com::GetProperty(m_Form, QStringLiteral("Icon")).toI4());
  v_tTrayIcon.uFlags = shell::NIF_MESSAGE | shell::NIF_ICON | shell::NIF_TIP;
  v_tTrayIcon.uCallbackMessage = shell::WM_MOUSEMOVE;
  {
    const com::Variant icon = com::GetProperty(m_Form, QStringLiteral("Icon"));
    auto d = icon.dispatch();
    if (!d) throw Error(hr(0x800A005B), "AddSystemTrayIcon: the host has no icon");
    v_tTrayIcon.hIcon = com::GetProperty(d.get(), QStringLiteral("Handle")).toI4();
  }
  // The tooltip and its terminating zero, left-aligned in 64 characters.
  const QString tip = (m_Tooltip + QChar(0)).leftJustified(64, QLatin1Char(' '), true);
  for (int i = 0; i < 64; ++i) v_tTrayIcon.szTip[i] = tip.at(i).unicode();
  v_tTrayIcon.cbSize = shell::kNotifyIconDataSize;
  CallTray(shell::NIM_ADD);
}

void SkinableForm::RemoveSystemTrayIcon(com::IDispatch*) {
  // The window and identifier of the last add decide which entry goes.
  CallTray(shell::NIM_DELETE);
}

}  // namespace framique
