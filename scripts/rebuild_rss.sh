#!/usr/bin/env bash
# Resident memory across forced GPU device rebuilds of the windowed program: starts it, makes it
# lose its device N times (SIGUSR1), waits after each rebuild until it has drawn again, and prints
# VmRSS after each rebuild and the growth from the first to the last. A measurement, not a test.
#
#   DISPLAY=:NN scripts/rebuild_rss.sh [BUILD_DIR] [LOSSES]     (an X server with a window manager)
#   RSS_WRAPPER="heaptrack -o /tmp/rebuilds" ...                  runs the program under a tool
set -euo pipefail

build=${1:-build}
losses=${2:-50}
binary="$build/squelm"
[[ -x "$binary" ]] || { echo "no program at $binary" >&2; exit 2; }
[[ -n "${DISPLAY:-}" ]] || { echo "DISPLAY is not set: start an X server first" >&2; exit 2; }

log=$(mktemp --suffix=.squelm-rss.log)
# shellcheck disable=SC2086  # the wrapper is a command line of its own
${RSS_WRAPPER:-} "$binary" --stats --render 0.25 --reduced-motion 2>"$log" >/dev/null &
started=$!
trap 'kill "$pid" 2>/dev/null || true; wait "$started" 2>/dev/null || true; rm -f "$log"' EXIT

# Under a wrapper the program is a descendant of the started process.
descends_from() {
    local p=$1
    while [[ -n "$p" && "$p" != 0 && "$p" != 1 ]]; do
        [[ "$p" == "$2" ]] && return 0
        p=$(awk '/^PPid/ { print $2 }' "/proc/$p/status" 2>/dev/null)
    done
    return 1
}
pid=$started
if [[ -n "${RSS_WRAPPER:-}" ]]; then
    pid=
    for ((tries = 0; tries < 300 && ${#pid} == 0; tries++)); do
        for candidate in $(pgrep -x squelm || true); do
            descends_from "$candidate" "$started" && pid=$candidate
        done
        sleep 0.1
    done
    [[ -n "$pid" ]] || { echo "the program didn't start under the wrapper" >&2; exit 1; }
fi

rss() { awk '/^VmRSS/ { print $2 }' "/proc/$pid/status"; }
count() { grep -c -- "$1" "$log" || true; }

# Waits until the log holds more than `floor` lines matching `pattern`; fails after `limit` seconds.
wait_for_lines() {
    local pattern=$1 floor=$2 limit=$3 waited=0
    while (( $(count "$pattern") <= floor )); do
        kill -0 "$pid" 2>/dev/null || { echo "the program ended:" >&2; cat "$log" >&2; exit 1; }
        (( waited++ < limit * 10 )) || { echo "timed out waiting for '$pattern'" >&2; tail -5 "$log" >&2; exit 1; }
        sleep 0.1
    done
}

# Periodic statistics lines come once a second while frames are presented.
frames_line=' frames | cpu '
wait_for_lines "$frames_line" 1 120

first=0
for ((i = 1; i <= losses; i++)); do
    kill -USR1 "$pid"
    wait_for_lines 'rebuilding the GPU device' $((i - 1)) 60
    drawn=$(count "$frames_line")
    wait_for_lines "$frames_line" $((drawn + 1)) 60  # two reports after the rebuild: it draws again
    now=$(rss)
    (( i == 1 )) && first=$now
    printf 'rebuild %3d  VmRSS %8d kB\n' "$i" "$now"
done

awk -v a="$first" -v b="$now" -v n="$losses" 'BEGIN {
    printf "after rebuild 1: %d kB, after rebuild %d: %d kB, growth %+d kB (%+.2f %%, %+.1f kB a rebuild)\n",
           a, n, b, b - a, 100 * (b - a) / a, (n > 1 ? (b - a) / (n - 1) : 0) }'
