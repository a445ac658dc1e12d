#!/usr/bin/env bash
# Murivo for Windows, built here and run under Wine: the Win32 backend on its own, then the whole program
# cross-compiled with MinGW-w64 against Qt 6.4 for Windows, packed as the zip a user downloads, unpacked and
# driven as a user would, on a private Xvfb with a tray (trayer) and a fresh Wine prefix. Exits non-zero
# when anything fails.
#   .ci/windows-tests.sh
# Qt for Windows: MURIVO_QT_MINGW=prefix when one is installed; else the ready build in
# ../shared/qt6-mingw/*.tar.xz (beside the repository) is unpacked; else scripts/build-qt-mingw.sh builds
# it into /opt/qt6-mingw (once; later runs take it from there).
# MURIVO_WINDOWS_BUILD=dir keeps the builds and the zip there (default: a temp dir);
# MURIVO_WINDOWS_SHOTS=dir saves screenshots of the main window, a balloon, the About box and the
# screen painting there (BMP).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
wine64=/usr/lib/wine/wine64         # Debian's wine64 sits beside Wine's libraries, not on PATH
wineserver=/usr/lib/wine/wineserver64
ci_name=windows-tests
source "$root/.ci/common.sh"

# ---- tools ----
# The cross compiler, Wine, and Debian's host Qt tools (moc, rcc, uic) that the Windows Qt builds with;
# a tray for Wine to dock the icon into, Wine's metric-compatible Windows fonts, and xdotool as the user's
# hand on the mouse.
packages=(g++-mingw-w64-x86-64-posix wine64 cmake ninja-build xvfb trayer xz-utils fonts-wine xdotool
    qt6-base-dev qt6-base-dev-tools)
require_packages -- "${packages[@]}" # Wine's X11 driver comes with the packages it recommends
stage "tools present"

# ---- scratch space, cleaned up on every exit ----
scratch=$(mktemp -d /tmp/murivo-windows-tests.XXXXXX)
xvfb_pid=
trayer_pid=
cleanup() {
    if [[ -n ${WINEPREFIX:-} && -d ${WINEPREFIX} ]]; then
        "$wineserver" -k 2>/dev/null || true
    fi
    for pid in $trayer_pid $xvfb_pid; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$scratch"
}
trap cleanup EXIT

# Fails the stage when a build log has a warning.
no_warnings() {
    if grep -q 'warning:' "$1"; then
        grep -B2 -A6 'warning:' "$1"
        echo "[windows-tests] $2 has warnings" >&2
        exit 1
    fi
}

# ---- the backend test and the program test (no Qt) ----
build=${MURIVO_WINDOWS_BUILD:-$scratch/build}
cmake -S "$root/tests/windows" -B "$build/tests" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" >"$scratch/configure.log" 2>&1 ||
    { cat "$scratch/configure.log"; exit 1; }
cmake --build "$build/tests" >"$scratch/build.log" 2>&1 || { cat "$scratch/build.log"; exit 1; }
no_warnings "$scratch/build.log" "the cross build of the tests"
stage "tests cross-compiled with MinGW-w64"

# ---- Qt for Windows ----
qt=${MURIVO_QT_MINGW:-}
if [[ -z $qt ]]; then
    tarballs=("$root"/../shared/qt6-mingw/*.tar.xz)
    if [[ -f ${tarballs[0]} ]]; then
        mkdir "$scratch/qt"
        tar xf "${tarballs[0]}" -C "$scratch/qt"
        qt=$(dirname "$(dirname "$(find "$scratch/qt" -path '*/bin/qt-cmake' | head -n1)")")
        stage "Qt for Windows unpacked"
    else
        qt=/opt/qt6-mingw
        if [[ ! -x $qt/bin/qt-cmake ]]; then
            "$root/scripts/build-qt-mingw.sh" "$qt"
            stage "Qt for Windows built into $qt"
        fi
    fi
fi
[[ -x $qt/bin/qt-cmake ]] || { echo "[windows-tests] no Qt for Windows in $qt" >&2; exit 1; }

# ---- the whole program, its zip, and the same set installed ----
program=$build/program
"$qt/bin/qt-cmake" -S "$root" -B "$program" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DQT_CHAINLOAD_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" >"$scratch/program-configure.log" 2>&1 ||
    { cat "$scratch/program-configure.log"; exit 1; }
cmake --build "$program" >"$scratch/program-build.log" 2>&1 || { cat "$scratch/program-build.log"; exit 1; }
no_warnings "$scratch/program-build.log" "the Windows build of the program"
stage "murivo.exe built against Qt for Windows"

cmake --build "$program" --target package >"$scratch/package.log" 2>&1 || { cat "$scratch/package.log"; exit 1; }
zips=("$program"/murivo-*-windows-x86_64.zip)
zip=${zips[0]}
[[ -f $zip ]] || { cat "$scratch/package.log"; echo "[windows-tests] no zip made" >&2; exit 1; }
mkdir "$scratch/unpacked"
(cd "$scratch/unpacked" && cmake -E tar xf "$zip")
package=$scratch/unpacked/$(basename "$zip" .zip)
[[ -f $package/murivo.exe ]] || { echo "[windows-tests] the zip has no $(basename "$package")/murivo.exe" >&2; exit 1; }
cmake --install "$program" --prefix "$scratch/installed" --strip >"$scratch/install.log" 2>&1 ||
    { cat "$scratch/install.log"; exit 1; }
if ! diff <(cd "$package" && find . -type f | sort) <(cd "$scratch/installed" && find . -type f | sort); then
    echo "[windows-tests] cmake --install does not install what the zip holds" >&2
    exit 1
fi
echo "[windows-tests] $(basename "$zip"): $(($(stat -c %s "$zip") / 1024)) KiB, $(du -sk "$package" | cut -f1) KiB unpacked"
stage "zip made, unpacked, same as installed"

# ---- a private X server with a tray ----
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
# The tray along the top right, clear of where the tests draw and click.
trayer --edge top --align right --widthtype pixel --width 200 --heighttype pixel --height 24 \
    >"$scratch/trayer.log" 2>&1 &
trayer_pid=$!
stage "Xvfb on $DISPLAY, trayer"

# ---- a fresh Wine prefix ----
export WINEPREFIX=$scratch/prefix
export WINEARCH=win64
export WINEDEBUG=-all
export WINESERVER=$wineserver
export WINEDLLOVERRIDES="mscoree,mshtml=,winemenubuilder.exe=d" # no Mono or Gecko installer, no menu entries
# Wine writes into the home too (menu entries, its caches): a home of the scratch space's own.
export HOME=$scratch/home XDG_CONFIG_HOME=$scratch/home/.config XDG_CACHE_HOME=$scratch/home/.cache \
    XDG_DATA_HOME=$scratch/home/.local/share
mkdir -p "$HOME"
"$wine64" wineboot -i >"$scratch/wineboot.log" 2>&1 || { cat "$scratch/wineboot.log"; exit 1; }
"$wineserver" -w
# Windows comes with Tahoma and the other fonts the windows are laid out in; Debian's Wine does not find
# its own copies (fonts-wine) by itself, so they go where Windows keeps its fonts.
cp /usr/share/wine/fonts/*.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
stage "Wine prefix initialised"

# ---- the tests ----
windows_path() { echo "Z:${1//\//\\}"; } # Wine's drive Z: is the root of the file system
status=0
timeout 180 "$wine64" "$build/tests/test_windows_backend.exe" || status=$?
stage "test_windows_backend.exe under Wine"
shots=()
if [[ -n ${MURIVO_WINDOWS_SHOTS:-} ]]; then
    mkdir -p "$MURIVO_WINDOWS_SHOTS"
    shots=("$(windows_path "$(cd "$MURIVO_WINDOWS_SHOTS" && pwd)")")
fi
program_status=0
timeout 600 "$wine64" "$build/tests/test_murivo_program.exe" "$(windows_path "$package")" "${shots[@]}" ||
    program_status=$?
stage "test_murivo_program.exe under Wine"
# What the session left in the fresh prefix's registry of Qt's or Murivo's: nothing. (Qt's file dialog
# writes its state under HKCU\Software\QtProject\OrganizationDefaults\FileDialog when it is destroyed, and
# Murivo keeps its one dialog for the program's life under Windows; made, it makes that key empty, and
# Murivo removes it again.)
"$wineserver" -k 2>/dev/null || true # writes the registry out
stored=$(grep -i -E '^\[Software\\\\(QtProject|Murivo)' "$WINEPREFIX/user.reg" "$WINEPREFIX/system.reg" || true)
if [[ -n $stored ]]; then
    echo "[windows-tests] the registry holds what Murivo's session left:" >&2
    echo "$stored" >&2
    program_status=1
fi
stage "nothing of Murivo's or Qt's in the registry"
if ((status != 0 || program_status != 0)); then
    echo "[windows-tests] FAILED (exit status $status, $program_status)" >&2
    exit 1
fi
echo "[windows-tests] passed"
