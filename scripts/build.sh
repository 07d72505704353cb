#!/usr/bin/env bash
# Configures and builds the tree into ${ZOQ_BUILD_DIR:-build}. Configuring runs
# every time (it is quick) so a folder that has just gained code joins the build.
# The configure step leaves a trace of the CMake files it ran in
# configure-trace.json, which scripts/check-packages.py reads.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${ZOQ_BUILD_DIR:-build}
mkdir -p "$build"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZOQ_WERROR=ON \
    --trace-format=json-v1 --trace-redirect="$build/configure-trace.json" "$@" >/dev/null
cmake --build "$build"
