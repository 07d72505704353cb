#!/usr/bin/env bash
# Runs scripts/check-function-length.py over a small made-up repository: a
# function over the limit fails and is named, a listed one and one at the limit
# pass, and tests are not read.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT

fail() { echo "check-function-length-test: $*" >&2; exit 1; }

function_of() {  # function_of PATH NAME BODY_LINES: a function of BODY_LINES + 2 lines
    mkdir -p "$tree/$(dirname "$1")"
    {
        echo "int $2() {"
        for ((i = 0; i < $3; ++i)); do echo "    call($i);"; done
        echo "}"
    } >>"$tree/$1"
}

mkdir -p "$tree/scripts"
git -C "$tree" init -q
function_of lumcore/model/Short.cpp atTheLimit 98
function_of lumcore/model/tests/LongTest.cpp longTest 300
function_of scrivo/views/Listed.cpp listedOne 150
echo 'scrivo/views/Listed.cpp listedOne a table that reads best whole' >"$tree/scripts/long-functions.txt"
git -C "$tree" add -A
"$here/check-function-length.py" "$tree" >/dev/null || fail "a tree in order was refused"

function_of lumcore/model/Long.cpp overTheLimit 99
git -C "$tree" add -A
if output=$("$here/check-function-length.py" "$tree"); then
    fail "a function over the limit was accepted"
fi
grep -qF "lumcore/model/Long.cpp: overTheLimit is 101 lines" <<<"$output" ||
    fail "the long function is not named"
if grep -qF "atTheLimit" <<<"$output"; then fail "a function at the limit was named"; fi
echo "check-function-length-test: passed"
