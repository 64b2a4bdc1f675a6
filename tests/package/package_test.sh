#!/usr/bin/env bash
# The installed Quillfern: the install rules with DESTDIR, the Debian package
# CPack makes from them (its control fields and contents), the manual page as
# packaged, and the packaged program run on the example module.
#
# Usage: package_test.sh BUILD_DIR SOURCE_DIR [CMAKE [CPACK]]
#
# The package is unpacked with dpkg -x into a temporary root, so the machine
# is left as it was. A missing tool fails the test: scripts/setup.sh --tests
# installs them all.
set -euo pipefail

build_dir=$(cd "$1" && pwd)
source_dir=$(cd "$2" && pwd)
cmake_command=${3:-cmake}
cpack_command=${4:-cpack}

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# CPack reads the dependencies with file and dpkg-shlibdeps (dpkg-dev).
for tool in "$cmake_command" "$cpack_command" dpkg dpkg-deb dpkg-shlibdeps file gzip groff \
    lexgrog readelf cmp; do
    if ! command -v "$tool" >/dev/null; then
        echo "package_test: $tool is needed (scripts/setup.sh --tests)" >&2
        exit 1
    fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/quillfern-package.XXXXXX")
trap 'rm -rf "$work"' EXIT

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build_dir/CMakeCache.txt")
architecture=$(dpkg --print-architecture)
manual_source="$source_dir/quillfern.1"

# A gzip member made with -n: no file name (FLG bit 3 clear) and a zero
# time stamp, so the same page always compresses to the same bytes.
check_reproducible_gzip() {
    local file=$1
    local header
    header=$(od -An -tu1 -N8 "$file" | tr -s ' ')
    read -r id1 id2 _method flags m0 m1 m2 m3 <<<"$header"
    if [ "$id1 $id2" != "31 139" ]; then
        fail "$file is not gzip data"
        return
    fi
    if [ $((flags & 8)) -ne 0 ] || [ "$m0$m1$m2$m3" != "0000" ]; then
        fail "$file keeps a name or a time stamp in its gzip header (flags $flags)"
    fi
}

# --- cmake --install with a prefix and DESTDIR ---------------------------

stage="$work/stage"
if ! DESTDIR="$stage" "$cmake_command" --install "$build_dir" --prefix /opt/qf \
    >"$work/install.log" 2>&1; then
    cat "$work/install.log" >&2
    fail "cmake --install failed"
fi
[ -x "$stage/opt/qf/bin/quillfern" ] || fail "cmake --install gave no opt/qf/bin/quillfern"
staged_manual="$stage/opt/qf/share/man/man1/quillfern.1.gz"
if [ -f "$staged_manual" ]; then
    gzip -dc "$staged_manual" | cmp -s - "$manual_source" ||
        fail "the installed manual page is not quillfern.1"
else
    fail "cmake --install gave no opt/qf/share/man/man1/quillfern.1.gz"
fi

# --- the Debian package ---------------------------------------------------

if ! "$cpack_command" --config "$build_dir/CPackConfig.cmake" -G DEB -B "$work/package" \
    >"$work/cpack.log" 2>&1; then
    cat "$work/cpack.log" >&2
    echo "FAIL: cpack -G DEB failed" >&2
    exit 1
fi
deb="$work/package/quillfern_${version}_${architecture}.deb"
if [ ! -f "$deb" ]; then
    ls -l "$work/package" >&2
    echo "FAIL: no package named $(basename "$deb")" >&2
    exit 1
fi

field() { dpkg-deb -f "$deb" "$1"; }

expect_field() {
    local name=$1 expected=$2 actual
    actual=$(field "$name")
    [ "$actual" = "$expected" ] || fail "$name is '$actual', expected '$expected'"
}
expect_field Package quillfern
expect_field Version "$version"
expect_field Architecture "$architecture"
expect_field Section sound
field Maintainer | grep -Eq '^[^<]+ <[^@>]+@[^>]+>$' ||
    fail "Maintainer '$(field Maintainer)' is not 'Name <address>'"
[ -n "$(field Description | head -n1)" ] || fail "the Description has no summary line"
[ "$(field Description | wc -l)" -gt 1 ] || fail "the Description has no extended part"

# Depends is what dpkg-shlibdeps read from the binary: the C library, with
# a version; the C++ run-time is linked in, and ALSA is opened at run time
# only.
depends=$(field Depends)
echo ", $depends" | grep -Fq ", libc6 (>= " || fail "Depends '$depends' lacks a versioned libc6"
for library in libstdc++6 libgcc-s1; do
    echo ", $depends" | grep -Fq ", $library" && fail "Depends '$depends' names $library"
done
echo "$depends" | grep -q libasound && fail "Depends '$depends' names libasound"
echo "$(field Recommends), $(field Suggests)" | grep -Eq '(^|, )libasound2(,|$| )' ||
    fail "libasound2 is neither recommended nor suggested"

# Exactly the program and its compressed manual page, owned by root.
files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $1, $2, $6}' | sort)
expected_files=$(printf '%s\n' \
    "-rw-r--r-- root/root ./usr/share/man/man1/quillfern.1.gz" \
    "-rwxr-xr-x root/root ./usr/bin/quillfern" | sort)
[ "$files" = "$expected_files" ] ||
    fail "the package holds:"$'\n'"$files"$'\n'"expected:"$'\n'"$expected_files"

root="$work/root"
dpkg -x "$deb" "$root"
program="$root/usr/bin/quillfern"
manual="$root/usr/share/man/man1/quillfern.1.gz"

# --- the packaged manual page --------------------------------------------

check_reproducible_gzip "$manual"
gzip -dc "$manual" >"$work/quillfern.1"
cmp -s "$work/quillfern.1" "$manual_source" || fail "the packaged manual page is not quillfern.1"
warnings=$(groff -man -Tutf8 -ww -z "$work/quillfern.1" 2>&1)
[ -z "$warnings" ] || fail "groff warns about the manual page:"$'\n'"$warnings"
whatis=$(lexgrog "$manual" 2>&1 || true)
echo "$whatis" | grep -q '"quillfern - ' || fail "lexgrog finds no NAME line: $whatis"

# One paragraph per line, nothing hyphenated or overstruck, blanks squeezed,
# so a message can be looked up however the page would be filled.
squeeze() { tr -s ' \t' '  ' | sed 's/^ //; s/ $//'; }
manual_text=$(groff -man -Tutf8 -rLL=2000n -rHY=0 -P-cbou "$work/quillfern.1" 2>/dev/null | squeeze)

# --- the packaged program ------------------------------------------------

# Stripped, as Debian ships binaries.
readelf -S "$program" | grep -q '\.debug_info' && fail "the packaged program is not stripped"

run_dir="$work/run"
mkdir -p "$run_dir"
cp "$source_dir/examples/FERNTUNE.MOD" "$run_dir/"
example="$run_dir/FERNTUNE.MOD"

# Runs the packaged program in the run directory with plain output; the
# screen goes to $work/screen.txt, the status to $status.
status=0
run_program() {
    local input=$1
    shift
    status=0
    (cd "$run_dir" && printf '%s' "$input" | TERM=dumb "$program" "$@") \
        >"$work/screen.txt" 2>"$work/stderr.txt" || status=$?
}

run_program "" ferntune swapped 1 2
[ "$status" -eq 0 ] || fail "swapping tracks 1 and 2 exited $status: $(cat "$work/stderr.txt")"
cmp -s "$example" "$source_dir/examples/FERNTUNE.MOD" || fail "the input was changed"
swapped="$run_dir/SWAPPED.MOD"
if [ -f "$swapped" ]; then
    [ "$(stat -c %s "$swapped")" = "$(stat -c %s "$example")" ] ||
        fail "SWAPPED.MOD is not as long as the input"
    cmp -s "$swapped" "$example" && fail "SWAPPED.MOD is the input unchanged"
    # The exchange undone gives the input back, byte for byte.
    run_program "" swapped back 2 1
    [ "$status" -eq 0 ] || fail "swapping back exited $status"
    cmp -s "$run_dir/BACK.MOD" "$example" || fail "swapping back does not give the input"
else
    fail "no SWAPPED.MOD was written"
fi
compgen -G "$run_dir/Qlf Fern*" >/dev/null && fail "a work file was left: $(ls "$run_dir")"
grep -q 'Track Swapping Completed' "$work/screen.txt" || fail "no completion line"
rm -f "$run_dir/BACK.MOD"

# --- what the program says is in its manual ------------------------------

: >"$run_dir/EMPTY.MOD"
# A copy of the example tagged for six channels, and one tagged Startrekker.
cp "$example" "$run_dir/SIXCHAN.MOD"
printf '6CHN' | dd of="$run_dir/SIXCHAN.MOD" bs=1 seek=1080 conv=notrunc status=none
cp "$example" "$run_dir/TREKKER.MOD"
printf 'FLT4' | dd of="$run_dir/TREKKER.MOD" bs=1 seek=1080 conv=notrunc status=none

# status | keys | message, on the screen and in the manual | arguments
cases=(
    "2||Swapping with same track.|ferntune 3 3"
    "2||Too many parameters.|ferntune a b 1 2"
    "1||No file selected. Please try again. Thank you.|nosuch 1 2"
    "1||Too many files selected. Try being more specific. Thank you.|*e* 1 2"
    "1||─── Not present.|empty out 1 2"
    "1||Not a four-track module: its tag is|sixchan out 1 2"
    "1|n|(Y/n) ?|ferntune 1 2"
    "1||exists! Overwrite (y/N) ?|ferntune swapped 1 2"
    "1|a|31 samples MOD (1/3/Abort) ?|trekker out 1 2"
    "1||Unexpected error: Path Not Found. Program terminated.|ferntune nodir/out 1 2"
    "0||Thank you for using Quillfern, another Thistlewick production.|ferntune out 1 4"
)
for case in "${cases[@]}"; do
    IFS='|' read -r expected keys message arguments <<<"$case"
    read -r -a words <<<"$arguments"
    run_program "$keys" "${words[@]}"
    screen=$(squeeze <"$work/screen.txt")
    [ "$status" -eq "$expected" ] || fail "'$arguments' exited $status, expected $expected"
    [[ "$screen" == *"$message"* ]] || fail "'$arguments' did not print '$message'"
    [[ "$manual_text" == *"$message"* ]] || fail "the manual page does not quote '$message'"
done
cmp -s "$example" "$source_dir/examples/FERNTUNE.MOD" || fail "a run changed the input"

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "package: $(basename "$deb") checked"
