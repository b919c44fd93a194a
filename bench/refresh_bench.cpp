// Cost of the skin control's layout pass (Refresh) on hosts of 446 x 434, 1920 x 1080 and
// 7680 x 4320 px, against the same number of raw tile copies between the same retained images,
// measured in the same run. Prints each size's ratio and how both grow with the host's size.
//
//   QT_QPA_PLATFORM=offscreen build/bin/bench_refresh
#include <platform/com.h>
#include <platform/forms.h>
#include <platform/gdi.h>

#include <benchmark/benchmark.h>

#include <QImage>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace {

namespace com = platform::com;
namespace forms = platform::forms;
namespace gdi = platform::gdi;

// Calls to the control go by number through InvokeById, so both ids must match those the
// registered library answers to.
constexpr platform::DISPID kLoadSkin = 0x6003000C;
constexpr platform::DISPID kRefresh = 0x6003000D;

// The site the control is placed on: it leads the control to the form as its parent and gives no
// sink for property changes. The parent is a plain pointer, not owned, so the form has to outlive
// the site.
class Site final : public forms::IControlSite, public com::RefCounted {
 public:
  explicit Site(forms::Container* parent) : parent_(parent) {}
  platform::HRESULT QueryInterface(const com::IID& iid, void** out) override {
    if (iid != com::IID_IUnknown) return platform::E_NOINTERFACE;
    *out = static_cast<forms::IControlSite*>(this);
    AddRef();
    return platform::S_OK;
  }
  std::uint32_t AddRef() override { return AddRefImpl(); }
  std::uint32_t Release() override { return ReleaseImpl(); }
  forms::Container* ParentContainer() override { return parent_; }
  com::IPropertyNotifySink* NotifySink() override { return nullptr; }
  QString ControlName() override { return QStringLiteral("ctrl_SkinableForm1"); }

 private:
  forms::Container* parent_;
};

// Members are destroyed in reverse order, so the references to the control and the site are
// released before the form goes. The form must therefore stay first.
struct Skinned {
  std::unique_ptr<forms::Form> form;
  com::ComPtr<Site> site;
  com::ComPtr<com::IDispatch> ctl;
  forms::UserControl* surface = nullptr;
  int copies = 0;
};

struct Size {
  int w, h;
};
// The index here is the benchmark argument, the key in HostOf and the suffix of the run names.
// DenseRange(0, 2) and the table loop in main have to follow a change in the number of entries.
const Size kSizes[] = {{446, 434}, {1920, 1080}, {7680, 4320}};

// Builds the host for a size on first use and then hands out the same one, so Refresh and the raw
// copies work on the same images. References into a std::map survive later insertions.
Skinned& HostOf(int index) {
  static std::map<int, Skinned> hosts;
  auto it = hosts.find(index);
  if (it != hosts.end()) return it->second;
  Skinned& s = hosts[index];
  s.form = std::make_unique<forms::Form>(QStringLiteral("BenchHost%1").arg(index));
  s.form->setBorderless(true);
  // Forms measure in twips: at 15 per pixel, 446 px becomes 6690.
  s.form->setWidth(kSizes[index].w * forms::Screen::TwipsPerPixelX());
  s.form->setHeight(kSizes[index].h * forms::Screen::TwipsPerPixelY());
  auto unk = com::CreateObject(QStringLiteral("quillane.ctrl_SkinableForm"));
  s.ctl = unk.As<com::IDispatch>(com::IID_IDispatch);
  s.site = com::ComPtr<Site>(new Site(s.form.get()));
  unk.As<forms::IControl>(com::IID_IOleControl)->SetSite(s.site.get());
  s.surface = unk.As<forms::IControl>(com::IID_IOleControl)->Surface();
  auto bag = com::PropertyBag::Create();
  unk.As<com::IPersistPropertyBag>(com::IID_IPersistPropertyBag)->Load(bag.get());
  s.form->Show();
  // Passed by reference below, so it has to be a named variable that lives through the call.
  com::Variant host = com::Variant::Dispatch(s.form->Dispatch());
  com::InvokeById(s.ctl.get(), kLoadSkin, com::DISPATCH_METHOD, {com::Variant::ByRef(&host)});
  return s;
}

forms::PictureBox* Pic(Skinned& s, const char* name) { return s.surface->Get<forms::PictureBox>(QString::fromLatin1(name)); }

// The copies one pass makes at this size, between the same retained images.
int RawCopies(Skinned& s) {
  const double tx = forms::Screen::TwipsPerPixelX(), ty = forms::Screen::TwipsPerPixelY();
  const double W = s.form->Width(), H = s.form->Height();
  auto* centre = Pic(s, "pic_CenterCaption");
  const gdi::HDC c = centre->hDC(), strip = Pic(s, "pic_Borders")->hDC();
  const gdi::HDC left = Pic(s, "pic_LeftBorder")->hDC(), right = Pic(s, "pic_RightBorder")->hDC();
  const gdi::HDC down = Pic(s, "pic_DownBorder")->hDC();
  // Tile counts come from twips turned into pixels and rounded to the nearest whole. At 15 twips
  // per pixel, a 446 x 434 host gives m = 386 / 10 = 38.6, so 39, and k = 446 / 9 = 49.6, so 50.
  const int n = int(std::nearbyint(std::fabs(centre->Width() / tx / 50)));
  const int m = int(std::nearbyint(std::fabs((H - 720) / ty / 10)));
  const int k = int(std::nearbyint(std::fabs(W / tx / 9)));
  // Source and target are the same image: the first copy covers columns 50 to 149 and overlaps the
  // tile it reads, columns 0 to 99.
  for (int i = 1; i <= n; ++i) gdi::BitBlt(c, 50 * i, 0, 100, 48, c, 0, 0, gdi::SRCCOPY);
  for (int i = 0; i < m; ++i) {
    gdi::BitBlt(left, 0, 10 * i, 10, 10, strip, 0, 0, gdi::SRCCOPY);
    gdi::BitBlt(right, 0, 10 * i, 10, 10, strip, 30, 0, gdi::SRCCOPY);
  }
  // Runs to k inclusive, because k may have been rounded down: 1920 / 9 gives 213, whose tiles end
  // at 1917, and the extra one covers the last 3 px.
  for (int i = 0; i <= k; ++i) gdi::BitBlt(down, 9 * i, 0, 9, 10, strip, 20, 0, gdi::SRCCOPY);
  // The corners come after the row, since they overwrite its two ends.
  gdi::BitBlt(down, 0, 0, 10, 10, strip, 10, 0, gdi::SRCCOPY);
  gdi::BitBlt(down, int(std::nearbyint(W / tx - 10)), 0, 10, 10, strip, 40, 0, gdi::SRCCOPY);
  // n on the caption, m on each side, k + 1 along the bottom and 2 corners. Keep this in step with
  // the loops above, as the table's tile figures rest on it.
  return n + 2 * m + k + 3;
}

void BM_Refresh(benchmark::State& state) {
  // Fetched before the loop, so building the host and loading the skin stay out of the timing.
  Skinned& s = HostOf(int(state.range(0)));
  for (auto _ : state) com::InvokeById(s.ctl.get(), kRefresh, com::DISPATCH_METHOD);
  state.SetLabel(std::to_string(kSizes[state.range(0)].w) + "x" + std::to_string(kSizes[state.range(0)].h));
}

void BM_RawCopies(benchmark::State& state) {
  Skinned& s = HostOf(int(state.range(0)));
  int copies = 0;
  for (auto _ : state) copies = RawCopies(s);
  state.counters["copies"] = copies;
  state.SetLabel(std::to_string(kSizes[state.range(0)].w) + "x" + std::to_string(kSizes[state.range(0)].h));
}

BENCHMARK(BM_Refresh)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawCopies)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

// Keeps each run's time per iteration so that the ratios come from this very run.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Iteration) {
        // Times are in the unit set at registration, microseconds. A repetition under the same
        // name replaces the earlier figure.
        times[r.benchmark_name()] = r.GetAdjustedRealTime();
        cpu[r.benchmark_name()] = r.GetAdjustedCPUTime();
        auto c = r.counters.find("copies");
        if (c != r.counters.end()) copies[r.benchmark_name()] = c->second;
      }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times, cpu, copies;
};

}  // namespace

int main(int argc, char** argv) {
  forms::Initialize(argc, argv);
  QTemporaryDir config;
  // Has to precede RegisterServer, so that the registration goes into the temporary directory,
  // which is removed when main returns.
  qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
  com::RegisterServer(QStringLiteral(FRAMIQUE_LIBRARY));
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  std::printf("\nRefresh against its raw tile copies (goal: ratio <= 2 at every size)\n");
  std::printf("%-11s %7s %12s %12s %7s %9s %9s %10s %10s\n", "host px", "copies", "Refresh us", "copies us",
              "ratio", "cpu ratio", "tiles x", "Refresh x", "copies x");
  double firstRefresh = 0, firstCopies = 0, firstTiles = 0;
  for (int i = 0; i < 3; ++i) {
    const std::string r = "BM_Refresh/" + std::to_string(i), c = "BM_RawCopies/" + std::to_string(i);
    const double refresh = reporter.times[r], raw = reporter.times[c], tiles = reporter.copies[c];
    // Looking up a run that was filtered out yields 0, so its size is left out instead of being
    // divided by. The first size that remains becomes the base of the three growth columns and
    // shows 1.00 in them.
    if (refresh == 0 || raw == 0 || tiles == 0) continue;
    if (firstRefresh == 0) firstRefresh = refresh, firstCopies = raw, firstTiles = tiles;
    std::printf("%5dx%-5d %7.0f %12.1f %12.1f %7.2f %9.2f %9.2f %10.2f %10.2f\n", kSizes[i].w, kSizes[i].h, tiles,
                refresh, raw, refresh / raw, reporter.cpu[r] / reporter.cpu[c], tiles / firstTiles,
                refresh / firstRefresh, raw / firstCopies);
  }
  benchmark::Shutdown();
  return 0;
}
