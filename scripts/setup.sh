#!/usr/bin/env bash
# Installs the Debian packages that building Quillfern needs, only those
# that are missing, so a fresh Debian machine is ready after it.
#
#   scripts/setup.sh             what building the program needs
#   scripts/setup.sh --package   and every build dependency of the Debian
#                                package (apt-get build-dep on debian/control)
#   scripts/setup.sh --tests     both, and what the tests need besides
#   scripts/setup.sh PACKAGE...  and these packages too
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)

# ALSA's header gives the declarations of the library the tones open.
packages=(g++ cmake make libasound2-dev)
tests=no
build_dependencies=no
for argument in "$@"; do
    if [ "$argument" = "--tests" ] || [ "$argument" = "--package" ]; then
        # dpkg-dev reads debian/control and builds the package.
        build_dependencies=yes
        packages+=(dpkg-dev)
    fi
    if [ "$argument" = "--tests" ]; then
        tests=yes
        # Besides the package's build dependencies (GoogleTest, libopenmpt,
        # tmux and python3 for the end-to-end runs, the faulty disk's FUSE
        # and e2fsprogs, acl): clang and its run-time libraries build the
        # fuzzer, Debian's clang-format checks the house style (the same
        # version on every machine formats alike) and shellcheck the shell
        # scripts, locales gives the runs a Latin-1 terminal, lintian,
        # groff-base, man-db, mandoc and bash-completion check the package,
        # its manual page and its completion, fakeroot installs it into a
        # root of its own without root, git copies the tree to build it, and
        # autopkgtest runs the package's own tests in a minimal root that
        # debootstrap makes.
        packages+=(clang clang-format shellcheck libclang-rt-14-dev locales binutils groff-base
                   man-db mandoc lintian bash-completion fakeroot git autopkgtest debootstrap)
    elif [ "$argument" != "--package" ]; then
        packages+=("$argument")
    fi
done

sudo=""
if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
fi

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done

updated=no
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    $sudo apt-get update -qq
    updated=yes
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
fi

# The package's Build-Depends, as apt-get build-dep reads them from the
# source tree's debian/control.
if [ "$build_dependencies" = yes ] && ! (cd "$repo" && dpkg-checkbuilddeps) >/dev/null 2>&1; then
    echo "Installing the build dependencies of debian/control"
    [ "$updated" = yes ] || $sudo apt-get update -qq
    (cd "$repo" && DEBIAN_FRONTEND=noninteractive $sudo apt-get build-dep -y -qq ./ >/dev/null)
fi

# The runs in a Latin-1 terminal need that locale generated. It is listed
# in /etc/locale.gen, so a later locale-gen keeps it.
readonly latin1_locale="en_US.ISO-8859-1 ISO-8859-1"
if [ "$tests" = yes ] && ! locale -a 2>/dev/null | grep -qix 'en_US\.iso88591'; then
    echo "Generating the locale en_US.ISO-8859-1"
    if ! grep -qx "$latin1_locale" /etc/locale.gen 2>/dev/null; then
        echo "$latin1_locale" | $sudo tee -a /etc/locale.gen >/dev/null
    fi
    $sudo locale-gen >/dev/null
fi
