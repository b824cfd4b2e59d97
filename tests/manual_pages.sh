#!/bin/sh
# Renders each manual page given: any warning of groff's fails the test, and so does a word
# broken at a line's end (English hyphenation breaks Spanish words and file names), at the
# widths of a narrow and of a usual terminal.
status=0
for page in "$@"; do
    warnings=$(groff -man -ww -z "$page" 2>&1)
    if [ -n "$warnings" ]; then
        printf '%s:\n%s\n' "$page" "$warnings"
        status=1
    fi
    for width in 60 80; do
        broken=$(groff -man -Tutf8 -rLL=${width}n -P-cbou "$page" 2>/dev/null |
            grep -E '[[:alpha:]](-|‐)$')
        if [ -n "$broken" ]; then
            printf '%s at %s columns, words broken:\n%s\n' "$page" "$width" "$broken"
            status=1
        fi
    done
done
exit $status
