#!/usr/bin/env bash
# ./release checks its inputs before it builds anything: a tree with uncommitted changes, a
# tree without git and without SOURCE_DATE_EPOCH, a clone where git is missing or fails (even
# with SOURCE_DATE_EPOCH set), and a guide with a character that Windows-1252 lacks are each
# refused in one line that says why, and nothing is made.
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

# A git that fails as in another user's clone, and no git at all; the uncommitted change must
# not be released either way.
mkdir "$work/falla" "$work/sin"
cat > "$work/falla/git" << 'EOF2'
#!/bin/sh
echo "fatal: detected dubious ownership in repository at '$PWD'" >&2
echo "To add an exception for this directory, call:" >&2
exit 128
EOF2
chmod +x "$work/falla/git"
for tool in bash sed head cat dirname readlink mktemp rm grep iconv env; do
    ln -s "$(command -v "$tool")" "$work/sin/$tool"
done
refused_with() {  # refused_with PATH CLONE: as `refused`, with that PATH and a release time
    (cd "$2" && PATH=$1 SOURCE_DATE_EPOCH=1700000000 ./release > /dev/null 2> "$work/said")
    echo "status $? $(cat "$work/said") $([[ -e $2/dist ]] && echo "dist made")"
}
check "a git that fails" \
    "status 1 release: git can't read the clone: fatal: detected dubious ownership in repository at '$work/cambios'; nothing was made " \
    "$(refused_with "$work/falla:$PATH" "$work/cambios")"
check "no git in a clone" \
    "status 1 release: this is a git clone and git is not installed: install git (apt-get install git); nothing was made " \
    "$(refused_with "$work/sin" "$work/cambios")"

copy "$work/guia"
printf 'Dos\nuna flecha \xe2\x86\x92 aqu\xc3\xad\n' >> "$work/guia/packaging/LEEME.txt"
git -C "$work/guia" -c user.name=consola -c user.email=consola@invalid commit -q -am guide
line=$(($(wc -l < "$source_dir/packaging/LEEME.txt") + 2))
check "a character Windows-1252 lacks" \
    "status 1 release: packaging/LEEME.txt, line $line: \"→\" is not a Windows-1252 character; nothing was made " \
    "$(refused "$work/guia")"
exit $fail
