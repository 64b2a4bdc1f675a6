# bash completion for quillfern(1): the options until "--", the track
# numbers 1 to 4 until two are given, and for the input and the output (a
# listing's any number of inputs) the directories and the modules: names
# ending in .mod or .nst, or beginning with mod. as Amiga names do, in any
# letter case; what is typed matches names in any case of their letters,
# as the program finds them.

# Every path that begins $1 in any case of its letters, directories
# included, as the program finds names: what compgen -f finds (a leading ~
# included), and the matches of a glob of the same beginning in which
# each letter is a class of its own, so that every part of the path is
# matched, the case of letters ignored; wildcards typed are letters here.
_quillfern_names() {
    local typed=$1 pattern='' c i restore
    for ((i = 0; i < ${#typed}; i++)); do
        c=${typed:i:1}
        case $c in
            [[:alpha:]]) pattern+="[$c]" ;;
            '*' | '?' | '[' | ']' | \\) pattern+="\\$c" ;;
            *) pattern+=$c ;;
        esac
    done
    restore=$(shopt -p nocaseglob)
    shopt -s nocaseglob
    {
        compgen -f -- "$typed"
        compgen -G "$pattern*"
    } | LC_ALL=C sort -u
    eval "$restore"
}

# Appends to COMPREPLY the directories and modules whose path begins $1.
_quillfern_modules() {
    local name lower
    # Directories are shown with their "/" and names with blanks quoted.
    compopt -o filenames 2>/dev/null
    while IFS= read -r name; do
        lower=${name##*/}
        lower=${lower,,}
        if [[ -d $name || $lower == *.mod || $lower == *.nst || $lower == mod.* ]]; then
            COMPREPLY+=("$name")
        fi
    done < <(_quillfern_names "$1")
}

# The options as the program's help lists them: the words beginning with
# "-" that open each line from "Options :" to the line of exit statuses,
# so the program's own table of options is the one list. PROGRAM is the
# command as typed, a leading ~/ standing for the home directory.
_quillfern_options() {
    local program=$1 line listing=no word
    local -a words
    # shellcheck disable=SC2088 # the tilde as typed, not expanded
    if [[ $program == "~/"* ]]; then
        program=$HOME/${program#"~/"}
    fi
    while IFS= read -r line; do
        if [[ $line == " Options : "* ]]; then
            listing=yes
            line=${line#" Options : "}
        elif [[ $listing == yes && $line != "  "* ]]; then
            break
        fi
        [[ $listing == yes ]] || continue
        read -r -a words <<<"$line"
        for word in "${words[@]}"; do
            [[ $word == -* ]] || break
            printf '%s\n' "${word%,}"
        done
    done < <(LC_ALL=C "$program" --help </dev/null 2>/dev/null)
}

_quillfern() {
    local current=${COMP_WORDS[COMP_CWORD]}
    local options=yes names=0 most=2 word track i
    local -a tracks=()
    # The words before the one completed, read as the program reads them:
    # options until "--", the first two of 1 to 4 the tracks, the other
    # words the input and the output.
    for ((i = 1; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        if [[ $options == yes && $word == -- ]]; then
            options=no
        elif [[ $options == yes && $word == -?* ]]; then
            # A listing (-l, a bundle with l, --list by any beginning) takes
            # any number of names.
            if [[ $word == --l* || ($word != --* && $word == -*l*) ]]; then
                most=1000000
            fi
        elif [[ $word == [1-4] && ${#tracks[@]} -lt 2 ]]; then
            tracks+=("$word")
        elif [[ -n $word ]]; then
            names=$((names + 1))
        fi
    done

    COMPREPLY=()
    if [[ $options == yes && $current == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W "$(_quillfern_options "$1")" -- "$current")
        return 0
    fi
    # A track given once is not offered again: the same track twice is refused.
    if [[ ${#tracks[@]} -lt 2 ]]; then
        for track in 1 2 3 4; do
            if [[ $track != "${tracks[0]-}" && $track == "$current"* ]]; then
                COMPREPLY+=("$track")
            fi
        done
    fi
    if [[ $names -lt $most ]]; then
        _quillfern_modules "$current"
    fi
    return 0
}

complete -F _quillfern quillfern
