// Rounding and range checks shared by every module of the platform.
#include <platform/types.h>

#include <cmath>

namespace platform {

void ThrowOverflow(const char* what) {
  std::string text = "Overflow";
  if (what && *what) text += std::string(": ") + what;
  throw Error(CTL_E_OVERFLOW, text);
}

namespace {

// Halves go to the even neighbour, independent of the floating-point environment's mode, so
// that results never depend on what some library left in the FPU state.
double RoundHalfEven(double v) {
  double down = std::floor(v);
  double diff = v - down;
  if (diff < 0.5) return down;
  if (diff > 0.5) return down + 1.0;
  return std::fmod(down, 2.0) == 0.0 ? down : down + 1.0;
}

}  // namespace

std::int16_t RoundToInt16(double v, const char* what) {
  if (!std::isfinite(v)) ThrowOverflow(what);
  double r = RoundHalfEven(v);
  if (r < -32768.0 || r > 32767.0) ThrowOverflow(what);
  return static_cast<std::int16_t>(r);
}

std::int32_t RoundToInt32(double v, const char* what) {
  if (!std::isfinite(v)) ThrowOverflow(what);
  double r = RoundHalfEven(v);
  if (r < -2147483648.0 || r > 2147483647.0) ThrowOverflow(what);
  return static_cast<std::int32_t>(r);
}

}  // namespace platform
