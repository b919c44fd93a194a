// The notification area: the record's wire form, the entries the platform keeps, and the desktop
// tray icons that show them where a tray exists.
#include "codepage.h"
#include "tray_sink.h"

#include "../gdi/handle_table.h"

#include <platform/shell.h>

#include <QApplication>
#include <QIcon>
#include <QPixmap>
#include <QPointer>
#include <QSystemTrayIcon>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace platform::shell {
namespace {

void PutU32(QByteArray& out, int at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = char((v >> (8 * i)) & 0xFF);
}

std::uint32_t GetU32(const QByteArray& in, int at) {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= std::uint32_t(static_cast<unsigned char>(in[at + i])) << (8 * i);
  return v;
}

struct Entry {
  HWND hWnd = 0;
  std::uint32_t uID = 0;
  std::uint32_t uFlags = 0;
  std::uint32_t uCallbackMessage = 0;
  HICON hIcon = 0;
  QString tip;
  QPointer<QSystemTrayIcon> trayIcon;
};

struct Tray {
  std::mutex mutex;
  std::vector<Entry> entries;  // in the order they were added
  TrayMessageHandler handler;
};

Tray& State() {
  static auto* t = new Tray;  // tray icons are parented to the application and die with it
  return *t;
}

std::vector<Entry>::iterator FindEntry(Tray& t, HWND wnd, std::uint32_t uID) {
  return std::find_if(t.entries.begin(), t.entries.end(),
                      [&](const Entry& e) { return e.hWnd == wnd && e.uID == uID; });
}

void Deliver(HWND wnd, std::uint32_t uID, std::uint32_t mouseMessage) {
  Tray& t = State();
  TrayMessageHandler handler;
  std::uint32_t msg = 0;
  {
    std::lock_guard lock(t.mutex);
    auto it = FindEntry(t, wnd, uID);
    if (it == t.entries.end() || !(it->uFlags & NIF_MESSAGE)) return;
    msg = it->uCallbackMessage;
    handler = t.handler;
  }
  // Outside the lock: the owner may add or delete entries while it handles the message.
  if (handler) handler(wnd, msg, uID, mouseMessage);
}

QIcon IconOf(HICON h) {
  if (auto img = gdi::detail::ImageOfPictureHandle(h); img && !img->isNull())
    return QIcon(QPixmap::fromImage(*img));
  // The shell shows an empty place for an icon it cannot draw.
  QPixmap blank(16, 16);
  blank.fill(Qt::transparent);
  return QIcon(blank);
}

bool TrayAvailable() {
  return qobject_cast<QApplication*>(QCoreApplication::instance()) &&
         QSystemTrayIcon::isSystemTrayAvailable();
}

// Whether a tray may still come: on X a notification area can start (or restart) at any time,
// as after a login where programs start before the panel, and the toolkit embeds the icons that
// are shown then. Elsewhere only a tray that is there now shows anything.
bool TrayMayAppear() {
  return qobject_cast<QApplication*>(QCoreApplication::instance()) &&
         (QSystemTrayIcon::isSystemTrayAvailable() || QGuiApplication::platformName() == QLatin1String("xcb"));
}

// A real tray icon for an entry, when the desktop has or may get a tray. Clicks become the mouse
// messages a click on a tray icon sends: press then release; a double-click after its first
// click's pair. The toolkit reports no pointer moves over a tray icon, so no 0x200 comes from a
// real tray.
QSystemTrayIcon* ShowInTray(const Entry& e) {
  if (!TrayMayAppear()) return nullptr;
  auto* icon = new QSystemTrayIcon(IconOf(e.hIcon), qApp);
  if (e.uFlags & NIF_TIP) icon->setToolTip(e.tip);
  const HWND wnd = e.hWnd;
  const std::uint32_t uID = e.uID;
  QObject::connect(icon, &QSystemTrayIcon::activated, icon,
                   [wnd, uID](QSystemTrayIcon::ActivationReason reason) {
                     switch (reason) {
                       case QSystemTrayIcon::Trigger:
                         Deliver(wnd, uID, WM_LBUTTONDOWN);
                         Deliver(wnd, uID, WM_LBUTTONUP);
                         break;
                       case QSystemTrayIcon::DoubleClick:
                         // The second click of a double-click: its press is the double-click.
                         Deliver(wnd, uID, WM_LBUTTONDBLCLK);
                         Deliver(wnd, uID, WM_LBUTTONUP);
                         break;
                       case QSystemTrayIcon::Context:
                         Deliver(wnd, uID, WM_RBUTTONDOWN);
                         Deliver(wnd, uID, WM_RBUTTONUP);
                         break;
                       case QSystemTrayIcon::MiddleClick:
                         Deliver(wnd, uID, 0x207);  // middle button down
                         Deliver(wnd, uID, 0x208);  // and up
                         break;
                       default:
                         break;
                     }
                   });
  icon->show();
  return icon;
}

void Discard(QPointer<QSystemTrayIcon>& icon) {
  // Later, not now: the icon may be the sender of the click whose handler deleted the entry.
  if (icon) {
    icon->hide();
    icon->deleteLater();
  }
  icon.clear();
}

void ApplyRecord(Entry& e, const NOTIFYICONDATAA& d, std::uint32_t codePage) {
  e.uFlags |= d.uFlags & (NIF_MESSAGE | NIF_ICON | NIF_TIP);
  if (d.uFlags & NIF_MESSAGE) e.uCallbackMessage = d.uCallbackMessage;
  if (d.uFlags & NIF_ICON) e.hIcon = d.hIcon;
  if (d.uFlags & NIF_TIP) e.tip = TipFromAnsi(d.szTip, codePage);
}

}  // namespace

void SetTrayMessageHandler(TrayMessageHandler handler) {
  Tray& t = State();
  std::lock_guard lock(t.mutex);
  t.handler = std::move(handler);
}

QByteArray ToBytes(const NOTIFYICONDATAA& rec) {
  QByteArray out(kNotifyIconDataSize, '\0');
  PutU32(out, 0, rec.cbSize);
  PutU32(out, 4, static_cast<std::uint32_t>(rec.hWnd));
  PutU32(out, 8, rec.uID);
  PutU32(out, 12, rec.uFlags);
  PutU32(out, 16, rec.uCallbackMessage);
  PutU32(out, 20, static_cast<std::uint32_t>(rec.hIcon));
  std::memcpy(out.data() + 24, rec.szTip.data(), rec.szTip.size());
  return out;
}

NOTIFYICONDATAA FromBytes(const QByteArray& bytes) {
  if (bytes.size() != kNotifyIconDataSize)
    throw Error(E_INVALIDARG, "a notification-icon record is 88 bytes, not " +
                                  std::to_string(bytes.size()));
  NOTIFYICONDATAA rec;
  rec.cbSize = GetU32(bytes, 0);
  rec.hWnd = static_cast<HWND>(GetU32(bytes, 4));
  rec.uID = GetU32(bytes, 8);
  rec.uFlags = GetU32(bytes, 12);
  rec.uCallbackMessage = GetU32(bytes, 16);
  rec.hIcon = static_cast<HICON>(GetU32(bytes, 20));
  std::memcpy(rec.szTip.data(), bytes.constData() + 24, rec.szTip.size());
  return rec;
}

std::array<char, 64> TipToAnsi(const QString& tip, std::uint32_t codePage) {
  const QByteArray bytes = WideToAnsi(tip, codePage);
  std::array<char, 64> field{};
  const qsizetype n = CompleteCharsPrefix(bytes, qsizetype(field.size()), codePage);
  std::memcpy(field.data(), bytes.constData(), std::size_t(n));
  return field;
}

QString TipFromAnsi(const std::array<char, 64>& tip, std::uint32_t codePage) {
  const char* end = std::find(tip.begin(), tip.end(), '\0');
  const QByteArray bytes(tip.data(), end - tip.begin());
  // A field filled by a plain byte copy may end in half a character: that half is no character.
  return AnsiToWide(bytes.left(CompleteCharsPrefix(bytes, bytes.size(), codePage)), codePage);
}

BOOL Shell_NotifyIconA(std::uint32_t message, const NOTIFYICONDATAA* data) {
  if (!data) return 0;
  const std::uint32_t codePage = GetACP();
  Tray& t = State();
  QPointer<QSystemTrayIcon> gone;
  {
    std::lock_guard lock(t.mutex);
    auto it = FindEntry(t, data->hWnd, data->uID);
    switch (message) {
      case NIM_ADD: {
        if (it != t.entries.end()) return 0;  // already shown: the first entry stays as it is
        Entry e;
        e.hWnd = data->hWnd;
        e.uID = data->uID;
        ApplyRecord(e, *data, codePage);
        e.trayIcon = ShowInTray(e);
        t.entries.push_back(std::move(e));
        return 1;
      }
      case NIM_MODIFY: {
        if (it == t.entries.end()) return 0;
        ApplyRecord(*it, *data, codePage);
        if (it->trayIcon) {
          it->trayIcon->setIcon(IconOf(it->hIcon));
          it->trayIcon->setToolTip(it->uFlags & NIF_TIP ? it->tip : QString());
        }
        return 1;
      }
      case NIM_DELETE: {
        if (it == t.entries.end()) return 0;
        gone = it->trayIcon;
        t.entries.erase(it);
        break;
      }
      default:
        return 0;
    }
  }
  Discard(gone);
  return 1;
}

std::vector<TrayEntry> TrayEntries() {
  Tray& t = State();
  std::lock_guard lock(t.mutex);
  std::vector<TrayEntry> out;
  for (const Entry& e : t.entries)
    out.push_back(TrayEntry{e.hWnd, e.uID, e.hIcon, e.tip,
                            e.trayIcon && e.trayIcon->isVisible() && TrayAvailable()});
  return out;
}

void SimulateTrayMouse(HWND wnd, std::uint32_t uID, std::uint32_t mouseMessage) {
  Deliver(wnd, uID, mouseMessage);
}

}  // namespace platform::shell
