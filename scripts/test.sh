#!/usr/bin/env bash
# Sets up, builds and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --tests
scripts/build.sh -DQUILLFERN_REQUIRE_ORACLE=ON
ctest --test-dir build --output-on-failure -j"$(nproc)"
