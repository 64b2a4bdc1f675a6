#!/usr/bin/env bash
# Times whole runs of quillfern against cp of the same file, over the largest
# module four tracks allow and over a 256 MiB file that opens with a valid
# header, and shows quillfern's peak memory for both, which stays the same
# however large the input. Ends with a table to paste into the README.
#
# The page cache cannot be dropped without privileges, so every run is a
# warm-cache run: one untimed run of each command fills the cache first.
# quillfern makes its output durable (fsync) before renaming it into place
# and cp does not, so cp followed by sync is timed too; and as cp copies
# inside the kernel, dd copying in quillfern's own chunk size with an fsync
# at the end is the reference that does the same work quillfern must.
#
# QUILLFERN_BUILD_DIR picks the build directory (default build/, built by
# scripts/build.sh); TMPDIR picks where the inputs and outputs go, all on one
# file system. Never run by the tests or CI.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD

readonly big_size=268435456
readonly largest_runs=20
readonly big_runs=10
# Short names for the timer, in the order bench_input gives the commands,
# and how the table shows them.
readonly command_names=(quillfern cp cp+sync dd+fsync)
readonly command_labels=("quillfern" "cp" "cp, then sync" "dd bs=32767 conv=fsync")

build_dir=${QUILLFERN_BUILD_DIR:-build}
case $build_dir in
    /*) ;;
    *) build_dir=$repo/$build_dir ;;
esac
work=$(mktemp -d "${TMPDIR:-/tmp}/quillfern-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Installs a Debian package when it is missing; false when it cannot be
# had, so the caller can fall back.
ensure_package() {
    "$repo/scripts/setup.sh" "$1" >"$work/apt.log" 2>&1
}

# The program, and the tool that makes the inputs. The tool is compiled by
# hand when the build does not know it.
build_all() {
    if [ "$build_dir" = "$repo/build" ]; then
        scripts/build.sh >"$work/build.log" 2>&1 || { cat "$work/build.log"; exit 1; }
    else
        if [ ! -f "$build_dir/CMakeCache.txt" ]; then
            cmake -S . -B "$build_dir" -DQUILLFERN_WERROR=ON -DQUILLFERN_TESTS=OFF >/dev/null
        fi
        cmake --build "$build_dir" -j"$(nproc)" --target quillfern >"$work/build.log" 2>&1 ||
            { cat "$work/build.log"; exit 1; }
        cmake --build "$build_dir" -j"$(nproc)" --target make_bench_module >/dev/null 2>&1 || true
    fi
    quillfern="$build_dir/quillfern"
    make_bench="$build_dir/make_bench_module"
    if [ ! -x "$make_bench" ]; then
        make_bench="$work/make_bench_module"
        "${CXX:-g++}" -std=c++20 -O2 -Itools tools/make_bench_module.cpp tools/modbuild/*.cpp \
            -o "$make_bench"
    fi
}

make_inputs() {
    local needed=$((big_size * 3 + 64 * 1024 * 1024))
    local avail
    avail=$(df -B1 --output=avail "$work" | tail -n 1 | tr -d ' ')
    if [ "$avail" -lt "$needed" ]; then
        echo "benchmark: $work has $avail bytes free, $needed are needed" >&2
        exit 1
    fi
    "$make_bench" largest "$work/LARGEST.MOD" >/dev/null
    "$make_bench" header "$work/HEADER.MOD" "$big_size" >/dev/null
}

# One untimed run that checks quillfern really writes the whole output, and
# gives its peak resident memory in KB ("n/a" without GNU time).
check_and_measure() {
    local input=$1
    rm -f "$work/OUT.MOD"
    local rss="n/a"
    if [ -x /usr/bin/time ]; then
        /usr/bin/time -f %M -o "$work/rss" "$quillfern" "$input" "$work/OUT" 1 2 \
            </dev/null >/dev/null
        rss=$(tail -n 1 "$work/rss")
    else
        "$quillfern" "$input" "$work/OUT" 1 2 </dev/null >/dev/null
    fi
    if [ "$(stat -c %s "$work/OUT.MOD")" != "$(stat -c %s "$input")" ]; then
        echo "benchmark: the output of $input is not the size of the input" >&2
        exit 1
    fi
    echo "$rss"
}

# The median of the numbers on stdin, one a line.
median() {
    sort -g | awk '{ v[NR] = $1 } END {
        if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# Median wall seconds of each command, printed as "name seconds" lines in
# the order of command_names.
# Every run starts with neither output present, as a real run would.
time_commands() {
    local runs=$1
    shift
    local prepare
    prepare="rm -f $(printf %q "$work/OUT.MOD") $(printf %q "$work/COPY.MOD")"
    if command -v hyperfine >/dev/null; then
        local names=()
        local name
        for name in "${command_names[@]}"; do names+=(-n "$name"); done
        hyperfine --style basic --warmup 1 --runs "$runs" --prepare "$prepare" \
            --export-csv "$work/times.csv" "${names[@]}" "$@" >&2
        awk -F, 'NR > 1 { print $1, $4 }' "$work/times.csv"
        return
    fi
    local i=0
    local command
    for command in "$@"; do
        local samples=()
        local run
        for ((run = 0; run <= runs; run++)); do
            eval "$prepare"
            local start end
            start=$(date +%s%N)
            eval "$command"
            end=$(date +%s%N)
            # Run 0 only fills the cache.
            if [ "$run" -gt 0 ]; then samples+=("$((end - start))"); fi
        done
        echo "${command_names[$i]} $(printf '%s\n' "${samples[@]}" | median | awk '{ print $1 / 1e9 }')"
        i=$((i + 1))
    done
}

# Times one input and adds its rows to the table: quillfern first, then
# each reference with quillfern's time divided by the reference's.
bench_input() {
    local label=$1 input=$2 runs=$3
    local rss
    rss=$(check_and_measure "$input")
    local q i o c
    q=$(printf %q "$quillfern")
    i=$(printf %q "$input")
    o=$(printf %q "$work/OUT")
    c=$(printf %q "$work/COPY.MOD")
    time_commands "$runs" \
        "$q $i $o 1 2 </dev/null >/dev/null" \
        "cp $i $c" \
        "cp $i $c && sync $c" \
        "dd if=$i of=$c bs=32767 conv=fsync status=none" >"$work/medians"
    local labels
    labels=$(printf '%s\n' "${command_labels[@]}")
    awk -v label="$label" -v size="$(stat -c %s "$input")" -v rss="$rss" -v labels="$labels" '
        BEGIN { split(labels, name, "\n") }
        NR == 1 {
            quillfern = $2
            printf "| %s | %.1f MiB | %s | %.1f ms | 1.0 | %s KB |\n",
                label, size / 1048576, name[NR], $2 * 1000, rss
            next
        }
        { printf "| | | %s | %.1f ms | %.1f | |\n", name[NR], $2 * 1000, quillfern / $2 }' \
        "$work/medians" >>"$work/table"
    echo "  $label: done" >&2
}

machine_line() {
    local cpu fstype build_type
    cpu=$(grep -m 1 '^model name' /proc/cpuinfo | sed 's/^[^:]*: *//')
    fstype=$(df --output=fstype "$work" | tail -n 1)
    # An empty cache entry means the build type CMakeLists.txt falls back to.
    build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build_dir/CMakeCache.txt")
    echo "Machine: ${cpu:-unknown CPU}, $(nproc) CPUs, $(uname -sr), $fstype;" \
        "quillfern built ${build_type:-RelWithDebInfo}."
}

main() {
    ensure_package time || echo "GNU time is missing: no peak memory figures" >&2
    ensure_package hyperfine || echo "hyperfine is missing: timing with date +%s%N" >&2
    build_all
    make_inputs
    local timer="hyperfine"
    command -v hyperfine >/dev/null || timer="date +%s%N"
    echo "Timing in $work with $timer (warm cache)..." >&2
    : >"$work/table"
    bench_input "largest module" "$work/LARGEST.MOD" "$largest_runs"
    bench_input "256 MiB file" "$work/HEADER.MOD" "$big_runs"

    echo
    echo "| Input | Size | Run | Median wall time | quillfern ÷ this | quillfern peak memory |"
    echo "|---|---:|---|---:|---:|---:|"
    cat "$work/table"
    echo
    echo "Median wall time of $largest_runs runs (largest module) and $big_runs runs" \
        "(256 MiB file), warm cache, output on the same file system as the input," \
        "quillfern's screen sent to /dev/null. quillfern makes its output durable" \
        "before renaming it into place; cp does not, \"cp, then sync\" does, and dd" \
        "copies in quillfern's own 32,767-byte chunks with the same final fsync."
    machine_line
}

main "$@"
