#!/usr/bin/env bash
# Configures and builds Quillfern in build/ (warnings are errors), with the
# tests when GoogleTest is found. Arguments are passed to the configuration:
#
#   scripts/build.sh -DQUILLFERN_REQUIRE_TESTS=ON    fail without GoogleTest
#
# QUILLFERN_JOBS caps the parallel jobs (default: one a CPU).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DQUILLFERN_WERROR=ON "$@" >/dev/null
cmake --build build -j"${QUILLFERN_JOBS:-$(nproc)}"
