#!/usr/bin/env bash
# The set-up, each fault staged and the next step right. `need`: nothing missing calls no
# package tool; without dpkg-query the tools and GoogleTest are found by themselves; what is
# missing is named in one line, with the command to install it; apt's locks are waited for; a
# failed update still tries the install; a Ctrl-C while it installs is said as such; an old
# cmake is named. ./run: a failed or interrupted first configure, a configure cut short, a
# Ctrl-C at a link step, two runs at once and the lock's holder named at once, a moved clone, a
# compiler gone, a build folder that can't be written, a link to the script, a path with a
# blank, an up-to-date Ninja build; the terminal tests there too.
set -u
source_dir=$1  # then, optionally, the terminal tests' executable and Tarvelo's
setup=$source_dir/scripts/setup.bash
source "$(dirname "$0")/checks.bash"
work=$(mktemp -d)
trap 'chmod -R u+w "$work"; rm -rf "$work"' EXIT

# A fake apt-get that says it was called and does what $work/apt says (fail, lock, broken),
# a sudo that grants (-v) and runs its command as it stands; every other command is the real one.
mkdir "$work/fake"
cat > "$work/fake/apt-get" << EOF
#!/bin/sh
echo "apt-get \$*" >> "$work/calls"
case "\$(cat "$work/apt" 2> /dev/null)/\$*" in
    locked*update*)
        echo ok > "$work/apt"
        echo "E: Could not get lock /var/lib/apt/lists/lock. It is held by process 1 (apt-get)"
        exit 100 ;;
    broken*update*)
        echo "E: The repository 'http://example.invalid stable Release' does not have a Release file."
        exit 100 ;;
    ok*|broken*) exit 0 ;;
esac
echo "E: Unable to locate package"
exit 100
EOF
printf '#!/bin/sh\n[ "$1" = -v ] && exit 0\nexec "$@"\n' > "$work/fake/sudo"
chmod +x "$work/fake/apt-get" "$work/fake/sudo"

# A PATH with the tools alone: no apt-get, no dpkg-query, no sudo.
mkdir "$work/bare"
for tool in bash cmake make g++ c++ cc gcc ld as grep sed mktemp rm cat printf env sh dash ar \
    ranlib uname sort head; do
    found=$(command -v "$tool") && ln -s "$found" "$work/bare/$tool"
done

# An old cmake.
mkdir "$work/old"
printf '#!/bin/sh\necho "cmake version 3.22.1"\n' > "$work/old/cmake"
chmod +x "$work/old/cmake"

need_says() {  # need_says PATH PACKAGE...: need's status and what it said
    PATH=$1 root=$source_dir bash -c 'source "$0"; need "$@"' "$setup" "${@:2}" 2>&1
    echo "status $?"
}

rm -f "$work/calls"
check "nothing missing, apt-get on the PATH" "status 0" \
    "$(need_says "$work/fake:$PATH" cmake make g++ libgtest-dev)"
check "apt-get not called" "" "$(cat "$work/calls" 2> /dev/null)"

check "nothing missing, no package tool at all" "status 0" \
    "$(need_says "$work/bare" cmake make g++ libgtest-dev)"

check "missing, no package tool: the advice fetches the package lists first" \
    "missing packages: consola-no-such-package; install them, as root: apt-get update && apt-get install --no-install-recommends consola-no-such-package
status 1" "$(need_says "$work/bare" consola-no-such-package)"

# A cmake installed by hand, which dpkg doesn't know: it is there, and nothing is installed.
printf '#!/bin/sh\nexit 1\n' > "$work/fake/dpkg-query"
chmod +x "$work/fake/dpkg-query"
rm -f "$work/calls"
check "a hand-installed cmake is not missing" "status 0" "$(need_says "$work/fake:$PATH" cmake)"
check "nothing installed for it" "" "$(cat "$work/calls" 2> /dev/null)"
rm "$work/fake/dpkg-query"

# A sudo that refuses: one line, and it is asked once.
# (Root calls no sudo, so only another user can see it.)
mkdir "$work/refusing"
printf '#!/bin/sh\necho "sudo $*" >> "%s/sudo-calls"\nexit 1\n' "$work" > "$work/refusing/sudo"
chmod +x "$work/refusing/sudo"
if ((EUID != 0)); then
    said=$(need_says "$work/refusing:$work/fake:$PATH" consola-no-such-package)
    check "a refusing sudo is asked once" "1" "$(grep -c . "$work/sudo-calls")"
    check "and one line says so, after the one that said what it would install" \
        "installing: consola-no-such-package (what this needs and the machine lacks), through sudo
missing packages: consola-no-such-package; sudo refused, so install them, as root: apt-get update && apt-get install --no-install-recommends consola-no-such-package
status 1" "$said"
fi

said=$(need_says "$work/fake:$PATH" consola-no-such-package)
check "apt-get failing: its output, then one line" "E: Unable to locate package
could not install: consola-no-such-package; try by hand, as root: apt-get update && apt-get install --no-install-recommends consola-no-such-package
status 1" "$(tail -n 3 <<< "$said")"

rm -f "$work/calls"
echo broken > "$work/apt"
said=$(need_says "$work/fake:$PATH" consola-no-such-package)
check "a failed update still tries the install" "could not update the package lists; trying the install with them as they are
status 0" "$(tail -n 2 <<< "$said")"
check "update, then install" "2" "$(grep -c . "$work/calls")"

echo locked > "$work/apt"
said=$(need_says "$work/fake:$PATH" consola-no-such-package)
check "apt's lock is waited for" "1 status 0" \
    "$(grep -c "waiting for apt's lock" <<< "$said") $(tail -n 1 <<< "$said")"

# A Ctrl-C while packages are installed: apt-get, which shields its unpacking, goes on to its
# end and its lines are all shown; then one line says the set-up was interrupted, status 130,
# and no log of apt's is left in the temporary folder.
mkdir "$work/shielded" "$work/apt-logs"
cat > "$work/shielded/apt-get" << END
#!/bin/sh
trap '' INT
case "\$*" in *install*) touch "$work/installing"; sleep 1; echo "Setting up consola-no-such-package" ;; esac
exit 0
END
chmod +x "$work/shielded/apt-get"
# (A job started with & has SIGINT ignored; a user's Ctrl-C finds it at its default.)
TMPDIR=$work/apt-logs PATH=$work/shielded:$work/fake:$PATH setsid env --default-signal=INT bash -c \
    'root=$1 bash -c "source \"\$0\"; need consola-no-such-package" "$2" > "$3" 2>&1' \
    _ "$source_dir" "$setup" "$work/shielded.out" &
leader=$!
for _ in $(seq 100); do
    [[ -e $work/installing ]] && break
    sleep 0.1
done
kill -INT -- "-$leader"
wait "$leader"
check "an interrupted install ends with 130" "status 130" "status $?"
check "after apt's own lines, one that says so" "Setting up consola-no-such-package
interrupted" "$(tail -n 2 "$work/shielded.out")"
check "and no log is left" "" "$(ls -A "$work/apt-logs")"

# With sudo, what is installed and why is said before sudo asks for anything.
if ((EUID != 0)); then
    check "the set-up says what it installs before sudo asks" \
        "installing: consola-no-such-package (what this needs and the machine lacks), through sudo" \
        "$(need_says "$work/refusing:$work/fake:$PATH" consola-no-such-package | head -n 1)"
fi

check "an old cmake is named" \
    "the build needs cmake 3.25 or newer, and this one is 3.22.1: install a newer one (Debian 12's, or the one from cmake.org) and put it first on the PATH
status 1" "$(need_says "$work/old:$PATH" cmake)"

# A build folder made by Ninja (CMAKE_GENERATOR=Ninja in the environment) is a working build:
# its own generator's files count, not the Makefiles.
mkdir -p "$work/ninja/CMakeFiles"
printf 'CMAKE_HOME_DIRECTORY:INTERNAL=%s\nCMAKE_CXX_COMPILER:FILEPATH=%s\nCMAKE_GENERATOR:INTERNAL=Ninja\n' \
    "$source_dir" "$(command -v g++)" > "$work/ninja/CMakeCache.txt"
touch "$work/ninja/build.ninja"
check "a Ninja build folder is a working build" "status 0" \
    "$(root=$source_dir bash -c 'source "$0"; configured "$1"; echo "status $?"' "$setup" "$work/ninja")"
rm "$work/ninja/build.ninja"
check "and one without its build.ninja is not" "status 1" \
    "$(root=$source_dir bash -c 'source "$0"; configured "$1"; echo "status $?"' "$setup" "$work/ninja")"

runs() {  # runs CLONE-OR-LINK: what ./run morvisca --version printed on standard output, and its status
    "$1" morvisca --version 2> "$work/run.err"
    echo "status $?"
}
version=$(sed -n 's/^project(consola VERSION \([0-9.]*\) .*/\1/p' "$source_dir/CMakeLists.txt")
works="morvisca (consola) $version
status 0"

# A first configure that failed or was cut short: a cache and no Makefile. The clone's path
# has a blank.
first="$work/mi clon"
copy_clone "$first"
mkdir "$first/build"
echo "CMAKE_HOME_DIRECTORY:INTERNAL=$first" > "$first/build/CMakeCache.txt"
check "after a failed first configure" "$works" "$(runs "$first/run")"

# Moved, the clone builds again.
mv "$first" "$work/movido"
check "a moved clone" "$works" "$(runs "$work/movido/run")"

# Built with a compiler that is then gone.
mkdir "$work/cc"
printf '#!/bin/sh\nexec g++ "$@"\n' > "$work/cc/consola-c++"
chmod +x "$work/cc/consola-c++"
rm -rf "$work/movido/build"
(cd "$work/movido" && CXX=$work/cc/consola-c++ cmake --preset run > /dev/null)
rm "$work/cc/consola-c++"
check "the compiler gone" "$works" "$(runs "$work/movido/run")"

# Two first runs at once in one clone.
copy_clone "$work/dos"
"$work/dos/run" morvisca --version > "$work/one" 2> "$work/one.err" &
"$work/dos/run" morvisca --version > "$work/two" 2> "$work/two.err"
second=$?
wait $!
first_status=$?
check "two runs at once" "$works
$works" "$(cat "$work/one"; echo "status $first_status"; cat "$work/two"; echo "status $second")"

# The build folder's lock is held over the set-up alone: what the command starts (a server
# left running) doesn't hold it, so the next set-up doesn't wait.
(root=$work/dos bash -c 'source "$0"; with_build "$1" run bash -c "sleep 30 > /dev/null 2>&1 &"' \
    "$setup" "$work/dos/build")
start=$SECONDS
check "the lock is not handed to what the command starts" "$works" \
    "$(CONSOLA_BUILD_LOCK_WAIT=20 runs "$work/dos/run")"
check "so the next run doesn't wait" "1" "$((SECONDS - start < 10))"

# A set-up that finds the lock held says so at once, naming the holder, without looking at
# every process of the machine.
(root=$work/dos bash -c 'source "$0"; with_build "$1" run sleep 4' "$setup" "$work/dos/build") &
holder=$!
sleep 1
start=$SECONDS
said=$(root=$work/dos CONSOLA_BUILD_LOCK_WAIT=1 bash -c 'source "$0"; with_build "$1" run true' \
    "$setup" "$work/dos/build" 2>&1 | head -n 1)
check "a held lock is named at once" "1" "$((SECONDS - start < 3))"
check "with its holder" \
    "waiting for $work/dos/build: another set-up has it: process $holder (bash) (up to 1 s)" "$said"
wait "$holder"

# A configure cut short (a Ctrl-C before its generate step) is made again by the next set-up,
# whatever the cache it left says.
mkdir "$work/cut"
cat > "$work/cut/cmake" << END
#!/bin/sh
if [ "\$1" = --preset ]; then
    sed -i 's/^BUILD_TESTING:BOOL=OFF/BUILD_TESTING:BOOL=ON/' build/CMakeCache.txt
    exit 130
fi
exec "$(command -v cmake)" "\$@"
END
chmod +x "$work/cut/cmake"
copy_clone "$work/corta"
runs "$work/corta/run" > /dev/null
(cd "$work/corta" && PATH=$work/cut:$PATH root=$work/corta bash -c \
    'source "$0"; with_build "$1" default true' "$setup" "$work/corta/build" > /dev/null 2>&1)
(root=$work/corta bash -c 'source "$0"; with_build "$1" default true' "$setup" \
    "$work/corta/build" > /dev/null 2>&1)
check "a configure cut short is made again" "default" "$(cat "$work/corta/build/.configured")"
tests=$(ctest --test-dir "$work/corta/build" -N 2> /dev/null | sed -n 's/^Total Tests: //p')
check "and its tests are there" "1" "$((${tests:-0} > 0))"

# A Ctrl-C at a link step of ./run's build: the build removes what it had half made, as make
# does (here a build that writes its last line on the way out, which a filter that died with
# the Ctrl-C would end it on), and the next ./run builds the program and runs it.
rm -f "$work/corta/build/bin/morvisca"
mkdir "$work/linking"
cat > "$work/linking/cmake" << END
#!/bin/bash
if [ "\$1" = --build ]; then
    trap 'sleep 0.5; echo "make: *** Deleting file bin/morvisca"; rm -f "$work/corta/build/bin/morvisca"; exit 130' INT
    : > "$work/corta/build/bin/morvisca"
    echo "[ 99%] Linking CXX executable bin/morvisca"
    touch "$work/linking/started"
    sleep 30 &
    wait
    exit 0
fi
exec "$(command -v cmake)" "\$@"
END
chmod +x "$work/linking/cmake"
PATH=$work/linking:$PATH setsid env --default-signal=INT,PIPE \
    bash -c '"$0" morvisca --version > /dev/null 2>&1' \
    "$work/corta/run" &
leader=$!
for _ in $(seq 300); do
    [[ -e $work/linking/started ]] && break
    sleep 0.1
done
kill -INT -- "-$leader"
wait "$leader"
check "a half-made program is removed at the Ctrl-C" "no" \
    "$([[ -e $work/corta/build/bin/morvisca ]] && echo yes || echo no)"
check "and the next ./run builds it" "$works" "$(runs "$work/corta/run")"

# Built with Ninja, an up-to-date ./run says nothing.
if command -v ninja > /dev/null; then
    copy_clone "$work/ninja-clone"
    CMAKE_GENERATOR=Ninja runs "$work/ninja-clone/run" > /dev/null
    check "an up-to-date Ninja build says nothing" "$works" \
        "$(CMAKE_GENERATOR=Ninja runs "$work/ninja-clone/run")"
    check "not even ninja's note" "" "$(cat "$work/run.err")"
fi

# Two names in one word, and a user who types sh.
check "two names in one argument" "status 2" \
    "$("$work/dos/run" "morvisca tarvelo" 2> /dev/null; echo "status $?")"
check "through sh" "$works" "$(sh "$work/dos/run" morvisca --version 2> /dev/null; echo "status $?")"

# ./test interrupted while it builds, started by a script in a session of its own (as a runner
# starts it) and sent SIGINT to its whole group: a failing status, though the step says 0. The
# clone was built by ./run alone, without the tests: ./test configures it again with them.
mkdir "$work/slow"
cat > "$work/slow/cmake" << EOF
#!/bin/sh
if [ "\$1" = --build ]; then
    trap 'kill \$!; exit 0' INT
    touch "$work/build-started"
    sleep 30 &
    wait
    exit 0
fi
exec "$(command -v cmake)" "\$@"
EOF
chmod +x "$work/slow/cmake"
PATH=$work/slow:$PATH setsid bash -c '"$0" > /dev/null 2>&1' "$work/dos/test" &
leader=$!
for _ in $(seq 3000); do
    [[ -e $work/build-started ]] && break
    sleep 0.1
done
kill -INT -- "-$leader"
wait "$leader"
check "an interrupted ./test fails" "status 130" "status $?"
check "a build made by ./run gets the tests" "BUILD_TESTING:BOOL=ON" \
    "$(grep '^BUILD_TESTING:' "$work/dos/build/CMakeCache.txt")"

# Through a symbolic link to the script.
ln -s "$work/dos/run" "$work/enlace"
check "through a link" "$works" "$(runs "$work/enlace")"

# A build folder this user can't write: the program built there runs, with a note; a clone
# never built says where the build would go and why it can't. (Root is bound by the
# permissions once it gives up overriding them.)
as_user() {
    if ((EUID == 0)); then
        setpriv --bounding-set -dac_override,-dac_read_search,-fowner -- "$@"
    else
        "$@"
    fi
}
chmod -R a-w "$work/dos"
check "a build folder that can't be written" "$works" "$(as_user bash -c '"$0" morvisca --version 2> "$1"; echo "status $?"' "$work/dos/run" "$work/run.err")"
check "its note" "run: $work/dos/build can't be written; running the morvisca built there" \
    "$(cat "$work/run.err")"
# A clone at a path with a pattern's characters, built, then read-only: its program runs.
copy_clone "$work/x[1]"
runs "$work/x[1]/run" > /dev/null
chmod -R a-w "$work/x[1]"
check "a read-only clone at a path with [ ]" "$works" \
    "$(as_user bash -c '"$0" morvisca --version 2> /dev/null; echo "status $?"' "$work/x[1]/run")"
copy_clone "$work/nunca"
chmod -R a-w "$work/nunca"
check "./test in a clone that can't be written: one line" "status 1
test: can't build the tests: $work/nunca/build can't be written (make a clone of your own)" \
    "$(as_user bash -c '"$0" 2> "$1"; echo "status $?"' "$work/nunca/test" "$work/run.err"; cat "$work/run.err")"
check "a clone never built that can't be written" "status 1
run: can't build morvisca: $work/nunca/build can't be written (make a clone of your own)" \
    "$(as_user bash -c '"$0" morvisca --version 2> "$1"; echo "status $?"' "$work/nunca/run" "$work/run.err"; cat "$work/run.err")"

# The terminal tests with the program in a folder whose path has a blank: the test passes in
# its time, and leaves no tmux socket behind.
if [[ -n ${2:-} ]]; then
    mkdir -p "$work/con blanco" "$work/tmp"
    cp "$3" "$work/con blanco/tarvelo"
    TMPDIR=$work/tmp TARVELO="$work/con blanco/tarvelo" timeout 120 "$2" \
        --gtest_filter=LineEditing.CtrlDOnAnEmptyReplyEndsTheInput > "$work/tmux.log" 2>&1
    check "a terminal test in a path with a blank" "status 0" "status $?"
    check "no tmux socket left" "" "$(ls -A "$work/tmp")"

    # The long terminal case, started in a session of its own with the temporary folder $1,
    # once its tmux server's folder is there; its process group in $leader.
    start_terminal_case() {
        mkdir "$1"
        TMPDIR=$1 TARVELO="$work/con blanco/tarvelo" setsid "$2" \
            --gtest_filter=LineEditing.TheScreenAgreesWithReadlineOnRandomKeys > /dev/null 2>&1 &
        leader=$!
        for _ in $(seq 300); do
            [[ -n $(ls -A "$1") ]] && break
            sleep 0.1
        done
        sleep 1
    }
    # What is left of the case's servers and folders a moment later: each server's watcher
    # ends them within a second.
    left_of() {
        for _ in $(seq 50); do
            [[ -z $(ls -A "$1"; pgrep -f "$1") ]] && break
            sleep 0.1
        done
        ls -A "$1"
        pgrep -f "$1"
    }

    # A Ctrl-C on the test run (SIGINT to its group) while a terminal test runs: its tmux
    # servers end and their folders go.
    start_terminal_case "$work/tmp-interrupted" "$2"
    kill -INT -- "-$leader"
    wait "$leader"
    check "an interrupted terminal test ends by its signal" "status 130" "status $?"
    check "its tmux servers end, and their folders go" "" "$(left_of "$work/tmp-interrupted")"

    # A terminal test killed outright, as CTest ends one past its time limit: the same.
    start_terminal_case "$work/tmp-killed" "$2"
    kill -KILL -- "-$leader"
    wait "$leader" 2> /dev/null
    check "a killed terminal test's tmux servers end, and their folders go" "" \
        "$(left_of "$work/tmp-killed")"
fi
exit $fail
