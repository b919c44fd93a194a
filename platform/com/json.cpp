/*
 * Reads JSON bytes into a tree of Value nodes and writes single strings and numbers as JSON text.
 * Parsing is by recursive descent: Any looks at the next byte and hands over to the reader for
 * that kind, and the object and array readers call Any again one level deeper. They share one
 * cursor, which each reader leaves just past what it took. The first error throws ParseError with
 * the cursor's offset, so no partial tree comes back. Quote and Number make single tokens, and
 * their caller writes the punctuation around them.
 */
#include "json.h"

#include <QStringDecoder>

#include <charconv>
#include <cmath>
#include <string>

namespace platform::com::json {

Value::Value() = default;
Value::~Value() = default;
Value::Value(const Value&) = default;
Value::Value(Value&&) noexcept = default;
Value& Value::operator=(const Value&) = default;
Value& Value::operator=(Value&&) noexcept = default;

namespace {

// Bounds the recursion, so that deep nesting cannot exhaust the stack. The outermost value has
// depth 0: a value inside 128 containers passes, one inside 129 is refused.
constexpr int kMaxDepth = 128;

class Parser {
 public:
  // Keeps pointers into the array without a copy, so the array has to outlive the parser.
  explicit Parser(const QByteArray& d) : p_(d.constData()), b_(d.constData()), e_(d.constData() + d.size()) {}

  Value Document() {
    SkipBlanks();
    Value v = Any(0);
    SkipBlanks();
    if (p_ != e_) Fail("unexpected text after the value");
    return v;
  }

 private:
  [[noreturn]] void Fail(const std::string& what) {
    throw ParseError(static_cast<std::size_t>(p_ - b_), what);
  }
  void SkipBlanks() {
    while (p_ != e_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == '\r')) ++p_;
  }
  // The cursor moves only on a full match. After "trux" it still stands on the "t", and the error
  // in Any names that place.
  bool Literal(const char* word) {
    const char* q = p_;
    for (const char* w = word; *w; ++w, ++q)
      if (q == e_ || *q != *w) return false;
    p_ = q;
    return true;
  }

  Value Any(int depth) {
    if (depth > kMaxDepth) Fail("nesting too deep");
    if (p_ == e_) Fail("a value is missing");
    Value v;
    switch (*p_) {
      case '{': return ObjectValue(depth);
      case '[': return ArrayValue(depth);
      case '"': v.kind = Value::String; v.string = StringBody(); return v;
      case 't': if (Literal("true")) { v.kind = Value::Bool; v.boolean = true; return v; } break;
      // boolean is already false by default, so only the kind is set.
      case 'f': if (Literal("false")) { v.kind = Value::Bool; return v; } break;
      case 'n': if (Literal("null")) return v; break;
      default:
        if (*p_ == '-' || (*p_ >= '0' && *p_ <= '9')) return NumberValue();
    }
    Fail("not a JSON value");
  }

  // Members are appended in file order, and a repeated name is kept as a second entry.
  Value ObjectValue(int depth) {
    Value v;
    v.kind = Value::Object;
    ++p_;
    SkipBlanks();
    // Only here may '}' come without a member before it. After a comma the loop insists on a name,
    // so {"a":1,} is refused.
    if (p_ != e_ && *p_ == '}') { ++p_; return v; }
    for (;;) {
      SkipBlanks();
      if (p_ == e_ || *p_ != '"') Fail("a member name is missing");
      QString name = StringBody();
      SkipBlanks();
      if (p_ == e_ || *p_ != ':') Fail("':' is missing");
      ++p_;
      SkipBlanks();
      Value member = Any(depth + 1);
      v.object.emplace_back(std::move(name), std::move(member));
      SkipBlanks();
      if (p_ == e_) Fail("'}' is missing");
      if (*p_ == ',') { ++p_; continue; }
      if (*p_ == '}') { ++p_; return v; }
      Fail("',' or '}' expected");
    }
  }

  Value ArrayValue(int depth) {
    Value v;
    v.kind = Value::Array;
    ++p_;
    SkipBlanks();
    if (p_ != e_ && *p_ == ']') { ++p_; return v; }
    for (;;) {
      SkipBlanks();
      // After a comma a value has to follow, so in [1,] Any meets ']' and fails.
      v.array.push_back(Any(depth + 1));
      SkipBlanks();
      if (p_ == e_) Fail("']' is missing");
      if (*p_ == ',') { ++p_; continue; }
      if (*p_ == ']') { ++p_; return v; }
      Fail("',' or ']' expected");
    }
  }

  // Expects a code point up to 0x10FFFF that is no surrogate, which StringBody sees to. For 0x20AC
  // the third branch writes E2 82 AC.
  static void PutUtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }

  std::uint32_t Hex4() {
    // One check covers all four digits, so the loop reads without testing the end again.
    if (e_ - p_ < 4) Fail("short \\u escape");
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i, ++p_) {
      char c = *p_;
      v <<= 4;
      if (c >= '0' && c <= '9') v |= c - '0';
      else if (c >= 'a' && c <= 'f') v |= c - 'a' + 10;
      else if (c >= 'A' && c <= 'F') v |= c - 'A' + 10;
      else Fail("bad \\u escape");
    }
    return v;
  }

  // Starts on the opening quote. Raw bytes and decoded escapes are gathered as UTF-8 and converted
  // once at the end, because one character may span several bytes.
  QString StringBody() {
    ++p_;  // opening quote
    std::string bytes;
    for (;;) {
      if (p_ == e_) Fail("unterminated string");
      // As a signed char, a byte from 0x80 up would be negative and be taken for a control
      // character.
      unsigned char c = static_cast<unsigned char>(*p_);
      if (c == '"') { ++p_; break; }
      if (c < 0x20) Fail("control character in a string");
      if (c != '\\') { bytes += static_cast<char>(c); ++p_; continue; }
      ++p_;
      if (p_ == e_) Fail("unterminated escape");
      char x = *p_++;
      switch (x) {
        case '"': bytes += '"'; break;
        case '\\': bytes += '\\'; break;
        case '/': bytes += '/'; break;
        case 'b': bytes += '\b'; break;
        case 'f': bytes += '\f'; break;
        case 'n': bytes += '\n'; break;
        case 'r': bytes += '\r'; break;
        case 't': bytes += '\t'; break;
        case 'u': {
          std::uint32_t cp = Hex4();
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (e_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') Fail("lone surrogate");
            p_ += 2;
            std::uint32_t lo = Hex4();
            if (lo < 0xDC00 || lo > 0xDFFF) Fail("lone surrogate");
            // Each half carries ten bits. D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200 =
            // 0x1F600.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
          } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            Fail("lone surrogate");
          }
          PutUtf8(bytes, cp);
          break;
        }
        default: Fail("unknown escape");
      }
    }
    // Stateless makes a sequence cut off at the end of the string an error instead of waiting for
    // more bytes.
    QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString s = decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    if (decode.hasError()) Fail("invalid UTF-8 in a string");
    return s;
  }

  // The grammar is checked by hand, since from_chars would also take forms JSON forbids, such as
  // leading zeros. For "01" the reader stops after the 0, and the caller refuses the 1.
  Value NumberValue() {
    const char* start = p_;
    bool plain = true;
    if (*p_ == '-') ++p_;
    if (p_ == e_) Fail("bad number");
    if (*p_ == '0') {
      ++p_;
    } else if (*p_ >= '1' && *p_ <= '9') {
      while (p_ != e_ && *p_ >= '0' && *p_ <= '9') ++p_;
    } else {
      Fail("bad number");
    }
    if (p_ != e_ && *p_ == '.') {
      plain = false;
      ++p_;
      if (p_ == e_ || !(*p_ >= '0' && *p_ <= '9')) Fail("bad number");
      while (p_ != e_ && *p_ >= '0' && *p_ <= '9') ++p_;
    }
    if (p_ != e_ && (*p_ == 'e' || *p_ == 'E')) {
      plain = false;
      ++p_;
      if (p_ != e_ && (*p_ == '+' || *p_ == '-')) ++p_;
      if (p_ == e_ || !(*p_ >= '0' && *p_ <= '9')) Fail("bad number");
      while (p_ != e_ && *p_ >= '0' && *p_ <= '9') ++p_;
    }
    Value v;
    v.kind = Value::Number;
    auto r = std::from_chars(start, p_, v.number);
    if (r.ec == std::errc::result_out_of_range || !std::isfinite(v.number)) Fail("number out of range");
    if (r.ec != std::errc()) Fail("bad number");
    if (plain) {
      // The exact integer is kept beside the double, which would round 9007199254740993 to ...992.
      // A whole number beyond 64 bits leaves integral false and has only the double.
      auto ri = std::from_chars(start, p_, v.integer);
      v.integral = ri.ec == std::errc() && ri.ptr == p_;
    }
    return v;
  }

  const char* p_;
  const char* b_;
  const char* e_;
};

}  // namespace

Value Parse(const QByteArray& data) { return Parser(data).Document(); }

QByteArray Quote(const QString& s) {
  QByteArray out;
  out.reserve(s.size() + 2);
  out += '"';
  // Works on UTF-8 bytes: those of a multi-byte character are all 0x80 or above, so none is
  // mistaken for a quote or backslash, and they go out unescaped.
  for (char c : s.toUtf8()) {
    unsigned char u = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (u < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", u);
          out += buf;
        } else {
          out += c;
        }
    }
  }
  out += '"';
  return out;
}

QByteArray Number(double v) {
  if (!std::isfinite(v)) throw std::invalid_argument("not a finite number");
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return QByteArray(buf, static_cast<qsizetype>(r.ptr - buf));
}

// Not passed on to the double version, which would write 0.1f as 0.10000000149011612 instead of
// 0.1.
QByteArray Number(float v) {
  if (!std::isfinite(v)) throw std::invalid_argument("not a finite number");
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return QByteArray(buf, static_cast<qsizetype>(r.ptr - buf));
}

}  // namespace platform::com::json
