// Start-up and resident memory of a program against a baseline program, both measured in the same
// run on the same X display, interleaved so that drift of a noisy machine hits both alike.
// Start-up: from fork to the first pixels the program puts into a top-level window it created
// (the X damage extension reports them). Memory: VmRSS once that window has settled.
//
//   bench_startup_memory [--runs N] [--settle-ms M] --baseline PROG --program PROG [--title T]
//                        [--text-window PROG]
//
// --title names the window the program must show: a run that shows another window (a prompt)
// is reported and fails the benchmark rather than measuring the wrong thing. --text-window adds a
// third program, run in turn with the other two, against which the program's figures are also
// given, for information.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

int IgnoreXErrors(Display*, XErrorEvent*) { return 0; }  // windows vanish while we watch them

struct Sample {
  double startupMs = -1;
  long rssKiB = -1;
  std::string title;
  std::string why;  // for a run without a painted window: what the program did instead
};

long ReadRssKiB(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(f, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return -1;
}

std::string WindowTitle(Display* d, Window w) {
  char* name = nullptr;
  std::string out;
  if (XFetchName(d, w, &name) && name) out = name;
  if (name) XFree(name);
  return out;
}

class Harness {
 public:
  Harness() {
    d_ = XOpenDisplay(nullptr);
    if (!d_) { std::fprintf(stderr, "no X display\n"); std::exit(2); }
    int err = 0;
    if (!XDamageQueryExtension(d_, &damageEvent_, &err)) {
      std::fprintf(stderr, "the X server has no damage extension\n");
      std::exit(2);
    }
    XSetErrorHandler(IgnoreXErrors);
    XSelectInput(d_, DefaultRootWindow(d_), SubstructureNotifyMask);
    XSync(d_, False);
  }

  Sample Measure(const std::string& prog, int settleMs) {
    Drain();
    std::map<Window, Damage> watched;
    Sample s;
    const auto t0 = Clock::now();
    // The program's output is kept in memory, to be shown when a run goes wrong.
    const int out = memfd_create("program-output", MFD_CLOEXEC);
    pid_t pid = fork();
    if (pid == 0) {
      const int sink = out >= 0 ? out : open("/dev/null", O_WRONLY);
      if (sink >= 0) { dup2(sink, 1); dup2(sink, 2); }
      execl(prog.c_str(), prog.c_str(), static_cast<char*>(nullptr));
      std::perror("exec");
      _exit(127);
    }
    Window painted = 0;
    const auto deadline = t0 + std::chrono::seconds(20);
    while (!painted && Clock::now() < deadline) {
      if (!WaitEvent(deadline)) break;
      XEvent ev;
      XNextEvent(d_, &ev);
      if (ev.type == CreateNotify && ev.xcreatewindow.parent == DefaultRootWindow(d_)) {
        // Watch every new top-level window from its creation on, before it can be mapped or
        // painted, so that no first paint slips past.
        if (ev.xcreatewindow.width >= 100 && ev.xcreatewindow.height >= 100) {
          watched[ev.xcreatewindow.window] =
              XDamageCreate(d_, ev.xcreatewindow.window, XDamageReportNonEmpty);
          XFlush(d_);
        }
      } else if (ev.type == damageEvent_ + XDamageNotify) {
        auto* de = reinterpret_cast<XDamageNotifyEvent*>(&ev);
        if (watched.count(de->drawable)) {
          s.startupMs = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
          painted = de->drawable;
        }
      }
    }
    if (painted) {
      s.title = WindowTitle(d_, painted);
      const auto until = Clock::now() + std::chrono::milliseconds(settleMs);
      while (Clock::now() < until) {
        if (WaitEvent(until)) { XEvent ev; XNextEvent(d_, &ev); }
      }
      s.rssKiB = ReadRssKiB(pid);
    } else {
      s.why = Explain(pid, watched);
    }
    kill(pid, SIGTERM);
    int status = 0;
    for (int i = 0; i < 200 && waitpid(pid, &status, WNOHANG) == 0; ++i) usleep(10000);
    if (waitpid(pid, &status, WNOHANG) == 0) { kill(pid, SIGKILL); waitpid(pid, &status, 0); }
    if (!painted && out >= 0) s.why += "; its output: " + Output(out);
    if (out >= 0) close(out);
    XSync(d_, False);
    return s;
  }

 private:
  // Whether a program that painted nothing had ended, and what became of its windows.
  std::string Explain(pid_t pid, const std::map<Window, Damage>& watched) {
    std::string why;
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      why = WIFEXITED(status) ? "it exited with status " + std::to_string(WEXITSTATUS(status))
                              : "it died of signal " + std::to_string(WTERMSIG(status));
    } else {
      why = "it was still running";
    }
    why += ", " + std::to_string(watched.size()) + " window(s) watched";
    for (const auto& [w, damage] : watched) {
      XWindowAttributes a{};
      if (!XGetWindowAttributes(d_, w, &a)) { why += "; one gone"; continue; }
      why += "; " + std::to_string(a.width) + "x" + std::to_string(a.height) +
             (a.map_state == IsViewable ? " viewable" : " not viewable") + " \"" +
             WindowTitle(d_, w) + "\"";
    }
    return why;
  }
  static std::string Output(int fd) {
    std::string text(2048, '\0');
    const ssize_t n = pread(fd, text.data(), text.size(), 0);
    text.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return text.empty() ? "(none)" : text;
  }
  bool WaitEvent(Clock::time_point deadline) {
    if (XPending(d_)) return true;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    pollfd p{ConnectionNumber(d_), POLLIN, 0};
    poll(&p, 1, static_cast<int>(std::min<long>(left.count(), 100)));
    return XPending(d_) > 0;
  }
  void Drain() {
    XSync(d_, False);
    while (XPending(d_)) { XEvent ev; XNextEvent(d_, &ev); }
  }

  Display* d_ = nullptr;
  int damageEvent_ = 0;
};

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  if (v.empty()) return 0;
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 15, settleMs = 1000;
  std::string baseline, program, title, textWindow;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto next = [&] { if (i + 1 >= argc) { std::fprintf(stderr, "%s needs a value\n", a.c_str()); std::exit(2); } return std::string(argv[++i]); };
    if (a == "--runs") runs = std::stoi(next());
    else if (a == "--settle-ms") settleMs = std::stoi(next());
    else if (a == "--baseline") baseline = next();
    else if (a == "--program") program = next();
    else if (a == "--title") title = next();
    else if (a == "--text-window") textWindow = next();
    else { std::fprintf(stderr, "unknown argument %s\n", a.c_str()); return 2; }
  }
  if (baseline.empty() || program.empty()) {
    std::fprintf(stderr, "usage: %s [--runs N] [--settle-ms M] --baseline PROG --program PROG "
                 "[--title T] [--text-window PROG]\n", argv[0]);
    return 2;
  }
  // Both programs start as a user's would, without a screen reader forcing accessibility on.
  unsetenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON");

  struct Subject {
    const char* what;
    std::string path;
    bool isProgram;
    std::vector<double> start, rss;
  };
  std::vector<Subject> subjects{{"baseline", baseline, false, {}, {}}, {"program", program, true, {}, {}}};
  if (!textWindow.empty()) subjects.push_back({"text window", textWindow, false, {}, {}});

  Harness h;
  for (const Subject& s : subjects) h.Measure(s.path, 200);  // warms the file cache for all alike
  bool ok = true;
  for (int r = 0; r < runs; ++r) {
    // Rotate the order so that no program always runs in the same place.
    for (std::size_t k = 0; k < subjects.size(); ++k) {
      Subject& subject = subjects[(r + k) % subjects.size()];
      Sample s = h.Measure(subject.path, settleMs);
      if (s.startupMs < 0) {
        std::fprintf(stderr, "%s showed no window: %s\n", subject.what, s.why.c_str());
        ok = false;
        continue;
      }
      if (subject.isProgram && !title.empty() && s.title != title) {
        std::fprintf(stderr, "the program showed \"%s\", not \"%s\"\n", s.title.c_str(),
                     title.c_str());
        ok = false;
        continue;
      }
      subject.start.push_back(s.startupMs);
      subject.rss.push_back(static_cast<double>(s.rssKiB));
    }
  }
  for (const Subject& s : subjects)
    if (s.start.empty()) return 1;
  const Subject& base = subjects[0];
  const Subject& prog = subjects[1];
  const double ps = Median(prog.start), pm = Median(prog.rss);
  std::printf("%-28s %12s %12s %8s\n", "measure (median of runs)", "baseline", "program", "ratio");
  auto rows = [&](const Subject& against) {
    const double bs = Median(against.start), bm = Median(against.rss);
    std::printf("%-28s %10.1f ms %10.1f ms %8.2f\n", "start-up to first paint", bs, ps, ps / bs);
    std::printf("%-28s %9.1f MiB %9.1f MiB %8.2f\n", "resident memory (VmRSS)", bm / 1024,
                pm / 1024, pm / bm);
  };
  rows(base);
  if (subjects.size() > 2) {
    std::printf("against the text window (one line of Chinese text), for information:\n");
    rows(subjects[2]);
  }
  std::printf("runs: %zu baseline, %zu program", base.start.size(), prog.start.size());
  if (subjects.size() > 2) std::printf(", %zu text window", subjects[2].start.size());
  std::printf("\n");
  return ok ? 0 : 1;
}
