#!/usr/bin/env bash
# Builds a recognition model recipe into <build>/share/recognition/<recipe>/
# when the folder is missing or its stamp (model format, recipe, seed,
# package versions) differs from what the tool would build now; otherwise it
# says nothing. Usage: build-recognition-model.sh [recipe] (default: default).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${ZOQ_BUILD_DIR:-build}
recipe=${1:-default}
tool=$build/bin/RecModelTool
recipe_file=recognition/modeltool/recipes/$recipe.recipe
out=$build/share/recognition/$recipe
# Measured on two cores of a busy machine (see ACCURACY.md); the build runs
# on every core it may use.
declare -A duration=([default]="about 4 minutes" [small]="under a minute" [tiny]="a few seconds")

if [[ ! -x $tool ]]; then
    echo "The model tool $tool is not built; recognition will have no model." >&2
    exit 1
fi
wanted=$("$tool" stamp --recipe "$recipe_file")
if [[ -f $out/STAMP && "$(cat "$out/STAMP")" == "$wanted" ]]; then
    exit 0
fi
echo "Building the recognition model ($recipe recipe) into $out."
echo "This happens once per model version and takes ${duration[$recipe]:-some minutes} on two cores."
# The tool prints each stage with the share of the build done.
"$tool" build --recipe "$recipe_file" --out "$out" 2>&1 |
    sed -u -e 's/^RecModelTool: \[ *\([0-9.]*\) s\] */  [\1 s] /'
