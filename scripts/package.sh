#!/usr/bin/env bash
# Makes the Debian package murivo_<version>_<architecture>.deb in the build folder (installing the
# packages it needs, when any is missing) and prints its path.
#   scripts/package.sh          (MURIVO_BUILD_DIR=dir uses that build folder; default: build)
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${MURIVO_BUILD_DIR:-$top/build}
"$top/scripts/install-deps.sh" "$top/scripts/packages-package.txt" >&2
if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF \
        -DMURIVO_BUILD_BENCH=OFF >&2
fi
cmake --build "$build" --target package >&2
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
ls "$build"/murivo_"$version"_*.deb
