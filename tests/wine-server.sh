#!/bin/sh
# Makes a fresh Wine prefix for the Windows test runs and starts one persistent wineserver
# for it ("start"); stops that server and removes the prefix and the server's folder ("stop").
# WINEPREFIX names it.
set -eu
wine=$2
wineserver=$3
case "$1" in
start)
    "$wineserver" -k 2>/dev/null || true  # one left by an interrupted run
    rm -rf "$WINEPREFIX"
    mkdir -p "$WINEPREFIX"
    # Detached, or CTest would wait for the server to close its output.
    "$wineserver" -p >/dev/null 2>&1 </dev/null
    "$wine" wineboot -i >/dev/null 2>&1 </dev/null
    ;;
stop)
    "$wineserver" -k || true
    # The server's folder, named after the prefix's device and inode, in a folder of its own
    # in the temporary folder: both go with the prefix.
    server="server-$(stat -c %D "$WINEPREFIX")-$(printf %x "$(stat -c %i "$WINEPREFIX")")"
    for folder in "${TMPDIR:-/tmp}"/wine-*/"$server"; do
        [ -d "$folder" ] || continue
        rm -rf "$folder"
        rmdir "$(dirname "$folder")" 2>/dev/null || true
    done
    rm -rf "$WINEPREFIX"
    ;;
esac
