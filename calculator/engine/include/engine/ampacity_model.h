// The calculation engine of Ampelor: relates the cross-section of a run of insulated building wire,
// its safe continuous current and its long-term load, under correction factors for material,
// insulation, laying, wires per conduit, supply and power factor. Texts in, texts out; no UI.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ampelor {

enum class Insulation { Plastic, Rubber };
enum class Laying { PlasticConduit, IronConduit, InAir };

// The selections a conversion reads at the moment it runs. Insulation and wire count are not
// here: they reach the model only when the user picks them (SetInsulation, SetWireCount).
struct CalcOptions {
  bool copper = false;                    // aluminium otherwise
  Laying laying = Laying::PlasticConduit;
  bool supply220 = true;                  // 380 V three-phase otherwise
};

// The model's stored factors, all single precision.
struct ModelFactors {
  float kInsulation = 1.0f;
  float kWires = 1.0f;
  float kMaterial = 1.0f;
  float kLaying = 1.0f;
  float powerFactor = 0.85f;
};

// Section -> current. No current text means the section is too large (200 mm² or more): the
// window then shows its message and keeps the current box as it was.
struct SectionResult {
  std::string temperature;             // always "25"
  std::optional<std::string> current;
  bool TooLarge() const { return !current.has_value(); }
};

// Current -> section. cappedCurrent is set when the current was beyond what the largest section
// carries; it replaces the text of the current box.
struct CurrentResult {
  std::string temperature;
  std::optional<std::string> cappedCurrent;
  std::string section;
};

// Load -> section, with the current derived from the load. cappedLoad replaces the text of the
// load box when the load was beyond what the largest section carries.
struct LoadResult {
  std::string temperature;
  std::optional<std::string> cappedLoad;
  std::string section;
  std::string current;
};

class AmpacityModel {
 public:
  // The temperature every conversion reports: the curves are those at 25 °C.
  static constexpr std::string_view kTemperatureText = "25";
  // The largest normalized current: what 150 mm², the largest section of the list, carries.
  static constexpr float kMaxNormalizedCurrent = 265.0f;
  // The section given where the middle curve has no point for the current asked (see .cpp).
  static constexpr double kNoRootSection = 35.0;

  void SetInsulation(Insulation kind);
  // n is 2, 3 or 4; anything else throws std::invalid_argument and changes nothing.
  void SetWireCount(int n);
  // Clamps the power-factor box's text into [0.5, 1] and takes its value. Returns the text to write
  // back into the box when the clamp changed it ("1", "0.5"), nothing otherwise.
  std::optional<std::string> SetPowerFactor(std::string_view text);
  // What choosing aluminium or plastic conduit does to the stored factors.
  void ResetMaterialFactor() { f_.kMaterial = 1.0f; }
  void ResetLayingFactor() { f_.kLaying = 1.0f; }

  // The conversions. A negative number in any box reads as 0 (no section, current or load is
  // below zero). Each runs to its end; none fails.
  SectionResult SectionToCurrent(std::string_view sectionText, const CalcOptions& options);
  std::string LoadFromCurrent(std::string_view currentText, const CalcOptions& options) const;
  CurrentResult CurrentToSection(std::string_view currentText, const CalcOptions& options);
  LoadResult LoadToSection(std::string_view loadText, const CalcOptions& options);

  const ModelFactors& Factors() const { return f_; }

 private:
  struct Inverse {
    double section;
    bool capped;         // the normalized current was beyond the largest and was taken as that
    float k;             // the factor product of the range that was used
    float normalized;    // the normalized current used, after any cap
  };
  // The common start: kLaying by section or by current, kWires in air, kMaterial.
  void Start(const CalcOptions& o, float layingBy, bool bySection);
  float ProductK() const;
  // The section for an actual current a, shared by the current and the load conversion.
  Inverse SectionFor(float a, const CalcOptions& o);
  ModelFactors f_;
};

// The voltage multiplier of the load: 220 for 220 V, the single-precision 658.16 for 380 V.
float VoltageMultiplier(const CalcOptions& o);

}  // namespace ampelor
