#!/usr/bin/env bash
# Builds Qt 6.4 for 64-bit Windows from Debian's own qt6-base source package, cross-compiled with Debian's
# MinGW-w64 (posix threads) against Debian's host Qt tools, and installs it into PREFIX: Core, Gui,
# Widgets, Test and Concurrent as DLLs, the windows platform plugin, the Vista style and the gif, ico and
# jpeg image plugins. The Murivo build then takes it with PREFIX/bin/qt-cmake.
#   scripts/build-qt-mingw.sh PREFIX [JOBS]       (JOBS defaults to the number of processors)
# The source package is fetched with a deb-src entry made from the machine's own apt sources, in a private
# apt state of its own: nothing under /etc/apt or /var/lib/apt is changed. Installs the Debian packages it
# needs (as root, or with sudo).
set -euo pipefail

if (($# < 1 || $# > 2)); then
    echo "usage: $0 PREFIX [JOBS]" >&2
    exit 2
fi
prefix=$(realpath -m "$1")
jobs=${2:-$(nproc)}
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
toolchain=$root/cmake/mingw-w64-x86_64.cmake
say() { echo "[build-qt-mingw] $*"; }

# ---- the packages: the cross compiler, the host Qt tools of the same version, the build tools ----
packages=(g++-mingw-w64-x86-64-posix qt6-base-dev qt6-base-dev-tools cmake ninja-build xz-utils)
missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done
if ((${#missing[@]} > 0)); then
    sudo=()
    (($(id -u) == 0)) || sudo=(sudo)
    export DEBIAN_FRONTEND=noninteractive
    "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}" ||
        { "${sudo[@]}" apt-get update && "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"; }
fi
# The source must be the very version of the host tools (moc, rcc, uic) it is built against.
version=$(dpkg-query -W -f='${Version}' qt6-base-dev)
say "Qt source package qt6-base $version"

work=$(mktemp -d "${TMPDIR:-/tmp}/murivo-qt-mingw.XXXXXX")
trap 'rm -rf "$work"' EXIT

# ---- the source package, through a private apt state ----
# Every deb entry the machine's apt has (URI, suite, component) gets its deb-src twin.
apt-get indextargets --format '$(REPO_URI) $(RELEASE) $(COMPONENT)' 'Created-By: Packages' | sort -u |
    while read -r uri suite component; do
        echo "deb-src $uri $suite $component"
    done >"$work/sources.list"
if [[ ! -s $work/sources.list ]]; then
    echo "[build-qt-mingw] the machine's apt has no deb entries to take the source from" >&2
    exit 1
fi
mkdir -p "$work/lists/partial" "$work/archives/partial"
apt_private=(-o "Dir::Etc::SourceList=$work/sources.list" -o "Dir::Etc::SourceParts=$work/no-parts"
    -o "Dir::State::Lists=$work/lists" -o "Dir::Cache::Archives=$work/archives"
    -o "Dir::Cache::pkgcache=" -o "Dir::Cache::srcpkgcache=" -o "Debug::NoLocking=1")
apt-get "${apt_private[@]}" update >"$work/apt-update.log" 2>&1 || { cat "$work/apt-update.log"; exit 1; }
(cd "$work" && apt-get "${apt_private[@]}" source --download-only "qt6-base=$version") >"$work/apt-source.log" 2>&1 ||
    { cat "$work/apt-source.log"; exit 1; }
orig=$(find "$work" -maxdepth 1 -name 'qt6-base_*.orig.tar.xz' | head -n1)
[[ -n $orig ]] || { echo "[build-qt-mingw] no orig tarball in the source package" >&2; exit 1; }
mkdir "$work/src"
tar xf "$orig" -C "$work/src" --strip-components=1
say "source unpacked from $(basename "$orig")"

# ---- configure, build, install ----
# Two features are off because they do not build from this source: tabletevent (the source package leaves
# out the Wintab header the Windows plugin includes) and dynamicgl (Qt 6.4's Windows plugin does not
# compile with OpenGL off and dynamic GL on).
cmake -G Ninja -S "$work/src" -B "$work/build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DQT_HOST_PATH=/usr \
    -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF \
    -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_opengl=OFF -DFEATURE_dynamicgl=OFF \
    -DFEATURE_tabletevent=OFF -DFEATURE_dbus=OFF -DFEATURE_printsupport=OFF -DFEATURE_xml=OFF \
    -DFEATURE_testlib=ON -DFEATURE_concurrent=ON >"$work/configure.log" 2>&1 ||
    { tail -n 60 "$work/configure.log"; exit 1; }
say "configured; building with $jobs jobs"
cmake --build "$work/build" --parallel "$jobs" >"$work/build.log" 2>&1 || { tail -n 60 "$work/build.log"; exit 1; }
cmake --install "$work/build" >"$work/install.log" 2>&1 || { tail -n 30 "$work/install.log"; exit 1; }

# Qt's own wrapper (PREFIX/bin/qt-cmake) chain-loads the toolchain it was built with: keep a copy beside it.
cp "$toolchain" "$prefix/mingw-w64-x86_64.cmake"
sed -i "s#$toolchain#$prefix/mingw-w64-x86_64.cmake#" "$prefix/lib/cmake/Qt6/qt.toolchain.cmake"
say "installed into $prefix"
