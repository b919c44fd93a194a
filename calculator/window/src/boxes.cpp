/*
 * Each new text or selection is stored before its callback runs, so a handler called nested inside
 * the write already reads the new state.
 */
#include <window/boxes.h>

namespace ampelor::window {

void PlainTextBox::SetText(const std::string& text) {
  if (text == text_) return;
  text_ = text;
  if (Change) Change();
}

PlainOptionButton::PlainOptionButton(OptionGroup& group, bool selected)
    : group_(group), value_(selected) {
  group_.members_.push_back(this);
}

void PlainOptionButton::SetValue(bool value) {
  if (!value) {
    value_ = false;
    return;
  }
  for (PlainOptionButton* other : group_.members_)
    if (other != this) other->value_ = false;
  value_ = true;
  if (Click) Click();
}

}  // namespace ampelor::window
