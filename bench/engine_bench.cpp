// The three conversions as the window runs them, each against the floor any implementation pays:
// formatting the same output numbers into texts. Both are measured in the same run, and the
// ratio of their medians is printed at the end (goal: at most 2). Also the reading of a very long
// text, 1 MB against 2 MB, whose ratio shows whether it stays linear.
#include <engine/ampacity_model.h>
#include <engine/number_text.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace ampelor;

const std::vector<std::string> kSections = {"1",  "1.5", "2",  "2.5", "3",  "4",   "5",
                                            "6",  "8",   "10", "16",  "20", "25",  "35",
                                            "50", "70",  "95", "120", "150", "33.3"};
const std::vector<std::string> kCurrents = {"5",  "18",  "24",  "31.3", "48",  "65.2", "90",
                                            "100", "133", "200", "265", "300", "0.7",  "72.25"};
const std::vector<std::string> kLoads = {"1000",  "3366",  "8976", "16830", "18700",
                                         "20000", "49555", "60000", "250",  "30123.5"};

CalcOptions Copper() { return CalcOptions{.copper = true, .laying = Laying::IronConduit}; }

// Section box changed: the current, then the load from the current box.
void BM_SectionConversion(benchmark::State& state) {
  AmpacityModel m;
  const CalcOptions o = Copper();
  std::size_t i = 0;
  for (auto _ : state) {
    const std::string& text = kSections[i++ % kSections.size()];
    SectionResult r = m.SectionToCurrent(text, o);
    std::string load = m.LoadFromCurrent(*r.current, o);
    benchmark::DoNotOptimize(r);
    benchmark::DoNotOptimize(load);
  }
}

// Current box changed: a capped current perhaps, the section, the load.
void BM_CurrentConversion(benchmark::State& state) {
  AmpacityModel m;
  const CalcOptions o = Copper();
  std::size_t i = 0;
  for (auto _ : state) {
    const std::string& text = kCurrents[i++ % kCurrents.size()];
    CurrentResult r = m.CurrentToSection(text, o);
    std::string load = m.LoadFromCurrent(r.cappedCurrent ? *r.cappedCurrent : text, o);
    benchmark::DoNotOptimize(r);
    benchmark::DoNotOptimize(load);
  }
}

// Load box changed: a capped load perhaps, the section, the current.
void BM_LoadConversion(benchmark::State& state) {
  AmpacityModel m;
  const CalcOptions o = Copper();
  std::size_t i = 0;
  for (auto _ : state) {
    const std::string& text = kLoads[i++ % kLoads.size()];
    LoadResult r = m.LoadToSection(text, o);
    benchmark::DoNotOptimize(r);
  }
}

// The same outputs as numbers, computed once beforehand, so that the baselines only format.
struct Outputs {
  std::vector<double> doubles;  // formatted with FormatDouble
  std::vector<float> singles;   // formatted with FormatSingle
};

std::vector<Outputs> SectionOutputs() {
  AmpacityModel m;
  const CalcOptions o = Copper();
  std::vector<Outputs> out;
  for (const std::string& t : kSections) {
    SectionResult r = m.SectionToCurrent(t, o);
    out.push_back({{ParseNumber(*r.current), ParseNumber(m.LoadFromCurrent(*r.current, o))}, {}});
  }
  return out;
}

std::vector<Outputs> CurrentOutputs() {
  AmpacityModel m;
  const CalcOptions o = Copper();
  std::vector<Outputs> out;
  for (const std::string& t : kCurrents) {
    CurrentResult r = m.CurrentToSection(t, o);
    Outputs x;
    if (r.cappedCurrent) x.singles.push_back(ToSingle(ParseNumber(*r.cappedCurrent)));
    x.doubles = {ParseNumber(r.section),
                 ParseNumber(m.LoadFromCurrent(r.cappedCurrent ? *r.cappedCurrent : t, o))};
    out.push_back(x);
  }
  return out;
}

std::vector<Outputs> LoadOutputs() {
  AmpacityModel m;
  const CalcOptions o = Copper();
  std::vector<Outputs> out;
  for (const std::string& t : kLoads) {
    LoadResult r = m.LoadToSection(t, o);
    Outputs x;
    if (r.cappedLoad) x.doubles.push_back(ParseNumber(*r.cappedLoad));
    x.doubles.push_back(ParseNumber(r.section));
    x.singles.push_back(ToSingle(ParseNumber(r.current)));
    out.push_back(x);
  }
  return out;
}

void FormatOnly(benchmark::State& state, const std::vector<Outputs>& outputs) {
  std::size_t i = 0;
  for (auto _ : state) {
    const Outputs& x = outputs[i++ % outputs.size()];
    for (double d : x.doubles) {
      std::string s = FormatDouble(d);
      benchmark::DoNotOptimize(s);
    }
    for (float f : x.singles) {
      std::string s = FormatSingle(f);
      benchmark::DoNotOptimize(s);
    }
  }
}

void BM_SectionFormatOnly(benchmark::State& state) { FormatOnly(state, SectionOutputs()); }
void BM_CurrentFormatOnly(benchmark::State& state) { FormatOnly(state, CurrentOutputs()); }
void BM_LoadFormatOnly(benchmark::State& state) { FormatOnly(state, LoadOutputs()); }

void BM_ParseLongText(benchmark::State& state) {
  // Digits with blanks among them, which the reading skips.
  std::string text(static_cast<std::size_t>(state.range(0)), ' ');
  for (std::size_t n = 0; n < text.size(); ++n)
    if (n % 7 != 3) text[n] = static_cast<char>('1' + n % 9);
  for (auto _ : state) benchmark::DoNotOptimize(ParseNumber(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

BENCHMARK(BM_SectionConversion);
BENCHMARK(BM_SectionFormatOnly);
BENCHMARK(BM_CurrentConversion);
BENCHMARK(BM_CurrentFormatOnly);
BENCHMARK(BM_LoadConversion);
BENCHMARK(BM_LoadFormatOnly);
BENCHMARK(BM_ParseLongText)->Arg(1 << 20)->Arg(2 << 20)->Unit(benchmark::kMillisecond);

// Keeps each benchmark's CPU time per iteration, in nanoseconds, for the ratios: the median of
// the repetitions when there are several, the single run otherwise.
class Collecting : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> ns;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.error_occurred) continue;
      const double t =
          r.GetAdjustedCPUTime() * (r.time_unit == benchmark::kMillisecond ? 1e6 : 1.0);
      const std::string name = r.run_name.str();
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
        ns[name] = t;
      else if (r.run_type == Run::RT_Iteration && r.repetitions <= 1)
        ns[name] = t;
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  // These machines are shared and noisy: unless told otherwise, repeat every benchmark, interleave
  // the repetitions of all of them at random, and compare medians.
  std::vector<char*> args(argv, argv + argc);
  bool repetitionsGiven = false;
  for (int i = 1; i < argc; ++i)
    repetitionsGiven |= std::string(argv[i]).rfind("--benchmark_repetitions", 0) == 0;
  static char repetitions[] = "--benchmark_repetitions=9";
  static char interleave[] = "--benchmark_enable_random_interleaving=true";
  static char aggregatesOnly[] = "--benchmark_report_aggregates_only=true";
  if (!repetitionsGiven) args.insert(args.begin() + 1, {repetitions, interleave, aggregatesOnly});
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  Collecting reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nconversion / formatting its outputs only (goal: at most 2)\n");
  for (const char* what : {"Section", "Current", "Load"}) {
    const std::string conv = std::string("BM_") + what + "Conversion";
    const std::string fmt = std::string("BM_") + what + "FormatOnly";
    if (reporter.ns.count(conv) && reporter.ns.count(fmt) && reporter.ns[fmt] > 0)
      std::printf("  %-8s %7.1f ns / %7.1f ns = %.2f\n", what, reporter.ns[conv],
                  reporter.ns[fmt], reporter.ns[conv] / reporter.ns[fmt]);
  }
  const std::string one = "BM_ParseLongText/1048576", two = "BM_ParseLongText/2097152";
  if (reporter.ns.count(one) && reporter.ns.count(two) && reporter.ns[one] > 0)
    std::printf("reading 2 MB / 1 MB of digits: %.2f (2 is linear)\n",
                reporter.ns[two] / reporter.ns[one]);
  benchmark::Shutdown();
  return 0;
}
