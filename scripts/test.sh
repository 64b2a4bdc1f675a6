#!/usr/bin/env bash
# Sets up, builds and runs every test: the suite as built for use, the same
# suite under AddressSanitizer and UndefinedBehaviorSanitizer, and a short
# fuzzing run.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

scripts/setup.sh --tests

# The program and its tests, warnings as errors, the module oracle required.
scripts/build.sh -DQUILLFERN_REQUIRE_ORACLE=ON
ctest --test-dir build --output-on-failure -j"$jobs"

# The same suite under the sanitizers, in a build of its own.
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DQUILLFERN_WERROR=ON \
    -DQUILLFERN_SANITIZE=ON -DQUILLFERN_REQUIRE_ORACLE=ON >/dev/null
cmake --build build-asan -j"$jobs"
ctest --test-dir build-asan --output-on-failure -j"$jobs" -LE unsanitized

# A short fuzzing run over whole runs on any input bytes.
scripts/fuzz.sh 20
