#!/usr/bin/env bash
# The installed Quillfern: the install rules with DESTDIR, the Debian package
# CPack makes from them (its control fields and contents, its copyright file
# and changelog, lintian's verdict), the manual page as packaged, the
# hardening of the packaged program, and that program run on the example
# module.
#
# Usage: package_test.sh BUILD_DIR SOURCE_DIR [CMAKE [CPACK]]
#
# The package is unpacked with dpkg -x into a temporary root, so the machine
# is left as it was. A missing tool fails the test: scripts/setup.sh --tests
# installs them all.
set -euo pipefail
# The program's screens below are quoted as a UTF-8 locale shows them, so
# every run here has that locale, whatever the caller's.
export LC_ALL=C.UTF-8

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
for tool in "$cmake_command" "$cpack_command" dpkg dpkg-deb dpkg-shlibdeps dpkg-parsechangelog \
    file gzip groff lexgrog mandoc lintian readelf python3 cmp; do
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
changelog_source="$source_dir/packaging/changelog"
license_source="$source_dir/LICENSE"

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
for document in copyright changelog.gz; do
    [ -f "$stage/opt/qf/share/doc/quillfern/$document" ] ||
        fail "cmake --install gave no opt/qf/share/doc/quillfern/$document"
done
# Each readelf listing is read whole before it is searched: grep -q stops
# at its first match, and a listing cut off that way fails under pipefail.
grep -q '\.comment' <<<"$(readelf -S "$stage/opt/qf/bin/quillfern")" &&
    fail "the installed program keeps its .comment section"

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

# Exactly the program, its compressed manual page, its copyright file and
# its compressed changelog, owned by root.
files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $1, $2, $6}' | sort)
expected_files=$(printf '%s\n' \
    "-rw-r--r-- root/root ./usr/share/doc/quillfern/changelog.gz" \
    "-rw-r--r-- root/root ./usr/share/doc/quillfern/copyright" \
    "-rw-r--r-- root/root ./usr/share/man/man1/quillfern.1.gz" \
    "-rwxr-xr-x root/root ./usr/bin/quillfern" | sort)
[ "$files" = "$expected_files" ] ||
    fail "the package holds:"$'\n'"$files"$'\n'"expected:"$'\n'"$expected_files"

root="$work/root"
dpkg -x "$deb" "$root"
program="$root/usr/bin/quillfern"
manual="$root/usr/share/man/man1/quillfern.1.gz"
documents="$root/usr/share/doc/quillfern"

# --- lintian ---------------------------------------------------------------

# No error and no warning tag. The info tags that remain are each named in
# the README with the reason; a new one fails until it is. Lintian's own
# notices go to stderr and are not tags.
lintian --display-info --pedantic --no-tag-display-limit "$deb" >"$work/lintian.txt" \
    2>"$work/lintian.err" || true
if grep -Eq '^[EW]: ' "$work/lintian.txt"; then
    fail "lintian reports:"$'\n'"$(grep -E '^[EW]: ' "$work/lintian.txt")"
fi
if [ ! -s "$work/lintian.txt" ] && [ -s "$work/lintian.err" ] &&
    ! grep -q 'root privileges' "$work/lintian.err"; then
    fail "lintian did not run:"$'\n'"$(cat "$work/lintian.err")"
fi
for tag in $(sed -n 's/^[IP]: quillfern: \([a-z0-9-]*\).*/\1/p' "$work/lintian.txt" | sort -u); do
    grep -q -- "\`$tag\`" "$source_dir/README.md" ||
        fail "lintian's tag $tag is not explained in the README"
done

# --- the copyright file and the changelog ----------------------------------

# Debian's machine-readable format, holding the licence of LICENSE: its
# copyright line, and its text below that line, word for word.
copyright="$documents/copyright"
if [ -f "$copyright" ]; then
    head -n 1 "$copyright" |
        grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
        fail "the copyright file does not name the machine-readable format"
    holder=$(sed -n 's/^Copyright (c) //p' "$license_source")
    grep -qx "Files: \*" "$copyright" || fail "the copyright file has no 'Files: *' paragraph"
    grep -qx "Copyright: $holder" "$copyright" || fail "the copyright file lacks 'Copyright: $holder'"
    grep -qx "License: Expat" "$copyright" || fail "the copyright file names no Expat licence"
    sed -n '/^License: Expat$/,$p' "$copyright" | tail -n +2 | sed 's/^ //; s/^\.$//' \
        >"$work/license.txt"
    sed '1,/^Copyright (c) /d' "$license_source" | sed '/./,$!d' >"$work/license-body.txt"
    cmp -s "$work/license.txt" "$work/license-body.txt" ||
        fail "the copyright file's licence text is not that of LICENSE"
fi
changelog="$documents/changelog.gz"
if [ -f "$changelog" ]; then
    check_reproducible_gzip "$changelog"
    gzip -dc "$changelog" >"$work/changelog"
    cmp -s "$work/changelog" "$changelog_source" || fail "the packaged changelog is not packaging/changelog"
    entry_version=$(dpkg-parsechangelog -l "$work/changelog" -S Version)
    [ "$entry_version" = "$version" ] ||
        fail "the changelog's newest entry is $entry_version, the package $version"
fi

# --- the packaged manual page --------------------------------------------

check_reproducible_gzip "$manual"
gzip -dc "$manual" >"$work/quillfern.1"
cmp -s "$work/quillfern.1" "$manual_source" || fail "the packaged manual page is not quillfern.1"
for device in utf8 ascii; do
    warnings=$(groff -man -T"$device" -ww -z "$work/quillfern.1" 2>&1)
    [ -z "$warnings" ] || fail "groff -T$device warns about the manual page:"$'\n'"$warnings"
done
warnings=$(mandoc -Tlint "$work/quillfern.1" 2>&1)
[ -z "$warnings" ] || fail "mandoc -Tlint reports:"$'\n'"$warnings"
whatis=$(lexgrog "$manual" 2>&1 || true)
echo "$whatis" | grep -q '"quillfern - ' || fail "lexgrog finds no NAME line: $whatis"

# One paragraph per line, nothing hyphenated or overstruck, blanks squeezed,
# so a message can be looked up however the page would be filled.
squeeze() { tr -s ' \t' '  ' | sed 's/^ //; s/ $//'; }
manual_text=$(groff -man -Tutf8 -rLL=2000n -rHY=0 -P-cbou "$work/quillfern.1" 2>/dev/null | squeeze)

# --- the packaged program ------------------------------------------------

# Stripped, as Debian ships binaries, without the compilers' version strings.
sections=$(readelf -S "$program")
grep -q '\.debug_info' <<<"$sections" && fail "the packaged program is not stripped"
grep -q '\.comment' <<<"$sections" && fail "the packaged program keeps its .comment section"

# Hardened: a position-independent executable, its relocations read-only
# and resolved at start-up, stack protectors in place.
grep -Eq 'Type: +DYN' <<<"$(readelf -h "$program")" || fail "the packaged program is not position-independent"
dynamic=$(readelf -d "$program")
grep -q 'FLAGS_1.*PIE' <<<"$dynamic" || fail "the packaged program is not marked PIE"
grep -Eq 'BIND_NOW|FLAGS.*NOW' <<<"$dynamic" || fail "the packaged program is not linked with -z now"
grep -q GNU_RELRO <<<"$(readelf -lW "$program")" || fail "the packaged program has no RELRO segment"
grep -q '__stack_chk_fail' <<<"$(readelf --dyn-syms -W "$program")" ||
    fail "the packaged program has no stack protector"
# Fortified: where a buffer's size is known but not proven at compile time
# the call goes to a checking variant (__read_chk and its kin); where every
# call is proven, nothing shows in the binary, so the flags the program's
# sources were compiled with are checked as well. Fortification needs the
# optimiser, so a Debug build goes without.
build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build_dir/CMakeCache.txt")
if [ "$build_type" != Debug ]; then
    unfortified=$(python3 - "$build_dir/compile_commands.json" "$source_dir/src/" <<'PYTHON'
import json
import shlex
import sys

commands = json.load(open(sys.argv[1]))
for entry in commands:
    if entry["file"].startswith(sys.argv[2]):
        words = shlex.split(entry["command"])
        flags = {"-fstack-protector-strong", "-D_FORTIFY_SOURCE=2"} - set(words)
        if flags or "-O0" in words:
            print(entry["file"], *sorted(flags))
PYTHON
    ) || fail "compile_commands.json could not be read"
    [ -z "$unfortified" ] || fail "sources compiled without hardening:"$'\n'"$unfortified"
fi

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
    # In UTF-8, as the manual's text it is compared with, whatever locale
    # the test itself was started in.
    (cd "$run_dir" && printf '%s' "$input" | TERM=dumb LC_ALL=C.UTF-8 "$program" "$@") \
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
# And one cut short inside its second pattern.
head -c 3000 "$example" >"$run_dir/CUT.MOD"

# status | keys | message, on the screen and in the manual | arguments
cases=(
    "2||Swapping with same track.|ferntune 3 3"
    "2||Too many parameters.|ferntune a b 1 2"
    "1||No file selected. Please try again. Thank you.|nosuch 1 2"
    "1||Too many files selected. Try being more specific. Thank you.|*e* 1 2"
    "1||─── Not present.|empty out 1 2"
    "1||Not a four-track module: its tag is|sixchan out 1 2"
    "1||Not a complete module: the file ends inside pattern|cut out 1 2"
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
