#!/usr/bin/env bash
# The Debian package as dpkg-buildpackage makes it from this source tree:
# its products, control fields and contents, lintian's verdict on the .deb,
# the .dsc and the .changes, the compiler flags it was built with and the
# hardening read back from the program, the copyright file, the changelog
# and the manual page as packaged, an install, runs and a purge, the
# package's own tests (debian/tests) run by autopkgtest in a minimal root,
# and a second build, in a tree that scripts and an earlier package build
# used, that must give the same bytes. Also the install rules of plain
# builds, with DESTDIR.
#
# Usage: package_test.sh BUILD_DIR SOURCE_DIR [CMAKE]
#
# dpkg-buildpackage writes beside the tree it builds, so each build is made
# from a copy of the source tree in a temporary directory, and nothing is
# left in the source tree or beside it. The first package is built from a
# clean copy without its tests (DEB_BUILD_OPTIONS=nocheck). That copy is
# then made a used tree: the leftovers of that package build stay, and the
# build directories that scripts/demo.sh, scripts/test.sh and
# scripts/fuzz.sh leave are added; git must ignore all of it. Moved
# elsewhere, it is built again with its tests, as Debian's build machines
# do, dh_auto_test running ctest on them (here on the options' tests
# alone: the whole suite runs outside). The two builds must give the same
# bytes, source package included. The second build runs while the first
# one's products are checked.
#
# The package is installed into a root of its own with a dpkg database of
# its own, so the machine's packages are left as they were; autopkgtest
# installs it into a copy of a minimal root (tests/package/minimal_root.sh)
# and is skipped, saying why, where no such root can be had. A missing tool
# fails the test: scripts/setup.sh --tests installs them all.
set -euo pipefail
# The program's screens below are quoted as a UTF-8 locale shows them, so
# every run here has that locale, whatever the caller's.
export LC_ALL=C.UTF-8

build_dir=$(cd "$1" && pwd)
source_dir=$(cd "$2" && pwd)
cmake_command=${3:-cmake}

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

for tool in "$cmake_command" dpkg dpkg-deb dpkg-buildpackage dpkg-buildflags dpkg-parsechangelog \
    dpkg-query dpkg-source dh gzip groff lexgrog mandoc lintian readelf python3 cmp tar git \
    autopkgtest; do
    if ! command -v "$tool" >/dev/null; then
        echo "package_test: $tool is needed (scripts/setup.sh --tests)" >&2
        exit 1
    fi
done
readonly bash_completion=/usr/share/bash-completion/bash_completion
if [ ! -f "$bash_completion" ]; then
    echo "package_test: $bash_completion is needed (scripts/setup.sh --tests)" >&2
    exit 1
fi
# The package's build needs no root; its install into a root of its own
# does, or fakeroot's semblance of it.
as_root=()
if [ "$(id -u)" -ne 0 ]; then
    command -v fakeroot >/dev/null || {
        echo "package_test: fakeroot is needed without root (scripts/setup.sh --tests)" >&2
        exit 1
    }
    as_root=(fakeroot)
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/quillfern-package.XXXXXX")
# The jobs started in the background, each in a process group of its own,
# so that a test that ends early ends them and all they started.
background=()
clean_up() {
    local job
    for job in "${background[@]}"; do
        kill -- "-$job" 2>/dev/null || true
    done
    wait 2>/dev/null || true
    rm -rf --one-file-system "$work"
}
trap clean_up EXIT
# Open to all, as a build directory is: the suite inside the package's
# build runs the program as another user too.
chmod 0755 "$work"

version=$(dpkg-parsechangelog -l "$source_dir/debian/changelog" -S Version)
project_version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build_dir/CMakeCache.txt")
[ "$version" = "$project_version" ] ||
    fail "debian/changelog is at $version, the project at $project_version"
architecture=$(dpkg --print-architecture)
# QUILLFERN_JOBS caps the build jobs, as it does those of scripts/test.sh.
jobs=${QUILLFERN_JOBS:-$(nproc)}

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

# The minimal root for autopkgtest is found, or made, while the packages
# are built: its path, or why there is none.
set -m
bash "$source_dir/tests/package/minimal_root.sh" >"$work/minimal-root.path" \
    2>"$work/minimal-root.why" &
root_maker=$!
set +m
background+=("$root_maker")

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
    check_reproducible_gzip "$staged_manual"
    gzip -dc "$staged_manual" | cmp -s - "$source_dir/quillfern.1" ||
        fail "the installed manual page is not quillfern.1"
else
    fail "cmake --install gave no opt/qf/share/man/man1/quillfern.1.gz"
fi
cmp -s "$stage/opt/qf/share/doc/quillfern/copyright" "$source_dir/debian/copyright" ||
    fail "cmake --install gave no opt/qf/share/doc/quillfern/copyright from debian/copyright"
if [ -f "$stage/opt/qf/share/doc/quillfern/changelog.gz" ]; then
    gzip -dc "$stage/opt/qf/share/doc/quillfern/changelog.gz" |
        cmp -s - "$source_dir/debian/changelog" ||
        fail "the installed changelog.gz is not debian/changelog"
else
    fail "cmake --install gave no opt/qf/share/doc/quillfern/changelog.gz"
fi
cmp -s "$stage/opt/qf/share/bash-completion/completions/quillfern" \
    "$source_dir/completion/quillfern.bash" ||
    fail "cmake --install gave no opt/qf/share/bash-completion/completions/quillfern"
# Each readelf listing is read whole before it is searched: grep -q stops
# at its first match, and a listing cut off that way fails under pipefail.
grep -q '\.comment' <<<"$(readelf -S "$stage/opt/qf/bin/quillfern")" &&
    fail "the installed program keeps its .comment section"

# --- the package, built from a copy of the source tree -----------------------

# Copies the source tree as git sees it (what is committed or could be,
# so a build directory or an ignored file stays out), or, when it is not a
# git work tree, the whole tree but what debian/source/options leaves out
# of the source package.
copy_tree() {
    local to=$1
    mkdir -p "$to"
    if [ "$(git -C "$source_dir" rev-parse --show-toplevel 2>/dev/null)" = "$source_dir" ]; then
        (cd "$source_dir" && git ls-files -z --cached --others --exclude-standard |
            while IFS= read -r -d '' file; do
                if [ -e "$file" ] || [ -L "$file" ]; then
                    printf '%s\0' "$file"
                fi
            done | tar --null --no-recursion -T - -cf -) | tar -xf - -C "$to"
    else
        local excluded=(--exclude=./.git)
        mapfile -t -O 1 excluded < <(sed -n 's/^tar-ignore *= *\(.*\)/--exclude=\1/p' \
            "$source_dir/debian/source/options")
        tar -C "$source_dir" "${excluded[@]}" -cf - . | tar -xf - -C "$to"
    fi
}

# Builds the package in TREE with the environment settings given after
# it; the products land in TREE's parent directory.
build_package() {
    local tree=$1
    shift
    if ! (cd "$tree" && env "$@" dpkg-buildpackage -us -uc) >"$tree.log" 2>&1; then
        tail -n 40 "$tree.log" >&2
        echo "FAIL: dpkg-buildpackage failed in $tree" >&2
        exit 1
    fi
}

# Every file and directory under DIR, directories with a closing "/".
listing() {
    (cd "$1" && find . -mindepth 1 \( -type d -printf '%P/\n' -o -printf '%P\n' \)) | sort
}

# What dpkg-buildpackage would have left beside the source tree.
products_beside_source() {
    find "$(dirname "$source_dir")" -maxdepth 1 -name 'quillfern*_*.*' | sort
}
products_before=$(products_beside_source)

# The first build: from a clean copy, without the tests.
tree="$work/first/quillfern"
copy_tree "$tree"
listing "$tree" >"$work/copied.txt"
build_package "$tree" DEB_BUILD_OPTIONS="nocheck parallel=$((jobs + 1))" TZ=UTC LC_ALL=C
products="$work/first"
deb="$products/quillfern_${version}_${architecture}.deb"
dbgsym="$products/quillfern-dbgsym_${version}_${architecture}.deb"
dsc="$products/quillfern_${version}.dsc"
tarball="$products/quillfern_${version}.tar.xz"
changes="$products/quillfern_${version}_${architecture}.changes"
buildinfo="$products/quillfern_${version}_${architecture}.buildinfo"
for product in "$deb" "$dbgsym" "$dsc" "$tarball" "$changes" "$buildinfo"; do
    [ -f "$product" ] || fail "dpkg-buildpackage made no $(basename "$product")"
done
[ -f "$deb" ] || exit 1
listed=$(sed -n '/^Files:/,/^[^ ]/s/^ [0-9a-f]\{32\} [0-9]* [^ ]* [^ ]* //p' "$changes" | sort)
expected_listed=$(for product in "$deb" "$dbgsym" "$dsc" "$tarball" "$buildinfo"; do
    basename "$product"
done | sort)
[ "$listed" = "$expected_listed" ] ||
    fail "the .changes lists:"$'\n'"$listed"$'\n'"expected:"$'\n'"$expected_listed"
# The products go beside the copy, none beside the source tree.
[ "$(products_beside_source)" = "$products_before" ] ||
    fail "package files were left beside the source tree: $(products_beside_source)"

# The source package: native, its tree as copied, with nothing of a build.
dsc_field() { sed -n "s/^$1: //p" "$dsc"; }
[ "$(dsc_field Format)" = "3.0 (native)" ] || fail "the .dsc's Format is '$(dsc_field Format)'"
# dpkg-source names the tests of debian/tests/control for autopkgtest.
[ "$(dsc_field Testsuite)" = autopkgtest ] || fail "the .dsc's Testsuite is '$(dsc_field Testsuite)'"
for dependency in "debhelper-compat (= 13)" libasound2-dev "libgtest-dev <!nocheck>"; do
    [[ ", $(dsc_field Build-Depends), " == *", $dependency, "* ]] ||
        fail "the .dsc's Build-Depends lacks $dependency"
done
source_files=$(tar -tJf "$tarball" | sed 's|^[^/]*/||' | sed '/^$/d' | sort)
# dpkg-source leaves out the version control's own files.
expected_source_files=$(grep -Ev '(^|/)\.git(ignore|attributes|modules)$' "$work/copied.txt")
[ "$source_files" = "$expected_source_files" ] ||
    fail "the source package does not hold the tree as copied:"$'\n'"$(diff \
        <(echo "$expected_source_files") <(echo "$source_files") | head -n 20)"

# --- the control fields --------------------------------------------------------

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
expect_field Priority optional
field Maintainer | grep -Eq '^[^<]+ <[^@>]+@[^>]+>$' ||
    fail "Maintainer '$(field Maintainer)' is not 'Name <address>'"
[ -n "$(field Description | head -n1)" ] || fail "the Description has no summary line"
[ "$(field Description | wc -l)" -gt 1 ] || fail "the Description has no extended part"

# Depends is what dpkg-shlibdeps read from the binary: the C library, with
# a version; the C++ run-time is linked in, and ALSA is opened at run time
# only.
depends=$(field Depends)
[[ "$depends" == "libc6 (>= "*")" ]] || fail "Depends is '$depends', expected libc6 alone, versioned"

# The sound library is recommended under this machine's name for the
# package that holds it.
recommends=$(field Recommends)
if [ -z "$recommends" ] || [[ "$recommends" == *[,\ ]* ]]; then
    fail "Recommends is '$recommends', expected the one package of the sound library"
elif ! grep -q '/libasound\.so\.2$' <<<"$(dpkg-query -L "$recommends" 2>/dev/null)"; then
    fail "Recommends names $recommends, which holds no libasound.so.2 here"
fi

# Built-Using names the source of the static C++ run-time the compiler
# linked in, at the installed version: that of the compiler's libstdc++.a.
compiler=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$tree/obj-"*/CMakeCache.txt)
static_library=$(realpath -ms "$("$compiler" -print-file-name=libstdc++.a)")
library_package=$(dpkg-query -S "$static_library" 2>/dev/null | sed -n '1s/: .*//p')
if [ -z "$library_package" ]; then
    fail "no installed package holds $static_library"
else
    expected_built_using=$(dpkg-query -W -f '${source:Package} (= ${source:Version})' \
        "$library_package")
    expect_field Built-Using "$expected_built_using"
fi
[ -z "$(dpkg-deb -f "$dbgsym" Built-Using)" ] || fail "the debug symbols' package has Built-Using"

# --- the contents ---------------------------------------------------------------

# Exactly the program, its completion, its compressed manual page, its
# copyright file, its compressed changelog and the example module, owned by
# root; every time stamp is the changelog's.
files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $1, $2, $6}' | sort)
expected_files=$(printf '%s\n' \
    "-rw-r--r-- root/root ./usr/share/bash-completion/completions/quillfern" \
    "-rw-r--r-- root/root ./usr/share/doc/quillfern/changelog.gz" \
    "-rw-r--r-- root/root ./usr/share/doc/quillfern/copyright" \
    "-rw-r--r-- root/root ./usr/share/doc/quillfern/examples/FERNTUNE.MOD" \
    "-rw-r--r-- root/root ./usr/share/man/man1/quillfern.1.gz" \
    "-rwxr-xr-x root/root ./usr/bin/quillfern" | sort)
[ "$files" = "$expected_files" ] ||
    fail "the package holds:"$'\n'"$files"$'\n'"expected:"$'\n'"$expected_files"
changelog_date=$(date -u -d "$(dpkg-parsechangelog -l "$source_dir/debian/changelog" -S Date)" \
    '+%Y-%m-%d %H:%M')
stamps=$(dpkg-deb -c "$deb" | awk '{print $4, $5}' | sort -u)
[ "$stamps" = "$changelog_date" ] || fail "the package's time stamps are:"$'\n'"$stamps"

# --- the compiler flags -----------------------------------------------------

# Every source of the program was compiled with Debian's flags for this
# tree, every hardening feature on, and nothing of the project's own
# hardening besides: after the compiler, its output and input, the include
# directories, the program's definitions, the language level and the
# project's warnings, just the words of dpkg-buildflags, each once.
flags=$(cd "$tree" && DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get CXXFLAGS &&
    DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get CPPFLAGS)
for feature in -fstack-protector-strong -D_FORTIFY_SOURCE=2 -ffile-prefix-map=; do
    [[ "$flags" == *"$feature"* ]] || fail "dpkg-buildflags gives no $feature: $flags"
done
strange=$(python3 - "$tree"/obj-*/compile_commands.json "$tree/src/" "$flags" <<'PYTHON'
import json
import shlex
import sys

commands, sources, flags = json.load(open(sys.argv[1])), sys.argv[2], sys.argv[3].split()
project = {"-Wall", "-Wextra", "-Wpedantic", "-Wshadow", "-std=c++20"}
for entry in commands:
    if not entry["file"].startswith(sources):
        continue
    words = shlex.split(entry["command"])[1:]
    kept = []
    skip = False
    for word in words:
        if skip:
            skip = False
        elif word in ("-o", "-c"):
            skip = True
        elif not (word in project or word.startswith(("-I", "-DQUILLFERN_"))):
            kept.append(word)
    if sorted(kept) != sorted(flags):
        print(entry["file"], "compiled with", *kept)
PYTHON
) || fail "compile_commands.json could not be read"
[ -z "$strange" ] || fail "sources compiled with other flags than Debian's:"$'\n'"$strange"

# --- the second build: a used tree, with the tests, elsewhere and later ------

# What the scripts leave in a tree: build/ (scripts/build.sh and
# scripts/demo.sh, with the demo's SWAPPED.MOD and scripts/test.sh's logs),
# build-asan/ (the sanitizers' build of scripts/test.sh) and build-fuzz/
# (scripts/fuzz.sh, with what the fuzzer found), each with a CMake cache,
# an object and a program. Copies of this build's own files stand in for
# theirs: what decides whether git and dpkg-source leave them out is where
# they lie.
leave_build_directories() {
    local tree=$1 directory
    local object
    object=$(find "$build_dir" -name '*.o' -print -quit)
    for directory in build build-asan build-fuzz; do
        mkdir -p "$tree/$directory/CMakeFiles/quillfern.dir" "$tree/$directory/test-logs"
        cp "$build_dir/CMakeCache.txt" "$build_dir/quillfern" "$tree/$directory/"
        cp "$object" "$tree/$directory/CMakeFiles/quillfern.dir/"
        echo "100% tests passed" >"$tree/$directory/test-logs/suite.log"
    done
    cp "$source_dir/examples/FERNTUNE.MOD" "$tree/build/SWAPPED.MOD"
    cp "$source_dir/examples/FERNTUNE.MOD" "$tree/build-fuzz/crash-0123456789abcdef"
}

# The files of TREE that git would take, as it stands: every one it does
# not ignore.
files_git_takes() {
    (cd "$1" && git ls-files --cached --others --exclude-standard) | sort
}

# The first build's tree becomes a used one: a git work tree, as a clone
# is, holding what that package build left and the scripts' build
# directories. Git ignores all of it, so the tree git shows (what
# scripts/check_style.sh reads and what this test copies) is the clean one.
git -C "$tree" -c init.defaultBranch=main init -q
leave_build_directories "$tree"
grep -v '/$' "$work/copied.txt" >"$work/copied-files.txt"
check_git_ignores_leftovers() {
    local tree=$1 after=$2
    files_git_takes "$tree" >"$work/git-takes.txt"
    cmp -s "$work/copied-files.txt" "$work/git-takes.txt" ||
        fail "after $after, git takes other files than the clean tree's:"$'\n'"$(diff \
            "$work/copied-files.txt" "$work/git-takes.txt" | head -n 20)"
}
check_git_ignores_leftovers "$tree" "a package build and the scripts' builds"
# The tests' tree for autopkgtest takes this build's list of its packages.
cp "$tree/debian/files" "$work/debian-files"

# Moved to another depth, the used tree is built again later, with its
# tests, in another time zone, with another umask, locale and number of
# jobs: the same bytes, packages and source package alike, so neither the
# build's place, time and settings, nor what an earlier build and the
# scripts left in the tree, nor the tests change what is shipped. The tree
# keeps its name and its files' modes, which the source package records.
#
# The whole suite is built, but the ctest that dh_auto_test runs is given
# a few of its tests through ARGS, CMake's way of passing arguments to the
# ctest of "make test" (dh_auto_test adds its own): the suite as a whole
# runs outside, in this same ctest, and twice would only double its time
# and its exposure to a loaded machine. The build runs in the background
# while the first build's products are checked.
second="$work/second/a/longer/path/quillfern"
mkdir -p "$(dirname "$second")"
mv "$tree" "$second"
# The options' tests, of the parser, of whole runs and in tmux. ARGS goes
# through make and the shell unquoted, so the pattern is a plain word.
readonly some_tests=ption
set -m
(umask 0002 && build_package "$second" DEB_BUILD_OPTIONS="parallel=$jobs" \
    ARGS="--tests-regex $some_tests" TZ=Pacific/Kiritimati LC_ALL=C.UTF-8) &
second_build=$!
set +m
background+=("$second_build")

# --- installed into a root of its own, and the hardening --------------------

root="$work/root"
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
: >"$root/var/lib/dpkg/status"
dpkg_root() { "${as_root[@]}" dpkg --root="$root" --log=/dev/null --force-not-root "$@"; }
# The C library is the machine's, not in this root's database.
if ! dpkg_root --force-depends --install "$deb" >"$work/dpkg-install.log" 2>&1; then
    cat "$work/dpkg-install.log" >&2
    echo "FAIL: dpkg --install into $root failed" >&2
    exit 1
fi
[ "$(dpkg-query --root="$root" -W -f '${db:Status-Status}' quillfern)" = installed ] ||
    fail "the package is not installed in its root"
program="$root/usr/bin/quillfern"
manual="$root/usr/share/man/man1/quillfern.1.gz"
documents="$root/usr/share/doc/quillfern"

# Stripped, as Debian ships binaries, without the compilers' version
# strings; the debug symbols are in their own package under the build ID.
sections=$(readelf -S "$program")
grep -q '\.debug_info' <<<"$sections" && fail "the packaged program is not stripped"
grep -q '\.comment' <<<"$sections" && fail "the packaged program keeps its .comment section"
build_id=$(readelf -n "$program" | sed -n 's/.*Build ID: \([0-9a-f]*\)/\1/p')
grep -q "/usr/lib/debug/.build-id/${build_id:0:2}/${build_id:2}.debug" <<<"$(dpkg-deb -c "$dbgsym")" ||
    fail "the debug symbols' package has no file for build ID $build_id"

# Hardened: a position-independent executable, its relocations read-only
# and resolved at start-up, stack protectors in place, and only the C
# library loaded: the C++ run-time is inside.
grep -Eq 'Type: +DYN' <<<"$(readelf -h "$program")" || fail "the packaged program is not position-independent"
dynamic=$(readelf -d "$program")
grep -q 'FLAGS_1.*PIE' <<<"$dynamic" || fail "the packaged program is not marked PIE"
grep -Eq 'BIND_NOW|FLAGS.*NOW' <<<"$dynamic" || fail "the packaged program is not linked with -z now"
grep -q GNU_RELRO <<<"$(readelf -lW "$program")" || fail "the packaged program has no RELRO segment"
grep -q '__stack_chk_fail' <<<"$(readelf --dyn-syms -W "$program")" ||
    fail "the packaged program has no stack protector"
# The C library's own loader is named for the unwinder's lookup of the
# loaded objects.
while read -r library; do
    case $library in
        libc.so.6 | ld-linux*.so.* | ld64.so.* | ld.so.*) ;;
        *) fail "the packaged program loads $library" ;;
    esac
done < <(sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' <<<"$dynamic")

# --- the copyright file and the changelog ----------------------------------

# Debian's machine-readable format, holding the licence of LICENSE: its
# copyright line, and its text below that line, word for word.
copyright="$documents/copyright"
license_source="$source_dir/LICENSE"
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
else
    fail "the package has no copyright file"
fi
changelog="$documents/changelog.gz"
if [ -f "$changelog" ]; then
    check_reproducible_gzip "$changelog"
    gzip -dc "$changelog" | cmp -s - "$source_dir/debian/changelog" ||
        fail "the packaged changelog is not debian/changelog"
fi
cmp -s "$documents/examples/FERNTUNE.MOD" "$source_dir/examples/FERNTUNE.MOD" ||
    fail "the packaged example module is not examples/FERNTUNE.MOD"

# --- the packaged manual page --------------------------------------------

check_reproducible_gzip "$manual"
gzip -dc "$manual" >"$work/quillfern.1"
cmp -s "$work/quillfern.1" "$source_dir/quillfern.1" || fail "the packaged manual page is not quillfern.1"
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

# --- the completion, as bash-completion finds it --------------------------------

# bash-completion looks for a command's completion under each directory of
# XDG_DATA_DIRS the first time the command is completed.
loaded=$(XDG_DATA_DIRS="$root/usr/share" bash --norc --noprofile -c \
    ". $bash_completion && __load_completion quillfern && complete -p quillfern" 2>&1) || true
[ "$loaded" = "complete -F _quillfern quillfern" ] ||
    fail "bash-completion does not load the packaged completion: $loaded"

# --- the installed program ------------------------------------------------

run_dir="$work/run"
mkdir -p "$run_dir"
cp "$source_dir/examples/FERNTUNE.MOD" "$run_dir/"
example="$run_dir/FERNTUNE.MOD"

# Runs the installed program in the run directory with plain output, in a
# UTF-8 locale whatever the test's own is, so the screen has the glyphs the
# manual quotes; the screen goes to $work/screen.txt, the status to $status.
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

run_program "" --version
{ [ "$status" -eq 0 ] && [ "$(cat "$work/screen.txt")" = "quillfern $version" ]; } ||
    fail "quillfern --version gave status $status and '$(cat "$work/screen.txt")'"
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
    "2||Unknown option -x.|ferntune -x 1 2"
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

# --- the purge ------------------------------------------------------------------

# Nothing of the package stays behind; the root holds dpkg's own files only.
if dpkg_root --purge quillfern >"$work/dpkg-purge.log" 2>&1; then
    left=$(cd "$root" && find . -mindepth 1 ! -path './var' ! -path './var/lib' \
        ! -path './var/lib/dpkg' ! -path './var/lib/dpkg/*')
    [ -z "$left" ] || fail "the purge left:"$'\n'"$left"
    [ -z "$(dpkg-query --root="$root" -W -f '${db:Status-Status}' quillfern 2>/dev/null)" ] ||
        fail "the purged package is still known to its root's dpkg"
else
    cat "$work/dpkg-purge.log" >&2
    fail "dpkg --purge failed"
fi

# --- lintian -------------------------------------------------------------------

# No error and no warning tag on the binary package, the source package or
# the upload. The used tree's packages and source package are the same
# bytes (checked below), so the verdict holds for them too. The info and
# pedantic tags that remain are each named in the packaging notes with the
# reason; a new one fails until it is.
lintian_status=0
lintian --pedantic --display-info --tag-display-limit 0 --fail-on error,warning \
    "$changes" "$dsc" "$deb" >"$work/lintian.txt" 2>"$work/lintian.err" || lintian_status=$?
# lintian exits 2 for the tags that --fail-on names, 1 when it cannot run.
if [ "$lintian_status" -eq 2 ]; then
    fail "lintian reports:"$'\n'"$(grep -E '^[EW]: ' "$work/lintian.txt")"
elif [ "$lintian_status" -ne 0 ]; then
    fail "lintian did not run (status $lintian_status):"$'\n'"$(cat "$work/lintian.err")"
fi
while read -r tag; do
    grep -q -- "\`$tag\`" "$source_dir/docs/packaging.md" ||
        fail "lintian's tag $tag is not explained in docs/packaging.md"
done < <(sed -n 's/^[IP]: quillfern[a-z ]*: \([a-z0-9-]*\).*/\1/p' "$work/lintian.txt" | sort -u)

# --- the package's own tests, run by autopkgtest -----------------------------

# Reports PART as skipped with its reason, in the words of a skipped case
# of a Python unittest, which the summary of scripts/test.sh lists.
skipped() {
    echo "$1 (package.$1) ... skipped '$2'"
}

# The swap the autopkgtest expects of the example module is the one the
# end-to-end runs expect: their reading of the module, with its tracks 1
# and 2 exchanged, hashed. Nothing is left in the source tree.
readonly expected_sums=$source_dir/debian/tests/ferntune-1-2.sha256
expected_line=$(PYTHONDONTWRITEBYTECODE=1 python3 - "$source_dir" <<'PYTHON'
import hashlib
import sys

sys.path.insert(0, sys.argv[1] + "/tests/e2e")
from quillfern_e2e import expected_swap

with open(sys.argv[1] + "/examples/FERNTUNE.MOD", "rb") as module:
    swapped = expected_swap(module.read(), 1, 2)
print(hashlib.sha256(swapped).hexdigest() + "  SWAPPED.MOD")
PYTHON
) || fail "the expected swap of the example module could not be made"
[ "$(cat "$expected_sums")" = "$expected_line" ] ||
    fail "debian/tests/ferntune-1-2.sha256 is not the swap the tests expect; it should read:" \
        $'\n'"$expected_line"

# Each test needs the package alone, in a minimal root, and no restriction
# (no root, no terminal, nothing superficial): a test that needs more
# says so here first.
tests_control=$source_dir/debian/tests/control
mapfile -t control_names < <(sed -n 's/^Tests: //p' "$tests_control" | tr ' ' '\n' | sed '/^$/d')
control_fields=$(grep -Ev '^(#|Tests:|$)' "$tests_control" | sort -u)
[ "$control_fields" = "Depends: @" ] ||
    fail "debian/tests/control asks for more than the package:"$'\n'"$control_fields"

# The tests of the .dsc as built, in the tree dpkg-source unpacks, which
# the build's list of its packages (debian/files) marks as built: so
# autopkgtest runs the tests as they are, without unpacking or building
# anything in the root, which has no dpkg-dev.
autopkgtest_said="autopkgtest did not run"
root_status=0
wait "$root_maker" || root_status=$?
if [ "$root_status" -eq 0 ]; then
    tests_tree="$work/autopkgtest-source"
    dpkg-source --no-check -x "$dsc" "$tests_tree" >"$work/dpkg-source-x.log" 2>&1 ||
        fail "dpkg-source -x $(basename "$dsc") failed:"$'\n'"$(cat "$work/dpkg-source-x.log")"
    cp "$work/debian-files" "$tests_tree/debian/files"
    testbed="$work/testbed"
    cp -a "$(cat "$work/minimal-root.path")" "$testbed"
    autopkgtest_status=0
    autopkgtest --output-dir "$work/autopkgtest" "$tests_tree/" "$deb" -- chroot "$testbed" \
        >"$work/autopkgtest.log" 2>&1 || autopkgtest_status=$?
    verdicts=$(sed -n 's/^\([^ ]*\) *\([A-Z]*\).*/\1 \2/p' "$work/autopkgtest/summary" 2>/dev/null)
    expected_verdicts=$(printf '%s PASS\n' "${control_names[@]}")
    if [ "$autopkgtest_status" -eq 0 ] && [ "$verdicts" = "$expected_verdicts" ]; then
        autopkgtest_said="autopkgtest passed ${#control_names[@]} tests in a minimal root"
    else
        # What each test that did not pass said on stderr, or else the end
        # of autopkgtest's own log.
        said=$(for name in "${control_names[@]}"; do
            if [ -s "$work/autopkgtest/$name-stderr" ]; then
                echo "$name: $(cat "$work/autopkgtest/$name-stderr")"
            fi
        done)
        fail "autopkgtest exited $autopkgtest_status with:"$'\n'"${verdicts:-no summary}" \
            $'\n'"expected:"$'\n'"$expected_verdicts"$'\n'"${said:-$(tail -n 30 "$work/autopkgtest.log")}"
    fi
elif [ "$root_status" -eq 77 ]; then
    autopkgtest_said="autopkgtest skipped"
    skipped autopkgtest "$(tr '\n' ' ' <"$work/minimal-root.why" | sed 's/ $//')"
else
    fail "no minimal root for autopkgtest (status $root_status):"$'\n'"$(cat "$work/minimal-root.why")"
fi

# --- the second build's products ----------------------------------------------

second_status=0
wait "$second_build" || second_status=$?
[ "$second_status" -eq 0 ] || exit 1
second_products=$(dirname "$second")
for product in "$deb" "$dbgsym" "$dsc" "$tarball"; do
    twin="$second_products/$(basename "$product")"
    cmp -s "$product" "$twin" ||
        fail "$(basename "$product") differs between two builds: $(sha256sum "$product" "$twin")"
done
# A source package that differs names what it holds besides.
if ! cmp -s "$tarball" "$second_products/$(basename "$tarball")"; then
    fail "the used tree's source package holds, beside the clean one's:"$'\n'"$(diff \
        <(tar -tJf "$tarball" | sed 's|^[^/]*/||') \
        <(tar -tJf "$second_products/$(basename "$tarball")" | sed 's|^[^/]*/||') | head -n 20)"
fi
[ "$(products_beside_source)" = "$products_before" ] ||
    fail "package files were left beside the source tree: $(products_beside_source)"
check_git_ignores_leftovers "$second" "a second package build, with the tests"

# dh_auto_test ran those tests through ctest, every one passing or
# skipped; the suite the package's build made is the whole suite but for
# the tests labelled "package", which dh_auto_test leaves out; the build
# with nocheck ran no test.
ctest_command=$(dirname "$cmake_command")/ctest
command -v "$ctest_command" >/dev/null || ctest_command=ctest
count_tests() { "$ctest_command" --test-dir "$1" -N "${@:2}" | sed -n 's/^Total Tests: //p'; }
ctest_line='^[0-9]+% tests passed, 0 tests failed out of [0-9]+$'
ran=$(grep -Ec "$ctest_line" "$second.log" || true)
total=$(grep -E "$ctest_line" "$second.log" | sed 's/.* out of //' | tail -n 1)
expected_total=$(count_tests "$build_dir" --label-exclude package --tests-regex "$some_tests")
if [ "$ran" -ne 1 ] || [ "${total:-0}" != "${expected_total:-?}" ]; then
    fail "the build with its tests ran ${total:-no} tests through ctest, not" \
        "${expected_total:-?}:"$'\n'"$(grep -E 'dh_auto_test|tests passed|tests failed' \
        "$second.log")"
fi
built=$(count_tests "$second"/obj-* --label-exclude package)
whole=$(count_tests "$build_dir" --label-exclude package)
{ [ "$built" = "$whole" ] && [ "${whole:-0}" -gt 0 ]; } ||
    fail "the package's build made ${built:-no} tests, the suite has ${whole:-no} outside the label"
grep -Eq 'Test +#[0-9]+: (package|plain_build) ' "$second.log" &&
    fail "the package's build ran a test that builds a package"
grep -Eq 'tests passed|Test +#[0-9]+:' "$tree.log" && fail "the build with nocheck ran tests"

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "package: $(basename "$deb"), $(basename "$dsc") and $(basename "$changes") checked;" \
    "built again from a used tree with its suite of $built tests, $total of them run by" \
    "dh_auto_test, to the same bytes; $autopkgtest_said"
