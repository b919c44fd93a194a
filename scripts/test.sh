#!/usr/bin/env bash
# Builds everything and runs every test: the sanitizer build (address and undefined behaviour),
# the fuzz targets for a bounded time, then the plain build, whose CTest summary closes the output.
# Set AMPELOR_QUICK=1 to run the plain build only.
set -uo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh test || exit 1
jobs=$(nproc)
status=0

run_ctest() {  # dir, extra ctest args...
  local dir=$1; shift
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" "$@" || status=1
}

if [ -z "${AMPELOR_QUICK:-}" ]; then
  echo "== sanitizer build (address, undefined behaviour)"
  cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DAMPELOR_SANITIZE=ON -DAMPELOR_BENCH=OFF >/dev/null &&
    cmake --build build-asan -j "$jobs" || exit 1
  ASAN_OPTIONS=detect_leaks=0 run_ctest build-asan -LE fuzz

  if command -v clang++ >/dev/null; then
    echo "== fuzz targets"
    CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DAMPELOR_FUZZ=ON -DAMPELOR_SANITIZE=ON \
      -DAMPELOR_BENCH=OFF >/dev/null && cmake --build build-fuzz -j "$jobs" || exit 1
    # Listing the tests runs every test program of this build too; the font library's one-time
    # allocations are not ours to report there either.
    LSAN_OPTIONS="suppressions=$PWD/fuzz/lsan.supp" run_ctest build-fuzz -L fuzz
  fi
fi

echo "== plain build"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null &&
  cmake --build build -j "$jobs" || exit 1
run_ctest build
exit $status
