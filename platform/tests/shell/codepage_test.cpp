// Code pages: the system's ANSI code page and conversion both ways for 1252, 936 and 65001.
#include <platform/shell.h>

#include <QCoreApplication>
#include <QLocale>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <ostream>

// Readable failure messages for texts.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

#include <cstdlib>
#include <optional>

using namespace platform;
using namespace platform::shell;

namespace {

// Sets or clears an environment variable for one test and puts it back afterwards.
class ScopedEnv {
 public:
  // The old value is saved only when the variable was set, because qgetenv gives an empty array
  // both for an unset variable and for an empty one. An empty old_ therefore means the destructor
  // has to unset the variable again.
  ScopedEnv(const char* name, std::optional<QByteArray> value) : name_(name) {
    if (qEnvironmentVariableIsSet(name)) old_ = qgetenv(name);
    if (value)
      qputenv(name, *value);
    else
      qunsetenv(name);
  }
  ~ScopedEnv() {
    if (old_)
      qputenv(name_, *old_);
    else
      qunsetenv(name_);
  }

 private:
  // Only the pointer is stored and the destructor reads it again, so the name must outlive the
  // object, as a string literal does.
  const char* name_;
  std::optional<QByteArray> old_;
};

QByteArray Bytes(std::initializer_list<int> v) {
  QByteArray b;
  for (int x : v) b.append(char(x));
  return b;
}

}  // namespace

TEST(AnsiCodePage, TakenFromTheEnvironmentWhenItNamesASupportedOne) {
  struct Case { std::optional<QByteArray> env; std::uint32_t expected; };
  // Without a usable setting the locale decides; this test process runs in a non-Chinese one.
  const std::uint32_t fallback = QLocale::system().language() == QLocale::Chinese ? 936 : 1252;
  // Spaces around the number are accepted, so " 936 " gives 936. A prefix as in cp936, an
  // unsupported page such as 437, an empty text and an unset variable all leave the choice to the
  // locale.
  const Case cases[] = {
      {"936", 936}, {"1252", 1252}, {"65001", 65001}, {" 936 ", 936},
      {"437", fallback}, {"cp936", fallback}, {"", fallback}, {std::nullopt, fallback},
  };
  for (const Case& c : cases) {
    // Living inside the loop body, the guard restores the variable before the next case sets it.
    // GetACP has to follow each change within one process for these cases to pass.
    ScopedEnv env("AMPELOR_ACP", c.env);
    EXPECT_EQ(GetACP(), c.expected) << (c.env ? c.env->constData() : "(unset)");
  }
}

// The program prints the code page it sees when started with SHELL_TEST_PRINT_ACP (see main).
TEST(AnsiCodePage, ChineseLocaleMeans936) {
  struct Case { const char* lang; std::uint32_t expected; };
  for (const Case& c : {Case{"zh_CN.UTF-8", 936}, Case{"zh_TW.UTF-8", 936},
                        Case{"de_DE.UTF-8", 1252}, Case{"C", 1252}}) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // AMPELOR_ACP has to go because a usable value in it wins over the locale under test. The
    // locale variables go so that values inherited from this process cannot disturb the case.
    for (const char* v : {"LC_ALL", "LC_MESSAGES", "LC_NUMERIC", "LC_CTYPE", "LANGUAGE",
                          "AMPELOR_ACP"})
      env.remove(v);
    env.insert("LANG", c.lang);
    env.insert("LC_ALL", c.lang);
    // Without this variable the child would run the whole test program, this test included, and
    // start children of its own.
    env.insert("SHELL_TEST_PRINT_ACP", "1");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    QProcess child;
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {});
    ASSERT_TRUE(child.waitForFinished(30000));
    const QByteArray out = child.readAllStandardOutput();
    EXPECT_TRUE(out.contains("ACP=" + QByteArray::number(c.expected))) << c.lang << ": " << out.constData();
  }
}

struct ConvCase {
  const char* what;
  std::uint32_t codePage;
  QString wide;
  QByteArray ansi;
  friend void PrintTo(const ConvCase& c, std::ostream* os) { *os << c.what; }
};

class RoundTrip : public ::testing::TestWithParam<ConvCase> {};

TEST_P(RoundTrip, ConvertsBothWays) {
  const ConvCase& c = GetParam();
  EXPECT_EQ(WideToAnsi(c.wide, c.codePage).toHex(), c.ansi.toHex());
  EXPECT_EQ(AnsiToWide(c.ansi, c.codePage), c.wide);
}

// The last argument names each test after its what text, so these texts must be unique and hold
// only letters, digits and underscores. In mixed_936 both widths stand side by side: é becomes A8
// A6, while the euro sign is the single byte 80.
INSTANTIATE_TEST_SUITE_P(
    Pages, RoundTrip,
    ::testing::Values(
        ConvCase{"ascii_1252", 1252, "Ampelor 2.0", "Ampelor 2.0"},
        ConvCase{"latin_1252", 1252, QString::fromUtf8("é ÿ"), Bytes({0xE9, 0x20, 0xFF})},
        // 0x80..0x9F are not Latin-1 in 1252.
        ConvCase{"windows_range_1252", 1252, QString::fromUtf8("€‚ƒ„…†‡ˆ‰Š‹ŒŽ‘’“”•–—˜™š›œžŸ"),
                 Bytes({0x80, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8A, 0x8B, 0x8C,
                        0x8E, 0x91, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9A, 0x9B,
                        0x9C, 0x9E, 0x9F})},
        ConvCase{"holes_1252", 1252, QString(QChar(0x81)) + QChar(0x8D) + QChar(0x9D),
                 Bytes({0x81, 0x8D, 0x9D})},
        ConvCase{"chinese_936", 936, QString::fromUtf8("中文电线"),
                 Bytes({0xD6, 0xD0, 0xCE, 0xC4, 0xB5, 0xE7, 0xCF, 0xDF})},
        ConvCase{"mixed_936", 936, QString::fromUtf8("截面mm2:é€"),
                 Bytes({0xBD, 0xD8, 0xC3, 0xE6, 'm', 'm', '2', ':', 0xA8, 0xA6, 0x80})},
        ConvCase{"utf8_65001", 65001, QString::fromUtf8("电 ä €"),
                 QByteArray("\xe7\x94\xb5 \xc3\xa4 \xe2\x82\xac")}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(CodePageConversion, MissingCharactersBecomeQuestionMarks) {
  struct Case { std::uint32_t cp; QString wide; QByteArray ansi; };
  // The mark takes the place of the missing character and the neighbours keep their bytes: 936 has
  // no ä, so the third case gives D6 D0 3F CE C4.
  const Case cases[] = {
      {1252, QString::fromUtf8("a中b"), "a?b"},
      {1252, QString::fromUtf8("x😀y"), "x?y"},   // one mark for a character outside the basic plane
      {936, QString::fromUtf8("中ä文"), Bytes({0xD6, 0xD0, '?', 0xCE, 0xC4})},
      {936, QString::fromUtf8("😀"), "?"},
  };
  for (const Case& c : cases) EXPECT_EQ(WideToAnsi(c.wide, c.cp).toHex(), c.ansi.toHex()) << c.cp;
}

TEST(CodePageConversion, BrokenDoubleByteTextDecodesWithoutLosingTheRest) {
  struct Case { QByteArray ansi; QString wide; };
  // In the second case D6 needs a trail byte, but 0x20 cannot be one. D6 alone becomes a question
  // mark, the space is kept, and CE C4 still decodes as 文.
  const Case cases[] = {
      {Bytes({'a', 0xD6}), "a?"},                                   // lead byte at the end
      {Bytes({0xD6, 0x20, 0xCE, 0xC4}), QString::fromUtf8("? 文")},  // lead byte without trail
      {Bytes({'x', 0xD6, 0xD0, 0xD6}), QString::fromUtf8("x中?")},
  };
  for (const Case& c : cases) EXPECT_EQ(AnsiToWide(c.ansi, 936), c.wide) << c.ansi.toHex().constData();
}

TEST(CodePageConversion, UnsupportedCodePageIsAnError) {
  // Zero is refused like the other numbers here, so a caller who wants the system's page has to
  // pass the result of GetACP.
  for (std::uint32_t cp : {0u, 437u, 950u, 1200u}) {
    EXPECT_THROW(WideToAnsi("x", cp), Error) << cp;
    EXPECT_THROW(AnsiToWide("x", cp), Error) << cp;
  }
}
