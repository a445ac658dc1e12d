#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz/) with clang, replays every committed seed and every regression input
# (each must run clean), then fuzzes each target for a short, bounded time from its seed corpus. Exits
# non-zero on any crash, sanitizer report, leak, timeout or allocation beyond the limits.
#   .ci/fuzz-smoke.sh [seconds per target, default 25]
#   MURIVO_FUZZ_BUILD=dir    keeps the build there (default: a temporary directory)
#   MURIVO_FUZZ_JOBS=n       targets fuzzed at once (default: the number of processors)
#   MURIVO_FUZZ_ARTIFACTS=dir  where inputs that failed are copied (default: /tmp/murivo-fuzz-artifacts)
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seconds=${1:-25}
targets=(fuzz_field_integer fuzz_ani fuzz_load fuzz_wmf fuzz_emf)
# Qt may decode a picture up to the working-copy limit; anything far beyond it is a finding.
limits=(-rss_limit_mb=2048 -malloc_limit_mb=1024 -timeout=20)
ci_name=fuzz-smoke
source "$root/.ci/common.sh"

# ---- tools ----
packages=(clang-14 libclang-rt-14-dev cmake ninja-build qt6-base-dev libjpeg62-turbo-dev zlib1g-dev)
require_packages --no-install-recommends -- "${packages[@]}"
stage "tools present"

scratch=$(mktemp -d /tmp/murivo-fuzz-smoke.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
artifacts=${MURIVO_FUZZ_ARTIFACTS:-/tmp/murivo-fuzz-artifacts}

# ---- build ----
build=${MURIVO_FUZZ_BUILD:-$scratch/build}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMURIVO_BUILD_FUZZERS=ON -DBUILD_TESTING=OFF -DMURIVO_BUILD_BENCH=OFF \
    >"$scratch/configure.log" 2>&1 || { cat "$scratch/configure.log"; exit 1; }
if ! cmake --build "$build" --target fuzzers >"$scratch/build.log" 2>&1; then
    cat "$scratch/build.log"
    exit 1
fi
if grep -q 'warning:' "$scratch/build.log"; then
    cat "$scratch/build.log"
    echo "[fuzz-smoke] the fuzzing build has warnings" >&2
    exit 1
fi
stage "fuzzers built with clang-14"

options_of() { # the options every run of a target gets
    local target=$1
    echo "${limits[@]}"
    [[ -f $root/fuzz/dictionaries/$target.dict ]] && echo "-dict=$root/fuzz/dictionaries/$target.dict"
    return 0
}

keep_artifacts() { # copies what a failed run left behind where CI keeps it, and shows it
    local target=$1 from=$2
    mkdir -p "$artifacts/$target"
    for file in "$from"*; do
        [[ -f $file ]] || continue
        cp "$file" "$artifacts/$target/"
        echo "[fuzz-smoke] $target: kept $(basename "$file") in $artifacts/$target (base64: $(base64 -w0 "$file" | head -c 2000))"
    done
}

# Leaks are looked for after every input; fontconfig's own caches are the one thing let through.
export LSAN_OPTIONS=suppressions=$root/fuzz/lsan.supp:print_suppressions=0

# ---- replay: every seed and every regression input, one by one ----
status=0
for target in "${targets[@]}"; do
    inputs=()
    for folder in "$root/fuzz/corpus/$target" "$root/fuzz/regressions/$target"; do
        [[ -d $folder ]] || continue
        while IFS= read -r -d '' file; do inputs+=("$file"); done < <(find "$folder" -type f -print0 | sort -z)
    done
    if ((${#inputs[@]} == 0)); then
        echo "[fuzz-smoke] $target: no seeds" >&2
        status=1
        continue
    fi
    # shellcheck disable=SC2046
    if ! "$build/fuzz/$target" $(options_of "$target") "${inputs[@]}" >"$scratch/$target.replay.log" 2>&1; then
        tail -n 60 "$scratch/$target.replay.log"
        echo "[fuzz-smoke] $target: a committed input fails" >&2
        status=1
    fi
done
stage "replayed seeds and regressions"
((status == 0)) || exit "$status"

# ---- fuzz each target for a bounded time, some at once ----
jobs=${MURIVO_FUZZ_JOBS:-$(nproc 2>/dev/null || echo 2)}
fuzz_one() {
    local target=$1
    mkdir -p "$scratch/corpus/$target" "$scratch/artifacts"
    cp "$root/fuzz/corpus/$target/"* "$scratch/corpus/$target/"
    # shellcheck disable=SC2046
    "$build/fuzz/$target" $(options_of "$target") -max_total_time="$seconds" -print_final_stats=1 \
        -artifact_prefix="$scratch/artifacts/$target-" "$scratch/corpus/$target" >"$scratch/$target.log" 2>&1
}
declare -A pids
running=0
for target in "${targets[@]}"; do
    if ((running >= jobs)); then
        wait -n || true
        running=$((running - 1))
    fi
    fuzz_one "$target" &
    pids[$target]=$!
    running=$((running + 1))
done
for target in "${targets[@]}"; do
    if wait "${pids[$target]}"; then
        summary=$(grep -E '^#[0-9]+[[:space:]]+DONE' "$scratch/$target.log" | tail -n1 |
            sed -E 's/^#([0-9]+)[[:space:]]+DONE[[:space:]]+/\1 runs, /' || true)
        echo "[fuzz-smoke] $target: clean: $summary"
    else
        tail -n 80 "$scratch/$target.log"
        keep_artifacts "$target" "$scratch/artifacts/$target-"
        echo "[fuzz-smoke] $target: FAILED; add the input to fuzz/regressions/$target once it is fixed" >&2
        status=1
    fi
done
stage "fuzzed each target for $seconds s ($jobs at once)"
if ((status != 0)); then
    exit "$status"
fi
echo "[fuzz-smoke] passed"
