#!/usr/bin/env bash
# Drives scripts/try-notepad.sh on a fresh data root under a virtual display:
# Tools > Upload from Notepad in Scrivo brings the simulated notepad's pages
# into the pad list (counted as page-shaped thumbnails in a picture of the
# window), and once Scrivo is closed nothing that the script started runs on.
# Usage: try-notepad-test.sh [--inside]   (it starts its own display and bus)
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
if [[ ${1:-} != --inside ]]; then
    exec xvfb-run -a -s '-screen 0 1280x1024x24' dbus-run-session -- "$0" --inside
fi
# The programs show their windows on this display, not off screen as other tests do.
unset QT_QPA_PLATFORM
slow=${ZOQ_TEST_SLOWDOWN:-1}
pages=3
ZOQ_HOME=$(mktemp -d -t zoq-try-test.XXXXXX)
export ZOQ_HOME
shots=$(mktemp -d -t zoq-try-shots.XXXXXX)
try_pid=''
cleanup() {
    [[ -n $try_pid ]] && kill "$try_pid" 2>/dev/null
    rm -rf "$ZOQ_HOME" "$shots"
}
trap cleanup EXIT
fail() { echo "try-notepad-test: $*" >&2; exit 1; }

# waits SECONDS COMMAND...: until COMMAND succeeds; false after SECONDS (times the slowdown).
waits() {
    local limit=$(($1 * slow * 10)) i
    shift
    for ((i = 0; i < limit; ++i)); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}
scrivo_window() { xdotool search --onlyvisible --name '^Scrivello -' 2>/dev/null | head -1; }
has_window() { [[ -n $(scrivo_window) ]]; }

# The page-shaped white areas (thumbnails) in a picture of the window.
thumbnails() {
    import -window "$1" "$shots/window.png"
    convert "$shots/window.png" -fill black +opaque white \
        -define connected-components:verbose=true -define connected-components:area-threshold=4000 \
        -connected-components 8 null: |
        awk '$NF == "srgb(255,255,255)" || $NF == "gray(255)" {
                 split($2, box, /[x+]/); ratio = box[2] / box[1]
                 if (box[1] >= 60 && ratio > 1.2 && ratio < 1.4) n++
             } END { print n + 0 }'
}
pages_shown() { [[ $(thumbnails "$window") -ge $pages ]]; }

mark=$$-$RANDOM
ZOQ_TRY_MARK=$mark "$here/scripts/try-notepad.sh" --pages "$pages" >"$shots/try.log" 2>&1 &
try_pid=$!
waits 60 has_window || { cat "$shots/try.log" >&2; fail "Scrivo's window did not show"; }
window=$(scrivo_window)
grep -q 'Tools > Upload from Notepad' "$shots/try.log" || fail "the script does not say how to fetch the pages"
sleep 1
[[ $(thumbnails "$window") -eq 0 ]] || fail "pages were shown before the upload"

xdotool windowfocus --sync "$window" 2>/dev/null || true
xdotool key --clearmodifiers alt+t
sleep 0.5
xdotool key u
waits 60 pages_shown || fail "the $pages pages did not arrive in the pad list (saw $(thumbnails "$window"))"

# Closing Scrivo ends the notepad, Quenby and its link host with it.
xdotool key --clearmodifiers alt+f
sleep 0.3
xdotool key x
waits 30 bash -c "! kill -0 $try_pid 2>/dev/null" || fail "the script did not end with Scrivo"
try_pid=''
# Every process the script started carries the mark in its environment.
left() { grep -lsaz "^ZOQ_TRY_MARK=$mark\$" /proc/[0-9]*/environ 2>/dev/null || true; }
nothing_left() { [[ -z $(left) ]]; }
waits 10 nothing_left || fail "still running after Scrivo ended: $(for f in $(left); do
    tr '\0' ' ' <"${f%/environ}/cmdline"; echo; done)"
echo "try-notepad-test: passed"
