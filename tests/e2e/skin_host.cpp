// A host of Framique's control that is not the calculator: a borderless form of its own, built
// from design data that names the control by ProgID, dressed by LoadSkin called by identifier,
// and closed by the control's close event. Typing "add" into its text box puts its icon into the
// notification area through AddSystemTrayIcon, typing "remove" takes it out again through
// RemoveSystemTrayIcon; the notification area's messages to its window are written out. It sees
// the platform's headers only, as any host written against the component interface would.
#include <platform/com.h>
#include <platform/forms.h>

#include <cmath>
#include <cstdio>

using namespace platform;

namespace {

constexpr DISPID kLoadSkin = 0x6003000C;
constexpr DISPID kAddSystemTrayIcon = 0x60030030;
constexpr DISPID kRemoveSystemTrayIcon = 0x60030031;
constexpr DISPID kClClick = 6;

void Say(const char* what) {
  std::printf("%s\n", what);
  std::fflush(stdout);
}

int Fail(const Error& e) {
  std::fprintf(stderr, "skin host: %s (status 0x%08X)\n", e.what(),
               static_cast<unsigned>(e.code()));
  return 3;
}

}  // namespace

// The host's whole run; its status is the program's.
static int Run() {
  try {
    forms::Form form(QStringLiteral("HostForm"));
    com::ComPtr<com::IDispatch> skin;
    form.Load = [&] {
      skin = form.Component(QStringLiteral("ctrl_SkinableForm1"));
      if (!skin) throw Error(E_FAIL, "the design data holds no skin control");
      com::Variant self = com::Variant::Dispatch(form.Dispatch());
      com::InvokeById(skin.get(), kLoadSkin, com::DISPATCH_METHOD, {com::Variant::ByRef(&self)});
      Say("skinned");
    };
    form.ComponentEvent = [&](const QString&, DISPID id, com::DispParams&) {
      std::printf("event %d\n", static_cast<int>(id));
      std::fflush(stdout);
      if (id == kClClick) forms::App::End(0);
    };
    // The notification area's messages arrive as mouse moves on the form, the shell's mouse
    // message where a move carries its horizontal position (in twips): said as that number.
    form.MouseMove = [](std::int16_t, std::int16_t, float x, float) {
      std::printf("mouse move 0x%X\n", static_cast<unsigned>(std::lround(x / forms::Screen::TwipsPerPixelX())));
      std::fflush(stdout);
    };
    form.LoadDesign(QStringLiteral(":/e2e/skin_host.json"));
    auto* command = form.Get<forms::TextBox>(QStringLiteral("Command"));
    if (!command) throw Error(E_FAIL, "the design data holds no command box");
    command->Change = [&] {
      const QString text = command->Text();
      com::Variant self = com::Variant::Dispatch(form.Dispatch());
      if (text == QLatin1String("add")) {
        com::Variant tip = com::Variant::Str(QStringLiteral("Framique 托盘"));
        com::InvokeById(skin.get(), kAddSystemTrayIcon, com::DISPATCH_METHOD,
                        {com::Variant::ByRef(&self), com::Variant::ByRef(&tip)});
        Say("tray added");
      } else if (text == QLatin1String("remove")) {
        com::InvokeById(skin.get(), kRemoveSystemTrayIcon, com::DISPATCH_METHOD,
                        {com::Variant::ByRef(&self)});
        Say("tray removed");
      }
    };
    form.Show();
    return forms::App::Run();
  } catch (const Error& e) {
    return Fail(e);
  }
}

int main(int argc, char** argv) {
  forms::Initialize(argc, argv);
  forms::App::setTitle(QStringLiteral("SkinHost"));
  forms::EndProcess(Run());
}
