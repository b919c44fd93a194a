#include <engine/number_text.h>

#include <array>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

namespace ampelor {
namespace {

bool IsIgnored(char c) { return c == ' ' || c == '\t' || c == '\n'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Enough significant digits to decide the correct rounding of any double; the digits beyond only
// matter as "something non-zero follows", kept as one extra digit.
constexpr int kMaxDigits = 800;
// Decimal exponents beyond these put the value outside the double range whatever the digits.
constexpr std::int64_t kExponentClamp = 1'000'000'000;

constexpr std::array<double, 23> kPow10 = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                           1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                           1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Value = digits (an integer, no leading zeros) x 10^exp10, with sticky set when non-zero digits
// were dropped beyond kMaxDigits.
double Compose(bool negative, const char* digits, int count, std::int64_t exp10) {
  const double largest = std::numeric_limits<double>::max();
  // count + exp10 is the number of digits before the decimal point.
  if (count + exp10 > 310) return negative ? -largest : largest;
  if (count + exp10 < -330) return 0.0;
  double v;
  if (count <= 19 && exp10 >= -22 && exp10 <= 22) {
    std::uint64_t m = 0;
    for (int i = 0; i < count; ++i) m = m * 10 + static_cast<unsigned>(digits[i] - '0');
    if (m <= (std::uint64_t{1} << 53)) {
      // Both operands exact, one correctly rounded operation: the correctly rounded result.
      const double d = static_cast<double>(m);
      v = exp10 >= 0 ? d * kPow10[exp10] : d / kPow10[-exp10];
      return negative ? -v : v;
    }
  }
  std::array<char, kMaxDigits + 2 + 24> buf;
  char* p = buf.data();
  for (int i = 0; i < count; ++i) *p++ = digits[i];
  *p++ = 'e';
  p = std::to_chars(p, buf.data() + buf.size(), exp10).ptr;
  const auto r = std::from_chars(buf.data(), p, v);
  if (r.ec == std::errc::result_out_of_range) v = count + exp10 > 0 ? largest : 0.0;
  if (v == 0.0) return 0.0;
  return negative ? -v : v;
}

}  // namespace

double ParseNumber(std::string_view text) {
  const std::size_t n = text.size();
  std::size_t i = 0;
  auto skip = [&] {
    while (i < n && IsIgnored(text[i])) ++i;
  };
  std::array<char, kMaxDigits + 1> digits;
  int count = 0;
  bool sticky = false;
  std::int64_t exp10 = 0;
  bool anyDigit = false;

  skip();
  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  for (skip(); i < n && IsDigit(text[i]); ++i, skip()) {
    anyDigit = true;
    const char c = text[i];
    if (count == 0 && c == '0') continue;
    if (count < kMaxDigits) {
      digits[count++] = c;
    } else {
      sticky |= c != '0';
      ++exp10;
    }
  }
  if (i < n && text[i] == '.') {
    ++i;
    for (skip(); i < n && IsDigit(text[i]); ++i, skip()) {
      anyDigit = true;
      const char c = text[i];
      if (count == 0 && c == '0') {
        --exp10;
      } else if (count < kMaxDigits) {
        digits[count++] = c;
        --exp10;
      } else {
        sticky |= c != '0';
      }
    }
  }
  if (!anyDigit) return 0.0;
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    std::size_t save = i;
    ++i;
    skip();
    bool expNegative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
      expNegative = text[i] == '-';
      ++i;
    }
    std::int64_t e = 0;
    bool expDigit = false;
    for (skip(); i < n && IsDigit(text[i]); ++i, skip()) {
      expDigit = true;
      if (e < kExponentClamp) e = e * 10 + (text[i] - '0');
    }
    if (expDigit) {
      exp10 += expNegative ? -e : e;
    } else {
      i = save;  // "1e" or "1e+" is the number 1 followed by other text
    }
  }
  if (count == 0) return 0.0;
  if (sticky) {
    digits[count++] = '1';
    --exp10;
  }
  return Compose(negative, digits.data(), count, exp10);
}

double RoundTenth(double x) {
  if (!std::isfinite(x) || std::fabs(x) >= 1e15) return x;
  const double r = std::floor(x * 10 + 0.5) / 10;
  return r == 0.0 ? 0.0 : r;
}

namespace {

// "1e+15" -> "1E+15": the exponent letter the boxes have always shown.
std::string Finish(char* first, char* last) {
  for (char* p = first; p != last; ++p)
    if (*p == 'e') *p = 'E';
  return std::string(first, last);
}

template <class T>
std::string FormatWithDigits(T x, int digits) {
  if (std::isnan(x)) return "nan";
  if (std::isinf(x)) return x > 0 ? "inf" : "-inf";
  if (x == 0) return "0";
  char buf[48];
  const auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::general, digits);
  return Finish(buf, r.ptr);
}

}  // namespace

std::string FormatDouble(double x) { return FormatWithDigits(x, 15); }
std::string FormatSingle(float x) { return FormatWithDigits(x, 7); }

}  // namespace ampelor
