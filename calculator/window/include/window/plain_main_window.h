// The main window without widgets: plain boxes with the window's design-time texts and selections,
// wired to MainWindowBehaviour exactly as Form1 wires its widgets. The ampacity command replays
// sessions on it, and the behaviour's tests drive it as a user would.
#pragma once

#include <window/boxes.h>
#include <window/main_window_behaviour.h>

#include <string>
#include <vector>

namespace ampelor::window {

class PlainMainWindow {
 public:
  // The section box's list, in its order.
  static const std::vector<std::string>& SectionList();

  PlainMainWindow();
  PlainMainWindow(const PlainMainWindow&) = delete;
  PlainMainWindow& operator=(const PlainMainWindow&) = delete;

  // What a user does. Each runs the handlers a real window would run, in the same order.
  // Clicks into the box (its GotFocus) and replaces its whole text (its Change, when different).
  void EnterSection(const std::string& text);
  void EnterCurrent(const std::string& text);
  void EnterLoad(const std::string& text);
  // Types the text afresh: the box's change notice fires even when the box held that text already,
  // as it does for a user who clears the box and types the text again.
  enum class Field { Section, Current, Load };
  void Retype(Field field, const std::string& text);
  // Chooses an item of the section list: the box takes the text and its Click runs the
  // conversion, even when the box held that text already.
  void PickSection(const std::string& text);
  // Types into the power-factor box and leaves it (its Validate).
  void EnterPowerFactor(const std::string& text);
  // Clicks an option button.
  void Click(PlainOptionButton& option) { option.SetValue(true); }

  // Messages shown so far, oldest first.
  const std::vector<std::string>& Messages() const { return messages_; }

  PlainTextBox Combo1{"2.5"}, TextA, TextW, TextTM{"25"}, Text1{"0.85"};
  OptionGroup Frame1, Frame2, Frame3, Frame4, Frame6;
  PlainOptionButton Option1{Frame1}, Option2{Frame1, true};
  PlainOptionButton Option3{Frame2, true}, Option4{Frame2}, Option5{Frame2};
  PlainOptionButton Option7{Frame3, true}, Option8{Frame3}, Option9{Frame3};
  PlainOptionButton Option6{Frame4, true}, Option10{Frame4};
  PlainOptionButton Option11{Frame6, true}, Option12{Frame6};
  PlainBar Shape1;

 private:
  std::vector<std::string> messages_;

 public:
  // Declared last: it is built over the boxes above.
  MainWindowBehaviour behaviour;
};

}  // namespace ampelor::window
