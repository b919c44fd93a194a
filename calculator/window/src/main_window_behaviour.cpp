/*
 * Turns an edit of the section, current or load box into a model conversion and spreads the
 * results over the other boxes. A change handler first blocks the two boxes about to be written,
 * then its conversion reads the edited text and the options. The blocks outlast the conversion and
 * are lifted by the focus handlers, so a box's focus notice has to arrive before its edit.
 */
#include <window/main_window_behaviour.h>

#include <utility>

namespace ampelor::window {

// thermometer_ takes its references out of c_, so c_ must stay declared before it in the class.
MainWindowBehaviour::MainWindowBehaviour(const MainWindowControls& controls,
                                         MessageBoxCallback showMessage)
    : c_(controls), showMessage_(std::move(showMessage)), thermometer_(c_.TextTM, c_.Shape1) {}

CalcOptions MainWindowBehaviour::Options() const {
  CalcOptions o;
  o.copper = c_.Option1.Value();
  o.laying = c_.Option4.Value()   ? Laying::IronConduit
             : c_.Option5.Value() ? Laying::InAir
                                  : Laying::PlasticConduit;
  o.supply220 = c_.Option6.Value();
  return o;
}

// --- Section ---------------------------------------------------------------------------------

void MainWindowBehaviour::Combo1_Change() {
  if (flags_.blockSectionChange) return;
  // Set before converting: otherwise the write to TextA would synchronously start a current
  // conversion, which writes Combo1 while it is being edited.
  flags_.blockLoadChange = true;
  flags_.blockCurrentChange = true;
  SectionConversion();
}

// Shares the change handler's flag, so a list choice is ignored while blockSectionChange is still
// set from a current or load edit.
void MainWindowBehaviour::Combo1_Click() { Combo1_Change(); }

void MainWindowBehaviour::Combo1_GotFocus() { flags_.blockSectionChange = false; }

void MainWindowBehaviour::SectionConversion() {
  const SectionResult r = model_.SectionToCurrent(c_.Combo1.Text(), Options());
  c_.TextTM.SetText(r.temperature);
  if (r.current)
    c_.TextA.SetText(*r.current);
  else if (showMessage_)
    showMessage_(std::string(kTooLargeMessage));
  c_.TextW.SetText(model_.LoadFromCurrent(c_.TextA.Text(), Options()));
}

// --- Current ---------------------------------------------------------------------------------

void MainWindowBehaviour::TextA_Change() {
  if (flags_.blockCurrentChange) return;
  flags_.blockSectionChange = true;
  flags_.blockLoadChange = true;
  CurrentConversion();
}

void MainWindowBehaviour::TextA_GotFocus() { flags_.blockCurrentChange = false; }

void MainWindowBehaviour::CurrentConversion() {
  const CurrentResult r = model_.CurrentToSection(c_.TextA.Text(), Options());
  c_.TextTM.SetText(r.temperature);
  // Its own flag is clear, so this write runs the conversion again, nested, for the capped text.
  if (r.cappedCurrent) c_.TextA.SetText(*r.cappedCurrent);
  // After a cap the nested run has already filled both boxes. Combo1 still ends with the section
  // from this outer result, while the load follows the capped text now in TextA.
  c_.Combo1.SetText(r.section);
  c_.TextW.SetText(model_.LoadFromCurrent(c_.TextA.Text(), Options()));
}

// --- Load ------------------------------------------------------------------------------------

void MainWindowBehaviour::TextW_Change() {
  if (flags_.blockLoadChange) return;
  flags_.blockSectionChange = true;
  flags_.blockCurrentChange = true;
  LoadConversion();
}

void MainWindowBehaviour::TextW_GotFocus() { flags_.blockLoadChange = false; }

void MainWindowBehaviour::LoadConversion() {
  const LoadResult r = model_.LoadToSection(c_.TextW.Text(), Options());
  c_.TextTM.SetText(r.temperature);
  if (r.cappedLoad) c_.TextW.SetText(*r.cappedLoad);
  c_.Combo1.SetText(r.section);
  // Comes from r, computed before any cap, so it replaces whatever a nested run left in TextA.
  c_.TextA.SetText(r.current);
}

// --- Power factor, thermometer ----------------------------------------------------------------

void MainWindowBehaviour::Text1_Validate() {
  // No conversion runs here, so the current and load boxes keep their texts until the next edit.
  if (const auto clamped = model_.SetPowerFactor(c_.Text1.Text())) c_.Text1.SetText(*clamped);
}

void MainWindowBehaviour::TextTM_Change() { thermometer_.TextChanged(); }
void MainWindowBehaviour::Form_Activate() { thermometer_.Activate(); }
void MainWindowBehaviour::Form_MouseMove(std::int16_t button, std::int16_t shift, float x,
                                         float y) {
  thermometer_.MouseMove(button, shift, x, y);
}

// --- Options ---------------------------------------------------------------------------------

void MainWindowBehaviour::Option2_Click() { model_.ResetMaterialFactor(); }
void MainWindowBehaviour::Option3_Click() { model_.ResetLayingFactor(); }
// The model learns of the two wires through Option7's own click notice, which keeps button and
// factor in step.
void MainWindowBehaviour::Option5_Click() { c_.Option7.SetValue(true); }
void MainWindowBehaviour::Option7_Click() { model_.SetWireCount(2); }
void MainWindowBehaviour::Option8_Click() { model_.SetWireCount(3); }
void MainWindowBehaviour::Option9_Click() { model_.SetWireCount(4); }

void MainWindowBehaviour::Option11_Click() {
  // A notice arriving while the button is clear must not change the insulation.
  if (c_.Option11.Value()) model_.SetInsulation(Insulation::Plastic);
}

void MainWindowBehaviour::Option12_Click() {
  if (c_.Option12.Value()) model_.SetInsulation(Insulation::Rubber);
}

}  // namespace ampelor::window
