#!/usr/bin/env bash
# ./release puts its files in dist/ by renames on dist/'s own file system, even where TMPDIR is
# another one (a tmpfs, as Debian 13's /tmp): a Ctrl-C at the moment of the move leaves the
# earlier release in dist/, whole, and no stage behind; the next ./release makes dist/ this
# release alone. Run by CI on a clone of the commit (it makes the release twice).
set -u
clone=$(readlink -f "$1")
source_dir=$clone
source "$clone/tests/checks.bash"
work=$(mktemp -d)
trap 'umount "$work/tmp" 2> /dev/null; rm -rf "$work"' EXIT
mkdir "$work/tmp" "$work/shim"
if ((EUID == 0)) && mount -t tmpfs -o size=1g tmpfs "$work/tmp" 2> /dev/null; then
    echo "TMPDIR is a tmpfs of its own"
else
    echo "TMPDIR is on the clone's file system: a tmpfs can't be mounted here"
fi

# An mv that, the first time something is moved to dist/, notes the file systems of where it
# comes from and of dist/'s folder, then interrupts the release as a Ctrl-C does: its whole
# process group, before anything moves.
cat > "$work/shim/mv" << EOF
#!/bin/sh
for last; do :; done
case \$last in
    dist | */dist)
        if [ ! -e "$work/interrupted" ]; then
            for from; do [ "\$from" = "\$last" ] || source=\$from; done
            echo "\$(stat -c %d "\$source") \$(stat -c %d "\$(dirname "\$last")")" > "$work/interrupted"
            kill -INT 0
        fi ;;
esac
exec "$(command -v mv)" "\$@"
EOF
chmod +x "$work/shim/mv"

rm -rf "$clone/dist"
mkdir "$clone/dist"
echo "the earlier release" > "$clone/dist/consola-0.9.0_amd64.deb"
earlier=$(cd "$clone/dist" && ls -l --time-style=+ . && cat ./*)

# In a process group of its own, as a command typed at a terminal is.
set -m
(cd "$clone" && TMPDIR=$work/tmp PATH=$work/shim:$PATH exec ./release > "$work/out" 2>&1) &
wait $!
status=$?
set +m
read -r from to < "$work/interrupted"
check "the stage is on dist/'s file system" "$to" "$from"
check "the interrupted release fails" "status 130" "status $status"
check "dist/ is the earlier release, whole" "$earlier" \
    "$(cd "$clone/dist" && ls -l --time-style=+ . && cat ./*)"
check "no stage is left" "" "$(cd "$clone" && ls -d .release-* 2> /dev/null)"

(cd "$clone" && TMPDIR=$work/tmp ./release > "$work/out" 2>&1)
status=$?
((status == 0)) || cat "$work/out"
check "then a release" "status 0" "status $status"
version=$(sed -n 's/^project(consola VERSION \([0-9.]*\) .*/\1/p' "$clone/CMakeLists.txt")
check "dist/ is this release alone" \
    "SHA256SUMS consola-$version-windows-x86_64.zip consola-$version.tar.gz consola_${version}_amd64.deb" \
    "$(cd "$clone/dist" && echo $(LC_ALL=C ls))"
exit $fail
