#!/usr/bin/env bash
# Installs the Debian packages that building Quillfern needs, only those
# that are missing, so a fresh Debian machine is ready after it.
#
#   scripts/setup.sh             what building needs
#   scripts/setup.sh --tests     and what the tests need
#   scripts/setup.sh PACKAGE...  and these packages too
set -euo pipefail

packages=(g++ cmake make libgtest-dev pkg-config)
for argument in "$@"; do
    if [ "$argument" = "--tests" ]; then
        # tmux and python3 drive the end-to-end runs, libasound2 plays their
        # tones into a file, libopenmpt reads the output back, clang and its
        # run-time libraries build the fuzzer, and dpkg-dev, file, binutils,
        # groff-base and man-db build and check the package, and libfuse3-dev,
        # fuse3 and e2fsprogs give the faulty disk of the write-back tests.
        packages+=(tmux python3 libasound2 libopenmpt-dev clang libclang-rt-14-dev dpkg-dev
                   file binutils groff-base man-db libfuse3-dev fuse3 e2fsprogs)
    else
        packages+=("$argument")
    fi
done

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done

if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    sudo=""
    if [ "$(id -u)" -ne 0 ]; then
        sudo="sudo"
    fi
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
fi
