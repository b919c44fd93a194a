// The main window's behaviour, written once: which conversion each event runs, the three guard
// flags, the order in which results are written into the boxes, the option handlers, the
// power-factor box and the thermometer. Form1 binds it to real widgets; the ampacity command's
// session binds it to plain boxes (PlainMainWindow). Standard C++ and the engine only.
//
// Binding it, in short:
//   1. Give it a reference to each control through MainWindowControls (adapters over the widgets
//      that keep the contracts of window/boxes.h), and a callback that shows a message box with one
//      OK button and the program's title. Create it in the window's Load handler, after LoadSkin:
//      creating it creates the window's AmpacityModel.
//   2. Route each event to the method of the same name (the table below); events without a
//      method have no handler. Nothing else is needed: the behaviour reads the option buttons
//      itself when a conversion runs.
//
//   Combo1   Change -> Combo1_Change   Click (list choice) -> Combo1_Click   GotFocus -> Combo1_GotFocus
//   TextA    Change -> TextA_Change    GotFocus -> TextA_GotFocus
//   TextW    Change -> TextW_Change    GotFocus -> TextW_GotFocus
//   Text1    Validate (focus leaves) -> Text1_Validate
//   TextTM   Change -> TextTM_Change
//   Form1    Activate -> Form_Activate   MouseMove(button, shift, x, y) -> Form_MouseMove
//   Option2, Option3, Option5, Option7, Option8, Option9, Option11, Option12   Click -> OptionN_Click
//   (Option1, Option4, Option6, Option10 have no handler: the next conversion reads them.)
//
// Re-entrancy is expected and safe: a handler writes boxes, whose change notices call back into
// other handlers synchronously, nested. That is how the guard flags and the nested re-run after a
// cap work; a binding must not defer or queue these notices.
#pragma once

#include <engine/ampacity_model.h>
#include <window/boxes.h>
#include <window/thermometer.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace ampelor::window {

// The window's controls, by their designer names. Every reference must outlive the behaviour.
struct MainWindowControls {
  ITextBox& Combo1;  // section (mm²): editable text with the list of sections
  ITextBox& TextA;   // safe current (A)
  ITextBox& TextW;   // long-term load (W)
  ITextBox& TextTM;  // temperature (°C), read-only for the user
  ITextBox& Text1;   // power factor
  IOptionButton& Option1;   // copper        } conductor (Frame1)
  IOptionButton& Option2;   // aluminium     }
  IOptionButton& Option3;   // plastic conduit } laying (Frame2)
  IOptionButton& Option4;   // iron conduit    }
  IOptionButton& Option5;   // in air          }
  IOptionButton& Option6;   // 220 V  } supply (Frame4)
  IOptionButton& Option10;  // 380 V  }
  IOptionButton& Option7;   // 2 wires } wires in one conduit (Frame3)
  IOptionButton& Option8;   // 3 wires }
  IOptionButton& Option9;   // 4 wires }
  IOptionButton& Option11;  // plastic insulation } insulation (Frame6)
  IOptionButton& Option12;  // rubber insulation  }
  IBar& Shape1;             // the thermometer's bar
};

// While a flag is set, changes of its box run no conversion. A conversion sets the flags of the
// two boxes it writes, never its own; a box receiving the focus clears its own flag.
struct GuardFlags {
  bool blockSectionChange = false;  // Combo1
  bool blockCurrentChange = false;  // TextA
  bool blockLoadChange = false;     // TextW
};

// Shows a modal message box with one OK button and the program's title, and returns once it is
// closed.
using MessageBoxCallback = std::function<void(const std::string& text)>;

class MainWindowBehaviour {
 public:
  // The one user error: a section of 200 mm² or more.
  static constexpr std::string_view kTooLargeMessage = "不能选择太大电线";

  MainWindowBehaviour(const MainWindowControls& controls, MessageBoxCallback showMessage);
  MainWindowBehaviour(const MainWindowBehaviour&) = delete;
  MainWindowBehaviour& operator=(const MainWindowBehaviour&) = delete;

  // Section box: a typed change and a list choice do the same. Unless blocked, sets the current
  // and load flags and runs the section conversion: "25" into TextTM, the current into TextA (or,
  // for a section too large, the message, TextA keeping its text), then the load computed from
  // whatever TextA now holds into TextW.
  void Combo1_Change();
  void Combo1_Click();
  void Combo1_GotFocus();

  // Current box. Unless blocked, sets the section and load flags and runs the current conversion:
  // "25" into TextTM, a capped current (if the current was beyond what 150 mm² carries) into TextA,
  // which runs this conversion once more, nested, for the capped text; then the section into
  // Combo1 and the load from TextA's text into TextW.
  void TextA_Change();
  void TextA_GotFocus();

  // Load box. Unless blocked, sets the section and current flags and runs the load conversion:
  // "25" into TextTM, a capped load into TextW (nested re-run, as above), the section into Combo1,
  // the current into TextA.
  void TextW_Change();
  void TextW_GotFocus();

  // The focus leaves the power-factor box: its text is clamped into [0.5, 1] ("1.5" becomes "1",
  // "abc" becomes "0.5"), written back when that changed it, and becomes the power factor.
  void Text1_Validate();

  // The thermometer.
  void TextTM_Change();
  void Form_Activate();
  void Form_MouseMove(std::int16_t button, std::int16_t shift, float x, float y);

  // Options. Choosing one computes nothing; the boxes keep their texts until the next edit.
  void Option2_Click();   // aluminium: the material factor back to 1.0
  void Option3_Click();   // plastic conduit: the laying factor back to 1.0
  void Option5_Click();   // in air: also selects 2 wires (Option7, whose Click follows)
  void Option7_Click();   // 2 wires: 1.0
  void Option8_Click();   // 3 wires: 0.9
  void Option9_Click();   // 4 wires: 0.796
  void Option11_Click();  // plastic insulation, if now selected: 1.0
  void Option12_Click();  // rubber insulation, if now selected: 0.94

  // The selections as the option buttons show them now.
  CalcOptions Options() const;
  const GuardFlags& Flags() const { return flags_; }
  const AmpacityModel& Model() const { return model_; }
  const Thermometer& Thermo() const { return thermometer_; }

 private:
  void SectionConversion();
  void CurrentConversion();
  void LoadConversion();

  MainWindowControls c_;
  MessageBoxCallback showMessage_;
  AmpacityModel model_;
  GuardFlags flags_;
  Thermometer thermometer_;
};

}  // namespace ampelor::window
