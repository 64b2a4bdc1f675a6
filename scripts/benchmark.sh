#!/usr/bin/env bash
# Times whole runs of quillfern against the floor: bench/floor.c, a C
# program that does for a new output file what quillfern does, with as
# little work as Linux allows (header and patterns through memory, an
# exclusive work file beside the output, the samples copied inside the
# kernel in large steps with early write-back, fsync, rename, directory
# sync). Also against cp, and cp followed by sync of the copy.
#
# Inputs: the example module, the largest module four tracks allow, and a
# 256 MiB file that opens with a valid header. As root they lie on a fresh
# ext4 file system in a loop-mounted image; otherwise in TMPDIR, on
# whatever file system that is (the table says which).
#
# Every command is started directly by hyperfine (-N, no shell between),
# quillfern with -q where it knows the option. The commands are alternated:
# each round runs every command a few times, and the medians are taken over
# all rounds. Every run starts with no output present. One more comparison
# on each input: quillfern drawing its screen on a pseudo-terminal beside
# the quiet run on it and the screen sent to a file, all under script(1). Peak memory (maximum
# resident set, GNU time) is shown for every input: it stays flat.
#
# Then the three inputs on three kinds of storage: the ext4 image (as
# root), a file system of the machine on a disk (not tmpfs; the output
# names it) and tmpfs. There the program as built here and the program of
# the Debian package (built by dpkg-buildpackage from a copy of this tree
# and taken out of the .deb with dpkg-deb -x) run in alternation with the
# floor, one run each a round, started directly by bench/alternate.c; a
# round's ratio is its run's time over the floor's in the same round, and
# the table gives the median of those ratios with its quartiles.
#
# The page cache cannot be dropped without spoiling the comparison, so
# every run is a warm-cache run (a warm-up run of each command first).
# The machine's load averages before and after are printed: the figures
# mean something only on an idle machine.
#
# QUILLFERN_BUILD_DIR picks the build directory (default build/, configured
# as scripts/build.sh configures it). Never run by the tests or CI.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD

readonly big_size=268435456
# Rounds and runs per command and round, per input; QUILLFERN_BENCH_QUICK=1
# makes them few, to try the script itself.
if [ "${QUILLFERN_BENCH_QUICK:-0}" = 1 ]; then
    readonly example_rounds=2 example_runs=2 largest_rounds=2 largest_runs=2 big_rounds=1 big_runs=1
    readonly example_pairs=5 largest_pairs=3 big_pairs=1
else
    readonly example_rounds=10 example_runs=10
    readonly largest_rounds=10 largest_runs=5
    readonly big_rounds=16 big_runs=2
    # Rounds of the alternated runs on each storage, per input.
    readonly example_pairs=300 largest_pairs=100 big_pairs=21
fi

build_dir=${QUILLFERN_BUILD_DIR:-build}
case $build_dir in
    /*) ;;
    *) build_dir=$repo/$build_dir ;;
esac
work=$(mktemp -d "${TMPDIR:-/tmp}/quillfern-bench.XXXXXX")
mounted=()
image=""
# Directories of the storages besides $work, removed at the end.
made_dirs=()
cleanup() {
    local dir
    for dir in "${made_dirs[@]}"; do rm -rf "$dir"; done
    for dir in "${mounted[@]}"; do umount "$dir" || true; done
    if [ -n "$image" ]; then rm -rf "$(dirname "$image")"; fi
    rm -rf "$work"
}
trap cleanup EXIT

ensure_package() {
    "$repo/scripts/setup.sh" "$1" >"$work/apt.log" 2>&1
}

# The program, the tool that makes the inputs, and the floor.
build_all() {
    # build/ is configured as scripts/build.sh configures it, tests and all
    # where GoogleTest is found; a directory of the benchmark's own without
    # the tests. Only the program and the input maker are built.
    if [ "$build_dir" = "$repo/build" ]; then
        cmake -S . -B "$build_dir" -DQUILLFERN_WERROR=ON >/dev/null
    elif [ ! -f "$build_dir/CMakeCache.txt" ]; then
        cmake -S . -B "$build_dir" -DQUILLFERN_WERROR=ON -DQUILLFERN_TESTS=OFF >/dev/null
    fi
    cmake --build "$build_dir" -j"$(nproc)" --target quillfern make_bench_module \
        >"$work/build.log" 2>&1 || { cat "$work/build.log"; exit 1; }
    quillfern="$build_dir/quillfern"
    make_bench="$build_dir/make_bench_module"
    floor="$work/floor"
    "${CC:-cc}" -std=c11 -O2 -Wall -Wextra bench/floor.c -o "$floor"
    alternate="$work/alternate"
    "${CC:-cc}" -std=c11 -O2 -Wall -Wextra bench/alternate.c -o "$alternate"
    quiet=()
    if "$quillfern" --help 2>&1 | grep -q -- '-q'; then
        quiet=(-q)
    fi
}

# Where the inputs and outputs go: as root, a fresh ext4 in a loop-mounted
# image, the image held in memory (/dev/shm) when there is room, so that
# the figures show the programs' own costs and not the latency of the disk
# under the image; else TMPDIR.
choose_file_system() {
    local needed=$((big_size * 4 + 128 * 1024 * 1024))
    fs="$work/files"
    mkdir "$fs"
    fs_note=""
    if [ "$(id -u)" -eq 0 ] && command -v mkfs.ext4 >/dev/null; then
        local image_dir=$work held="on disk"
        local shm_avail
        shm_avail=$(df -B1 --output=avail /dev/shm 2>/dev/null | tail -n 1 | tr -d ' ')
        if [ -n "$shm_avail" ] && [ "$shm_avail" -gt $((needed * 2)) ]; then
            image_dir=$(mktemp -d /dev/shm/quillfern-bench.XXXXXX)
            held="held in memory"
        fi
        image="$image_dir/ext4.img"
        truncate -s "$needed" "$image"
        if mkfs.ext4 -q -F "$image" && mount -o loop "$image" "$fs"; then
            mounted+=("$fs")
            fs_note="a fresh ext4 in a loop-mounted image $held"
            return
        fi
        rm -f "$image"
    fi
    local avail
    avail=$(df -B1 --output=avail "$fs" | tail -n 1 | tr -d ' ')
    if [ "$avail" -lt "$needed" ]; then
        echo "benchmark: $fs has $avail bytes free, $needed are needed" >&2
        exit 1
    fi
    fs_note="not root, so no loop-mounted ext4: $(df --output=fstype "$fs" | tail -n 1) in $fs"
    echo "benchmark: $fs_note" >&2
}

make_inputs() {
    cp examples/FERNTUNE.MOD "$fs/EXAMPLE.MOD"
    "$make_bench" largest "$fs/LARGEST.MOD" >/dev/null
    "$make_bench" header "$fs/HEADER.MOD" "$big_size" >/dev/null
}

# Peak resident memory in KB of one run of the command, which must leave
# an output as long as the input.
peak_memory() {
    local input=$1 output=$2
    shift 2
    rm -f "$output"
    /usr/bin/time -f %M -o "$work/rss" "$@" </dev/null >/dev/null
    if [ "$(stat -c %s "$output")" != "$(stat -c %s "$input")" ]; then
        echo "benchmark: $* left no whole output" >&2
        exit 1
    fi
    tail -n 1 "$work/rss"
}

# Alternating rounds of hyperfine over the commands given as quoted words;
# prints one median in seconds per command, in their order.
time_alternating() {
    local rounds=$1 runs=$2
    shift 2
    local round
    for ((round = 1; round <= rounds; round++)); do
        hyperfine -N --style none --warmup 1 --runs "$runs" \
            --prepare "rm -f $fs/OUT.MOD $fs/FLOOR.MOD $fs/COPY.MOD" \
            --export-json "$work/round$round.json" "$@" >/dev/null
    done
    python3 - "$work" "$rounds" <<'EOF'
import json, statistics, sys
work, rounds = sys.argv[1], int(sys.argv[2])
times = None
for r in range(1, rounds + 1):
    with open(f"{work}/round{r}.json") as f:
        results = json.load(f)["results"]
    if times is None:
        times = [[] for _ in results]
    for i, result in enumerate(results):
        times[i].extend(result["times"])
for samples in times:
    print(statistics.median(samples))
EOF
}

bench_input() {
    local label=$1 input=$2 rounds=$3 runs=$4
    local q_rss f_rss
    q_rss=$(peak_memory "$input" "$fs/OUT.MOD" "$quillfern" "${quiet[@]}" "$input" "$fs/OUT" 1 2)
    f_rss=$(peak_memory "$input" "$fs/FLOOR.MOD" "$floor" "$input" "$fs/FLOOR.MOD" 1 2)
    time_alternating "$rounds" "$runs" \
        "$quillfern ${quiet[*]} $input $fs/OUT 1 2" \
        "$floor $input $fs/FLOOR.MOD 1 2" \
        "cp $input $fs/COPY.MOD" \
        "sh -c 'cp $input $fs/COPY.MOD && sync $fs/COPY.MOD'" >"$work/medians"
    mapfile -t m <"$work/medians"
    awk -v label="$label" -v size="$(stat -c %s "$input")" -v q="${m[0]}" -v f="${m[1]}" \
        -v cp="${m[2]}" -v cps="${m[3]}" -v qr="$q_rss" -v fr="$f_rss" 'BEGIN {
        printf "| %s, %.2f MiB | %.2f ms | %.2f ms | %.2f | %.2f ms | %.2f ms | %d / %d KB |\n",
            label, size / 1048576, q * 1000, f * 1000, q / f, cp * 1000, cps * 1000, qr, fr }' \
        >>"$work/table"
    echo "  $label: done" >&2
}

# The screen drawn on a pseudo-terminal beside the quiet run (-q) on the
# same terminal and the screen sent to a file, all under script(1) so that
# they differ in nothing else: what drawing the work screen before every
# transfer costs.
bench_terminal() {
    local label=$1 input=$2 rounds=$3 runs=$4
    local run="stty rows 25 cols 80; $quillfern $input $fs/OUT 1 2"
    local quiet_run="stty rows 25 cols 80; $quillfern -q $input $fs/OUT 1 2"
    time_alternating "$rounds" "$runs" \
        "env TERM=xterm-256color script -qec '$run' /dev/null" \
        "env TERM=xterm-256color script -qec '$quiet_run' /dev/null" \
        "env TERM=xterm-256color script -qec '$run >$work/screen.txt' /dev/null" >"$work/medians"
    mapfile -t m <"$work/medians"
    awk -v label="$label" -v pty="${m[0]}" -v quiet="${m[1]}" -v file="${m[2]}" 'BEGIN {
        printf "| %s | %.2f ms | %.2f ms | %.2f ms | %.3f |\n", label, pty * 1000, quiet * 1000,
            file * 1000, pty / quiet }' >>"$work/terminal"
    echo "  $label on a pseudo-terminal: done" >&2
}

# The Debian package, built as dpkg-buildpackage builds it from a copy of
# this tree (without its tests), and its program taken out of the .deb.
build_package() {
    ensure_package --package || { echo "benchmark: the package's build dependencies are needed" >&2; exit 1; }
    local tree="$work/package/quillfern"
    mkdir -p "$tree"
    git ls-files -z --cached --others --exclude-standard |
        while IFS= read -r -d '' file; do
            if [ -e "$file" ] || [ -L "$file" ]; then printf '%s\0' "$file"; fi
        done | tar --null --no-recursion -T - -cf - | tar -xf - -C "$tree"
    if ! (cd "$tree" && DEB_BUILD_OPTIONS="nocheck parallel=$(nproc)" dpkg-buildpackage -b -us -uc) \
        >"$work/package.log" 2>&1; then
        tail -n 40 "$work/package.log"
        exit 1
    fi
    local deb
    deb=$(ls "$work"/package/quillfern_*.deb)
    dpkg-deb -x "$deb" "$work/package/root"
    packaged="$work/package/root/usr/bin/quillfern"
    local dynamic runtime="linked in"
    dynamic=$(readelf -d "$packaged")
    if grep -q 'libstdc++' <<<"$dynamic"; then
        runtime=shared
    fi
    package_note="$(basename "$deb"), the C++ run-time $runtime"
}

# Room for the inputs and three outputs of each: `dir` has it, or says not.
has_room() {
    local avail
    avail=$(df -B1 --output=avail "$1" 2>/dev/null | tail -n 1 | tr -d ' ')
    [ -n "$avail" ] && [ "$avail" -gt $((big_size * 5)) ]
}

# The storages of the alternated runs, each "name|directory|what it is":
# the ext4 image when there is one, a file system on a disk and tmpfs.
storages=()

add_disk_storage() {
    local candidate fstype source target
    for candidate in "${TMPDIR:-/tmp}" /var/tmp "$repo" "${HOME:-/root}"; do
        [[ -d $candidate && -w $candidate ]] || continue
        read -r fstype source target < <(findmnt -n -o FSTYPE,SOURCE,TARGET -T "$candidate" |
            head -n 1) || continue
        case $fstype in ext2 | ext3 | ext4 | xfs | btrfs | f2fs | jfs) ;; *) continue ;; esac
        case $source in /dev/loop* | /dev/ram* | /dev/zram* | /dev/nbd*) continue ;; /dev/*) ;; *) continue ;; esac
        has_room "$candidate" || continue
        local dir
        dir=$(mktemp -d "$candidate/quillfern-bench.XXXXXX")
        made_dirs+=("$dir")
        storages+=("disk|$dir|$fstype on ${source%%[*}, mounted at $target")
        return
    done
    echo "benchmark: no writable file system on a disk with room was found" >&2
}

add_tmpfs_storage() {
    local candidate dir
    for candidate in /dev/shm /run/shm "${XDG_RUNTIME_DIR:-}"; do
        [[ -n $candidate && -d $candidate && -w $candidate ]] || continue
        [ "$(findmnt -n -o FSTYPE -T "$candidate" | head -n 1)" = tmpfs ] || continue
        has_room "$candidate" || continue
        dir=$(mktemp -d "$candidate/quillfern-bench.XXXXXX")
        made_dirs+=("$dir")
        storages+=("tmpfs|$dir|tmpfs at $candidate")
        return
    done
    if [ "$(id -u)" -eq 0 ]; then
        dir="$work/tmpfs"
        mkdir "$dir"
        if mount -t tmpfs -o size=$((big_size * 6)) tmpfs "$dir"; then
            mounted+=("$dir")
            storages+=("tmpfs|$dir|a tmpfs mounted for the runs")
            return
        fi
    fi
    echo "benchmark: no tmpfs with room was found" >&2
}

choose_storages() {
    if [ ${#mounted[@]} -gt 0 ]; then
        storages+=("ext4 image|$fs|$fs_note")
    fi
    add_disk_storage
    add_tmpfs_storage
}

# The build's program, the package's and the floor in alternation on one
# input in `dir`; appends a row of the storages' table.
compare_on() {
    local storage=$1 dir=$2 label=$3 input=$4 rounds=$5
    "$alternate" -r "$rounds" -w 2 -c "$dir/OUT.MOD" -c "$dir/PKG.MOD" -c "$dir/FLOOR.MOD" -- \
        "$quillfern" "${quiet[@]}" "$input" "$dir/OUT" 1 2 :: \
        "$packaged" "${quiet[@]}" "$input" "$dir/PKG" 1 2 :: \
        "$floor" "$input" "$dir/FLOOR.MOD" 1 2 >"$work/alternated.txt"
    python3 - "$work/alternated.txt" "$storage" "$label" >>"$work/storages" <<'PYTHON'
import statistics, sys
path, storage, label = sys.argv[1:]
rounds = {}
for line in open(path):
    round_, command, wall, _cpu = line.split()
    rounds.setdefault(int(round_), {})[int(command)] = float(wall)
def ratios(command):
    values = sorted(r[command] / r[2] for r in rounds.values())
    if len(values) < 4:
        return f"{statistics.median(values):.2f}"
    q = statistics.quantiles(values, n=4)
    return f"{statistics.median(values):.2f} ({q[0]:.2f}–{q[2]:.2f})"
def ms(command):
    return f"{statistics.median(r[command] for r in rounds.values()) * 1000:.2f} ms"
print(f"| {storage} | {label} | {ms(2)} | {ms(0)} | {ratios(0)} | {ms(1)} | {ratios(1)} |")
PYTHON
}

bench_storages() {
    local entry storage dir note
    : >"$work/storages"
    : >"$work/storage_notes"
    for entry in "${storages[@]}"; do
        IFS='|' read -r storage dir note <<<"$entry"
        echo "  $storage ($note)..." >&2
        echo "- $storage: $note" >>"$work/storage_notes"
        if [ "$dir" != "$fs" ]; then
            cp "$fs/EXAMPLE.MOD" "$fs/LARGEST.MOD" "$fs/HEADER.MOD" "$dir/"
        fi
        compare_on "$storage" "$dir" "example module" "$dir/EXAMPLE.MOD" "$example_pairs"
        compare_on "$storage" "$dir" "largest module" "$dir/LARGEST.MOD" "$largest_pairs"
        compare_on "$storage" "$dir" "256 MiB file" "$dir/HEADER.MOD" "$big_pairs"
        if [ "$dir" != "$fs" ]; then
            rm -f "$dir"/*.MOD
        fi
    done
}

load_averages() { cut -d ' ' -f 1-3 /proc/loadavg; }

machine_line() {
    local cpu build_type
    cpu=$(grep -m 1 '^model name' /proc/cpuinfo | sed 's/^[^:]*: *//')
    build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build_dir/CMakeCache.txt")
    echo "Machine: ${cpu:-unknown CPU}, $(nproc) CPUs, $(uname -sr); files on $fs_note;" \
        "quillfern built ${build_type:-RelWithDebInfo}, run with ${quiet[*]:-no -q (not known)}."
}

main() {
    ensure_package time || { echo "benchmark: GNU time is needed" >&2; exit 1; }
    ensure_package hyperfine || { echo "benchmark: hyperfine is needed" >&2; exit 1; }
    command -v python3 >/dev/null || ensure_package python3
    build_all
    echo "Building the Debian package..." >&2
    build_package
    local load_before
    load_before=$(load_averages)
    choose_file_system
    make_inputs
    echo "Timing in $fs (warm cache)..." >&2
    : >"$work/table"
    bench_input "example module" "$fs/EXAMPLE.MOD" "$example_rounds" "$example_runs"
    bench_input "largest module" "$fs/LARGEST.MOD" "$largest_rounds" "$largest_runs"
    bench_input "256 MiB file" "$fs/HEADER.MOD" "$big_rounds" "$big_runs"
    : >"$work/terminal"
    bench_terminal "example module" "$fs/EXAMPLE.MOD" "$example_rounds" "$example_runs"
    bench_terminal "largest module" "$fs/LARGEST.MOD" "$largest_rounds" "$largest_runs"
    bench_terminal "256 MiB file" "$fs/HEADER.MOD" "$big_rounds" "$big_runs"
    echo "Alternated runs on each storage..." >&2
    choose_storages
    bench_storages

    echo
    echo "| Input | quillfern | floor | quillfern ÷ floor | cp | cp, then sync | peak memory, quillfern / floor |"
    echo "|---|---:|---:|---:|---:|---:|---:|"
    cat "$work/table"
    echo
    echo "Medians of alternating runs ($example_rounds x $example_runs example," \
        "$largest_rounds x $largest_runs largest, $big_rounds x $big_runs 256 MiB per command)," \
        "warm cache, each started directly by hyperfine -N; \"cp, then sync\" runs under sh -c."
    echo
    echo "| Input, under script(1) | screen drawn on a pseudo-terminal | -q on it | screen to a file | drawn ÷ -q |"
    echo "|---|---:|---:|---:|---:|"
    cat "$work/terminal"
    echo
    echo "| Storage | Input | floor | quillfern | ÷ floor (quartiles) | packaged | ÷ floor (quartiles) |"
    echo "|---|---|---:|---:|---:|---:|---:|"
    cat "$work/storages"
    echo
    echo "Alternated rounds ($example_pairs example, $largest_pairs largest, $big_pairs 256 MiB)," \
        "one run of each program a round, started directly; medians of the rounds' ratios to the" \
        "floor, warm cache. Packaged: $package_note. Storages:"
    cat "$work/storage_notes"
    machine_line
    echo "Load averages (1, 5, 15 min): $load_before before, $(load_averages) after."
}

main "$@"
