#!/usr/bin/env bash
# Builds every target with AddressSanitizer and UndefinedBehaviorSanitizer (MURIVO_SANITIZE) in a build of
# its own and runs the whole test suite there (the long soak excepted). Leak detection stays on and no
# report is suppressed: any sanitizer report fails the test that shows it. Exits non-zero when anything fails.
#   .ci/sanitizer-tests.sh            (MURIVO_SANITIZE_BUILD=dir keeps the build there; default: a temp dir)
# Debug, not RelWithDebInfo: GCC 12 warns falsely (-Warray-bounds on QByteArray's empty data) when the
# sanitizers meet its optimiser, and the unoptimised build is also the quicker one to make.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
ci_name=sanitizer-tests
source "$root/.ci/common.sh"

"$root/scripts/install-deps.sh" "$root/scripts/packages-test.txt"
stage "packages present"

scratch=$(mktemp -d /tmp/murivo-sanitizer-tests.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
build=${MURIVO_SANITIZE_BUILD:-$scratch/build}

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMURIVO_SANITIZE=ON -DBUILD_TESTING=ON \
    >"$scratch/configure.log" 2>&1 || { cat "$scratch/configure.log"; exit 1; }
if ! cmake --build "$build" >"$scratch/build.log" 2>&1; then
    cat "$scratch/build.log"
    exit 1
fi
if grep -q 'warning:' "$scratch/build.log"; then
    cat "$scratch/build.log"
    echo "[sanitizer-tests] the sanitizer build has warnings" >&2
    exit 1
fi
stage "built with ASan + UBSan (Debug)"

# Every report is fatal; leaks are looked for at every test program's exit.
export ASAN_OPTIONS=detect_leaks=1:check_initialization_order=1:strict_init_order=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
jobs=$(nproc 2>/dev/null || echo 2)
((jobs > 4)) && jobs=4
ctest --test-dir "$build" --output-on-failure -j "$jobs" -LE soak
stage "test suite under the sanitizers"
echo "[sanitizer-tests] passed"
