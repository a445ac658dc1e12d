#!/bin/sh
# Builds Murivo in Release and runs its benchmarks on a private Xvfb; prints a Markdown table.
#   bench/run.sh [--clicks N] [--rounds R] [--only LIST] [--save bench/RESULTS.md]
#   bench/run.sh --build-only      builds the benchmarks (and the peers), runs nothing
# Installs what it needs (scripts/packages.txt, packages-test.txt, packages-bench.txt) unless building only.
set -eu
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${MURIVO_BENCH_BUILD_DIR:-"$source_dir/build-bench"}
build_only=false
if [ "${1:-}" = "--build-only" ]; then
  build_only=true
else
  "$source_dir/scripts/install-deps.sh" "$source_dir/scripts/packages-test.txt" "$source_dir/scripts/packages-bench.txt"
fi
cmake -S "$source_dir" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMURIVO_BUILD_BENCH=ON \
  -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build_dir" --target murivo_bench_all
if [ "$build_only" = true ]; then
  exit 0
fi
exec "$build_dir/bench/murivo_bench" "$@"
