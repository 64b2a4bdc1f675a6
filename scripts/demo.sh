#!/usr/bin/env bash
# Sets up, builds the program alone (not its tests) and exchanges tracks 1
# and 2 of the example module, writing build/SWAPPED.MOD and leaving the
# example itself untouched.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build >/dev/null
cmake --build build -j"$(nproc)" --target quillfern
rm -f build/SWAPPED.MOD
build/quillfern examples/FERNTUNE.MOD build/swapped 1 2
