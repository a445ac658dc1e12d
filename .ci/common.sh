# Sourced by the CI stage scripts: timing of their stages, and installing what they need.
#   ci_name=<shown before each line>; source .ci/common.sh

milliseconds() { echo $(($(date +%s%N) / 1000000)); }
started=$(milliseconds)
stage_started=$started

# Prints how long the stage that just ended took, and the time since the start.
stage() {
    local now
    now=$(milliseconds)
    printf '[%s] %-44s %4d.%01d s (total %4d.%01d s)\n' "$ci_name" "$1" $(((now - stage_started) / 1000)) \
        $(((now - stage_started) % 1000 / 100)) $(((now - started) / 1000)) $(((now - started) % 1000 / 100))
    stage_started=$now
}

# Installs those of the named Debian packages that are missing: require_packages [apt-get options] -- names...
require_packages() {
    local options=()
    while [ "$1" != "--" ]; do
        options+=("$1")
        shift
    done
    shift
    local missing=()
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
    done
    if ((${#missing[@]} > 0)); then
        export DEBIAN_FRONTEND=noninteractive
        apt-get install -y "${options[@]}" "${missing[@]}" ||
            { apt-get update && apt-get install -y "${options[@]}" "${missing[@]}"; }
    fi
}
