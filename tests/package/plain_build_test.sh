#!/usr/bin/env bash
# The README's plain build on a machine with only a compiler, CMake and
# ALSA's header (libasound2-dev): the program builds and runs, and the
# tests are left out with a word saying so. Asked to require the tests, as
# scripts/test.sh does, the same machine refuses to configure. Every
# installed package is hidden from CMake's searches, GoogleTest included,
# so the machine looks bare; the compiler still finds the system's headers.
#
# Usage: plain_build_test.sh SOURCE_DIR [CMAKE [CXX_COMPILER]]
set -euo pipefail

source_dir=$(cd "$1" && pwd)
cmake_command=${2:-cmake}
compiler=()
[ -n "${3:-}" ] && compiler=("-DCMAKE_CXX_COMPILER=$3")

work=$(mktemp -d "${TMPDIR:-/tmp}/quillfern-plain.XXXXXX")
trap 'rm -rf "$work"' EXIT
readonly bare=("-DCMAKE_IGNORE_PREFIX_PATH=/usr;/usr/local;/" "${compiler[@]}")

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

if "$cmake_command" -S "$source_dir" -B "$work/plain" "${bare[@]}" >"$work/configure.log" 2>&1; then
    grep -q "GoogleTest not found: building the program without the tests" "$work/configure.log" ||
        fail "configuring without GoogleTest does not say the tests are left out:"$'\n'"$(cat "$work/configure.log")"
    if "$cmake_command" --build "$work/plain" --parallel 4 >"$work/build.log" 2>&1; then
        status=0
        TERM=dumb LC_ALL=C.UTF-8 "$work/plain/quillfern" /? </dev/null >"$work/usage.txt" 2>&1 || status=$?
        [ "$status" -eq 0 ] || fail "the program built without GoogleTest exits $status for /?"
        tests=$(cd "$work/plain" && ctest -N 2>/dev/null | sed -n 's/^Total Tests: //p')
        [ "${tests:-0}" -eq 0 ] || fail "$tests tests are registered without GoogleTest"
    else
        fail "the plain build fails without GoogleTest:"$'\n'"$(tail -n 30 "$work/build.log")"
    fi
else
    fail "configuring without GoogleTest fails:"$'\n'"$(tail -n 30 "$work/configure.log")"
fi

if "$cmake_command" -S "$source_dir" -B "$work/required" "${bare[@]}" -DQUILLFERN_REQUIRE_TESTS=ON \
    >"$work/required.log" 2>&1; then
    fail "QUILLFERN_REQUIRE_TESTS=ON configures without GoogleTest"
else
    grep -q "GTest" "$work/required.log" ||
        fail "the refusal does not name GoogleTest:"$'\n'"$(tail -n 30 "$work/required.log")"
fi

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "plain build: the program without GoogleTest, and the tests required refused"
