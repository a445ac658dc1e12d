#!/bin/sh
# Builds Murivo in Release and runs its benchmarks on a private Xvfb; prints a Markdown table.
#   bench/run.sh [--clicks N] [--rounds R] [--save bench/RESULTS.md]
# Needs: xvfb, xdotool, python3-pynput, trayer (and the build's own packages).
set -eu
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${MURIVO_BENCH_BUILD_DIR:-"$source_dir/build-bench"}
cmake -S "$source_dir" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMURIVO_BUILD_BENCH=ON \
  -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build_dir" --target murivo_bench
exec "$build_dir/bench/murivo_bench" "$@"
