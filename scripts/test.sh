#!/usr/bin/env bash
# Builds Murivo and runs the whole test suite (installing the packages it needs). Tests that need a
# display start their own private Xvfb, so no desktop is needed.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${MURIVO_BUILD_DIR:-$top/build}
"$top/scripts/install-deps.sh" "$top/scripts/packages-test.txt"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON "$@"
cmake --build "$build"
jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -gt 4 ] && jobs=4
ctest --test-dir "$build" --output-on-failure -j "$jobs" -LE soak
