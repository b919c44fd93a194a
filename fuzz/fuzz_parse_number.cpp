// Fuzzes the number-text reader behind every box of the calculator. Besides "never crashes, never
// hangs", each input is checked against what the reader promises:
//  - blanks, tabs and line feeds are ignored wherever they stand, so inserting one anywhere
//    changes nothing, and
//  - the result is the correctly rounded value of the leading number, always finite: the
//    independent reading below (strip those blanks, take the longest leading number, let the C
//    library convert it) must agree to the last bit.
#include <engine/number_text.h>

#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

bool Blank(char c) { return c == ' ' || c == '\t' || c == '\n'; }
bool Digit(char c) { return c >= '0' && c <= '9'; }

// The leading number by the rule, converted by strtod (the C locale reads "." as the point).
double Reference(std::string_view text) {
  std::string s;
  for (char c : text)
    if (!Blank(c)) s += c;
  std::size_t i = 0, n = s.size();
  if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < n && Digit(s[i])) ++i, ++digits;
  if (i < n && s[i] == '.') {
    ++i;
    while (i < n && Digit(s[i])) ++i, ++digits;
  }
  if (digits == 0) return 0.0;
  std::size_t end = i;
  if (i < n && (s[i] == 'e' || s[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < n && (s[j] == '+' || s[j] == '-')) ++j;
    std::size_t expDigits = 0;
    while (j < n && Digit(s[j])) ++j, ++expDigits;
    if (expDigits) end = j;
  }
  const std::string number = s.substr(0, end);
  double v = std::strtod(number.c_str(), nullptr);
  if (std::isinf(v)) v = v > 0 ? DBL_MAX : -DBL_MAX;
  return v;
}

bool Agree(double got, double want) {
  if (got == want) return true;
  // A value too small for a normal double may read as 0 ("too small to tell from zero").
  return std::fabs(want) < DBL_MIN && got == 0.0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::setlocale(LC_ALL, "C");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte chooses where a blank is inserted for the second check.
  const std::size_t at = data[0] % size;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);

  const double got = ampelor::ParseNumber(text);
  if (!std::isfinite(got)) std::abort();
  if (!Agree(got, Reference(text))) std::abort();

  std::string spaced(text);
  const char blanks[] = {' ', '\t', '\n'};
  spaced.insert(std::min(at, spaced.size()), 1, blanks[data[0] % 3]);
  const double again = ampelor::ParseNumber(spaced);
  if (!(again == got || (std::isnan(again) && std::isnan(got)))) std::abort();
  return 0;
}
