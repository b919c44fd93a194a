// The soak: one process, one skinned host, 100,000 moves of a border drag and then 10,000 LoadSkin
// calls. Resident memory must stay flat (within 5 % of its level after warm-up, in each phase);
// under LeakSanitizer the process must also end without a leak. Real widgets on the offscreen
// platform; the drag is real mouse events sent to the border piece, with the event loop run as
// a real drag would run it.
//
//   soak_test LIBFRAMIQUE [MOVES] [LOADSKINS]
#include <platform/com.h>
#include <platform/forms.h>

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

using namespace platform;

namespace {

constexpr DISPID kLoadSkin = 0x6003000C;
const int kEventsEvery = std::getenv("SOAK_EVENTS_EVERY") ? std::atoi(std::getenv("SOAK_EVENTS_EVERY")) : 10;

long RssKiB() {
  std::ifstream f("/proc/self/status");
  std::string line;
  while (std::getline(f, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  return -1;
}

void Send(QWidget* w, QEvent::Type type, QPoint local, Qt::MouseButton button,
          Qt::MouseButtons buttons) {
  QMouseEvent e(type, QPointF(local), QPointF(w->mapToGlobal(local)), button, buttons,
                Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

// The offscreen platform says for every window shape that it cannot apply it (the platform keeps
// the region itself); a hundred thousand of those would bury the soak's own report.
QtMessageHandler previousHandler = nullptr;
void QuietMasks(QtMsgType type, const QMessageLogContext& ctx, const QString& msg) {
  if (msg.contains(QLatin1String("does not support setting window masks"))) return;
  if (previousHandler) previousHandler(type, ctx, msg);
}

int failures = 0;
void Check(bool ok, const char* what, double a = 0, double b = 0) {
  std::printf("%s %s (%.1f, %.1f)\n", ok ? "ok  " : "FAIL", what, a, b);
  if (!ok) ++failures;
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

// The level after warm-up is the highest of eleven readings over the second tenth of a phase: the
// allocator hands freed pages back to the system now and then, and a single reading can fall into
// such a dip (1.6 MB below the level before and after, once, on a 30 MB process).
bool WarmUpReading(long i, long count) {
  const long step = std::max(1L, count / 100);
  return i >= count / 10 && i <= count / 5 && (i - count / 10) % step == 0;
}

// Flat: the level at the end is within 5 % of the level after warm-up. Under the address
// sanitizer freed memory is held back in quarantine on purpose, so resident memory says nothing
// there; that build checks for leaks instead and only reports the figures.
void CheckFlat(const char* phase, long warm, long end) {
  if (kAddressSanitizer) {
    std::printf("     %s: resident memory %ld KiB after warm-up, %ld at the end (not judged "
                "under the address sanitizer)\n", phase, warm, end);
    return;
  }
  char what[160];
  std::snprintf(what, sizeof what, "%s: resident memory flat within 5 %% after warm-up (KiB)",
                phase);
  Check(end <= warm * 1.05 && end >= warm * 0.95 - 1024, what, static_cast<double>(warm),
        static_cast<double>(end));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s LIBFRAMIQUE [MOVES] [LOADSKINS]\n", argv[0]);
    return 2;
  }
  const long moves = argc > 2 ? std::atol(argv[2]) : 100000;
  const long loads = argc > 3 ? std::atol(argv[3]) : 10000;
  std::string configDir =
      (std::filesystem::temp_directory_path() / "ampelor-soak.XXXXXX").string();
  if (!mkdtemp(configDir.data())) return 1;
  setenv("XDG_CONFIG_HOME", configDir.c_str(), 1);

  forms::Initialize(argc, argv);
  previousHandler = qInstallMessageHandler(QuietMasks);
  try {
    com::RegisterServer(QString::fromLocal8Bit(argv[1]));
    auto form = std::make_unique<forms::Form>(QStringLiteral("HostForm"));
    form->LoadDesign(QStringLiteral(":/e2e/skin_host.json"));
    auto skin = form->Component(QStringLiteral("ctrl_SkinableForm1"));
    com::Variant self = com::Variant::Dispatch(form->Dispatch());
    auto loadSkin = [&] {
      com::InvokeById(skin.get(), kLoadSkin, com::DISPATCH_METHOD, {com::Variant::ByRef(&self)});
    };
    loadSkin();
    form->Show();
    QApplication::processEvents();

    forms::Control* border = form->Find(QStringLiteral("pic_RightBorder"));
    if (!border || !border->widget()) throw Error(E_FAIL, "the host has no right border piece");
    QWidget* w = border->widget();
    const float width0 = form->Width();
    const QPoint grip(4, w->height() / 2);

    // Phase 1: a border drag that grows the host by 1 px on 200 moves, then shrinks it on 200.
    const auto t0 = std::chrono::steady_clock::now();
    Send(w, QEvent::MouseButtonPress, grip, Qt::LeftButton, Qt::LeftButton);
    long warm = 0, grown = 0;
    for (long i = 0; i < moves; ++i) {
      const int dx = (i / 200) % 2 == 0 ? 1 : -1;
      Send(w, QEvent::MouseMove, grip + QPoint(dx, 0), Qt::NoButton, Qt::LeftButton);
      if (i % kEventsEvery == kEventsEvery - 1) QApplication::processEvents();
      if (i == 199) grown = static_cast<long>(form->Width() - width0);
      if (WarmUpReading(i, moves)) warm = std::max(warm, RssKiB());
    }
    Send(w, QEvent::MouseButtonRelease, grip, Qt::LeftButton, Qt::NoButton);
    QApplication::processEvents();
    const auto t1 = std::chrono::steady_clock::now();
    const long afterMoves = RssKiB();
    Check(grown == 200 * 15, "the drag resized the host: 200 moves of 1 px grew it (twips)",
          static_cast<double>(grown), 200 * 15);
    Check(form->Width() == width0 || moves % 400 != 0,
          "after whole grow-and-shrink rounds the host has its first width", form->Width(), width0);
    CheckFlat("border drag", warm, afterMoves);

    // Phase 2: LoadSkin again and again with the same host.
    long warm2 = 0;
    for (long i = 0; i < loads; ++i) {
      loadSkin();
      if (i % 10 == 9) QApplication::processEvents();
      if (WarmUpReading(i, loads)) warm2 = std::max(warm2, RssKiB());
    }
    QApplication::processEvents();
    const auto t2 = std::chrono::steady_clock::now();
    const long afterLoads = RssKiB();
    CheckFlat("LoadSkin", warm2, afterLoads);
    CheckFlat("whole run", warm, afterLoads);

    using ms = std::chrono::duration<double, std::milli>;
    std::printf("%ld border moves in %.0f ms (%.1f us each), %ld LoadSkin calls in %.0f ms\n",
                moves, ms(t1 - t0).count(), ms(t1 - t0).count() * 1000 / moves, loads,
                ms(t2 - t1).count());
    std::printf("resident memory: %ld KiB after warm-up, %ld after the drag, %ld at the end\n",
                warm, afterMoves, afterLoads);

    skin = nullptr;
    self = com::Variant();
    form.reset();
    com::UnregisterServer(QString::fromLocal8Bit(argv[1]));
  } catch (const Error& e) {
    std::fprintf(stderr, "soak: %s (status 0x%08X)\n", e.what(), static_cast<unsigned>(e.code()));
    ++failures;
  }
  std::error_code ec;
  std::filesystem::remove_all(configDir, ec);
  std::printf("%d failed\n", failures);
  return failures ? 1 : 0;
}
