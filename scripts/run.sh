#!/usr/bin/env bash
# The main job: builds the layout tool and prints a layout for a seed.
# Installs missing Debian packages first. Extra arguments go to the tool.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target quarn-layout
if [ $# -eq 0 ]; then
  set -- --seed-text Quarn --format ascii
fi
exec ./build/release/tools/quarn-layout/quarn-layout "$@"
