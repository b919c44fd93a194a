// Ampelor: the wire-section calculator. Its only window, Form1, does all the work; this file starts
// the forms runtime, builds the window and runs the event loop.
#include "form1.h"

#include <platform/forms.h>
#include <platform/types.h>

#include <cstdio>
#include <exception>

namespace forms = platform::forms;

int main(int argc, char** argv) {
  forms::Initialize(argc, argv);
  forms::App::setTitle(QStringLiteral("Ampelor"));
  try {
    ampelor::Form1 form;
    form.LoadDesign(QStringLiteral(":/ampelor/form1.json"));
    // Load runs inside Show; a second copy whose prompt was answered No ends there, before the
    // window ever appears.
    form.Show();
    if (form.Ended()) return form.ExitStatus();
    return forms::App::Run();
  } catch (const platform::Error& e) {
    // Most often the skin control cannot be created: Framique is not registered for this user, or
    // its library file has gone. Say so in one line instead of showing a half-built window.
    std::fprintf(stderr, "Ampelor: %s\n", ampelor::Form1::DescribeStartError(e).toLocal8Bit().constData());
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Ampelor: %s\n", e.what());
    return 1;
  }
}
