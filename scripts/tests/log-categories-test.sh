#!/usr/bin/env bash
# Every logging category the code names is in CONTRIBUTING.md's list, and
# the list names none that the code does not.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
cd "$here"
code=$(git ls-files '*.cpp' '*.h' | grep -v '/tests/' |
    xargs grep -ohE 'log::Category [A-Za-z]+ *[({]"zoq\.[a-z.]+"' |
    grep -oE '"zoq\.[a-z.]+"' | tr -d '"' | sort -u)
listed=$(grep -oE '^\| `zoq\.[a-z.]+`' CONTRIBUTING.md | grep -oE 'zoq\.[a-z.]+' | sort -u)
if [[ $code != "$listed" ]]; then
    echo "log-categories-test: the list in CONTRIBUTING.md differs from the code:" >&2
    diff <(echo "$listed") <(echo "$code") >&2 || true
    exit 1
fi
