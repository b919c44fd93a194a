// Form1: the window's design data, the skin control's attachment at Load, and the adapters that
// let the widget-free behaviour and thermometer work the platform's controls.
#include "form1.h"

#include <window/boxes.h>
#include <window/main_window_behaviour.h>

#include <platform/com.h>

#include <cstddef>
#include <string>

// The design data and artwork live in this library's resources; a static library needs its
// resources registered by hand or the linker drops them.
static void InitForm1Resources() { Q_INIT_RESOURCE(form1); }

#ifdef AMPELOR_HAVE_TEXT_FONT
namespace ampelor {
// The glyphs of the window's own texts, cut from the system's Chinese font at build time.
extern const unsigned char kTextFont[];
extern const std::size_t kTextFontSize;
#ifdef AMPELOR_HAVE_LATIN_FONT
// The printable ASCII characters and what the Chinese font leaves out, from the Latin font.
extern const unsigned char kLatinFont[];
extern const std::size_t kLatinFontSize;
#endif
}  // namespace ampelor
#endif

namespace ampelor {

namespace com = platform::com;
namespace forms = platform::forms;
using window::MainWindowBehaviour;

namespace {

const QString kPromptText = QStringLiteral("《Tesselo》已启动，是否要再次启动？");
const QString kPromptTitle = QStringLiteral("Norvale");

std::string ToUtf8(const QString& s) { return s.toStdString(); }
QString FromUtf8(const std::string& s) { return QString::fromStdString(s); }

// The behaviour's boxes over the platform's text and combo boxes. The platform raises Change on
// every real change, typed or written, and never for the same text: exactly the contract of
// ITextBox, so these only translate the text.
template <class Box>
class WidgetText final : public window::ITextBox {
 public:
  explicit WidgetText(Box& box) : box_(box) {}
  std::string Text() const override { return ToUtf8(box_.Text()); }
  void SetText(const std::string& text) override { box_.setText(FromUtf8(text)); }

 private:
  Box& box_;
};

class WidgetOption final : public window::IOptionButton {
 public:
  explicit WidgetOption(forms::OptionButton& b) : b_(b) {}
  bool Value() const override { return b_.Value(); }
  void SetValue(bool value) override { b_.setValue(value); }

 private:
  forms::OptionButton& b_;
};

class ShapeBar final : public window::IBar {
 public:
  explicit ShapeBar(forms::Shape& s) : s_(s) {}
  float Height() const override { return s_.Height(); }
  void SetHeight(float twips) override { s_.setHeight(twips); }
  float Top() const override { return s_.Top(); }
  void SetTop(float twips) override { s_.setTop(twips); }

 private:
  forms::Shape& s_;
};

template <class T>
T& Need(const forms::Form& form, const char* name) {
  T* c = form.Get<T>(QString::fromLatin1(name));
  if (!c) {
    throw platform::Error(platform::E_UNEXPECTED,
                          "the window's design data has no control " + std::string(name) +
                              " of the kind the window needs");
  }
  return *c;
}

}  // namespace

// The controls of the window and the behaviour over them. The adapters exist from LoadDesign on;
// the behaviour (and with it the AmpacityModel) only from Load on.
struct Form1::Binding {
  explicit Binding(const forms::Form& f)
      : Combo1(Need<forms::ComboBox>(f, "Combo1")),
        TextA(Need<forms::TextBox>(f, "TextA")),
        TextW(Need<forms::TextBox>(f, "TextW")),
        TextTM(Need<forms::TextBox>(f, "TextTM")),
        Text1(Need<forms::TextBox>(f, "Text1")),
        Option1(Need<forms::OptionButton>(f, "Option1")),
        Option2(Need<forms::OptionButton>(f, "Option2")),
        Option3(Need<forms::OptionButton>(f, "Option3")),
        Option4(Need<forms::OptionButton>(f, "Option4")),
        Option5(Need<forms::OptionButton>(f, "Option5")),
        Option6(Need<forms::OptionButton>(f, "Option6")),
        Option10(Need<forms::OptionButton>(f, "Option10")),
        Option7(Need<forms::OptionButton>(f, "Option7")),
        Option8(Need<forms::OptionButton>(f, "Option8")),
        Option9(Need<forms::OptionButton>(f, "Option9")),
        Option11(Need<forms::OptionButton>(f, "Option11")),
        Option12(Need<forms::OptionButton>(f, "Option12")),
        Shape1(Need<forms::Shape>(f, "Shape1")) {}

  window::MainWindowControls Controls() {
    return {Combo1, TextA, TextW, TextTM, Text1, Option1, Option2, Option3, Option4,
            Option5, Option6, Option10, Option7, Option8, Option9, Option11, Option12, Shape1};
  }

  WidgetText<forms::ComboBox> Combo1;
  WidgetText<forms::TextBox> TextA, TextW, TextTM, Text1;
  WidgetOption Option1, Option2, Option3, Option4, Option5, Option6, Option10, Option7, Option8,
      Option9, Option11, Option12;
  ShapeBar Shape1;
  std::unique_ptr<MainWindowBehaviour> behaviour;
};

Form1::Form1() : forms::Form(QStringLiteral("Form1")) {
  InitForm1Resources();
#ifdef AMPELOR_HAVE_TEXT_FONT
  // The window's texts come from its own few glyphs rather than from the system's font files,
  // of which the program would map a large part to read them: several megabytes for Chinese,
  // hundreds of kilobytes for Latin. The Chinese glyphs come first: the first font that loads
  // sets the line height of every box and label.
  static const bool added = forms::App::AddTextFont(QByteArray::fromRawData(
      reinterpret_cast<const char*>(kTextFont), static_cast<qsizetype>(kTextFontSize)));
  (void)added;
#ifdef AMPELOR_HAVE_LATIN_FONT
  static const bool latin = forms::App::AddTextFont(QByteArray::fromRawData(
      reinterpret_cast<const char*>(kLatinFont), static_cast<qsizetype>(kLatinFontSize)));
  (void)latin;
#endif
#endif
}

Form1::~Form1() {
  // The controls go with the form's base part, after this body: by then nothing of Form1 may be
  // reachable from their events (a focus leaving a box while the window is torn down, say).
  for (forms::EventHandler* h : boundHandlers_) *h = nullptr;
  Load = nullptr;
  Activate = nullptr;
  MouseMove = nullptr;
  ComponentEvent = nullptr;
  binding_.reset();
}

void Form1::LoadDesign(const QString& path) {
  forms::Form::LoadDesign(path);
  binding_ = std::make_unique<Binding>(*this);

  // Each event goes to the behaviour's handler of the same name, once the behaviour exists. An
  // event before Load (there is none by design) has nothing to run.
  auto route = [this](forms::EventHandler& slot, void (MainWindowBehaviour::*handler)()) {
    slot = [this, handler] {
      if (binding_ && binding_->behaviour) (binding_->behaviour.get()->*handler)();
    };
    boundHandlers_.push_back(&slot);
  };

  auto& Combo1 = Need<forms::ComboBox>(*this, "Combo1");
  // Each label beside a box is that box's label to a screen reader. A screen reader names a combo
  // box by the text in it ("2.5"): the label beside the section box tells what that number is.
  // The other boxes have names of their own, and their labels then read as what they are, the
  // label of the box beside them, not as loose text of the window.
  Need<forms::Label>(*this, "Label1").setLabelFor(&Combo1);
  Need<forms::Label>(*this, "Label3").setLabelFor(&Need<forms::TextBox>(*this, "TextA"));
  Need<forms::Label>(*this, "Label2").setLabelFor(&Need<forms::TextBox>(*this, "TextW"));
  Need<forms::Label>(*this, "Label8").setLabelFor(&Need<forms::TextBox>(*this, "Text1"));
  route(Combo1.Change, &MainWindowBehaviour::Combo1_Change);
  route(Combo1.Click, &MainWindowBehaviour::Combo1_Click);
  route(Combo1.GotFocus, &MainWindowBehaviour::Combo1_GotFocus);

  auto& TextA = Need<forms::TextBox>(*this, "TextA");
  route(TextA.Change, &MainWindowBehaviour::TextA_Change);
  route(TextA.GotFocus, &MainWindowBehaviour::TextA_GotFocus);

  auto& TextW = Need<forms::TextBox>(*this, "TextW");
  route(TextW.Change, &MainWindowBehaviour::TextW_Change);
  route(TextW.GotFocus, &MainWindowBehaviour::TextW_GotFocus);

  route(Need<forms::TextBox>(*this, "Text1").Validate, &MainWindowBehaviour::Text1_Validate);
  route(Need<forms::TextBox>(*this, "TextTM").Change, &MainWindowBehaviour::TextTM_Change);

  const struct {
    const char* name;
    void (MainWindowBehaviour::*handler)();
  } options[] = {
      {"Option2", &MainWindowBehaviour::Option2_Click},   {"Option3", &MainWindowBehaviour::Option3_Click},
      {"Option5", &MainWindowBehaviour::Option5_Click},   {"Option7", &MainWindowBehaviour::Option7_Click},
      {"Option8", &MainWindowBehaviour::Option8_Click},   {"Option9", &MainWindowBehaviour::Option9_Click},
      {"Option11", &MainWindowBehaviour::Option11_Click}, {"Option12", &MainWindowBehaviour::Option12_Click},
  };
  for (const auto& o : options) route(Need<forms::OptionButton>(*this, o.name).Click, o.handler);

  route(Activate, &MainWindowBehaviour::Form_Activate);
  MouseMove = [this](std::int16_t button, std::int16_t shift, float x, float y) {
    if (binding_ && binding_->behaviour) binding_->behaviour->Form_MouseMove(button, shift, x, y);
  };

  // The window answers one event of its skin control: the close button.
  ComponentEvent = [this](const QString& control, platform::DISPID id, com::DispParams&) {
    if (id == kEventClClick && control.compare(QLatin1String(kSkinControlName), Qt::CaseInsensitive) == 0)
      ctrl_SkinableForm1_clClick();
  };

  Load = [this] { Form_Load(); };
}

void Form1::Form_Load() {
  // 1. The skin control frames this window from now on. It is reached only by its dispatch
  //    identifier, with the window passed by reference as the control's host.
  com::ComPtr<com::IDispatch> skin = Component(QLatin1String(kSkinControlName));
  if (!skin) {
    throw platform::Error(platform::E_UNEXPECTED,
                          "the window's design data has no skin control " + std::string(kSkinControlName));
  }
  com::Variant host = com::Variant::Dispatch(Dispatch());
  try {
    com::InvokeById(skin.get(), kDispidLoadSkin, com::DISPATCH_METHOD, {com::Variant::ByRef(&host)});
  } catch (const platform::Error& e) {
    throw platform::Error(e.code(), std::string("the skin control could not dress the window (LoadSkin): ") + e.what());
  }

  // 2. The behaviour, and with it the window's AmpacityModel at its initial factors.
  binding_->behaviour = std::make_unique<MainWindowBehaviour>(
      binding_->Controls(), [](const std::string& text) {
        forms::MsgBox(FromUtf8(text), forms::vbOKOnly, forms::App::Title());
      });

  // 3. A second copy asks before it goes on; No ends it before its window is ever shown.
  if (forms::App::PrevInstance() &&
      forms::MsgBox(kPromptText, forms::vbYesNo, kPromptTitle) == forms::vbNo) {
    EndProgram(0);
  }
}

void Form1::ctrl_SkinableForm1_clClick() {
  // Every window of the program closes; whatever one of them raises on its way out is ignored,
  // and the program ends in any case. Nothing is saved.
  for (forms::Form* f : forms::Form::Forms()) {
    try {
      f->Unload();
    } catch (...) {
    }
  }
  EndProgram(0);
}

void Form1::EndProgram(int status) {
  ended_ = true;
  exitStatus_ = status;
  forms::App::End(status);
}

QString Form1::DescribeStartError(const platform::Error& e, const QString& registerCommand) {
  const QString what = QString::fromUtf8(e.what()).simplified();
  const QString fix = registerCommand.isEmpty()
                          ? QStringLiteral("regsvr path/to/libFramique.so")
                          : registerCommand;
  switch (e.code()) {
    case platform::CO_E_CLASSSTRING:
      return QStringLiteral("the window's skin control quillane.ctrl_SkinableForm is not registered for "
                            "this user; register Framique with: %1 (%2)")
          .arg(fix, what);
    case platform::CO_E_DLLNOTFOUND:
      return QStringLiteral("the Framique library registered for the skin control is gone; register it "
                            "again with: %1 (%2)")
          .arg(fix, what);
    case platform::REGDB_E_CLASSNOTREG:
    case platform::CO_E_ERRORINDLL:
    case platform::CLASS_E_CLASSNOTAVAILABLE:
      return QStringLiteral("the registered Framique library cannot create the skin control; register "
                            "a current build with: %1 (%2)")
          .arg(fix, what);
    default:
      return QStringLiteral("the window cannot start: %1").arg(what);
  }
}

}  // namespace ampelor
