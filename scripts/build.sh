#!/usr/bin/env bash
# Configures and builds Quillfern in build/ (warnings are errors).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DQUILLFERN_WERROR=ON "$@" >/dev/null
cmake --build build -j"$(nproc)"
