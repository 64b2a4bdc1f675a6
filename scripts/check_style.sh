#!/usr/bin/env bash
# Checks the house style: every C and C++ file of src/, tests/ and tools/
# as clang-format formats it by .clang-format, and every shell script of
# scripts/, tests/, debian/, tools/, completion/ and .ci/ without a
# fault that shellcheck finds (the sourced files followed). Prints each
# file that differs and each fault, in the tools' own words, and fails when
# there is one; `clang-format -i FILE` mends a C or C++ file.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
for tool in clang-format shellcheck; do
    if ! command -v "$tool" >/dev/null; then
        echo "$tool is missing (scripts/setup.sh --tests installs it)" >&2
        exit 1
    fi
done
failed=no

mapfile -t files < <(git ls-files --cached --others --exclude-standard -- 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'tests/*.c' \
    'tools/*.cpp' 'tools/*.h' 'tools/*.c')
if [ ${#files[@]} -eq 0 ]; then
    echo "no C or C++ file to check" >&2
    exit 1
fi
if ! clang-format --dry-run --Werror "${files[@]}"; then
    echo "these files differ from the house style: clang-format -i FILE mends them" >&2
    failed=yes
fi

# The shell scripts: named .sh or .bash, or opening with a #! line that
# runs sh or bash, or, for a file that is only sourced, with shellcheck's
# own line naming its shell.
scripts=()
while IFS= read -r -d '' file; do
    first=""
    case $file in
        *.sh | *.bash) ;;
        *) IFS= read -r first <"$file" || true ;;
    esac
    if [[ $file == *.sh || $file == *.bash || $first =~ ^'#!'(/usr)?/bin/(env\ )?(ba)?sh( |$) ||
        $first == "# shellcheck shell="* ]]; then
        scripts+=("$file")
    fi
done < <(git ls-files -z --cached --others --exclude-standard -- scripts tests debian tools \
    completion .ci)
if [ ${#scripts[@]} -eq 0 ]; then
    echo "no shell script to check" >&2
    exit 1
fi
# A sourced file is found beside the script that sources it.
if ! shellcheck --external-sources --source-path=SCRIPTDIR "${scripts[@]}"; then
    echo "shellcheck finds the faults above in the shell scripts" >&2
    failed=yes
fi

[ "$failed" = no ] || exit 1
echo "${#files[@]} files in the house style ($(clang-format --version)), ${#scripts[@]} shell" \
    "scripts pass shellcheck $(shellcheck --version | sed -n 's/^version: //p')"
