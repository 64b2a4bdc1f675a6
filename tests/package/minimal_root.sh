#!/usr/bin/env bash
# Prints the path of a minimal Debian root of this machine's release and
# architecture (debootstrap --variant=minbase), for autopkgtest to run the
# package's tests in. The root is made once, from the Debian archive that
# apt's own configuration names, and kept for later runs under
# ${XDG_CACHE_HOME:-~/.cache}/quillfern; a run works in a copy of it, so
# the kept root stays as debootstrap made it.
#
# Besides the minimal system the root holds apt-utils, which autopkgtest
# itself needs to hand the package to apt (apt-ftparchive); the tests
# need nothing beyond the minimal system. Its apt sources are emptied once
# it is made, so that autopkgtest, which updates apt's lists before and
# after the tests, never reaches the network from it.
#
# Usage: minimal_root.sh
#
# Exits 0 with the path on stdout; 77 with the reason on stderr where no
# such root can be had (not root, no archive in apt's configuration, no
# network); anything else is a failure.
set -euo pipefail
readonly cannot=77

skip() {
    echo "$*" >&2
    exit "$cannot"
}

[ "$(id -u)" -eq 0 ] || skip "debootstrap and autopkgtest-virt-chroot need root; this runs as $(id -un)"
for tool in debootstrap apt-get flock dpkg; do
    command -v "$tool" >/dev/null || {
        echo "minimal_root: $tool is needed (scripts/setup.sh --tests)" >&2
        exit 1
    }
done
# shellcheck source=/dev/null
release=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
[ -n "$release" ] || skip "/etc/os-release names no release (VERSION_CODENAME)"
architecture=$(dpkg --print-architecture)
if [ -n "${XDG_CACHE_HOME:-}" ]; then
    cache=$XDG_CACHE_HOME/quillfern
elif [ -n "${HOME:-}" ]; then
    cache=$HOME/.cache/quillfern
else
    skip "neither XDG_CACHE_HOME nor HOME is set, so there is nowhere to keep the root"
fi
kept=$cache/minbase-$release-$architecture
mkdir -p "$cache"

# One maker at a time: a second run waits for the first one's root.
exec 9>"$cache/minbase.lock"
flock 9
if [ ! -d "$kept" ]; then
    # What a maker that was stopped half-way left (only one holding the
    # lock writes here), never reaching into a file system still mounted
    # in it.
    for left in "$cache"/minbase-*.new.*; do
        if [ -e "$left" ] && ! rm -rf --one-file-system "$left"; then
            echo "minimal_root: $left, a root left half-made, cannot be removed" >&2
            exit 1
        fi
    done
    # apt-get's warnings about its own configuration are not the reason;
    # it fills in $(REPO_URI) itself.
    # shellcheck disable=SC2016
    mirror=$(apt-get indextargets --format '$(REPO_URI)' "Codename: $release" "Origin: Debian" \
        "Component: main" "Target-Of: deb" "Architecture: $architecture" "Identifier: Packages" \
        2>/dev/null | sed -n 1p)
    [ -n "$mirror" ] ||
        skip "apt's configuration names no Debian archive of $release for $architecture (or apt-get update has not read it)"
    new=$(mktemp -d "$kept.new.XXXXXX")
    # The root's own top directory, open to all as / is.
    chmod 0755 "$new"
    log=$(mktemp "${TMPDIR:-/tmp}/quillfern-debootstrap.XXXXXX")
    if ! debootstrap --variant=minbase --include=apt-utils --arch="$architecture" \
        "$release" "$new" "$mirror" >"$log" 2>&1; then
        reason=$(grep -E '^[EW]: ' "$log" | tail -n 1 || tail -n 1 "$log")
        rm -rf --one-file-system "$new"
        rm -f "$log"
        skip "debootstrap could not make a $release root from $mirror: ${reason:-no reason given}"
    fi
    rm -f "$log"
    : >"$new/etc/apt/sources.list"
    rm -f "$new"/etc/apt/sources.list.d/*
    mv "$new" "$kept"
fi
echo "$kept"
