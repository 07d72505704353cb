#!/usr/bin/python3
"""Runs clang-tidy (.clang-tidy at the root) and fails on any finding.

Without --all it checks the C++ files changed since the commit named in
.ci/tidy-base (committed or not), and every source that includes a changed
header, as the compiler's dependency lists record it. With --all it checks every
source of the tree; when that passes on a tree without local changes, it writes
HEAD into .ci/tidy-base, to be committed.

The whole tree takes hours of processor time, so --all notes in
BUILD_DIR/tidy/passed.json each source that passed and the commit it passed at,
and an interrupted run resumes: a source counts as passed while neither it nor
a header it includes has changed since (nor .clang-tidy).

usage: tidy.py [--all] [BUILD_DIR]   (BUILD_DIR: $ZOQ_BUILD_DIR or build)
"""

import concurrent.futures
import json
import os
import re
import subprocess
import sys
from pathlib import Path

SOURCE = Path(__file__).resolve().parent.parent
BASE_FILE = SOURCE / ".ci/tidy-base"
CXX = (".cpp", ".h")
# Flags of the g++ build that clang does not know: clang-tidy would stop at them.
GCC_ONLY = {"-fno-gnu-unique", "-Wno-subobject-linkage"}


def git(*args):
    return subprocess.run(["git", "-C", str(SOURCE), *args], check=True, capture_output=True,
                          text=True).stdout


def object_of(entry):
    if "output" in entry:
        return entry["output"]
    words = entry.get("command", "").split()
    return words[words.index("-o") + 1] if "-o" in words else ""


UNITY_INCLUDE = re.compile(r'^#include "([^"]+)"', re.MULTILINE)


def unity_members(path):
    """The sources a unity build's generated file includes; empty for any other file."""
    if "/Unity/unity_" not in path:
        return []
    try:
        return UNITY_INCLUDE.findall(Path(path).read_text())
    except OSError:
        return []


def build_entries(build):
    """The build's compile commands, with each unity file replaced by one entry
    per source it includes, so that those sources are checked on their own."""
    entries = []
    for entry in json.loads((build / "compile_commands.json").read_text()):
        unity = str(Path(entry["directory"], entry["file"]))
        members = unity_members(unity)
        if not members:
            entries.append(entry)
            continue
        for member in members:
            copy = dict(entry, file=member)
            if "command" in copy:
                copy["command"] = copy["command"].replace(unity, member)
            if "arguments" in copy:
                copy["arguments"] = [member if w == unity else w for w in copy["arguments"]]
            entries.append(copy)
    return entries


def compile_database(build):
    """Each source of the build, with the object it compiles to."""
    return {str(Path(entry["directory"], entry["file"]).resolve()):
            str(Path(entry["directory"], object_of(entry))) for entry in build_entries(build)}


def tidy_database(build):
    """The build's compile database without the g++-only flags, in build/tidy."""
    entries = build_entries(build)
    for entry in entries:
        if "command" in entry:
            entry["command"] = " ".join(w for w in entry["command"].split(" ")
                                        if w not in GCC_ONLY)
        if "arguments" in entry:
            entry["arguments"] = [w for w in entry["arguments"] if w not in GCC_ONLY]
    folder = build / "tidy"
    folder.mkdir(exist_ok=True)
    (folder / "compile_commands.json").write_text(json.dumps(entries))
    return folder


def changed_files(base):
    names = git("diff", "--name-only", "--diff-filter=d", base, "--").split("\n")
    names += git("ls-files", "--others", "--exclude-standard").split("\n")
    return {str(SOURCE / name) for name in names if name.endswith(CXX)}


def includers(build, headers, database):
    """Sources whose objects depend on one of `headers`."""
    if not headers:
        return set()
    output_to_sources = {}
    for source, output in database.items():
        output_to_sources.setdefault(os.path.normpath(output), set()).add(source)
    deps = subprocess.run(["ninja", "-C", str(build), "-t", "deps"], check=True,
                          capture_output=True, text=True).stdout
    found, current = set(), None
    for line in deps.splitlines():
        if line and not line.startswith(" "):
            target = line.split(":", 1)[0]
            current = output_to_sources.get(os.path.normpath(str(build / target)))
        elif current and os.path.normpath(build / line.strip()) in headers:
            found |= current
    return found


def stale_since(commit, build, database):
    """Sources whose check at `commit` no longer holds: changed since, or
    including a header changed since; None when nothing of it holds."""
    if subprocess.run(["git", "-C", str(SOURCE), "cat-file", "-e", commit + "^{commit}"],
                      capture_output=True).returncode != 0:
        return None
    if git("diff", "--name-only", commit, "--", ".clang-tidy").strip():
        return None
    changed = changed_files(commit)
    return changed | includers(build, {name for name in changed if name.endswith(".h")}, database)


def earlier_passes(path, build, database):
    """The sources an earlier --all run passed that still count as passed."""
    try:
        passed = json.loads(path.read_text())
    except (OSError, ValueError):
        return {}
    valid = {}
    for commit in set(passed.values()):
        stale = stale_since(commit, build, database)
        if stale is None:
            continue
        valid.update({name: c for name, c in passed.items()
                      if c == commit and str(SOURCE / name) not in stale})
    return valid


def header_filter():
    """.clang-tidy's HeaderFilterRegex anchored at the source root, so that the
    generated headers of a build folder inside the tree are left out."""
    config = (SOURCE / ".clang-tidy").read_text()
    folders = re.search(r"^HeaderFilterRegex:\s*'([^']*)'", config, re.MULTILINE).group(1)
    root = re.sub(r"([.\[\]{}()\\*+?^$|])", r"\\\1", str(SOURCE))
    return "^" + root + folders


def tidy(source, database):
    result = subprocess.run(["clang-tidy", "-p", str(database), "--quiet", "--warnings-as-errors=*",
                             "--header-filter=" + header_filter(), source],
                            capture_output=True, text=True)
    return source, result.returncode, result.stdout + result.stderr


def main():
    args = sys.argv[1:]
    everything = "--all" in args
    args = [a for a in args if a != "--all"]
    build = Path(args[0] if args else os.environ.get("ZOQ_BUILD_DIR", SOURCE / "build")).resolve()
    database = compile_database(build)
    tracked = {str(SOURCE / name) for name in git("ls-files", "--", "*.cpp").split()}
    ours = {source for source in database if source in tracked}

    passed, passed_file = {}, build / "tidy" / "passed.json"
    if everything:
        passed = earlier_passes(passed_file, build, database)
        sources = {source for source in ours if os.path.relpath(source, SOURCE) not in passed}
        print(f"tidy: {len(ours) - len(sources)} sources passed in an earlier run and are "
              f"unchanged since; checking {len(sources)}")
    else:
        base = BASE_FILE.read_text().strip()
        if subprocess.run(["git", "-C", str(SOURCE), "cat-file", "-e", base + "^{commit}"],
                          capture_output=True).returncode != 0:
            sys.exit(f"tidy: the base {base} in .ci/tidy-base is not in this clone "
                     "(fetch its history, or check everything with --all)")
        changed = changed_files(base)
        headers = {name for name in changed if name.endswith(".h")}
        sources = ({name for name in changed if name in ours} |
                   includers(build, headers, database)) & ours
        print(f"tidy: {len(changed)} C++ files changed since {base[:12]}; "
              f"checking {len(sources)} sources")

    jobs = int(os.environ.get("ZOQ_TIDY_JOBS", os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL",
                                                                os.cpu_count() or 1)))
    failed = []
    tidy_db = tidy_database(build)
    if everything:
        # A pass counts for HEAD only where the file and its headers are HEAD's.
        head = git("rev-parse", "HEAD").strip()
        local = stale_since(head, build, database)
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        checks = [pool.submit(tidy, source, tidy_db) for source in sorted(sources)]
        for check in concurrent.futures.as_completed(checks):
            source, code, output = check.result()
            if code != 0:
                failed.append(os.path.relpath(source, SOURCE))
                print(output.strip(), flush=True)
            elif everything and local is not None and source not in local:
                passed[os.path.relpath(source, SOURCE)] = head
                passed_file.write_text(json.dumps(passed, indent=0, sort_keys=True))
    if failed:
        print(f"tidy: findings in {len(failed)} of {len(sources)} sources: {' '.join(sorted(failed))}",
              file=sys.stderr)
        sys.exit(1)
    print(f"tidy: {len(sources)} sources clean")
    if everything:
        if git("status", "--porcelain", "--untracked-files=no", "--", "*.cpp", "*.h"):
            print("tidy: local changes; .ci/tidy-base stays where it is")
        else:
            BASE_FILE.write_text(git("rev-parse", "HEAD"))
            print("tidy: .ci/tidy-base now names HEAD; commit it")


if __name__ == "__main__":
    main()
