#!/usr/bin/env bash
# Checks that clang-format (.clang-format at the root) leaves every tracked C++
# file as it is, and names each file it would change. With --fix it formats
# them in place instead.
set -uo pipefail
cd "$(dirname "$0")/.."
mode=(--dry-run --Werror)
[[ ${1:-} == --fix ]] && mode=(-i)
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}

files=()
while IFS= read -r -d '' file; do
    [[ -f $file ]] && files+=("$file")
done < <(git ls-files -z -- '*.cpp' '*.h')
[[ ${#files[@]} -gt 0 ]] || { echo "format: no tracked C++ files (not a git checkout?)" >&2; exit 1; }

output=$(printf '%s\0' "${files[@]}" | xargs -0 -n 40 -P "$jobs" clang-format "${mode[@]}" 2>&1)
status=$?
[[ $status -eq 0 ]] && exit 0
differ=$(grep -oE '^[^:]+:[0-9]+:[0-9]+: error: code should be clang-formatted' <<<"$output" | cut -d: -f1 | sort -u)
if [[ -z $differ ]]; then
    echo "$output" >&2
    exit 1
fi
sed 's/^/format: not formatted: /' <<<"$differ" >&2
echo "format: $(wc -l <<<"$differ") of ${#files[@]} files differ; scripts/format-check.sh --fix formats them" >&2
exit 1
