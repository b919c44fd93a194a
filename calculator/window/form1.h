// Form1, the calculator's only window: built from its design data, framed by the skin control it
// creates by class identity, and running the window's behaviour and thermometer over its widgets.
#pragma once

#include <platform/forms.h>
#include <platform/types.h>

#include <QString>

#include <memory>
#include <vector>

namespace ampelor {

class Form1 : public platform::forms::Form {
 public:
  // The skin control's LoadSkin and its close-button event, by the identifiers the control's
  // type library gives them.
  static constexpr platform::DISPID kDispidLoadSkin = 0x6003000C;
  static constexpr platform::DISPID kEventClClick = 6;
  static constexpr const char* kSkinControlName = "ctrl_SkinableForm1";

  Form1();
  ~Form1() override;

  // Builds the window from its design data (which creates ctrl_SkinableForm1 from the registry
  // and loads its stored properties) and connects every handler to its control. Throws
  // platform::Error when the design data or the skin control cannot be had.
  void LoadDesign(const QString& path);

  // True once the program was ended from inside the window (the second-copy prompt answered No,
  // or the skin's close button), with the status it ended with.
  bool Ended() const { return ended_; }
  int ExitStatus() const { return exitStatus_; }

  // One line for a person about an error that kept the window from starting, saying what to do
  // about the usual causes (Framique not registered for this user, its library file gone).
  // registerCommand is the command that would register the library, when it is known.
  static QString DescribeStartError(const platform::Error& e, const QString& registerCommand = {});

 private:
  struct Binding;

  void Form_Load();
  void ctrl_SkinableForm1_clClick();
  void EndProgram(int status);

  std::unique_ptr<Binding> binding_;
  std::vector<platform::forms::EventHandler*> boundHandlers_;
  bool ended_ = false;
  int exitStatus_ = 0;
};

}  // namespace ampelor
