#!/bin/bash
# Makes the help's screenshots from the real programs of a build tree, under a
# virtual display with a window manager and a tray:
#   xvfb-run -a -s '-screen 0 1024x768x24' dbus-run-session -- help/make-screenshots.sh [build]
# Needs openbox, trayer, xdotool and ImageMagick (no test runs it). The pictures are written to
# help/pages/images as small palette PNGs.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
out=$here/pages/images
work=$(mktemp -d)
export ZOQ_HOME=$work/home
mkdir -p "$ZOQ_HOME" "$out"
# The help the programs open goes nowhere.
mkdir -p "$work/bin" && printf '#!/bin/sh\nexit 0\n' >"$work/bin/xdg-open" && chmod +x "$work/bin/xdg-open"
export PATH=$work/bin:$PATH

pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
start() { "$@" >>"$work/log" 2>&1 & pids+=($!); }

# A window by its title, once it shows (within a minute).
window() {
    local id
    for _ in $(seq 120); do
        id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1) || true
        if [ -n "$id" ]; then
            echo "$id"
            return
        fi
        sleep 0.5
    done
    echo "no window \"$1\"" >&2
    return 1
}
# The window `id` (with its frame) as a small PNG named `name`.
shoot() {
    local id=$1 name=$2 width=${3:-640}
    sleep 1
    import -frame -window "$id" "$work/shot.png"
    convert "$work/shot.png" -resize "${width}x>" -colors 96 -strip "PNG8:$out/$name"
}

start openbox
# Quenby, which Scrivo starts, wants a notification area.
start trayer --edge bottom --align right --widthtype pixel --width 120 --heighttype pixel --height 24
sleep 1
"$build/tests/ClipslateSampleInk" "$ZOQ_HOME/Sample.nbk"

# Scrivo (it starts Quenby) on a notebook of sample ink. A fresh data root
# places its window the same way every time; the clicks below rely on that.
start "$build/bin/Scrivo" "$ZOQ_HOME/Sample.nbk"
scrivo=$(window '^Scrivello - ')
sleep 2
shoot "$scrivo" scrivo-main.png

# Scrivo's preferences: Tools, Preferences.
xdotool mousemove 296 92 click 1 sleep 1 mousemove 347 137 click 1
prefs=$(window '^Preferences$')
shoot "$prefs" scrivo-preferences.png 520
xdotool windowactivate "$prefs" key Escape 2>/dev/null || true
sleep 1

# Clipslate on the same page.
start "$build/bin/Clipslate" "$ZOQ_HOME/Sample.nbk"
clipslate=$(window '^Clipslate')
xdotool windowsize "$clipslate" 640 480
shoot "$clipslate" clipslate.png 520

# Wendle's settings, with the calendars set up.
start "$build/tests/WendleShot" settings 2 installed
shoot "$(window '^Wendle Settings$')" wendle-settings.png 480

# The notepad properties' Inking page. Without a notepad the sheet shows once
# the device link's time-outs have passed, its controls greyed.
start "$build/bin/Slatewise" 1
shoot "$(window '^Penvara Notepad Properties$')" slatewise-inking.png 480
