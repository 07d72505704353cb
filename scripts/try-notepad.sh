#!/usr/bin/env bash
# Tries the suite without a notepad: starts the simulated notepad on a
# pseudo-terminal pair, points the link's COM1 at it for the data root, gives
# it a few pages of handwriting, starts the transfer program and Scrivo, and
# tells which menu item fetches the pages. When Scrivo ends, so does
# everything this started.
#   scripts/try-notepad.sh [--pages N] [--seed N] [-- Scrivo's arguments]
# The data root is $ZOQ_HOME when set, else a new folder under /tmp (kept
# afterwards, so that a second try can go on with it). ZOQ_TRY_PROGRAM runs
# instead of Scrivo (tests drive their own).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${ZOQ_BUILD_DIR:-build}
pages=3
seed=7
while [[ $# -gt 0 ]]; do
    case $1 in
        --pages) pages=$2; shift 2 ;;
        --seed) seed=$2; shift 2 ;;
        --) shift; break ;;
        -h|--help) sed -n '2,11s/^# \{0,1\}//p' "$0"; exit 0 ;;
        *) echo "try-notepad: unknown option $1 (see --help)" >&2; exit 2 ;;
    esac
done
if [[ ! $pages =~ ^[1-9][0-9]?$ || ! $seed =~ ^[0-9]+$ ]]; then
    echo "try-notepad: --pages takes 1 to 99, --seed a number" >&2
    exit 2
fi

# The suite as ./run.sh builds it, and the simulated notepad and zoqctl.
if [[ ! -f $build/build.ninja ]]; then
    scripts/setup.sh
    scripts/build.sh -DZOQ_TESTS=OFF
fi
cmake --build "$build" --target Scrivo Quenby NotepadSimulator zoqctl >/dev/null
bin=$build/bin

if [[ -z ${ZOQ_HOME:-} ]]; then
    ZOQ_HOME=$(mktemp -d -t zoq-try.XXXXXX)
fi
export ZOQ_HOME
work=$(mktemp -d -t zoq-try-run.XXXXXX)
notepad_pid='' quenby_pid=''
finish() {
    # Closing its input ends the notepad; Quenby ends on SIGTERM, and its
    # link host with it.
    exec 3>&- 2>/dev/null || true
    [[ -n $quenby_pid ]] && kill -TERM "$quenby_pid" 2>/dev/null && wait "$quenby_pid" 2>/dev/null
    [[ -n $notepad_pid ]] && wait "$notepad_pid" 2>/dev/null
    rm -rf "$work"
}
trap finish EXIT
trap 'exit 130' INT TERM

mkfifo "$work/notepad-input"
"$build/tests/NotepadSimulator" --pty --handwriting="$seed:$pages" <"$work/notepad-input" \
    >"$work/notepad.log" 2>&1 &
notepad_pid=$!
exec 3>"$work/notepad-input"
line=''
for _ in $(seq 100); do
    line=$(sed -n 's/^line //p' "$work/notepad.log")
    [[ -n $line ]] && grep -q '^ready 0' "$work/notepad.log" && break
    kill -0 "$notepad_pid" 2>/dev/null || break
    sleep 0.1
done
if [[ -z $line ]] || ! grep -q '^ready 0' "$work/notepad.log"; then
    echo "try-notepad: the simulated notepad did not start:" >&2
    cat "$work/notepad.log" >&2
    exit 1
fi
"$bin/zoqctl" port set COM1 "$line" >/dev/null

"$bin/Quenby" &
quenby_pid=$!

echo "The simulated notepad is on COM1 ($line) and holds $pages pages of handwriting."
echo "The data root is $ZOQ_HOME."
echo "In Scrivo, choose Tools > Upload from Notepad: the pages arrive in the pad list."
${ZOQ_TRY_PROGRAM:-"$bin/Scrivo"} "$@" || true
