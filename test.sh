#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh
scripts/build.sh
build=${ZOQ_BUILD_DIR:-build}

export QT_QPA_PLATFORM=offscreen TZ=UTC LC_ALL=C
ZOQ_HOME=$(mktemp -d -t zoq-test.XXXXXX)
export ZOQ_HOME
trap 'rm -rf "$ZOQ_HOME"' EXIT

# The room order is checked first, but its verdict waits for the tests.
scripts/tests/check-rooms-test.sh
rooms=0
scripts/check-rooms.py || rooms=$?
dbus-run-session -- ctest --test-dir "$build" --output-on-failure -j"$(nproc)" "$@"
exit "$rooms"
