#!/usr/bin/env bash
# Runs one fuzz target for a bounded time over its committed seed corpus and regression cases.
# New inputs it finds go to a scratch corpus in the build tree; a crashing input is written there
# too and named in the output, to be copied into the target's regressions folder.
# Usage: run_fuzzer.sh TARGET CORPUS_DIR WORK_DIR SECONDS [REGSVR LIBRARY]
# With REGSVR and LIBRARY, the library is registered into a registry of the run's own first, so
# that design data naming its classes creates real components.
set -uo pipefail
target=$1 corpus=$2 work=$3 seconds=$4
mkdir -p "$work/corpus" "$work/artifacts" "$corpus/seed" "$corpus/regressions"
export QT_QPA_PLATFORM=offscreen
export LSAN_OPTIONS="suppressions=$(dirname "$0")/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
export XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
export XDG_CONFIG_HOME=$work/config
rm -rf "$XDG_CONFIG_HOME"
mkdir -p "$XDG_CONFIG_HOME"
if [ $# -ge 6 ]; then
  "$5" "$6" >/dev/null || { echo "fuzz: could not register $6" >&2; exit 1; }
fi
"$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
  -print_final_stats=1 -artifact_prefix="$work/artifacts/" \
  "$work/corpus" "$corpus/seed" "$corpus/regressions" 2>&1 | grep -v '^#[0-9]' | tee "$work/last-run.log"
rc=${PIPESTATUS[0]}
# The figures a closing note gives: how many inputs ran, how fast, and how many new ones it found.
grep '^stat::' "$work/last-run.log" > "$work/stats.txt"
if [ "$rc" -ne 0 ]; then
  echo "fuzz: $(basename "$target") failed (status $rc); inputs that failed:" >&2
  ls -1 "$work/artifacts" >&2
  echo "fuzz: keep each as a regression case in $(basename "$corpus")/regressions" >&2
fi
exit "$rc"
