#!/bin/sh
# Each program loads the C library and, of the other libraries, only those that programs.txt
# gives it ("m", the maths library): a library loaded for nothing lengthens every start.
# Usage: libraries.sh PROGRAMS_TXT FOLDER_OF_THE_PROGRAMS
status=0
for line in $(awk -F '\t+' '/^[a-z]/ { print $1 ":" $3 }' "$1"); do
    name=${line%%:*}
    given=${line#*:}
    needed=$(readelf -d "$2/$name" | sed -n 's/.*Shared library: \[\(.*\)\]/\1/p')
    if [ -z "$needed" ]; then
        echo "$name: no libraries read from $2/$name"
        status=1
    fi
    for library in $needed; do
        case $library in
        libc.so.* | ld-linux*.so.*) continue ;;
        esac
        if [ "${library%%.so.*}" != "lib$given" ]; then
            echo "$name loads $library, which programs.txt does not give it"
            status=1
        fi
    done
done
exit $status
