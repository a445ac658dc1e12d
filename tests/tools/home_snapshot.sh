#!/usr/bin/env bash
# The user's home before and after the whole suite: every test program works in a home of its own
# (tests/support/TestEnvironment.h), so the user's is left as it was, to the file and its time.
#   home_snapshot.sh save SNAPSHOT [SKIP...]     lists $HOME into SNAPSHOT
#   home_snapshot.sh compare SNAPSHOT [SKIP...]  fails, naming what changed, when $HOME differs from it
# Folders named as SKIP (this source tree and its build, when they lie inside the home) are left out.
set -euo pipefail
mode=$1
snapshot=$2
shift 2
[[ -n ${HOME:-} && -d $HOME ]] || { echo "no home to look at (HOME=${HOME:-})"; exit 0; }
home=$(cd "$HOME" && pwd -P)
prune=()
for skip in "$@"; do
    skip=$(cd "$skip" 2>/dev/null && pwd -P) || continue
    [[ $skip == "$home"/* || $skip == "$home" ]] && prune+=(-path "$skip" -prune -o)
done
list() {
    # Type, size and modification time of everything (a folder's time changes when anything is made or
    # removed in it, a lock file that came and went too).
    find "$home" -xdev "${prune[@]}" -printf '%y %s %T@ %P\n' 2>/dev/null | LC_ALL=C sort -k4
}
case $mode in
save)
    list >"$snapshot"
    echo "$(wc -l <"$snapshot") entries in $home"
    ;;
compare)
    [[ -f $snapshot ]] || { echo "no snapshot $snapshot to compare with"; exit 1; }
    if ! changes=$(diff "$snapshot" <(list)); then
        echo "the tests changed the user's home $home:"
        echo "$changes" | grep '^[<>]' | sed 's/^</  before:/; s/^>/  after: /'
        exit 1
    fi
    echo "$home as it was: $(wc -l <"$snapshot") entries"
    ;;
*)
    echo "usage: $0 save|compare SNAPSHOT [SKIP...]" >&2
    exit 2
    ;;
esac
