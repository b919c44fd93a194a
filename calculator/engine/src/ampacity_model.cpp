#include <engine/ampacity_model.h>
#include <engine/number_text.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace ampelor {
namespace {

// Factor constants are single precision, curve coefficients double precision.
constexpr float kCopper = 1.3f;
constexpr float kRubber = 0.94f;
constexpr float kThreeWires = 0.9f;
constexpr float kFourWires = 0.796f;
constexpr float kInAir = 1.4f;

// The curves, for aluminium in plastic conduit with two wires (the small one is 7.2 x S), and
// where each range ends.
double MiddleCurve(double s) { return -0.0658 * s * s + 4.57 * s + 8.883; }
double LargeCurve(double s) { return -0.003276 * s * s + 2.0583 * s + 29.97234; }
constexpr float kSmallSectionEnd = 2.5f;    // small curve up to and including
constexpr float kMiddleSectionEnd = 35.0f;  // middle curve below
constexpr float kLargestSection = 200.0f;   // from here on: too large
// The inverse switches curves at currents of its own, not at the curves' values at 2.5 and 35.
constexpr float kSmallCurrentEnd = 24.0f;   // up to and including
constexpr float kMiddleCurrentEnd = 93.0f;  // below

// A box holds no negative quantity; a minus sign reads as nothing there, like other stray text.
double NonNegative(double v) { return v > 0 ? v : 0.0; }

double FloorTenth(double v) { return std::floor(v * 10 + 0.5) / 10; }

}  // namespace

float VoltageMultiplier(const CalcOptions& o) { return o.supply220 ? 220.0f : 658.16f; }

void AmpacityModel::SetInsulation(Insulation kind) {
  f_.kInsulation = kind == Insulation::Rubber ? kRubber : 1.0f;
}

void AmpacityModel::SetWireCount(int n) {
  switch (n) {
    case 2: f_.kWires = 1.0f; break;
    case 3: f_.kWires = kThreeWires; break;
    case 4: f_.kWires = kFourWires; break;
    default: throw std::invalid_argument("wire count must be 2, 3 or 4");
  }
}

std::optional<std::string> AmpacityModel::SetPowerFactor(std::string_view text) {
  std::string_view box = text;
  bool rewritten = false;
  if (ParseNumber(box) > 1) {
    box = "1";
    rewritten = true;
  }
  if (ParseNumber(box) < 0.5) {
    box = "0.5";
    rewritten = true;
  }
  f_.powerFactor = ToSingle(ParseNumber(box));
  if (!rewritten) return std::nullopt;
  return std::string(box);
}

void AmpacityModel::Start(const CalcOptions& o, float by, bool bySection) {
  switch (o.laying) {
    case Laying::PlasticConduit:
      f_.kLaying = 1.0f;
      break;
    case Laying::IronConduit:
      if (bySection)
        f_.kLaying = by <= 5 ? 1.2f : by <= 25 ? 1.15f : 1.07f;
      else
        f_.kLaying = by <= 28 ? 1.2f : by <= 82 ? 1.15f : 1.07f;
      break;
    case Laying::InAir:
      f_.kLaying = kInAir;
      f_.kWires = 1.0f;  // stays so until a wire count is picked again
      break;
  }
  f_.kMaterial = o.copper ? kCopper : 1.0f;
}

float AmpacityModel::ProductK() const {
  return ToSingle(static_cast<double>(f_.kMaterial) * f_.kWires * f_.kInsulation * f_.kLaying);
}

SectionResult AmpacityModel::SectionToCurrent(std::string_view sectionText,
                                              const CalcOptions& o) {
  const float s = ToSingle(NonNegative(ParseNumber(sectionText)));
  Start(o, s, true);
  SectionResult r{std::string(kTemperatureText), std::nullopt};
  const double sd = s;
  double current;
  if (s <= kSmallSectionEnd) {
    // Thin copper carries relatively more than 1.3 times aluminium; the polynomial has no real
    // root, so the factor stays positive.
    f_.kMaterial = o.copper ? ToSingle(0.19777 * sd * sd - sd + 2.6) : 1.0f;
    current = RoundTenth(static_cast<double>(f_.kLaying) * f_.kMaterial * f_.kInsulation *
                         f_.kWires * sd * 7.2);
  } else {
    const double factors =
        static_cast<double>(f_.kLaying) * f_.kMaterial * f_.kInsulation * f_.kWires;
    if (s < kMiddleSectionEnd)
      current = RoundTenth(factors * MiddleCurve(sd));
    else if (s < kLargestSection)
      current = RoundTenth(factors * LargeCurve(sd));
    else
      return r;
  }
  r.current = FormatDouble(current);
  return r;
}

std::string AmpacityModel::LoadFromCurrent(std::string_view currentText,
                                           const CalcOptions& o) const {
  const double current = NonNegative(ParseNumber(currentText));
  double load =
      RoundTenth(static_cast<double>(VoltageMultiplier(o)) * f_.powerFactor * current);
  // Only a current beyond any sensible box gets here; show the largest number, not "inf".
  load = std::min(load, std::numeric_limits<double>::max());
  return FormatDouble(load);
}

AmpacityModel::Inverse AmpacityModel::SectionFor(float a, const CalcOptions& o) {
  const float k = ProductK();
  float normalized = ToSingle(static_cast<double>(a) / k);
  if (normalized <= kSmallCurrentEnd) {
    const float actual = ToSingle(static_cast<double>(k) * normalized);
    if (o.copper) {
      // The thin-copper factor is a law of the current the wire carries laid as the curves
      // assume (plastic conduit, plastic insulation, two wires): the section conversion's
      // factor, put in terms of that current. Taken at the current of any other laying, it
      // would rise with the current there and give ever thinner wires for more current.
      const float asLaidForTheCurves =
          ToSingle(static_cast<double>(actual) /
                   ToSingle(static_cast<double>(f_.kWires) * f_.kInsulation * f_.kLaying));
      const double ad = asLaidForTheCurves;
      f_.kMaterial = ToSingle(0.00402922 * ad * ad - 0.1915357 * ad + 3.609025);
    }
    const float k2 = ProductK();
    const float n2 = ToSingle(static_cast<double>(actual) / k2);
    return {std::floor(static_cast<double>(n2) * 10 / 7.2 + 0.5) / 10, false, k2, n2};
  }
  if (normalized < kMiddleCurrentEnd) {
    // The middle curve peaks at 88.233 A (34.73 mm²); between that and 93 A, where the large
    // range takes over, it has no section at all. Sections below 35 mm² are rated by the middle
    // curve, so none of them carries such a current; 35 mm² is the smallest that does (in iron
    // conduit only nearly: its factor goes by current here and by section when 35 is rated).
    const double arg = 4.57 * 4.57 + (8.883 - normalized) * 0.2632;
    if (arg < 0) return {kNoRootSection, false, k, normalized};
    const double root = std::sqrt(arg);
    return {std::floor((4.57 - root) * 10 / 2 / 0.0658 + 0.5) / 10, false, k, normalized};
  }
  bool capped = false;
  if (normalized > kMaxNormalizedCurrent) {
    normalized = kMaxNormalizedCurrent;
    capped = true;
  }
  const double root = std::sqrt(2.0583 * 2.0583 + (29.97234 - normalized) * 0.013104);
  return {std::floor((2.0583 - root) * 10 / 2 / 0.003276 + 0.5) / 10, capped, k, normalized};
}

CurrentResult AmpacityModel::CurrentToSection(std::string_view currentText,
                                              const CalcOptions& o) {
  const float a = ToSingle(NonNegative(ParseNumber(currentText)));
  Start(o, a, false);
  CurrentResult r{std::string(kTemperatureText), std::nullopt, {}};
  const Inverse inv = SectionFor(a, o);
  // The capped current is what the largest section carries, unrounded: K x 265 as stored.
  if (inv.capped)
    r.cappedCurrent = FormatSingle(ToSingle(static_cast<double>(inv.k) * kMaxNormalizedCurrent));
  r.section = FormatDouble(inv.section);
  return r;
}

LoadResult AmpacityModel::LoadToSection(std::string_view loadText, const CalcOptions& o) {
  const float v = VoltageMultiplier(o);
  const float w = ToSingle(NonNegative(ParseNumber(loadText)));
  const float a = ToSingle(FloorTenth(static_cast<double>(w) / f_.powerFactor / v));
  Start(o, a, false);
  LoadResult r{std::string(kTemperatureText), std::nullopt, {}, {}};
  const Inverse inv = SectionFor(a, o);
  if (inv.capped)
    r.cappedLoad = FormatDouble(FloorTenth(static_cast<double>(v) * f_.powerFactor *
                                           kMaxNormalizedCurrent * inv.k));
  r.section = FormatDouble(inv.section);
  r.current = FormatSingle(ToSingle(static_cast<double>(inv.k) * inv.normalized));
  return r;
}

}  // namespace ampelor
