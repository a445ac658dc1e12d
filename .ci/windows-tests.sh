#!/usr/bin/env bash
# Cross-compiles the Win32 backend and its test program with MinGW-w64 and runs the test under Wine, on a
# private Xvfb and a fresh Wine prefix. Exits non-zero when anything fails.
#   .ci/windows-tests.sh            (MURIVO_WINDOWS_BUILD=dir keeps the build there; default: a temp dir)
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
wine64=/usr/lib/wine/wine64         # Debian's wine64 sits beside Wine's libraries, not on PATH
wineserver=/usr/lib/wine/wineserver64
ci_name=windows-tests
source "$root/.ci/common.sh"

# ---- tools ----
packages=(g++-mingw-w64-x86-64-posix wine64 cmake ninja-build xvfb)
require_packages -- "${packages[@]}" # Wine's X11 driver comes with the packages it recommends
stage "tools present"

# ---- scratch space, cleaned up on every exit ----
scratch=$(mktemp -d /tmp/murivo-windows-tests.XXXXXX)
xvfb_pid=
cleanup() {
    if [[ -n ${WINEPREFIX:-} && -d ${WINEPREFIX} ]]; then
        "$wineserver" -k 2>/dev/null || true
    fi
    if [[ -n $xvfb_pid ]]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
    rm -rf "$scratch"
}
trap cleanup EXIT

# ---- build (needs no display) ----
build=${MURIVO_WINDOWS_BUILD:-$scratch/build}
cmake -S "$root/tests/windows" -B "$build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" >"$scratch/configure.log" 2>&1 ||
    { cat "$scratch/configure.log"; exit 1; }
if ! cmake --build "$build" >"$scratch/build.log" 2>&1; then
    cat "$scratch/build.log"
    exit 1
fi
if grep -q 'warning:' "$scratch/build.log"; then
    cat "$scratch/build.log"
    echo "[windows-tests] the cross build has warnings" >&2
    exit 1
fi
stage "cross-compiled with MinGW-w64"

# The Qt glue cannot be linked here (there is no Qt for Windows), but it must at least compile for Windows
# against Qt 6.4's headers: Debian's are the same headers, and _WIN32 selects their Windows parts.
qt_headers=/usr/include/x86_64-linux-gnu/qt6
if [[ -f $qt_headers/QtCore/QAbstractNativeEventFilter ]]; then
    x86_64-w64-mingw32-g++-posix -std=c++20 -fsyntax-only -Wall -Wextra -Wpedantic -Werror \
        -DUNICODE -D_UNICODE -DNOMINMAX -DWIN32_LEAN_AND_MEAN -I"$root" \
        -isystem "$qt_headers" -isystem "$qt_headers/QtCore" -isystem "$qt_headers/QtGui" \
        "$root/platform/windows/WindowsSystem.cpp"
    stage "WindowsSystem.cpp compiles against Qt headers"
else
    echo "[windows-tests] no Qt 6 headers (qt6-base-dev): WindowsSystem.cpp not compiled"
fi

# ---- a private X server ----
exec {display_fd}>"$scratch/display"
Xvfb -displayfd "$display_fd" -screen 0 1280x1024x24 -nolisten tcp >"$scratch/xvfb.log" 2>&1 &
xvfb_pid=$!
exec {display_fd}>&-
for _ in $(seq 100); do
    [[ -s $scratch/display ]] && break
    kill -0 "$xvfb_pid" 2>/dev/null || { cat "$scratch/xvfb.log"; exit 1; }
    sleep 0.05
done
[[ -s $scratch/display ]] || { echo "[windows-tests] Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$scratch/display")"
stage "Xvfb on $DISPLAY"

# ---- a fresh Wine prefix ----
export WINEPREFIX=$scratch/prefix
export WINEARCH=win64
export WINEDEBUG=-all
export WINESERVER=$wineserver
export WINEDLLOVERRIDES="mscoree,mshtml=" # no Mono or Gecko installer
"$wine64" wineboot -i >"$scratch/wineboot.log" 2>&1 || { cat "$scratch/wineboot.log"; exit 1; }
"$wineserver" -w
stage "Wine prefix initialised"

# ---- the test ----
status=0
timeout 180 "$wine64" "$build/test_windows_backend.exe" || status=$?
stage "test_windows_backend.exe under Wine"
if ((status != 0)); then
    echo "[windows-tests] FAILED (exit status $status)" >&2
    exit "$status"
fi
echo "[windows-tests] passed"
