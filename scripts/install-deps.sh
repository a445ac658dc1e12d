#!/usr/bin/env bash
# Installs those of the Debian packages in scripts/packages.txt (what Murivo needs to build and run) and in
# any further lists given that are not installed yet, with sudo when not run as root. When every one is
# installed it does not call apt at all, so a broken or busy package manager does not stop a launch.
# While another program holds apt's lock (an update, an installation, a desktop's automatic updates)
# it waits for it, up to MURIVO_APT_LOCK_WAIT seconds (default 900), rather than failing at once.
#   scripts/install-deps.sh [list...]      e.g. scripts/install-deps.sh scripts/packages-test.txt
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
lock_wait=${MURIVO_APT_LOCK_WAIT:-900}
retry_after=${MURIVO_APT_RETRY_SECONDS:-5}

given=("$@")
lists=("$here/packages.txt" "$@")
wanted=()
for list in "${lists[@]}"; do
    while read -r name _; do
        [[ -z "$name" || "$name" == \#* ]] && continue
        wanted+=("$name")
    done <"$list"
done
names=$(for list in "${lists[@]}"; do printf '%s ' "$(basename "$list")"; done)

# A package counts only when it is fully installed ("install ok installed"), not half-configured.
installed=$(dpkg-query -W -f='${Package} ${Status}\n' "${wanted[@]}" 2>/dev/null |
    awk '$2 == "install" && $3 == "ok" && $4 == "installed" {print $1}' || true)
missing=()
for name in "${wanted[@]}"; do
    grep -qxF "$name" <<<"$installed" || missing+=("$name")
done
if [ ${#missing[@]} -eq 0 ]; then
    echo "Packages: all ${#wanted[@]} in ${names% } are installed; apt is not needed."
    exit 0
fi

echo "Packages: installing ${missing[*]}"
sudo=()
if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null; then
        echo "Packages: installing needs root, and sudo is not installed. As root: apt-get install ${missing[*]}" >&2
        exit 1
    fi
    sudo=(sudo)
fi

# apt-get, waiting while its lock is held. apt itself waits only for dpkg's lock, and only when asked;
# the lock of its package lists (apt-get update) it never waits for.
apt_get() {
    local log status holder started=$SECONDS
    log=$(mktemp)
    while true; do
        status=0
        "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get "$@" 2>&1 | tee "$log" || status=${PIPESTATUS[0]}
        if [ "$status" -eq 0 ] || ! grep -q 'Could not get lock' "$log"; then
            rm -f "$log"
            return "$status"
        fi
        holder=$(grep -o -m1 'held by process [0-9]* ([^)]*)' "$log" || true)
        holder=${holder#held by }
        if [ $((SECONDS - started)) -ge "$lock_wait" ]; then
            echo "Packages: gave up after $((SECONDS - started)) s: apt's lock is still held by" \
                "${holder:-another program}. When that has finished, run $0${given[*]:+ ${given[*]}} again." >&2
            rm -f "$log"
            return "$status"
        fi
        echo "Packages: another program holds apt's lock (${holder:-which one is not known}); waiting for it to" \
            "finish, trying again in $retry_after s (waited $((SECONDS - started)) of $lock_wait s)."
        sleep "$retry_after"
    done
}

apt_get update
apt_get install -y --no-install-recommends "${missing[@]}"
