// Fuzzes the design-data loader: the step that turns a form's JSON text into the form's properties
// and real controls. Whatever the bytes, the loader builds the form or refuses with the platform's
// error naming what was wrong; it never crashes, hangs or leaks, and the half-built form it leaves
// behind on an error can still be destroyed cleanly.
#include <platform/forms.h>

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace platform;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Real widgets without a display; a private registry so that no component is registered.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static int argc = 1;
  static char name[] = "fuzz_design_data";
  static char* argv[] = {name, nullptr};
  forms::Initialize(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArray text(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  auto form = std::make_unique<forms::Form>(QStringLiteral("FuzzForm"));
  try {
    forms::LoadDesignData(*form, text, QStringLiteral("fuzz.json"));
  } catch (const Error& e) {
    // The message names the file it came from.
    if (!QString::fromStdString(e.what()).contains(QLatin1String("fuzz.json"))) std::abort();
  }
  form.reset();
  return 0;
}
