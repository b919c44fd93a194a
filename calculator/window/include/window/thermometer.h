// The thermometer of the main window: dragging on the window moves the red bar and writes the
// temperature into its box; a temperature written into the box moves the bar. The temperature
// enters no calculation (every conversion writes "25" back).
#pragma once

#include <window/boxes.h>

#include <cstdint>

namespace ampelor::window {

class Thermometer {
 public:
  // The bar's bottom edge (the top of the bulb) and the top of the scale, in twips of the window.
  static constexpr float kBarBottom = 5400;
  static constexpr float kScaleTop = 1620;
  // The height the box rule gives for 25 °C, as a single-precision constant.
  static constexpr float kActivationHeight = 2668.22f;

  // box: TextTM; bar: Shape1. Both must outlive the thermometer.
  Thermometer(ITextBox& box, IBar& bar) : box_(box), bar_(bar) {}

  // The window was activated: the bar goes to the 25 °C position; the box is not touched.
  void Activate();
  // A mouse move over the window's own surface (not over a child control). button is the set of
  // pressed buttons (left 1, right 2, middle 4); x, y in twips of the window's client area. Only
  // a left-button-only drag over the tube, 930 < y <= 5400 and x < 1575, takes effect.
  void MouseMove(std::int16_t button, std::int16_t shift, float x, float y);
  // The box's text changed (its change notice): clamps it to [-35, 50] (each clamp rewrites the
  // box, which raises this again, nested) and moves the bar; nothing while a drag writes the box.
  void TextChanged();

  // True only while a drag writes the box.
  bool thermoWriting() const { return thermoWriting_; }

  // The two laws, which are not exact inverses of each other.
  static double TemperatureAt(float y);        // whole degrees, from a mouse position
  static float BarTopFor(double temperature);  // single precision

 private:
  void PlaceBar(double height);
  ITextBox& box_;
  IBar& bar_;
  bool thermoWriting_ = false;
};

}  // namespace ampelor::window
