# Shared by ./run, ./test, ./release and CI: finds which Debian packages are missing and
# installs only those, saying which on standard error. Sourced, not run.

# What shows that a package is there where dpkg-query is not: a command it installs, or, for
# GoogleTest, CMake finding it.
have_package() {
    case $1 in
        libgtest-dev)
            local probe found
            probe=$(mktemp -d)
            printf 'cmake_minimum_required(VERSION 3.16)\nproject(probe CXX)\nfind_package(GTest REQUIRED)\n' \
                > "$probe/CMakeLists.txt"
            cmake -S "$probe" -B "$probe/build" > /dev/null 2>&1
            found=$?
            rm -rf "$probe"
            return $found ;;
        groff-base) command -v groff > /dev/null ;;
        dpkg-dev) command -v dpkg-shlibdeps > /dev/null ;;
        g++-mingw-w64-x86-64-posix) command -v x86_64-w64-mingw32-g++-posix > /dev/null ;;
        wine64) command -v wine64 > /dev/null || [[ -x /usr/lib/wine/wine64 ]] ;;
        *) command -v "$1" > /dev/null ;;
    esac
}

# missing_packages PACKAGE...: prints those that are not installed, one a line.
missing_packages() {
    local package
    for package in "$@"; do
        if command -v dpkg-query > /dev/null; then
            dpkg-query -W -f='${Status}' "$package" 2> /dev/null | grep -q "install ok installed" ||
                echo "$package"
        else
            have_package "$package" || echo "$package"
        fi
    done
}

# need PACKAGE...: makes sure the packages are installed. Where nothing is missing no package
# tool is called; otherwise apt-get installs the missing ones, as root or through sudo.
need() {
    local missing
    mapfile -t missing < <(missing_packages "$@")
    ((${#missing[@]})) || return 0
    local sudo=()
    if ((EUID != 0)) && command -v sudo > /dev/null; then
        sudo=(sudo)
    fi
    if ! command -v apt-get > /dev/null || { ((EUID != 0)) && ((${#sudo[@]} == 0)); }; then
        echo "missing packages: ${missing[*]}; install them, as root: apt-get install ${missing[*]}" >&2
        exit 1
    fi
    echo "installing: ${missing[*]}" >&2
    if ! { "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q &&
        "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}" \
            < /dev/null; } >&2; then
        echo "could not install: ${missing[*]}; try by hand, as root: apt-get install ${missing[*]}" >&2
        exit 1
    fi
}

# The packages that build the programs, and those that also build and run their tests.
program_packages=(cmake make g++)
build_packages=("${program_packages[@]}" libgtest-dev)
