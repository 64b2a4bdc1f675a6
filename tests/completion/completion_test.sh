#!/usr/bin/env bash
# The bash completion, driven as bash drives it: COMP_WORDS and COMP_CWORD
# set for a command line, the function that `complete` names for quillfern
# called, COMPREPLY read back. Each row is a line typed so far (the word
# being completed is its last, empty after a closing blank) and the
# completions expected, in byte order, on a directory of modules and other
# files. The completion asks the program for its options, typed by name
# (found on PATH) or as a path; the options expected are read from the
# program's help here on their own.
#
# Usage: completion_test.sh COMPLETION_FILE QUILLFERN
set -euo pipefail
export LC_ALL=C

completion=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
program=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
work=$(mktemp -d "${TMPDIR:-/tmp}/quillfern-completion.XXXXXX")
# The program under its own name, on PATH and in the home directory, as a
# user who installed it has it; apart from the names completed.
home=$(mktemp -d "${TMPDIR:-/tmp}/quillfern-completion-home.XXXXXX")
trap 'rm -rf "$work" "$home"' EXIT
ln -s "$program" "$home/quillfern"
export PATH="$home:$PATH" HOME="$home"
cd "$work"

# Modules by any letter case of .mod, .nst and mod.; other files; folders.
touch -- song.mod SONG2.MOD Tune.Nst Mixed.nSt mod.title MOD.Other Mod.x -dash.mod \
    readme.txt model.txt notmod.xyz song.mod.bak modnst "two words.mod"
mkdir mods "My Songs" empty.mod.d
touch mods/a.MOD mods/b.wav "My Songs/c.nst"

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# shellcheck source=/dev/null
source "$completion"
registered=$(complete -p quillfern 2>&1) || true
[ "$registered" = "complete -F _quillfern quillfern" ] ||
    fail "quillfern's completion is registered as '$registered'"

# The completions of LINE, one a line, sorted.
complete_line() {
    local line=$1
    read -r -a COMP_WORDS <<<"$line"
    # Names with blanks are typed quoted; the table marks their blank with %.
    COMP_WORDS=("${COMP_WORDS[@]//%/ }")
    if [[ $line == *" " ]]; then
        COMP_WORDS+=("")
    fi
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE=${line//%/ }
    COMP_POINT=${#COMP_LINE}
    COMPREPLY=()
    _quillfern "${COMP_WORDS[0]}" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    if [ "${#COMPREPLY[@]}" -gt 0 ]; then
        printf '%s\n' "${COMPREPLY[@]}" | sort
    fi
}

# The options as the help lists them: "-h, --help  this screen", "--  ends".
options=$(TERM=dumb "$program" --help </dev/null | sed -n '/^ Options : /,/^$/p' |
    sed 's/^ Options : //' | awk '{ for (i = 1; i <= NF && $i ~ /^-/; i++) print $i }' |
    tr -d ',' | sort | paste -sd'|')
[ -n "$options" ] || fail "the program's help lists no options"

modules='-dash.mod|MOD.Other|Mixed.nSt|Mod.x|My Songs|SONG2.MOD|Tune.Nst|empty.mod.d|mod.title|mods|song.mod|two words.mod'

# line typed so far | the completions, "|" between them; a tilde is as typed
# shellcheck disable=SC2088
cases=(
    "quillfern -|$options"
    "quillfern --v|--version"
    "quillfern song.mod -|$options"
    # A tilde typed stands for the home directory.
    "~/quillfern --a|--all-patterns"
    "$home/quillfern -q -|$options"
    # Any word: the tracks, the folders and the modules.
    "quillfern |1|2|3|4|$modules"
    # What is typed matches in any case of the letters, as the program finds
    # names; wildcards typed are letters here.
    "quillfern mod|MOD.Other|Mod.x|mod.title|mods"
    "quillfern M|MOD.Other|Mixed.nSt|Mod.x|My Songs|mod.title|mods"
    "quillfern s|SONG2.MOD|song.mod"
    "quillfern SONG|SONG2.MOD|song.mod"
    "quillfern tune.n|Tune.Nst"
    "quillfern mods/|mods/a.MOD"
    "quillfern MODS/A|mods/a.MOD"
    "quillfern s*|"
    "quillfern My%|My Songs"
    "quillfern My%Songs/|My Songs/c.nst"
    "quillfern nothing|"
    # A track given is not offered again; with two, only names.
    "quillfern 3 |1|2|4|$modules"
    "quillfern song.mod 1 |2|3|4|$modules"
    "quillfern song.mod 1 4 |$modules"
    "quillfern 2 2 |$modules"
    "quillfern song.mod 1 4 out |"
    # With two names, only the tracks.
    "quillfern song.mod out |1|2|3|4"
    "quillfern -q song.mod -y out 2 |1|3|4"
    "quillfern song.mod out 1 |2|3|4"
    "quillfern 1 2 3 |$modules"
    # A listing takes any number of names.
    "quillfern -l song.mod out |1|2|3|4|$modules"
    "quillfern a b -qla c |1|2|3|4|$modules"
    "quillfern --li a b 1 2 |$modules"
    "quillfern -a song.mod out |1|2|3|4"
    # Options do not count as names; after "--" every word does.
    "quillfern -q -y --quiet |1|2|3|4|$modules"
    "quillfern -- -|-dash.mod"
    "quillfern -- -q |1|2|3|4|$modules"
    "quillfern -- -q -y |1|2|3|4"
)
for case in "${cases[@]}"; do
    line=${case%%|*}
    expected=${case#*|}
    expected=$(tr '|' '\n' <<<"$expected" | sed '/^$/d' | sort)
    actual=$(complete_line "$line")
    [ "$actual" = "$expected" ] ||
        fail "'$line' completes to:"$'\n'"$actual"$'\n'"expected:"$'\n'"$expected"
done

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "completion: ${#cases[@]} lines completed as expected"
