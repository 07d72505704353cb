#!/usr/bin/env python3
"""Fails on a function longer than the limit that the allow-list does not name.

Long functions are hard to read and to test; a new one is split along its
steps instead. The few that stay long are listed in
scripts/long-functions.txt, each with its reason, one a line:

    path  name  reason

where name is the function as universal-ctags scopes it, without anonymous
namespaces (Grouper::decide, zoq::modeltool::buildModel). Tests, fuzz
harnesses and benchmarks are not read.

Usage: scripts/check-function-length.py [repository root]
Exits 1 and names every long function not listed; 0 when all are in order.
"""

import json
import re
import subprocess
import sys
from pathlib import Path

LIMIT = 100
SKIPPED_FOLDERS = {"tests", "fuzz", "bench"}
SUFFIXES = (".cpp", ".h", ".inl")
ANONYMOUS = re.compile(r"__anon[0-9a-f]+::")


def sources(root):
    listed = subprocess.run(["git", "-C", str(root), "ls-files", "--", *[f"*{s}" for s in SUFFIXES]],
                            check=True, capture_output=True, text=True).stdout.split()
    return [path for path in listed
            if not SKIPPED_FOLDERS.intersection(path.split("/")[:-1]) and (root / path).is_file()]


def functions(root, paths):
    """(path, name, length) of every function definition in the files."""
    if not paths:
        return []
    result = subprocess.run(
        ["ctags", "--output-format=json", "--fields=+neKS", "--kinds-C++=f", "--language-force=C++",
         "-L", "-", "-f", "-"],
        cwd=root, input="\n".join(paths), check=True, capture_output=True, text=True)
    found = []
    for line in result.stdout.splitlines():
        tag = json.loads(line)
        if tag.get("_type") != "tag" or "end" not in tag:
            continue
        scope = tag.get("scope")
        name = f"{scope}::{tag['name']}" if scope else tag["name"]
        found.append((tag["path"], ANONYMOUS.sub("", name), tag["end"] - tag["line"] + 1))
    return found


def read_allowed(file):
    allowed = {}
    problems = []
    if not file.exists():
        return allowed, problems
    for number, line in enumerate(file.read_text().splitlines(), 1):
        text = line.strip()
        if not text or text.startswith("#"):
            continue
        fields = text.split(None, 2)
        if len(fields) < 3 or not fields[2].strip():
            problems.append(f"{file}:{number}: a long function needs a file, a name and a reason")
            continue
        allowed[(fields[0], fields[1])] = fields[2]
    return allowed, problems


def main():
    root = Path(sys.argv[1] if len(sys.argv) > 1 else Path(__file__).resolve().parent.parent)
    allowed, failures = read_allowed(root / "scripts" / "long-functions.txt")
    used = set()
    for path, name, length in functions(root, sources(root)):
        if length <= LIMIT:
            continue
        if (path, name) in allowed:
            used.add((path, name))
            continue
        failures.append(f"{path}: {name} is {length} lines (at most {LIMIT}: split it along its "
                        "steps, or list it with its reason in scripts/long-functions.txt)")
    for stale in sorted(set(allowed) - used):
        print(f"note: listed long function no longer found or no longer long: {stale[0]} {stale[1]}")
    for failure in failures:
        print(failure)
    if failures:
        print(f"function length: {len(failures)} problem(s)")
        return 1
    print(f"function length: every function is at most {LIMIT} lines or listed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
