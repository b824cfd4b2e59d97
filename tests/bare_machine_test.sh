#!/usr/bin/env bash
# A newcomer on a bare Debian 12 (a minbase debootstrap from this machine's apt sources, with no
# package lists, no git, sudo, cmake or compiler, as a container image is): a user without sudo
# is told the one command to run as root, root runs it as it stands, and then root and the user
# each run the README's two commands in a clone of their own. Skipped, saying why, where no
# such machine can be made here (not root, no debootstrap, no mount namespace, no network).
# Run by CI; its times are printed.
set -euo pipefail
source_dir=$(readlink -f "$1")
source "$source_dir/tests/checks.bash"
skip() {
    echo "bare machine: skipped: $*"
    exit 0
}
((EUID == 0)) || skip "making a chroot needs root"
command -v debootstrap > /dev/null || skip "debootstrap is not installed"
# The chroot's mounts live in a namespace of their own, gone when its last process ends, so that
# nothing of this machine's /dev is ever under the folder that is removed.
unshare --mount true 2> /dev/null || skip "no mount namespace can be made here"

machine=$(mktemp -d "${TMPDIR:-/tmp}/bare-XXXXXX")
chmod 755 "$machine"  # as a root folder is: the user goes through it
trap 'rm -rf --one-file-system "$machine" "$machine.host" "$machine.log"' EXIT
# A Ctrl-C ends the whole step, whatever the command it finds running does with it.
trap 'echo "bare machine: interrupted"; exit 130' INT
trap 'echo "bare machine: terminated"; exit 143' TERM
trap 'echo "bare machine: hung up"; exit 129' HUP
echo "== debootstrap --variant=minbase bookworm"
start=$SECONDS
mirror=$(sed -n 's/^URIs: *//p' /etc/apt/sources.list.d/debian.sources 2> /dev/null | head -n 1)
if ! debootstrap --variant=minbase bookworm "$machine" "${mirror:-http://deb.debian.org/debian}" \
    > "$machine.log" 2>&1; then
    tail -n 5 "$machine.log"
    rm -f "$machine.log"
    skip "debootstrap could not make the machine (above)"
fi
rm -f "$machine.log"
echo "made in $((SECONDS - start)) s"
# This machine's sources and name service; the package lists empty, as in a container image.
rm -f "$machine/etc/apt/sources.list"
cp -a /etc/apt/sources.list /etc/apt/sources.list.d "$machine/etc/apt/" 2> /dev/null || true
cp /etc/resolv.conf "$machine/etc/resolv.conf"
find "$machine/var/lib/apt/lists" -type f -delete
chroot "$machine" useradd --create-home --shell /bin/bash recien

# Each gets a clone of this commit (git is not on the bare machine: it is brought in).
git clone -q "$source_dir" "$machine/root/consola"
git clone -q "$source_dir" "$machine/home/recien/consola"
chroot "$machine" chown -R recien:recien /home/recien/consola

# inside USER COMMAND: COMMAND in the user's clone on the bare machine, as USER, with a login's
# environment, standard input passed on.
inside() {
    unshare --mount --fork bash -c '
        mount --make-rprivate /
        mount -t proc proc "$1/proc"
        mount --bind /dev "$1/dev"
        mount --bind /dev/pts "$1/dev/pts"
        mount -t tmpfs tmpfs "$1/dev/shm"
        exec chroot "$1" runuser --login "$2" --command "cd consola && $3"' \
        inside "$machine" "$1" "$2"
}
dialogue=$'1\n1\nA-17\nAna\n7\n9\n10\n6\n5\n'
# The host's transcript, made in a folder of its own: its notas.txt goes nowhere else.
mkdir "$machine.host"
transcript=$(cd "$machine.host" && printf '%s' "$dialogue" | "$source_dir/build/bin/tarvelo")
rm -rf "$machine.host"
tests=$(cd "$source_dir" && ctest --preset default -N | sed -n 's/^Total Tests: //p')

said=$(printf '%s' "$dialogue" | inside recien './run tarvelo' 2>&1) && status=0 || status=$?
check "a user without sudo is told what to run as root" \
    "status 1: missing packages: cmake make g++; install them, as root: apt-get update && apt-get install --no-install-recommends cmake make g++" \
    "status $status: $said"
advice=${said#*as root: }
echo "== as root, the advice as it stands: $advice"
start=$SECONDS
printf 'Y\n' | inside root "$advice" > /dev/null 2>&1 && status=0 || status=$?
check "the advice installs" "status 0" "status $status"
echo "installed in $((SECONDS - start)) s"

for user in root recien; do
    echo "== as $user: ./run tarvelo"
    start=$SECONDS
    got=$(printf '%s' "$dialogue" | inside "$user" './run tarvelo' 2> /dev/null) && status=0 || status=$?
    check "$user: ./run tarvelo builds and runs it" "status 0 $transcript" "status $status $got"
    echo "to the transcript in $((SECONDS - start)) s"
    echo "== as $user: ./test"
    start=$SECONDS
    inside "$user" './test' > "$machine/test.log" 2>&1 && status=0 || status=$?
    check "$user: ./test runs every test, and they pass" \
        "status 0 100% tests passed, 0 tests failed out of $tests" \
        "status $status $(grep 'tests passed' "$machine/test.log")"
    ((status == 0)) || tail -n 40 "$machine/test.log"
    echo "done in $((SECONDS - start)) s"
done
exit $fail
