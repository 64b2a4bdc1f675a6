#!/usr/bin/env bash
# Installs the Debian packages that building Quillfern needs, only those
# that are missing, so a fresh Debian machine is ready after it.
#
#   scripts/setup.sh             what building the program needs
#   scripts/setup.sh --tests     and what the tests need
#   scripts/setup.sh PACKAGE...  and these packages too
set -euo pipefail

# ALSA's header gives the declarations of the library the tones open.
packages=(g++ cmake make libasound2-dev)
tests=no
for argument in "$@"; do
    if [ "$argument" = "--tests" ]; then
        tests=yes
        # GoogleTest and pkg-config build the suites; tmux and python3 drive
        # the end-to-end runs, libasound2 plays their tones into a file,
        # libopenmpt reads the output back, clang and its run-time libraries
        # build the fuzzer, locales gives the runs a Latin-1 terminal,
        # dpkg-dev, file, binutils, groff-base, man-db, mandoc and lintian
        # build and check the package and its manual page, and libfuse3-dev,
        # fuse3 and e2fsprogs give the faulty disk of the write-back tests;
        # acl sets the access lists a replaced file must keep.
        packages+=(libgtest-dev pkg-config tmux python3 libasound2 libopenmpt-dev clang
                   libclang-rt-14-dev locales dpkg-dev file binutils groff-base man-db mandoc
                   lintian libfuse3-dev fuse3 e2fsprogs acl)
    else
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

if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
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
