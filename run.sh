#!/usr/bin/env bash
# Installs what is missing, builds, and starts the suite.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh
build=${ZOQ_BUILD_DIR:-build}
bin=$build/bin
# Only what the suite runs: the tests, fuzz replays and benchmarks are
# ./test.sh's (ZOQ_TESTS). With nothing changed this configures nothing.
# The model tool comes first: the recognizer's default model is built from
# packaged fonts and word lists (the first time, and again when it is stale)
# on one core while the rest of the suite builds on the others.
ZOQ_BUILD_TARGETS=RecModelTool scripts/build.sh -DZOQ_TESTS=OFF
model_log=$(mktemp -t zoq-model.XXXXXX)
scripts/build-recognition-model.sh default >"$model_log" 2>&1 &
model=$!
if ! cmake --build "$build"; then
    kill "$model" 2>/dev/null
    exit 1
fi
if kill -0 "$model" 2>/dev/null; then
    echo "Waiting for the recognition model:"
    tail -n +1 -f --pid="$model" "$model_log"
else
    cat "$model_log"
fi
# Recognising works without the model only with a model of the user's own.
wait "$model" || echo "The recognition model was not built; ink will not be recognised." >&2
rm -f "$model_log"
# The desktop's menus list the programs, and notebooks open in Scrivo.
scripts/install-desktop-entries.sh || true

# The main program first; the others are listed for starting by hand.
programs=(Scrivo Quenby Leafwell Clipslate Wendle Slatewise)
found=()
for p in "${programs[@]}"; do
    [[ -x "$bin/$p" ]] && found+=("$p")
done
if [[ ${#found[@]} -eq 0 ]]; then
    echo "Built the libraries; none of the programs (${programs[*]}) is part of this build."
    exit 0
fi
echo "Programs built: ${found[*]} (in $bin)"
if [[ -x "$bin/Scrivo" ]]; then
    exec "$bin/Scrivo" "$@"
fi
echo "The main program Scrivo is not part of this build; start one of the above by hand."
