# Shared by ./run, ./test, ./release and CI: the clone's programs, the Debian packages that are
# missing (installed, and only those, saying which on standard error), the cmake the build
# needs, and a build folder that works. Sourced, not run, after `root` names the clone.

# The programs, as programs.txt lists them.
mapfile -t programs < <(sed -n 's/^\([a-z][a-z]*\)\t.*/\1/p' "$root/programs.txt")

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

# missing_packages PACKAGE...: prints those that are not installed, one a line. A package
# that dpkg doesn't know is still there when what it installs is (a cmake built by hand).
missing_packages() {
    local package
    for package in "$@"; do
        if command -v dpkg-query > /dev/null &&
            dpkg-query -W -f='${Status}' "$package" 2> /dev/null | grep -q "install ok installed"; then
            continue
        fi
        have_package "$package" || echo "$package"
    done
}

# How long apt's locks are waited for, in seconds, when another package tool holds them.
apt_lock_wait=${CONSOLA_APT_LOCK_WAIT:-600}

# apt_get ARGUMENT...: apt-get, as root or through sudo, waiting for its locks a bounded time.
# Its lines go to standard error as they come.
apt_get() {
    local waited=0 said=0 log status previous
    log=$(mktemp)
    # A Ctrl-C reaches apt-get, which finishes or stops as it can; tee, which shows its lines,
    # hears none and shows them to the end; then the set-up says it was interrupted, nothing
    # else, and ends.
    previous=$(trap -p INT)
    apt_interrupted=0
    trap 'apt_interrupted=1' INT
    while :; do
        "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get \
            -o DPkg::Lock::Timeout="$apt_lock_wait" "$@" < /dev/null 2>&1 |
            (trap '' INT && exec tee "$log") >&2
        status=${PIPESTATUS[0]}
        if ((apt_interrupted)); then
            rm -f "$log"
            echo "interrupted" >&2
            exit 130
        fi
        if ((status == 0)) || ! grep -q "Could not get lock" "$log" ||
            ((waited >= apt_lock_wait)); then
            rm -f "$log"
            eval "${previous:-trap - INT}"
            return $status
        fi
        if ((!said)); then
            echo "waiting for apt's lock: another package tool is running (up to ${apt_lock_wait} s)" >&2
            said=1
        fi
        sleep 5
        waited=$((waited + 5))
    done
}

# need PACKAGE...: makes sure the packages are installed. Where nothing is missing no package
# tool is called; otherwise apt-get installs the missing ones, as root or through sudo. A
# failed update of the package lists still tries the install, with the lists as they are.
need() {
    local missing
    mapfile -t missing < <(missing_packages "$@")
    if ((${#missing[@]})); then
        sudo=()
        if ((EUID != 0)) && command -v sudo > /dev/null; then
            sudo=(sudo)
        fi
        local advice="as root: apt-get update && apt-get install --no-install-recommends ${missing[*]}"
        if ! command -v apt-get > /dev/null || { ((EUID != 0)) && ((${#sudo[@]} == 0)); }; then
            echo "missing packages: ${missing[*]}; install them, $advice" >&2
            exit 1
        fi
        # What is installed and why comes first, before sudo asks for a password; one refusal
        # of sudo is the answer: it is not asked again.
        echo "installing: ${missing[*]} (what this needs and the machine lacks)${sudo:+, through sudo}" >&2
        if ((${#sudo[@]})) && ! sudo -v; then
            echo "missing packages: ${missing[*]}; sudo refused, so install them, $advice" >&2
            exit 1
        fi
        if ! apt_get update -q; then
            echo "could not update the package lists; trying the install with them as they are" >&2
        fi
        if ! apt_get install -y -q --no-install-recommends "${missing[@]}"; then
            echo "could not install: ${missing[*]}; try by hand, $advice" >&2
            exit 1
        fi
    fi
    local package
    for package in "$@"; do
        if [[ $package == cmake ]]; then
            need_cmake
        fi
    done
}

# The build's presets need cmake 3.25 or newer.
need_cmake() {
    local version
    version=$(cmake --version 2> /dev/null | sed -n 's/^cmake version \([0-9][0-9.]*\).*/\1/p')
    if [[ $(printf '%s\n' 3.25 "$version" | sort -V | head -n 1) != 3.25 ]]; then
        echo "the build needs cmake 3.25 or newer, and this one is ${version:-unknown}: install a newer one (Debian 12's, or the one from cmake.org) and put it first on the PATH" >&2
        exit 1
    fi
}

# configured FOLDER: whether FOLDER is a working build of this clone: the files of the generator
# it was made with (whatever CMAKE_GENERATOR now says), made for this source folder, with a
# compiler that is still there.
configured() {
    local cache=$1/CMakeCache.txt home compiler generator
    [[ -f $cache ]] || return 1
    generator=$(sed -n 's/^CMAKE_GENERATOR:INTERNAL=//p' "$cache")
    case $generator in
        Ninja*) [[ -f $1/build.ninja ]] || return 1 ;;
        *) [[ -f $1/Makefile && -f $1/CMakeFiles/Makefile.cmake ]] || return 1 ;;
    esac
    home=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$cache")
    compiler=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$cache")
    [[ -n $home && $(readlink -f "$home") == "$(readlink -f "$root")" ]] || return 1
    [[ -n $compiler ]] && command -v "$compiler" > /dev/null
}

# writable FOLDER: whether FOLDER, or where it would be made, can be written.
writable() {
    if [[ -e $1 ]]; then
        [[ -w $1 && -x $1 ]]
    else
        [[ -w $(dirname "$1") ]]
    fi
}

# up_to_date FILE: whether no file of the clone but its build folders is newer than FILE.
up_to_date() {
    [[ -x $1 ]] || return 1
    local pattern
    pattern=$(sed 's/[][*?\\]/\\&/g' <<< "$root")  # the clone's path matches itself alone
    [[ -z $(find "$root" \( -path "$pattern/build*" -o -path "$pattern/.git" \
        -o -path "$pattern/dist" -o -path "$pattern/.release-*" \) -prune -o -type f \
        -newer "$1" -print -quit) ]]
}

# How long a set-up waits for another one in the same build folder, in seconds.
build_lock_wait=${CONSOLA_BUILD_LOCK_WAIT:-600}

# lock_holder FOLDER: the set-up that holds the build folder's lock, as it wrote itself there:
# "process pid (name) ".
lock_holder() {
    local pid=""
    [[ -f $1/.lock-holder ]] && pid=$(< "$1/.lock-holder")
    if [[ $pid =~ ^[0-9]+$ ]]; then
        printf 'process %s (%s) ' "$pid" "$(cat "/proc/$pid/comm" 2> /dev/null || echo "?")"
    fi
}

# configure FOLDER PRESET: configures FOLDER with PRESET, and marks it configured once that is
# done.
configure() {
    (cd "$root" && cmake --preset "$2") >&2 && echo "$2" > "$1/.configured"
}

# with_build FOLDER PRESET COMMAND...: makes FOLDER a working build made with PRESET (configured
# afresh where it is not, and again where PRESET has the tests and the folder was made without
# them) and runs COMMAND in it, the build step: one set-up at a time, through a lock in the
# folder that neither COMMAND nor anything it starts is given. Where another set-up holds it,
# says which and waits a bounded time.
with_build() {
    local folder=$1 preset=$2 lock status=0
    shift 2
    mkdir -p "$folder"
    exec {lock}>> "$folder/.lock"
    if ! flock -n "$lock"; then
        echo "waiting for $folder: another set-up has it: $(lock_holder "$folder")(up to ${build_lock_wait} s)" >&2
        if ! flock -w "$build_lock_wait" "$lock"; then
            exec {lock}>&-
            echo "gave up waiting for $folder; end that set-up, or remove $folder" >&2
            return 1
        fi
    fi
    echo "$$" > "$folder/.lock-holder"
    # A configure cut short (a Ctrl-C) leaves no mark of a finished one, and is made again.
    local made=""
    [[ -f $folder/.configured ]] && made=$(< "$folder/.configured")
    if ! configured "$folder" || [[ -z $made ]]; then
        rm -rf "$folder/CMakeCache.txt" "$folder/CMakeFiles" "$folder/.configured"
        configure "$folder" "$preset" {lock}>&- || status=$?
    elif [[ $preset == default && $made != default ]]; then
        # Made by ./run, without the tests: configured again, with them.
        rm -f "$folder/.configured"
        configure "$folder" "$preset" {lock}>&- || status=$?
    fi
    if ((status == 0)); then
        "$@" {lock}>&- || status=$?
    fi
    exec {lock}>&-
    return $status
}

# The packages that build the programs, and those that also build and run their tests.
program_packages=(cmake make g++)
build_packages=("${program_packages[@]}" libgtest-dev)
