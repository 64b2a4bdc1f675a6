#!/usr/bin/env bash
# Sets up, builds and runs every test: the house style of the code and the
# shell scripts, the suite as built for use, the same suite under
# AddressSanitizer and UndefinedBehaviorSanitizer, and a short fuzzing run.
# GoogleTest and the module oracle are required here, and a suite that
# runs no test fails.
#
#   scripts/test.sh            everything, as CI runs it
#   scripts/test.sh --quick    the style and the suite, without the tests
#                              that build packages (label "package": the
#                              Debian package and the plain build), the
#                              sanitizers and the fuzzing
#
# The suite's output is shown as it runs; the sanitizer build's and the
# fuzzer's long output go to log files in build/test-logs, named in the
# summary. Every part runs even when one before it failed, and the last
# lines are the summary: one line for each part, one line for each test
# that was skipped with its reason, then "N passed, M failed" over all of
# them, a part that broke before its tests could run counting as one
# failure. The exit status is 0 only when nothing failed.
# A skip is found in ctest's JUnit file: a GoogleTest GTEST_SKIP or a
# Python unittest skipTest (tests/support/skipped_tests.py).
# QUILLFERN_JOBS caps the parallel build and test jobs (default: one a CPU).
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
quick=no
for argument in "$@"; do
    case $argument in
        --quick) quick=yes ;;
        *)
            echo "usage: scripts/test.sh [--quick]" >&2
            exit 2
            ;;
    esac
done
jobs=${QUILLFERN_JOBS:-$(nproc)}
readonly logs=build/test-logs
readonly fuzz_seconds=20

scripts/setup.sh --tests || { echo "test: the setup failed" >&2; exit 1; }
mkdir -p "$logs"

summary=()
skips=()
passed=0
failed=0

# Besides its console output ctest writes a JUnit file (--output-junit)
# with every test's output, passed ones too, for the reasons of the skips.
readonly junit_output_sizes=(--test-output-size-passed 262144 --test-output-size-failed 262144)

# Adds a line for each skip that the JUnit file of PART tells of.
collect_skips() {
    local part=$1 junit=$2 line
    while IFS= read -r line; do
        skips+=("$line")
    done < <(python3 tests/support/skipped_tests.py "$part" "$junit")
}

# Shows the end of a failed part's log, so the failure can be read here.
show_tail() {
    local log=$1
    echo "---- the end of $log ----"
    tail -n 40 "$log"
    echo "----"
}

# Adds a part's line to the summary from the ctest output in LOG, given
# whether ctest succeeded (STATUS) and whether the build before it did.
count_suite() {
    local name=$1 log=$2 status=$3
    local total failures skipped
    # Byte for byte, whatever the caller's locale: the logs hold the
    # program's own screens.
    total=$(LC_ALL=C sed -n 's/.* tests failed out of \([0-9]*\)$/\1/p' "$log" | tail -n 1)
    failures=$(LC_ALL=C sed -n 's/.*, \([0-9]*\) tests\{0,1\} failed out of .*/\1/p' "$log" |
        tail -n 1)
    skipped=$(LC_ALL=C grep -c '(Skipped)$' "$log")
    if [ -z "$total" ]; then
        summary+=("$(printf '%-11s no test ran (log: %s)' "$name:" "$log")")
        failed=$((failed + 1))
        return
    fi
    local ok=$((total - failures - skipped))
    passed=$((passed + ok))
    failed=$((failed + failures))
    if [ "$status" -ne 0 ] && [ "$failures" -eq 0 ]; then
        failed=$((failed + 1))
    fi
    local line
    line=$(printf '%-11s %d tests: %d passed, %d failed, %d skipped' "$name:" "$total" "$ok" \
        "$failures" "$skipped")
    summary+=("$line (log: $log)")
}

# --- the house style: every C and C++ file as clang-format formats it ------

style_log=$logs/style.log
if scripts/check_style.sh >"$style_log" 2>&1; then
    summary+=("$(printf '%-11s %s (log: %s)' "style:" "$(tail -n 1 "$style_log")" "$style_log")")
    passed=$((passed + 1))
else
    summary+=("$(printf '%-11s files differ from .clang-format or fail shellcheck (log: %s)' \
        "style:" "$style_log")")
    failed=$((failed + 1))
    show_tail "$style_log"
fi

# --- the suite, warnings as errors, GoogleTest and the module oracle required

suite_log=$logs/suite.log
suite_junit=$logs/suite.xml
: >"$suite_log"
rm -f "$suite_junit"
suite_selection=()
[ "$quick" = no ] || suite_selection=(--label-exclude package)
if scripts/build.sh -DQUILLFERN_REQUIRE_TESTS=ON -DQUILLFERN_REQUIRE_ORACLE=ON; then
    ctest --test-dir build --output-on-failure --no-tests=error -j"$jobs" "${suite_selection[@]}" \
        --output-junit "$PWD/$suite_junit" "${junit_output_sizes[@]}" 2>&1 | tee "$suite_log"
    count_suite suite "$suite_log" "${PIPESTATUS[0]}"
    collect_skips suite "$suite_junit"
else
    summary+=("$(printf '%-11s the build failed, no test ran' "suite:")")
    failed=$((failed + 1))
fi

# --- the same suite under the sanitizers, in a build of its own -----------

# The test programs that the run below takes (the tests labelled
# "unsanitized" are left out), built with all they need and nothing else;
# one not built would show as a failed test of its name.
readonly sanitized_programs=(quillfern_tests quillfern_oracle_tests)

run_sanitizers() {
    local sanitizer_log=$logs/sanitizers.log sanitizer_junit=$logs/sanitizers.xml status
    rm -f "$sanitizer_junit"
    echo "Building and running the suite under the sanitizers (log: $sanitizer_log)..."
    if {
        cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DQUILLFERN_WERROR=ON \
            -DQUILLFERN_SANITIZE=ON -DQUILLFERN_REQUIRE_TESTS=ON -DQUILLFERN_REQUIRE_ORACLE=ON &&
            cmake --build build-asan -j"$jobs" --target "${sanitized_programs[@]}"
    } >"$sanitizer_log" 2>&1; then
        ctest --test-dir build-asan --output-on-failure --no-tests=error -j"$jobs" -LE unsanitized \
            --output-junit "$PWD/$sanitizer_junit" "${junit_output_sizes[@]}" >>"$sanitizer_log" 2>&1
        status=$?
        count_suite sanitizers "$sanitizer_log" "$status"
        collect_skips sanitizers "$sanitizer_junit"
        [ "$status" -eq 0 ] || show_tail "$sanitizer_log"
    else
        summary+=("$(printf '%-11s the build failed, no test ran (log: %s)' "sanitizers:" "$sanitizer_log")")
        failed=$((failed + 1))
        show_tail "$sanitizer_log"
    fi
}

# --- a short fuzzing run over whole runs on any input bytes -----------------

run_fuzzing() {
    local fuzz_log=$logs/fuzz.log runs
    echo "Fuzzing for $fuzz_seconds seconds (log: $fuzz_log)..."
    if scripts/fuzz.sh "$fuzz_seconds" >"$fuzz_log" 2>&1; then
        runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$fuzz_log" | tail -n 1)
        summary+=("$(printf '%-11s %s s, %s runs, nothing found (log: %s)' "fuzzing:" \
            "$fuzz_seconds" "${runs:-?}" "$fuzz_log")")
        passed=$((passed + 1))
    else
        summary+=("$(printf '%-11s failed; any input that did it is build-fuzz/crash-* (log: %s)' \
            "fuzzing:" "$fuzz_log")")
        failed=$((failed + 1))
        show_tail "$fuzz_log"
    fi
}

if [ "$quick" = no ]; then
    run_sanitizers
    run_fuzzing
else
    summary+=("$(printf '%-11s the tests labelled package, the sanitizers and the fuzzing (--quick)' \
        "left out:")")
fi

echo
echo "Summary:"
printf '%s\n' "${summary[@]}"
if [ ${#skips[@]} -gt 0 ]; then
    echo "Skipped, and why:"
    printf '%s\n' "${skips[@]}"
fi
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
