#!/bin/sh
# Makes a fresh Wine prefix for the Windows test runs and starts one persistent wineserver
# for it ("start"); stops that server and removes the prefix ("stop"). WINEPREFIX names it.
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
    rm -rf "$WINEPREFIX"
    ;;
esac
