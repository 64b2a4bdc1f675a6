#!/usr/bin/env bash
# Sets up, builds, and exchanges tracks 1 and 2 of the example module,
# writing build/SWAPPED.MOD and leaving the example itself untouched.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
rm -f build/SWAPPED.MOD
build/quillfern examples/FERNTUNE.MOD build/swapped 1 2
