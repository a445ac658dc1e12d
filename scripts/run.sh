#!/usr/bin/env bash
# Builds Murivo (installing the packages it needs to build and run, when any is missing) and launches it.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$top/scripts/install-deps.sh"
cmake -S "$top" -B "$top/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF -DMURIVO_BUILD_BENCH=OFF
cmake --build "$top/build" --target murivo
exec "$top/build/app/murivo" "$@"
