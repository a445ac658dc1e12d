#!/usr/bin/env bash
# Formatting and lint. Every tracked C++ file must be as clang-format writes it (the committed
# .clang-format), and clang-tidy (the committed .clang-tidy) must find nothing in the project's own sources,
# their headers included. Exits non-zero on a misformatted file or on any clang-tidy finding.
#   .ci/static-checks.sh [build dir]   the build's compile_commands.json is used (default: build/, which
#                                      scripts/test.sh makes); without one, a build is configured here
#   MURIVO_TIDY_JOBS=n                 files checked at once (default: the number of processors)
# Sources outside the Linux build (fuzz/, the Windows backend) are formatted but not linted; bench/ is
# formatted and, for now, not linted.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
ci_name=static-checks
source "$root/.ci/common.sh"
format=clang-format-14
tidy=clang-tidy-14

require_packages --no-install-recommends -- clang-format-14 clang-tidy-14 cmake ninja-build
stage "tools present"

# ---- formatting ----
cd "$root"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    mapfile -t sources < <(git ls-files -- '*.cpp' '*.h' '*.c' '*.hpp')
else # a copy without its history: every C++ file but those of builds
    mapfile -t sources < <(find . -path ./build -prune -o -path './build-*' -prune -o -type f \
        \( -name '*.cpp' -o -name '*.h' -o -name '*.c' -o -name '*.hpp' \) -print | sed 's|^\./||' | sort)
fi
if ! "$format" --dry-run -Werror "${sources[@]}" 2>"$root/.format.log"; then
    grep 'error:' "$root/.format.log" | sed -E 's/:[0-9]+:[0-9]+: error:.*//' | sort -u | sed 's/^/  misformatted: /'
    rm -f "$root/.format.log"
    echo "[static-checks] format these with $format -i (the committed .clang-format)" >&2
    exit 1
fi
rm -f "$root/.format.log"
stage "${#sources[@]} files formatted as .clang-format says"

# ---- lint ----
build=${1:-$root/build}
if [[ ! -f $build/compile_commands.json ]]; then
    build=$(mktemp -d /tmp/murivo-static-checks.XXXXXX)
    trap 'rm -rf "$build"' EXIT
    cmake -S "$root" -B "$build" -G Ninja -DBUILD_TESTING=ON >"$build/configure.log" 2>&1 ||
        { cat "$build/configure.log"; exit 1; }
fi
# The sources the build compiles need their generated files (moc output, protocol headers).
cmake --build "$build" >"$build/static-checks-build.log" 2>&1 || { cat "$build/static-checks-build.log"; exit 1; }
build=$(cd "$build" && pwd)
mapfile -t units < <(sed -n 's/^ *"file": "\(.*\)",\{0,1\}$/\1/p' "$build/compile_commands.json" |
    grep "^$root/" | grep -v "^$build/" | grep -v "^$root/bench/" | sort -u)
# Findings in our own headers count too; generated ones (moc output, protocol headers) do not.
folders=$(cd "$root" && find . -mindepth 2 -maxdepth 2 -name CMakeLists.txt -printf '%h\n' | sed 's|^\./||' |
    grep -v -e '^build' -e '^bench$' | sort | paste -sd '|')
header_filter="^$root/($folders)/"
jobs=${MURIVO_TIDY_JOBS:-$(nproc 2>/dev/null || echo 2)}
logs=$(mktemp -d /tmp/murivo-tidy.XXXXXX)
export tidy build header_filter logs
status=0
printf '%s\n' "${units[@]}" | xargs -P "$jobs" -I{} bash -c '
    log="$logs/$(echo "{}" | tr / _).log"
    "$tidy" -p "$build" --quiet --header-filter="$header_filter" --warnings-as-errors="*" "{}" >"$log" 2>&1 ||
        { echo "[static-checks] clang-tidy: {}" >>"$logs/failed"; exit 1; }' || status=$?
if ((status != 0)); then
    cat "$logs"/*.log | grep -E '(warning|error):' | sort -u
    cat "$logs/failed" >&2 || true
    rm -rf "$logs"
    echo "[static-checks] clang-tidy found the above (the committed .clang-tidy)" >&2
    exit 1
fi
rm -rf "$logs"
stage "clang-tidy over ${#units[@]} sources ($jobs at once)"
echo "[static-checks] passed"
