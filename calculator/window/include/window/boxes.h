// The few things the main window's behaviour needs of its controls: a text box, an option button
// and the thermometer bar, as small interfaces that real widgets and plain in-memory boxes both
// implement. The plain ones are here too: the ampacity command's session and the tests use them.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace ampelor::window {

// A box with a text (UTF-8).
//
// Contract for an implementation: SetText must raise the box's change notice, synchronously and
// before it returns, whenever the new text differs from the old one, and must raise nothing when
// the same text is written. Typing into the box raises the same notice. "Raising the notice"
// means calling the behaviour's handler for that box (TextA_Change for TextA, and so on); a box
// without a handler (Text1) raises nothing.
class ITextBox {
 public:
  virtual ~ITextBox() = default;
  virtual std::string Text() const = 0;
  virtual void SetText(const std::string& text) = 0;
};

// An option button of a group (a frame).
//
// Contract: SetValue(true) selects the button, clears every other button of its group, and raises
// the button's click notice (the behaviour's OptionN_Click, where it has one) synchronously, as a
// user's click does. SetValue(false) clears it and raises nothing.
class IOptionButton {
 public:
  virtual ~IOptionButton() = default;
  virtual bool Value() const = 0;
  virtual void SetValue(bool value) = 0;
};

// The thermometer's bar: a filled rectangle whose bottom stays put, in twips of the window.
// Height and Top read back exactly what was stored (single precision).
class IBar {
 public:
  virtual ~IBar() = default;
  virtual float Height() const = 0;
  virtual void SetHeight(float twips) = 0;
  virtual float Top() const = 0;
  virtual void SetTop(float twips) = 0;
};

// ---------------------------------------------------------------------------------------------
// Plain boxes: the same rules without any widget.

class PlainTextBox final : public ITextBox {
 public:
  explicit PlainTextBox(std::string text = {}) : text_(std::move(text)) {}
  PlainTextBox(const PlainTextBox&) = delete;
  PlainTextBox& operator=(const PlainTextBox&) = delete;

  std::string Text() const override { return text_; }
  // Raises Change when the text differs.
  void SetText(const std::string& text) override;
  // Takes the text without a change notice: what a list choice does to a combo box, whose
  // notice for that is its Click.
  void Assign(const std::string& text) { text_ = text; }

  std::function<void()> Change;

 private:
  std::string text_;
};

class PlainOptionButton;

// The buttons of one frame; at most one of them is selected.
class OptionGroup {
 public:
  OptionGroup() = default;
  OptionGroup(const OptionGroup&) = delete;
  OptionGroup& operator=(const OptionGroup&) = delete;

 private:
  friend class PlainOptionButton;
  std::vector<PlainOptionButton*> members_;
};

class PlainOptionButton final : public IOptionButton {
 public:
  explicit PlainOptionButton(OptionGroup& group, bool selected = false);
  PlainOptionButton(const PlainOptionButton&) = delete;
  PlainOptionButton& operator=(const PlainOptionButton&) = delete;

  bool Value() const override { return value_; }
  void SetValue(bool value) override;

  std::function<void()> Click;

 private:
  OptionGroup& group_;
  bool value_;
};

class PlainBar final : public IBar {
 public:
  // The bar as designed: full height, top at the top of the scale.
  PlainBar(float top = 1620, float height = 3780) : top_(top), height_(height) {}
  float Height() const override { return height_; }
  void SetHeight(float twips) override { height_ = twips; }
  float Top() const override { return top_; }
  void SetTop(float twips) override { top_ = twips; }

 private:
  float top_, height_;
};

}  // namespace ampelor::window
