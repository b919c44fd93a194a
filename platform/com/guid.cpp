// GUID text forms and the identifiers of the standard interfaces.
#include <platform/com.h>

namespace platform::com {

// QueryInterface compares these values whole, so one wrong digit makes an interface impossible to
// find. The arguments stand in the order of the text form: IID_IDispatch prints as
// {00020400-0000-0000-C000-000000000046}.
const IID IID_IUnknown = MakeGuid(0x00000000, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);
const IID IID_IDispatch = MakeGuid(0x00020400, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);
const IID IID_IClassFactory = MakeGuid(0x00000001, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);
// This one, IID_IConnectionPoint and IID_IOleControl differ only in the last digit of the first
// field: 4, 6 and 8.
const IID IID_IConnectionPointContainer = MakeGuid(0xB196B284, 0xBAB4, 0x101A, 0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07);
const IID IID_IConnectionPoint = MakeGuid(0xB196B286, 0xBAB4, 0x101A, 0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07);
const IID IID_IPropertyNotifySink = MakeGuid(0x9BFBBC02, 0xEFF1, 0x101A, 0x84, 0xED, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07);
const IID IID_IPropertyBag = MakeGuid(0x55272A00, 0x42CB, 0x11CE, 0x81, 0x35, 0x00, 0xAA, 0x00, 0x4B, 0xB8, 0x51);
const IID IID_IPersistPropertyBag = MakeGuid(0x37D84F60, 0x42CB, 0x11CE, 0x81, 0x35, 0x00, 0xAA, 0x00, 0x4B, 0xB8, 0x51);
const IID IID_IOleControl = MakeGuid(0xB196B288, 0xBAB4, 0x101A, 0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07);

QString GuidToString(const GUID& g) {
  // The text takes 38 characters and a terminator, 39 bytes in all. Fixed widths keep leading
  // zeros, which GuidFromString depends on.
  char buf[40];
  std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1,
                g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4],
                g.Data4[5], g.Data4[6], g.Data4[7]);
  return QString::fromLatin1(buf);
}

std::optional<GUID> GuidFromString(const QString& s) {
  // {8-4-4-4-12}: 38 characters exactly, hex digits everywhere but the braces and dashes.
  if (s.size() != 38 || s[0] != u'{' || s[37] != u'}') return std::nullopt;
  std::uint8_t bytes[16];
  int n = 0;
  // The first digit of a byte waits here, and -1 means none is waiting. For "C0" it holds 12, then
  // 12 * 16 + 0 stores 192.
  int half = -1;
  for (int i = 1; i < 37; ++i) {
    QChar c = s[i];
    // The 36 characters inside the braces less 4 dashes leave 32 digits, which fill the 16 bytes
    // exactly. Each dash falls between whole bytes, so no half is pending there.
    bool dash = (i == 9 || i == 14 || i == 19 || i == 24);
    if (dash) {
      if (c != u'-') return std::nullopt;
      continue;
    }
    int d;
    char16_t u = c.unicode();
    if (u >= '0' && u <= '9') d = u - '0';
    else if (u >= 'a' && u <= 'f') d = u - 'a' + 10;
    else if (u >= 'A' && u <= 'F') d = u - 'A' + 10;
    else return std::nullopt;
    if (half < 0) {
      half = d;
    } else {
      bytes[n++] = static_cast<std::uint8_t>(half * 16 + d);
      half = -1;
    }
  }
  GUID g;
  // The text gives the high byte first; shifting makes the result independent of the machine's
  // byte order.
  g.Data1 = (std::uint32_t(bytes[0]) << 24) | (std::uint32_t(bytes[1]) << 16) |
            (std::uint32_t(bytes[2]) << 8) | bytes[3];
  g.Data2 = static_cast<std::uint16_t>((bytes[4] << 8) | bytes[5]);
  g.Data3 = static_cast<std::uint16_t>((bytes[6] << 8) | bytes[7]);
  for (int i = 0; i < 8; ++i) g.Data4[i] = bytes[8 + i];
  return g;
}

}  // namespace platform::com
