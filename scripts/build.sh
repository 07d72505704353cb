#!/usr/bin/env bash
# Configures (once) and builds the tree into ${ZOQ_BUILD_DIR:-build}.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${ZOQ_BUILD_DIR:-build}
if [[ ! -f "$build/build.ninja" ]]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZOQ_WERROR=ON "$@"
fi
cmake --build "$build"
