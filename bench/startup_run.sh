#!/usr/bin/env bash
# Start-up and memory of Ampelor against the baseline window, and for information against the text
# window (the baseline with one line of Chinese text), in a private X session of its own (a fresh X
# server, no window manager, Framique registered into a temporary registry).
# Usage: bench/startup_run.sh [BUILD_DIR] [RUNS]    (default: build, 15 runs)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(cd "${1:-build}" && pwd)
runs=${2:-15}
for f in bench_startup_memory baseline_window text_window Ampelor regsvr; do
  [ -x "$build/bin/$f" ] || { echo "missing $build/bin/$f: build with -DAMPELOR_BENCH=ON" >&2; exit 1; }
done
E2E_BIN=$build/bin E2E_LIB=$build/lib exec tests/e2e/xsession.sh --no-wm --no-tray -- \
  "$build/bin/bench_startup_memory" --runs "$runs" --baseline "$build/bin/baseline_window" \
  --program "$build/bin/Ampelor" --title Ductavo \
  --text-window "$build/bin/text_window"
