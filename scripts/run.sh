#!/usr/bin/env bash
# Builds Ampelor, registers Framique for this user and starts the calculator.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh build
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build
if [ -x build/bin/Ampelor ]; then
  build/bin/regsvr build/lib/libFramique.so
  exec build/bin/Ampelor
fi
exec build/bin/ampacity --help
