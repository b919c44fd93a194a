// ANSI code pages for the notification record: 1252 from its own table, 936 through the toolkit's
// converter (ICU's GBK, which is what 936 names), 65001 as UTF-8.
#include "codepage.h"

#include <platform/shell.h>

#include <QLocale>
#include <QStringDecoder>
#include <QStringEncoder>

#include <array>

namespace platform::shell {
namespace {

// 0x80..0x9F of code page 1252. The five holes (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the C1
// controls of the same number, both ways, as the system's own conversion does.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

int Cp1252Byte(char32_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return int(c);
  for (int i = 0; i < 32; ++i)
    if (kCp1252High[i] == c) return 0x80 + i;
  return -1;
}

QByteArray Cp1252FromWide(const QString& s) {
  QByteArray out;
  out.reserve(s.size());
  for (char32_t c : s.toUcs4()) {
    const int b = Cp1252Byte(c);
    out.append(b < 0 ? '?' : char(b));
  }
  return out;
}

QString Cp1252ToWide(const QByteArray& bytes) {
  QString out;
  out.reserve(bytes.size());
  for (char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    out.append(b >= 0x80 && b < 0xA0 ? QChar(kCp1252High[b - 0x80]) : QChar(b));
  }
  return out;
}

constexpr const char* kGbk = "GBK";

QByteArray GbkFromWide(const QString& s) {
  {
    QStringEncoder enc(kGbk, QStringConverter::Flag::Stateless);
    if (!enc.isValid()) throw Error(E_FAIL, "code page 936 is not available on this system");
    QByteArray all = enc(s);
    if (!enc.hasError()) return all;
  }
  // Some character has no form in 936: convert one character at a time so that each missing one
  // becomes exactly one '?'.
  QByteArray out;
  for (char32_t c : s.toUcs4()) {
    if (c < 0x80) {
      out.append(char(c));
      continue;
    }
    QStringEncoder enc(kGbk, QStringConverter::Flag::Stateless);
    const QByteArray b = enc(QString::fromUcs4(&c, 1));
    out.append(enc.hasError() || b.isEmpty() ? QByteArray("?") : b);
  }
  return out;
}

bool GbkLead(unsigned char b) { return b >= 0x81 && b <= 0xFE; }
bool GbkTrail(unsigned char b) { return b >= 0x40 && b <= 0xFE && b != 0x7F; }

QString GbkToWide(const QByteArray& bytes) {
  {
    QStringDecoder dec(kGbk, QStringConverter::Flag::Stateless);
    if (!dec.isValid()) throw Error(E_FAIL, "code page 936 is not available on this system");
    QString all = dec(bytes);
    if (!dec.hasError()) return all;
  }
  // Walk the characters ourselves: a lead byte without its trail byte, and a pair that names no
  // character, each become one '?' and decoding goes on after them.
  QString out;
  for (qsizetype i = 0; i < bytes.size();) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    qsizetype len = 1;
    if (GbkLead(b) && i + 1 < bytes.size() && GbkTrail(static_cast<unsigned char>(bytes[i + 1])))
      len = 2;
    if (b < 0x80) {
      out.append(QChar(b));
    } else {
      QStringDecoder dec(kGbk, QStringConverter::Flag::Stateless);
      const QString c = dec(bytes.mid(i, len));
      if (dec.hasError() || c.isEmpty() || c.contains(QChar::ReplacementCharacter) ||
          (len == 1 && GbkLead(b)))
        out.append(QLatin1Char('?'));
      else
        out.append(c);
    }
    i += len;
  }
  return out;
}

}  // namespace

bool IsSupportedCodePage(std::uint32_t cp) { return cp == 1252 || cp == 936 || cp == 65001; }

qsizetype CompleteCharsPrefix(const QByteArray& bytes, qsizetype limit, std::uint32_t cp) {
  limit = std::min(limit, bytes.size());
  if (cp == 936) {
    qsizetype i = 0;
    while (i < limit) {
      const auto b = static_cast<unsigned char>(bytes[i]);
      if (GbkLead(b) && i + 1 == bytes.size()) break;  // its trail byte was cut off
      const qsizetype len =
          GbkLead(b) && i + 1 < bytes.size() && GbkTrail(static_cast<unsigned char>(bytes[i + 1]))
              ? 2
              : 1;
      if (i + len > limit) break;
      i += len;
    }
    return i;
  }
  if (cp == 65001) {
    // Back off from the limit over continuation bytes to the start of the cut sequence.
    qsizetype i = limit;
    if (i == bytes.size()) return i;
    while (i > 0 && (static_cast<unsigned char>(bytes[i]) & 0xC0) == 0x80) --i;
    return i;
  }
  return limit;
}

std::uint32_t GetACP() {
  bool ok = false;
  const std::uint32_t env = qEnvironmentVariable("AMPELOR_ACP").trimmed().toUInt(&ok);
  if (ok && IsSupportedCodePage(env)) return env;
  return QLocale::system().language() == QLocale::Chinese ? 936 : 1252;
}

QByteArray WideToAnsi(const QString& s, std::uint32_t codePage) {
  switch (codePage) {
    case 1252: return Cp1252FromWide(s);
    case 936: return GbkFromWide(s);
    case 65001: return s.toUtf8();
  }
  throw Error(E_INVALIDARG, "code page " + std::to_string(codePage) + " is not supported");
}

QString AnsiToWide(const QByteArray& bytes, std::uint32_t codePage) {
  switch (codePage) {
    case 1252: return Cp1252ToWide(bytes);
    case 936: return GbkToWide(bytes);
    case 65001: return QString::fromUtf8(bytes);
  }
  throw Error(E_INVALIDARG, "code page " + std::to_string(codePage) + " is not supported");
}

}  // namespace platform::shell
