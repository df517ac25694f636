#!/usr/bin/env bash
# wine_run.sh PROGRAM ARGS...: `wine PROGRAM ARGS...` with a time limit, and Wine's own log
# kept off the program's stderr. Now and then Wine's start-up fails before the program runs
# (the fixed address of a page it must map is taken) and the run ends with status 1; such a
# run is repeated, at most twice, and each such failure is noted in the file VT_WINE_NOTES
# names, if any.
# The program's stderr is written after it ends, so its order against stdout is not kept.
set -uo pipefail
limit=120
# Wine's lines start with a channel class, after a thread id once there is a thread.
wine_line='^([0-9a-f]{4}:)?(err|fixme|warn|trace):'
before_first_thread='^(err|fixme|warn|trace):'
log="$(mktemp)"
trap 'rm -f "$log"' EXIT

for attempt in 1 2 3; do
    status=0
    WINEDEBUG=-all,err+all timeout "$limit" wine "$@" 2>"$log" || status=$?
    if [ "$status" -eq 0 ] || ! grep -Eq "$before_first_thread" "$log"; then
        break
    fi
    if [ -n "${VT_WINE_NOTES:-}" ]; then
        {
            echo "wine $* (attempt $attempt): start-up failed with status $status"
            grep -E "$wine_line" "$log" | sed 's/^/    /'
        } >>"$VT_WINE_NOTES"
    fi
done
grep -Ev "$wine_line" "$log" >&2
exit "$status"
