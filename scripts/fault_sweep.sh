#!/usr/bin/env bash
# The fuller fault sweep: whole runs of the built program with the tests'
# preload (tests/faults/file_faults) failing one call of a clean run at a
# time, in more scenarios than the suite's sweep (replacing another file,
# other directories, through a link, a 15-sample module, -q -y), every call
# also failed from there on, and each fault again with a removal that fails
# throughout, so the clean-up meets a second fault. Builds the sweep and
# what it runs in the plain build (build/) first; runs QUILLFERN_JOBS runs
# at a time (default: two a CPU).
#
#   scripts/fault_sweep.sh [--only TEXT]
#
# --only keeps the scenarios whose name holds TEXT. Each scenario prints a
# line with its runs and the faults that fired, every run that broke a
# rule is shown with its stderr, and the exit status is 0 only when none
# did.
set -euo pipefail
cd "$(dirname "$0")/.."

only=()
case "${1:-}" in
    --only) only=(--only "${2:?--only needs a text}") ;;
    '') ;;
    *) echo "usage: scripts/fault_sweep.sh [--only TEXT]" >&2; exit 2 ;;
esac

# The sweep alone, with the program and the preload it depends on.
cmake -S . -B build -DQUILLFERN_WERROR=ON -DQUILLFERN_REQUIRE_TESTS=ON >/dev/null
cmake --build build -j"${QUILLFERN_JOBS:-$(nproc)}" --target quillfern_fault_sweep >/dev/null
jobs=()
if [ -n "${QUILLFERN_JOBS:-}" ]; then
    jobs=(--jobs "$QUILLFERN_JOBS")
fi
exec build/quillfern_fault_sweep --program build/quillfern \
    --preload build/libquillfern_file_faults.so --full "${jobs[@]}" "${only[@]}"
