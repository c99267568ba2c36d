#!/usr/bin/env bash
# Builds everything and runs every test: the optimised build, then the
# AddressSanitizer + UndefinedBehaviorSanitizer build. Installs missing Debian
# packages first. Needs no display.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup-deps.sh

jobs=$(nproc)
# No display and no sound device: render offscreen through EGL, mix into nothing.
export SDL_VIDEODRIVER=offscreen
export SDL_AUDIODRIVER=dummy

for preset in release asan; do
  echo "== $preset: configure and build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  echo "== $preset: test"
  ctest --preset "$preset" -j "$jobs"
done
