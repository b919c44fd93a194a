// What the window benchmarks share: a private registry with Framique registered, the forms
// runtime started, the real calculator window built and shown, and a console reporter that keeps
// each benchmark's time so that the program can print the ratio to its baseline from one run.
#pragma once

#include "form1.h"

#include <platform/com.h>
#include <platform/forms.h>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace benchwindow {

// The offscreen platform warns for every window shape it cannot apply; the benchmarks shape the
// window on every border step.
inline void QuietMasks(QtMsgType, const QMessageLogContext&, const QString& msg) {
  if (!msg.contains(QLatin1String("does not support setting window masks")))
    std::fprintf(stderr, "%s\n", qPrintable(msg));
}

// Registers the library into a registry of this run's own and starts the toolkit.
inline void Start(int& argc, char** argv, const char* framique) {
  static std::string dir =
      (std::filesystem::temp_directory_path() / "ampelor-bench.XXXXXX").string();
  if (!mkdtemp(dir.data())) std::exit(1);
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  });
  setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  platform::forms::Initialize(argc, argv);
  qInstallMessageHandler(QuietMasks);
  platform::com::RegisterServer(QString::fromLocal8Bit(framique));
}

// The calculator's window, as the program builds it.
inline std::unique_ptr<ampelor::Form1> OpenWindow() {
  auto form = std::make_unique<ampelor::Form1>();
  form->LoadDesign(QStringLiteral(":/ampelor/form1.json"));
  form->Show();
  for (int i = 0; i < 20; ++i) QApplication::processEvents();
  return form;
}

// The window benchmarks take the Framique library first and Google Benchmark's options after it:
// registers the library, starts the toolkit and opens the window, leaving argc/argv to the
// benchmark library. Null (after a usage line) when the library is not given.
inline std::unique_ptr<ampelor::Form1> StartWithWindow(int& argc, char**& argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s LIBFRAMIQUE [benchmark options]\n", argv[0]);
    return nullptr;
  }
  const char* lib = argv[1];
  argv[1] = argv[0];
  ++argv;
  --argc;
  Start(argc, argv, lib);
  return OpenWindow();
}

// Google Benchmark, with the repetitions of the system and of its baseline interleaved at random
// unless told otherwise: a change of the machine's load in the middle of the run then falls on
// both sides of the ratio alike, not on one of them.
inline void InitializeBenchmarks(int& argc, char** argv) {
  std::vector<char*> args(argv, argv + argc);
  bool given = false;
  for (int i = 1; i < argc; ++i)
    given |= std::string(argv[i]).rfind("--benchmark_enable_random_interleaving", 0) == 0;
  static char interleave[] = "--benchmark_enable_random_interleaving=true";
  if (!given) args.insert(args.begin() + 1, interleave);
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
}

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Colours only on a terminal: the figures are often kept in a file.
  RatioReporter() : ConsoleReporter(isatty(1) ? OO_Defaults : OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& r : runs)
      if (r.run_type == Run::RT_Iteration || r.aggregate_name == "median")
        times_[r.run_name.function_name] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  double Time(const std::string& name) const {
    auto it = times_.find(name);
    return it == times_.end() ? 0 : it->second;
  }
  void PrintRatio(const char* what, const std::string& measured, const std::string& baseline,
                  double goal) const {
    const double m = Time(measured), b = Time(baseline);
    if (m <= 0 || b <= 0) return;
    std::printf("%s: %s / %s = %.2f (goal at most %.1f)\n", what, measured.c_str(),
                baseline.c_str(), m / b, goal);
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace benchwindow
