# Shared by ./run, ./test and ./release: installs the Debian packages that are missing, saying
# which on standard error. Sourced, not run.

# need PACKAGE...: makes sure the packages are installed.
need() {
    local missing=() package
    if ! command -v apt-get > /dev/null; then
        echo "This needs the Debian packages $*; install them (or their like) and run it again." >&2
        exit 1
    fi
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2> /dev/null | grep -q "install ok installed" ||
            missing+=("$package")
    done
    ((${#missing[@]})) || return 0
    echo "installing: ${missing[*]}" >&2
    local sudo=()
    ((EUID == 0)) || sudo=(sudo)
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q >&2
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}" \
        < /dev/null >&2
}

# The packages that build the programs and their tests.
build_packages=(cmake make g++ libgtest-dev)
