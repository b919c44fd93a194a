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

// The record's tooltip field from wide text: converted to the code page and cut to 64 bytes, never
// inside a character. A double-byte character that would straddle the end is left out and the
// bytes it would have taken are zero, so the shell never sees half a character.
std::array<char, 64> TipToAnsi(const QString& tip, std::uint32_t codePage);
// The tooltip as the shell shows it: the field decoded up to its first zero byte (all 64 bytes
// when there is none), a cut character at the end left out.
QString TipFromAnsi(const std::array<char, 64>& tip, std::uint32_t codePage);

// Adds (0), modifies (1) or deletes (2) an entry, named by (hWnd, uID). An add for a window and
// identifier already shown, and a modify or delete that matches nothing, are refused (returns 0)
// and change nothing; so is a null record or another operation. uFlags says which of icon, tip and
// callback message the record carries. Shown through the desktop's tray where there is one; the
// platform keeps the entries either way. Mouse notifications on a shown icon reach the owner
// window as uCallbackMessage with (uID, mouse message): a form takes message 0x200 as a MouseMove
// whose X carries the mouse message times the twips per pixel. Call on the user-interface thread.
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
// Nothing happens for an entry that does not exist or was added without NIF_MESSAGE.
void SimulateTrayMouse(HWND wnd, std::uint32_t uID, std::uint32_t mouseMessage);

// The system's ANSI code page: $AMPELOR_ACP when it names a supported code page (936, 1252 or
// 65001), else 936 when the locale's language is Chinese, else 1252.
std::uint32_t GetACP();
// Converts wide text to a code page (1252, 936 or 65001) and back; characters that do not exist
// there become '?' (one for a character outside the basic plane), and so do bytes that name no
// character in 936. Invalid UTF-8 decodes to U+FFFD. Another code page throws Error(E_INVALIDARG).
QByteArray WideToAnsi(const QString& s, std::uint32_t codePage);
QString AnsiToWide(const QByteArray& bytes, std::uint32_t codePage);

}  // namespace platform::shell
