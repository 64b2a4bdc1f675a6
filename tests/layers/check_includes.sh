#!/usr/bin/env bash
# Holds the sources to the layer table of ARCHITECTURE.md: every
# `#include "dir/..."` of a file in src/LAYER names LAYER itself or a
# layer that the table's last column lets LAYER include, every folder of
# src/ has a row, and the libraries of CMakeLists.txt link exactly the
# layers the table names. Of the tests, only those in `tests_on_os`
# include from src/os. Prints each breach and fails when there is one.
set -uo pipefail
top=${1:-$(dirname "$0")/../..}
cd "$top" || exit 2

# "| `src/files` | ... | core |" gives: files core
table=$(awk -F'|' '/^\| `src\/[a-z_]+`/ {
    layer = $2; gsub(/[ `]|src\//, "", layer)
    allowed = $(NF - 1); gsub(/,/, " ", allowed)
    print layer, allowed }' ARCHITECTURE.md)
if [ -z "$table" ]; then
    echo "ARCHITECTURE.md has no layer table"
    exit 1
fi

breaches=0
breach() {
    echo "$1"
    breaches=$((breaches + 1))
}

# The layers the row of $1 names, in the table's order.
allowed_for() {
    awk -v layer="$1" '$1 == layer { $1 = ""; sub(/^ +/, ""); print }' <<<"$table"
}

for dir in src/*/; do
    layer=$(basename "$dir")
    allowed=$(allowed_for "$layer")
    if [ -z "$allowed" ]; then
        breach "src/$layer has no row in the layer table of ARCHITECTURE.md"
        continue
    fi
    while IFS=: read -r file included; do
        target=${included%%/*}
        case " $layer $allowed " in
            *" $target "*) ;;
            *) breach "$file includes $included: $layer may include only ${allowed// /, }" ;;
        esac
    done < <(grep -HoE '^#include "[a-z_]+/[^"]+"' "$dir"*.cpp "$dir"*.h 2>/dev/null |
        sed -E 's/#include "([^"]+)"/\1/')
done

# quillfern_layer(files core) in CMakeLists.txt: the library's links.
while read -r layer links; do
    allowed=$(allowed_for "$layer")
    expected=$(tr ' ' '\n' <<<"$allowed" | grep -vx "$layer" | grep -v '^$' | sort | tr '\n' ' ')
    actual=$(tr ' ' '\n' <<<"$links" | grep -v '^$' | sort | tr '\n' ' ')
    if [ "$expected" != "$actual" ]; then
        breach "CMakeLists.txt links quillfern_$layer to [${actual% }], the table says [${expected% }]"
    fi
done < <(sed -nE 's/^quillfern_layer\(([a-z_]+)(.*)\)$/\1\2/p' CMakeLists.txt)

# The tests that may include from src/os: the POSIX code's own tests, and
# the one header through which every other test reaches the POSIX code
# (the real disk services under the test rig, the descriptor owner).
readonly way_in=tests/support/posix_services.h
tests_on_os=(tests/os/ "$way_in")
if ! grep -qE '^#include "os/' "$way_in" 2>/dev/null; then
    breach "$way_in, the tests' way into src/os, includes nothing of it"
fi
while IFS=: read -r file included; do
    allowed=no
    for entry in "${tests_on_os[@]}"; do
        case "$file" in
            "$entry"*) allowed=yes ;;
        esac
    done
    if [ "$allowed" = no ]; then
        breach "$file includes $included: a test reaches src/os through $way_in"
    fi
done < <(grep -rHoE '^#include "os/[^"]+"' tests --include='*.cpp' --include='*.h' --include='*.c' |
    sed -E 's/#include "([^"]+)"/\1/')

if [ "$breaches" -gt 0 ]; then
    echo "$breaches breach(es) of the layer table"
    exit 1
fi
echo "every include of src/ follows the layer table; of the tests, only those allowed include src/os"
