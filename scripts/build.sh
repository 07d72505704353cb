#!/usr/bin/env bash
# Configures and builds the tree into ${ZOQ_BUILD_DIR:-build}.
# Usage: build.sh [--configure] [cmake -D options...]
# Configuring takes seconds, so it runs only when the build folder is new, when
# the options differ from the last configure's, or when the set of
# CMakeLists.txt files changed (a folder that has just gained code joins the
# build only then; an edit to a CMake file is seen by the build itself).
# --configure always configures. A configure leaves a trace of the CMake files
# it ran in configure-trace.json, which scripts/check-packages.py reads.
# ZOQ_BUILD_TARGETS names targets to build instead of everything.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${ZOQ_BUILD_DIR:-build}
always=false
if [[ ${1:-} == --configure ]]; then
    always=true
    shift
fi
options=(-G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZOQ_WERROR=ON "$@")

# What the last configure was given and found.
stamp_file=$build/configure-stamp
stamp() {
    printf '%s\n' "${options[@]}"
    if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        git ls-files --cached --others --exclude-standard -- 'CMakeLists.txt' '*/CMakeLists.txt' | sort
    else
        find . -path "./$build" -prune -o -name CMakeLists.txt -print | sort
    fi
}

mkdir -p "$build"
wanted=$(stamp)
if $always || [[ ! -f $build/build.ninja || ! -f $stamp_file ]] || [[ "$(cat "$stamp_file")" != "$wanted" ]]; then
    rm -f "$stamp_file"
    cmake -S . -B "$build" "${options[@]}" \
        --trace-format=json-v1 --trace-redirect="$build/configure-trace.json" >/dev/null
    printf '%s\n' "$wanted" >"$stamp_file"
fi
read -ra targets <<<"${ZOQ_BUILD_TARGETS:-}"
cmake --build "$build" ${targets[@]:+--target "${targets[@]}"}
