// The notification-icon record: its 88-byte little-endian form and its tooltip field in the
// system's code page, for short, 63-, 64- and 100-character tooltips and double-byte text.
#include <platform/shell.h>

#include <gtest/gtest.h>

#include <ostream>

// Readable failure messages for texts.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

using namespace platform;
using namespace platform::shell;

namespace {

// The tooltip as the control lays it out: the text and one zero character, padded with spaces or
// cut to 64 characters.
QString FixedTip(const QString& text) { return (text + QChar(0)).leftJustified(64, u' ', true); }

QByteArray Field(const std::array<char, 64>& f) { return QByteArray(f.data(), int(f.size())); }

QByteArray Gbk(std::initializer_list<int> bytes) {
  QByteArray b;
  for (int v : bytes) b.append(char(v));
  return b;
}

}  // namespace

TEST(NotifyIconRecord, BytesAreLittleEndianFieldsBackToBack) {
  NOTIFYICONDATAA rec;
  rec.cbSize = 88;
  rec.hWnd = 0x01020304;
  rec.uID = 0xA1B2C3D4;
  rec.uFlags = 7;
  rec.uCallbackMessage = 0x200;
  rec.hIcon = -2;  // handles are signed 32-bit numbers: all bits survive
  rec.szTip = TipToAnsi(FixedTip("Hi"), 1252);
  const QByteArray b = ToBytes(rec);
  ASSERT_EQ(b.size(), 88);
  const QByteArray head = QByteArray::fromHex(
      "58000000" "04030201" "d4c3b2a1" "07000000" "00020000" "feffffff");
  EXPECT_EQ(b.left(24).toHex(), head.toHex());
  EXPECT_EQ(b.mid(24), QByteArray("Hi") + '\0' + QByteArray(61, ' '));

  const NOTIFYICONDATAA back = FromBytes(b);
  EXPECT_EQ(back.cbSize, 88u);
  EXPECT_EQ(back.hWnd, rec.hWnd);
  EXPECT_EQ(back.uID, rec.uID);
  EXPECT_EQ(back.uFlags, 7u);
  EXPECT_EQ(back.uCallbackMessage, 0x200u);
  EXPECT_EQ(back.hIcon, -2);
  EXPECT_EQ(back.szTip, rec.szTip);
}

TEST(NotifyIconRecord, OnlyAnEightyEightByteFormIsARecord) {
  for (int size : {0, 87, 89, 176}) {
    try {
      FromBytes(QByteArray(size, 'x'));
      ADD_FAILURE() << size << " bytes accepted";
    } catch (const Error& e) {
      EXPECT_EQ(e.code(), E_INVALIDARG);
    }
  }
}

struct TipCase {
  const char* what;
  QString text;
  std::uint32_t codePage;
  QByteArray field;   // the 64 bytes of szTip
  QString shown;      // what the shell shows
  friend void PrintTo(const TipCase& c, std::ostream* os) { *os << c.what; }
};

class TooltipField : public ::testing::TestWithParam<TipCase> {};

TEST_P(TooltipField, ConvertedAndCutToSixtyFourBytes) {
  const TipCase& c = GetParam();
  const std::array<char, 64> f = TipToAnsi(FixedTip(c.text), c.codePage);
  ASSERT_EQ(c.field.size(), 64) << "bad case";
  EXPECT_EQ(Field(f).toHex(), c.field.toHex());
  EXPECT_EQ(TipFromAnsi(f, c.codePage), c.shown);
  NOTIFYICONDATAA rec;
  rec.szTip = f;
  EXPECT_EQ(ToBytes(rec).mid(24), c.field);
}

namespace {
const QString k63 = QString(63, u'x');
const QString k64 = QString(62, u'y') + "ab";
const QString k100 = QString(70, u'z') + QString(30, u'w');
const QString kChinese = QString::fromUtf8("电线截面");               // b5e7 cfdf bdd8 c3e6
const QString k40Chinese = QString(40, QChar(0x7535));               // 电 x 40
const QString kOddChinese = "a" + QString(40, QChar(0x7535));
QByteArray Repeat(const QByteArray& b, int n) { return b.repeated(n); }
}  // namespace

INSTANTIATE_TEST_SUITE_P(
    Lengths, TooltipField,
    ::testing::Values(
        TipCase{"short", "Ampelor", 1252, QByteArray("Ampelor") + '\0' + QByteArray(56, ' '),
                "Ampelor"},
        TipCase{"empty", "", 1252, QByteArray(1, '\0') + QByteArray(63, ' '), ""},
        // 63 characters show whole: the zero fits as the 64th byte.
        TipCase{"63_chars", k63, 1252, k63.toLatin1() + '\0', k63},
        // 64 and more: the zero is cut off and the field holds 64 characters.
        TipCase{"64_chars", k64, 1252, k64.toLatin1(), k64},
        TipCase{"100_chars", k100, 1252, k100.left(64).toLatin1(), k100.left(64)},
        TipCase{"code_page_1252_high", QString::fromUtf8("Ärger €5"), 1252,
                Gbk({0xC4}) + "rger " + Gbk({0x80}) + "5" + '\0' + QByteArray(55, ' '),
                QString::fromUtf8("Ärger €5")},
        // Two bytes a character: the 64 wide characters give 68 bytes and the last spaces go.
        TipCase{"chinese_936", kChinese, 936,
                Gbk({0xB5, 0xE7, 0xCF, 0xDF, 0xBD, 0xD8, 0xC3, 0xE6}) + '\0' + QByteArray(55, ' '),
                kChinese},
        // 40 characters need 80 bytes: 32 fit, with no zero.
        TipCase{"chinese_40_chars", k40Chinese, 936, Repeat(Gbk({0xB5, 0xE7}), 32),
                k40Chinese.left(32)},
        // After one single-byte character, the 32nd double-byte one would straddle the end: it is
        // left out and its first byte is zero.
        TipCase{"chinese_cut_between_characters", kOddChinese, 936,
                "a" + Repeat(Gbk({0xB5, 0xE7}), 31) + '\0', kOddChinese.left(32)},
        // UTF-8 likewise: the 32nd two-byte character would straddle the end and is left out.
        TipCase{"utf8_cut_between_characters", "a" + QString(40, QChar(0xE4)), 65001,
                "a" + QByteArray("\xc3\xa4").repeated(31) + '\0', "a" + QString(31, QChar(0xE4))},
        TipCase{"utf8_65001", QString::fromUtf8("Zähler"), 65001,
                QByteArray("Z\xc3\xa4hler") + '\0' + QByteArray(56, ' '),
                QString::fromUtf8("Zähler")}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(TooltipField, HalfCharacterLeftByAPlainByteCopyIsNotShown) {
  // A record filled by copying the first 64 bytes of the converted text may end in a lead byte.
  std::array<char, 64> f{};
  const QByteArray bytes = "a" + QByteArray::fromHex("b5e7").repeated(32);
  std::copy_n(bytes.constData(), 64, f.begin());
  EXPECT_EQ(TipFromAnsi(f, 936), "a" + QString(31, QChar(0x7535)));
}
