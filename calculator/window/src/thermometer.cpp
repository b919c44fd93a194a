#include <window/thermometer.h>

#include <engine/number_text.h>

#include <cmath>

namespace ampelor::window {
namespace {

constexpr float kTubeRight = 1575;  // drags right of the tube do nothing
constexpr float kDragTop = 930;     // nor above the scale's head
constexpr double kHottest = 50;
constexpr double kColdest = -35;

// Clears thermoWriting even if writing the box throws.
struct Writing {
  explicit Writing(bool& flag) : flag(flag) { flag = true; }
  ~Writing() { flag = false; }
  bool& flag;
};

}  // namespace

double Thermometer::TemperatureAt(float y) { return std::floor(86.4286 - 0.0225 * y + 0.5); }

float Thermometer::BarTopFor(double temperature) {
  return ToSingle(3843.53 - 44.47 * temperature);
}

void Thermometer::PlaceBar(double height) {
  bar_.SetHeight(ToSingle(height));
  // From the height as the bar stored it, so that the bottom edge stays where it is.
  bar_.SetTop(ToSingle(kBarBottom - static_cast<double>(bar_.Height())));
}

void Thermometer::Activate() { PlaceBar(kActivationHeight); }

void Thermometer::MouseMove(std::int16_t button, std::int16_t /*shift*/, float x, float y) {
  if (button != 1) return;
  if (!(x < kTubeRight && y > kDragTop && y <= kBarBottom)) return;
  if (y < kScaleTop) y = kScaleTop;
  PlaceBar(3780.0 - y + 1620);
  Writing writing(thermoWriting_);
  box_.SetText(FormatDouble(TemperatureAt(y)));
}

void Thermometer::TextChanged() {
  if (thermoWriting_) return;
  if (ParseNumber(box_.Text()) > kHottest) box_.SetText("50");
  if (ParseNumber(box_.Text()) < kColdest) box_.SetText("-35");
  PlaceBar(kBarBottom - static_cast<double>(BarTopFor(ParseNumber(box_.Text()))));
}

}  // namespace ampelor::window
