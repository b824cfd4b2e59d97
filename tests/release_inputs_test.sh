#!/usr/bin/env bash
# ./release checks its inputs before it builds anything: a tree with uncommitted changes, a
# tree without git and without SOURCE_DATE_EPOCH, and a guide with a character that
# Windows-1252 lacks are each refused in one line that says why, and nothing is made.
set -u
source_dir=$1
source "$(dirname "$0")/checks.bash"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

copy() {  # copy FOLDER: the clone's files, committed in a repository of their own
    copy_clone "$1"
    git -C "$1" init -q
    git -C "$1" add -A
    git -C "$1" -c user.name=consola -c user.email=consola@invalid commit -q -m release
}
refused() {  # refused CLONE: ./release's status, what it said, and whether dist/ was made
    (cd "$1" && env -u SOURCE_DATE_EPOCH ./release > /dev/null 2> "$work/said")
    echo "status $? $(cat "$work/said") $([[ -e $1/dist ]] && echo "dist made")"
}

copy "$work/cambios"
echo "una línea más" >> "$work/cambios/packaging/LEEME.txt"
check "uncommitted changes" \
    "status 1 release: the tree has uncommitted changes (git status shows them): commit them, or release from a clean clone; nothing was made " \
    "$(refused "$work/cambios")"

copy "$work/sin-git"
rm -rf "$work/sin-git/.git"
check "no git, no SOURCE_DATE_EPOCH" \
    "status 1 release: no release time: outside a git clone, set SOURCE_DATE_EPOCH to the seconds since 1970 of the commit released; nothing was made " \
    "$(refused "$work/sin-git")"

copy "$work/guia"
printf 'Dos\nuna flecha \xe2\x86\x92 aqu\xc3\xad\n' >> "$work/guia/packaging/LEEME.txt"
git -C "$work/guia" -c user.name=consola -c user.email=consola@invalid commit -q -am guide
line=$(($(wc -l < "$source_dir/packaging/LEEME.txt") + 2))
check "a character Windows-1252 lacks" \
    "status 1 release: packaging/LEEME.txt, line $line: \"→\" is not a Windows-1252 character; nothing was made " \
    "$(refused "$work/guia")"
exit $fail
