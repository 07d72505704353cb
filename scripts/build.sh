#!/usr/bin/env bash
# Configures and builds the tree into ${ZOQ_BUILD_DIR:-build}. Configuring runs
# every time (it is quick) so a folder that has just gained code joins the build.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${ZOQ_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZOQ_WERROR=ON "$@" >/dev/null
cmake --build "$build"
