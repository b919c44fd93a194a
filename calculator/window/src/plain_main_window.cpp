/*
 * Runs the main window's behaviour over plain boxes, without a real user interface. The
 * constructor ties the controls' events to the behaviour; the entry methods then replay a user's
 * action as focus event, write and handler, in that order. Messages are collected in messages_
 * instead of being shown.
 */
#include <window/plain_main_window.h>

namespace ampelor::window {

const std::vector<std::string>& PlainMainWindow::SectionList() {
  // Callers match items by exact text and by position: "2.5" is index 3, while "2.50" would match
  // nothing.
  static const std::vector<std::string> list = {"1",  "1.5", "2",  "2.5", "3",  "4",  "5",
                                                "6",  "8",   "10", "16",  "20", "25", "35",
                                                "50", "70",  "95", "120", "150"};
  return list;
}

// The controls are passed by position, so Option10 has to stay between Option6 and Option7.
PlainMainWindow::PlainMainWindow()
    : behaviour(MainWindowControls{Combo1, TextA, TextW, TextTM, Text1, Option1, Option2,
                                   Option3, Option4, Option5, Option6, Option10, Option7,
                                   Option8, Option9, Option11, Option12, Shape1},
                [this](const std::string& text) { messages_.push_back(text); }) {
  // The handlers capture this, so they hold only while the window stays at its address.
  Combo1.Change = [this] { behaviour.Combo1_Change(); };
  TextA.Change = [this] { behaviour.TextA_Change(); };
  TextW.Change = [this] { behaviour.TextW_Change(); };
  TextTM.Change = [this] { behaviour.TextTM_Change(); };
  Option2.Click = [this] { behaviour.Option2_Click(); };
  Option3.Click = [this] { behaviour.Option3_Click(); };
  Option5.Click = [this] { behaviour.Option5_Click(); };
  Option7.Click = [this] { behaviour.Option7_Click(); };
  Option8.Click = [this] { behaviour.Option8_Click(); };
  Option9.Click = [this] { behaviour.Option9_Click(); };
  Option11.Click = [this] { behaviour.Option11_Click(); };
  Option12.Click = [this] { behaviour.Option12_Click(); };
  // Runs last, so that writes made during activation already find their handlers attached.
  behaviour.Form_Activate();
}

void PlainMainWindow::EnterSection(const std::string& text) {
  behaviour.Combo1_GotFocus();
  // SetText raises Change only when the text differs; entering the same text again converts
  // nothing.
  Combo1.SetText(text);
}

void PlainMainWindow::EnterCurrent(const std::string& text) {
  behaviour.TextA_GotFocus();
  TextA.SetText(text);
}

void PlainMainWindow::EnterLoad(const std::string& text) {
  behaviour.TextW_GotFocus();
  TextW.SetText(text);
}

void PlainMainWindow::Retype(Field field, const std::string& text) {
  switch (field) {
    case Field::Section:
      behaviour.Combo1_GotFocus();
      // Assign raises no Change, so the explicit call below runs the handler exactly once, even
      // for an unchanged text.
      Combo1.Assign(text);
      behaviour.Combo1_Change();
      break;
    case Field::Current:
      behaviour.TextA_GotFocus();
      TextA.Assign(text);
      behaviour.TextA_Change();
      break;
    case Field::Load:
      behaviour.TextW_GotFocus();
      TextW.Assign(text);
      behaviour.TextW_Change();
      break;
  }
}

void PlainMainWindow::PickSection(const std::string& text) {
  behaviour.Combo1_GotFocus();
  Combo1.Assign(text);
  // A choice from the list runs Click in place of Change, also when the item is already shown.
  behaviour.Combo1_Click();
}

void PlainMainWindow::EnterPowerFactor(const std::string& text) {
  Text1.SetText(text);
  // Text1 has no Change handler here; its entry takes effect through Validate.
  behaviour.Text1_Validate();
}

}  // namespace ampelor::window
