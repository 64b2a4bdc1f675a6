#!/usr/bin/env bash
# Fuzzes whole runs for SECONDS (default 30) with clang's libFuzzer, in a
# clang build of its own (build-fuzz), starting from the committed corpus
# (tests/fuzz/corpus) and fresh seed modules made with the module builder.
# Fails when the fuzzer finds a crash, a sanitizer report or a broken run
# property; the input that did it is left in build-fuzz/ as crash-*.
#
#   scripts/fuzz.sh [SECONDS] [--update-corpus]
#
# --update-corpus merges what the run found interesting into tests/fuzz/corpus,
# minimised (libFuzzer -merge=1); without it the tree is left as it was.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=30
update=no
for arg in "$@"; do
    case "$arg" in
        --update-corpus) update=yes ;;
        ''|*[!0-9]*) echo "usage: scripts/fuzz.sh [SECONDS] [--update-corpus]" >&2; exit 2 ;;
        *) seconds="$arg" ;;
    esac
done

build="build-fuzz"
cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQUILLFERN_FUZZ=ON -DQUILLFERN_TESTS=OFF >/dev/null
cmake --build "$build" --target quillfern_fuzzer make_fuzz_seeds -j"${QUILLFERN_JOBS:-$(nproc)}"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/seeds" "$work/found" "$work/merged"
"$build/make_fuzz_seeds" "$work/seeds"

# Every run syncs its output: on a tmpfs that costs nothing, so the
# fuzzer's private directory goes there when there is one.
run_dir="${TMPDIR:-/tmp}"
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
    run_dir=/dev/shm
fi

# New inputs go into the first directory only, so the committed corpus is
# read but never written by the run itself.
TMPDIR="$run_dir" "$build/quillfern_fuzzer" -max_total_time="$seconds" -max_len=4096 -timeout=10 \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$build/" \
    "$work/found" tests/fuzz/corpus "$work/seeds"

if [ "$update" = yes ]; then
    TMPDIR="$run_dir" "$build/quillfern_fuzzer" -merge=1 -max_len=4096 "$work/merged" \
        tests/fuzz/corpus "$work/seeds" "$work/found"
    rm -f tests/fuzz/corpus/*
    cp "$work/merged"/* tests/fuzz/corpus/
    echo "tests/fuzz/corpus: $(find tests/fuzz/corpus -type f | wc -l) inputs, $(du -sh tests/fuzz/corpus | cut -f1)"
fi
