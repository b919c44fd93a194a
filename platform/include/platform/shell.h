// The shell's notification area: the ANSI notification-icon record, Shell_NotifyIconA with add and
// delete, code-page conversion for the record's tooltip, and mouse notifications to the owner.
#pragma once

#include <platform/gdi.h>

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <vector>

namespace platform::shell {

using gdi::BOOL;
using gdi::HICON;
using gdi::HWND;

constexpr std::uint32_t NIM_ADD = 0;
constexpr std::uint32_t NIM_MODIFY = 1;
constexpr std::uint32_t NIM_DELETE = 2;
constexpr std::uint32_t NIF_MESSAGE = 1;
constexpr std::uint32_t NIF_ICON = 2;
constexpr std::uint32_t NIF_TIP = 4;
constexpr std::uint32_t WM_MOUSEMOVE = 0x200;
constexpr std::uint32_t WM_LBUTTONDOWN = 0x201;
constexpr std::uint32_t WM_LBUTTONUP = 0x202;
constexpr std::uint32_t WM_LBUTTONDBLCLK = 0x203;
constexpr std::uint32_t WM_RBUTTONDOWN = 0x204;
constexpr std::uint32_t WM_RBUTTONUP = 0x205;

// The 88-byte ANSI record, little-endian, fields back to back.
struct NOTIFYICONDATAA {
  std::uint32_t cbSize = 0;
  HWND hWnd = 0;
  std::uint32_t uID = 0;
  std::uint32_t uFlags = 0;
  std::uint32_t uCallbackMessage = 0;
  HICON hIcon = 0;
  std::array<char, 64> szTip{};
};
constexpr int kNotifyIconDataSize = 88;

QByteArray ToBytes(const NOTIFYICONDATAA& rec);                 // exactly 88 bytes
NOTIFYICONDATAA FromBytes(const QByteArray& bytes);             // needs 88 bytes, else Error

// Adds (0) or deletes (2) an entry. An add for a window and identifier already shown, and a delete
// that matches nothing, are refused (returns 0) and change nothing. Shown through the desktop's
// tray where there is one; the platform keeps the entries either way. Mouse notifications on a
// shown icon reach the owner window as uCallbackMessage with (uID, mouse message): a form takes
// message 0x200 as a MouseMove whose X carries the mouse message times the twips per pixel.
BOOL Shell_NotifyIconA(std::uint32_t message, const NOTIFYICONDATAA* data);

// Entries the platform currently keeps, for tests.
struct TrayEntry {
  HWND hWnd;
  std::uint32_t uID;
  HICON hIcon;
  QString tip;          // decoded from the record's code page, up to its first zero byte
  bool visibleInTray;   // a real tray icon exists for it
};
std::vector<TrayEntry> TrayEntries();
// Delivers a mouse message for an entry as the shell would (tests and the tray icon use it).
void SimulateTrayMouse(HWND wnd, std::uint32_t uID, std::uint32_t mouseMessage);

// The system's ANSI code page: $AMPELOR_ACP when set (a number such as 936 or 1252), else 1252.
std::uint32_t GetACP();
// Converts wide text to a code page and back; characters that do not exist become '?'.
QByteArray WideToAnsi(const QString& s, std::uint32_t codePage);
QString AnsiToWide(const QByteArray& bytes, std::uint32_t codePage);

}  // namespace platform::shell
