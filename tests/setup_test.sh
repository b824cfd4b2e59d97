#!/usr/bin/env bash
# The set-up's `need`: nothing missing calls no package tool; without dpkg-query the tools and
# GoogleTest are found by themselves; what is missing is named in one line, with the command
# to install it, when it can't be installed, and after apt-get when apt-get fails.
set -u
setup=$1
fail=0
check() {  # check WHAT EXPECTED ACTUAL
    if [[ $2 != "$3" ]]; then
        printf 'FAILED: %s\n  expected: %s\n  actual:   %s\n' "$1" "$2" "$3"
        fail=1
    fi
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A fake apt-get that says it was called and fails, and a sudo that runs its command as it
# stands; every other command is the real one.
mkdir "$work/fake"
printf '#!/bin/sh\necho "apt-get $*" >> "%s/calls"\necho "E: Unable to locate package"\nexit 100\n' \
    "$work" > "$work/fake/apt-get"
printf '#!/bin/sh\nexec "$@"\n' > "$work/fake/sudo"
chmod +x "$work/fake/apt-get" "$work/fake/sudo"

# A PATH with the tools alone: no apt-get, no dpkg-query, no sudo.
mkdir "$work/bare"
for tool in bash cmake make g++ c++ cc gcc ld as grep sed mktemp rm cat printf env sh dash ar \
    ranlib uname; do
    found=$(command -v "$tool") && ln -s "$found" "$work/bare/$tool"
done

run() {  # run PATH PACKAGE...: need's status and what it said
    PATH=$1 bash -c 'source "$0"; shift; need "$@"' "$setup" "${@:2}" 2>&1
    echo "status $?"
}

rm -f "$work/calls"
check "nothing missing, apt-get on the PATH" "status 0" "$(run "$work/fake:$PATH" cmake make g++ libgtest-dev)"
check "apt-get not called" "" "$(cat "$work/calls" 2> /dev/null)"

check "nothing missing, no package tool at all" "status 0" "$(run "$work/bare" cmake make g++ libgtest-dev)"

check "missing, no package tool" \
    "missing packages: consola-no-such-package; install them, as root: apt-get install consola-no-such-package
status 1" "$(run "$work/bare" cmake consola-no-such-package)"

said=$(run "$work/fake:$PATH" cmake consola-no-such-package)
check "apt-get failing: its output, then one line" "E: Unable to locate package
could not install: consola-no-such-package; try by hand, as root: apt-get install consola-no-such-package
status 1" "$(tail -n 3 <<< "$said")"
check "apt-get called, and nothing more once it failed" "apt-get update -q" "$(cat "$work/calls")"
exit $fail
