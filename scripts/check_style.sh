#!/usr/bin/env bash
# Checks the house style: every C and C++ file of src/, tests/ and tools/
# as clang-format formats it by .clang-format. Prints each file that
# differs, with clang-format's own words, and fails when there is one;
# `clang-format -i FILE` mends it.
set -uo pipefail
cd "$(dirname "$0")/.."
if ! command -v clang-format >/dev/null; then
    echo "clang-format is missing (scripts/setup.sh --tests installs it)" >&2
    exit 1
fi
mapfile -t files < <(git ls-files --cached --others --exclude-standard -- 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'tests/*.c' \
    'tools/*.cpp' 'tools/*.h' 'tools/*.c')
if [ ${#files[@]} -eq 0 ]; then
    echo "no C or C++ file to check" >&2
    exit 1
fi
if ! clang-format --dry-run --Werror "${files[@]}"; then
    echo "these files differ from the house style: clang-format -i FILE mends them" >&2
    exit 1
fi
echo "${#files[@]} files in the house style ($(clang-format --version))"
