#!/usr/bin/env bash
# The Debian package as a user gets it: made with CPack (scripts/package.sh, in the build folder the test
# stage left, or a new one), checked by lintian (no errors) and appstreamcli, installed with apt-get,
# started from /usr/bin/murivo on a private Xvfb with a window manager until its main window is mapped,
# closed there as a user closes it, and removed again. Also: a new configure says nothing alarming.
# Installs and removes the package murivo, so it refuses to run where murivo is installed already.
#   .ci/package-tests.sh           (MURIVO_BUILD_DIR=dir: the build folder; default: build)
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
ci_name=package-tests
source "$root/.ci/common.sh"

if dpkg-query -W -f='${Status}' murivo 2>/dev/null | grep -q 'ok installed'; then
    echo "[package-tests] murivo is installed on this machine; this stage installs and removes it. Remove it first." >&2
    exit 1
fi
"$root/scripts/install-deps.sh" "$root/scripts/packages-package.txt"
require_packages --no-install-recommends -- lintian appstream xvfb xdotool openbox dbus
stage "packages present"

scratch=$(mktemp -d /tmp/murivo-package-tests.XXXXXX)
pids=()
installed=false
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    if $installed; then
        apt-get -o DPkg::Lock::Timeout=900 purge -y murivo >/dev/null || true
    fi
    rm -rf "$scratch"
}
trap cleanup EXIT

# A configure of a new build folder: nothing it cannot find, no warning.
cmake -S "$root" -B "$scratch/configure" -G Ninja -DBUILD_TESTING=ON >"$scratch/configure.log" 2>&1 ||
    { cat "$scratch/configure.log"; exit 1; }
if grep -E 'Could NOT find|CMake Warning|CMake Deprecation' "$scratch/configure.log"; then
    echo "[package-tests] configuring says the above" >&2
    exit 1
fi
stage "a new configure is quiet"

deb=$("$root/scripts/package.sh")
stage "package made: $(basename "$deb")"

lintian --fail-on error --display-info "$deb" || { echo "[package-tests] lintian reports errors" >&2; exit 1; }
dpkg-deb -x "$deb" "$scratch/tree"
appstreamcli validate --no-net "$scratch"/tree/usr/share/metainfo/*.metainfo.xml
appstreamcli validate-tree --no-net "$scratch/tree"
stage "lintian and appstreamcli"

installed=true
(cd "$(dirname "$deb")" && apt-get -o DPkg::Lock::Timeout=900 install -y "./$(basename "$deb")")
dpkg-query -W -f='${Package} ${Version} ${Status}\n' murivo
test -x /usr/bin/murivo
stage "installed with apt-get"

# A private X server with a window manager; Murivo on its own session bus, as in a desktop session.
exec {fd}>"$scratch/display"
Xvfb -displayfd "$fd" -screen 0 1280x800x24 -nolisten tcp >"$scratch/xvfb.log" 2>&1 &
pids+=($!)
exec {fd}>&-
for _ in $(seq 100); do [ -s "$scratch/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$scratch/display")"
# Started only once the window manager has taken over the screen: a window mapped meanwhile it would not
# manage, and leave unmapped.
openbox --startup "touch $scratch/window-manager-ready" >"$scratch/openbox.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -e "$scratch/window-manager-ready" ] && break; sleep 0.1; done
[ -e "$scratch/window-manager-ready" ] || { echo "[package-tests] openbox did not start" >&2; exit 1; }
dbus-run-session -- /usr/bin/murivo >"$scratch/murivo.log" 2>&1 &
murivo=$!
pids+=("$murivo")
window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Murivo$' | head -1) ||
    {
        echo "[package-tests] the main window was not mapped within 30 s; windows on $DISPLAY:" >&2
        xdotool search --name . getwindowname %@ >&2 || true
        cat "$scratch/murivo.log"
        exit 1
    }
stage "/usr/bin/murivo started: main window $window mapped"

# Closing the main window ends the program.
xdotool windowactivate --sync "$window"
xdotool key --clearmodifiers alt+F4
for _ in $(seq 100); do kill -0 "$murivo" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$murivo" 2>/dev/null; then
    echo "[package-tests] murivo did not end within 10 s of its main window being closed" >&2
    exit 1
fi
status=0
wait "$murivo" || status=$?
cat "$scratch/murivo.log"
((status == 0)) || { echo "[package-tests] murivo ended with status $status" >&2; exit 1; }
stage "closed: murivo ended with status 0"

apt-get -o DPkg::Lock::Timeout=900 purge -y murivo
if dpkg-query -W -f='${Status}' murivo 2>/dev/null | grep -q 'ok installed' || [ -e /usr/bin/murivo ]; then
    echo "[package-tests] murivo is still installed" >&2
    exit 1
fi
installed=false
stage "removed"
echo "[package-tests] passed"
