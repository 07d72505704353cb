#!/usr/bin/python3
"""Checks that every system file the build used, and every program a test or a
check needs, comes from a Debian package that the lists in scripts/packages/
install (the lists' packages and everything they depend on).

It looks only at what the build used and what the tree declares, never at what
else the machine has, so two machines with different extra packages agree:
  - the CMake files configuring ran (a json-v1 trace of the configure step),
  - the FILEPATH/PATH values in CMakeCache.txt that our own find_* calls and
    CMake's toolchain set (those calls only look at a file, so no trace of
    opened files sees them; what other packages' modules merely probed for
    counts only when it is compiled or linked),
  - the headers in the compiler's dependency lists (ninja -t deps),
  - the libraries on the link lines and the built binaries' DT_NEEDED,
  - the requirements the tests declare (zoq::test::Requirement{name, package}),
  - the programs ./test.sh and its steps run.

usage: check-packages.py BUILD_DIR TRACE_FILE
"""

import json
import os
import re
import subprocess
import sys
from pathlib import Path

SOURCE = Path(__file__).resolve().parent.parent
LISTS = sorted((SOURCE / "scripts/packages").glob("*.txt")) + sorted(
    (SOURCE / "scripts/packages/optional").glob("*.txt"))
SYSTEM_ROOTS = ("/usr/", "/lib/", "/lib64/", "/bin/", "/sbin/", "/etc/", "/opt/")
LIBRARY_DIRS = ("/usr/lib/x86_64-linux-gnu", "/lib/x86_64-linux-gnu", "/usr/lib", "/lib")

# Programs the test run and its checks start by name (see test.sh and scripts/).
STEP_PROGRAMS = ("cmake", "ninja", "ctest", "dbus-run-session", "git", "/usr/bin/python3",
                 "clang-format", "clang-tidy", "clang", "clang++", "readelf", "dpkg-query", "apt-cache",
                 "ctags",
                 "/usr/lib/llvm-14/bin/llvm-symbolizer", "desktop-file-validate", "dbus-send",
                 "xvfb-run", "xdotool", "import", "convert")

# zoq::test::Requirement kName{"what", "package"} declared in a test.
REQUIREMENT = re.compile(r'Requirement\s+\w+\s*\{\s*"[^"]*"\s*,\s*"([a-z0-9][a-z0-9.+-]*)"\s*\}')


def run(args, **kwargs):
    return subprocess.run(args, check=True, capture_output=True, text=True, **kwargs).stdout


def listed_packages():
    packages = {}
    for path in LISTS:
        for line in path.read_text().splitlines():
            name = line.split("#", 1)[0].strip()
            if name:
                packages.setdefault(name, path.relative_to(SOURCE))
    return packages


def closure(roots):
    """The listed packages and every package they need installed with them."""
    out = run(["apt-cache", "depends", "--recurse", "--no-recommends", "--no-suggests",
               "--no-conflicts", "--no-breaks", "--no-replaces", "--no-enhances", *roots])
    packages = set()
    for line in out.splitlines():
        if not line.startswith(" "):
            packages.add(line.strip().strip("<>").split(":")[0])
        elif ":" not in line:
            packages.add(line.strip().strip("<>").split(":")[0])  # a provider of a virtual package
    return packages


def is_system_path(path):
    return path.startswith(SYSTEM_ROOTS) and not path.startswith((str(SOURCE) + "/",))


FINDS = ('"cmd":"find_file"', '"cmd":"find_program"', '"cmd":"find_library"',
         '"cmd":"find_path"')


def read_trace(trace):
    """The files configuring ran, and the variables our own find_* calls set."""
    files, found = set(), set()
    with open(trace, encoding="utf-8", errors="replace") as records:
        for line in records:
            start = line.find('"file":"')
            if start < 0:
                continue
            end = line.find('"', start + 8)
            file = line[start + 8:end]
            files.add(file)
            if file.startswith(str(SOURCE) + "/") and any(f in line for f in FINDS):
                found.add(json.loads(line)["args"][0])
    return files, found


def cache_paths(build, variables):
    paths = set()
    entry = re.compile(r"^([^#/][^:]*):(FILEPATH|PATH)=(.*)$")
    for line in (build / "CMakeCache.txt").read_text().splitlines():
        match = entry.match(line)
        name = match.group(1) if match else ""
        if not match or name == "CMAKE_INSTALL_PREFIX" or not (
                name in variables or name.startswith("CMAKE_")):
            continue
        value = match.group(3)
        if value.startswith("/") and "-NOTFOUND" not in value:
            paths.add(value)
    return paths


def header_paths(build):
    out = run(["ninja", "-C", str(build), "-t", "deps"])
    return {line.strip() for line in out.splitlines() if line.startswith("    /")}


def find_library(name, static_first=False):
    suffixes = (".a", ".so") if static_first else (".so", ".a")
    for folder in LIBRARY_DIRS:
        for suffix in suffixes:
            candidate = f"{folder}/lib{name}{suffix}"
            if os.path.exists(candidate):
                return candidate
    return None


def linked_libraries(build):
    """Libraries named on the link lines, and what the built binaries load."""
    paths = set()
    commands = run(["ninja", "-C", str(build), "-t", "commands"])
    for command in commands.splitlines():
        if " -o " not in command or " -c " in command:
            continue
        for word in command.split():
            if word.startswith("-l") and len(word) > 2:
                found = find_library(word[2:])
                if found:
                    paths.add(found)
            elif word.startswith("/") and (".so" in word or word.endswith(".a")):
                paths.add(word)
    binaries = [p for folder in ("bin", "lib", "tests", "plugins", "fuzz") if (build / folder).is_dir()
                for p in (build / folder).rglob("*") if p.is_file() and not p.suffix == ".a"]
    needed = set()
    for chunk in range(0, len(binaries), 200):
        result = subprocess.run(["readelf", "-d", *map(str, binaries[chunk:chunk + 200])],
                                capture_output=True, text=True)
        needed.update(re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", result.stdout))
    for name in needed:
        for folder in LIBRARY_DIRS:
            if os.path.exists(f"{folder}/{name}"):
                paths.add(f"{folder}/{name}")
                break
    return paths


def declared_requirements():
    files = run(["git", "-C", str(SOURCE), "ls-files", "*.cpp", "*.h"]).split()
    packages = {}
    for name in files:
        path = SOURCE / name
        if path.is_file():
            for package in REQUIREMENT.findall(path.read_text(errors="replace")):
                packages.setdefault(package, name)
    return packages


def step_programs():
    paths = set()
    for program in STEP_PROGRAMS:
        if program.startswith("/"):
            paths.add(program)
            continue
        for folder in os.environ.get("PATH", "").split(":"):
            candidate = os.path.join(folder, program)
            if folder.startswith("/usr/") or folder.startswith("/bin"):
                if os.access(candidate, os.X_OK):
                    paths.add(candidate)
                    break
    return paths


def twins(path):
    """The names dpkg may have registered a file under: as given, across the
    /usr merge, and with alternatives and other links resolved."""
    names = [path]
    for short, merged in (("/lib/", "/usr/lib/"), ("/lib64/", "/usr/lib64/"), ("/bin/", "/usr/bin/"),
                          ("/sbin/", "/usr/sbin/")):
        if path.startswith(merged):
            names.append(short + path[len(merged):])
        elif path.startswith(short):
            names.append(merged + path[len(short):])
    return names


def owners(paths):
    """Maps each path to the packages that own it (empty when none does)."""
    found = {path: set() for path in paths}

    def query(names):
        by_name = {}
        for path, candidates in names.items():
            for candidate in candidates:
                by_name.setdefault(candidate, set()).add(path)
        if not by_name:
            return
        result = subprocess.run(["dpkg-query", "-S", *sorted(by_name)], capture_output=True,
                                text=True)
        for line in result.stdout.splitlines():
            if line.startswith("diversion by"):
                continue
            packages, _, name = line.partition(": ")
            for path in by_name.get(name, ()):
                found[path].update(p.strip().split(":")[0] for p in packages.split(","))

    query({path: twins(path) for path in paths})
    unresolved = {}
    for path in paths:
        if not found[path] and os.path.exists(path):
            real = os.path.realpath(path)
            if real != path:
                unresolved[path] = twins(real)
    query(unresolved)
    return found


def essential(packages):
    """Packages Debian installs everywhere (Essential or Priority required)."""
    if not packages:
        return set()
    result = subprocess.run(["apt-cache", "show", "--no-all-versions", *sorted(packages)],
                            capture_output=True, text=True)
    base, name = set(), None
    for line in result.stdout.splitlines():
        if line.startswith("Package: "):
            name = line[9:].strip()
        elif line in ("Essential: yes", "Priority: required") and name:
            base.add(name)
    return base


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    build, trace = Path(sys.argv[1]).resolve(), Path(sys.argv[2])
    listed = listed_packages()
    known = closure(sorted(listed))
    unknown = sorted(p for p in listed if p not in known)

    used = {}
    ran, found = read_trace(trace)
    sources = (("configure trace", ran), ("CMake cache", cache_paths(build, found)),
               ("compiler dependencies", header_paths(build)),
               ("link", linked_libraries(build)), ("test steps", step_programs()))
    for why, paths in sources:
        for path in paths:
            if is_system_path(path) and not path.startswith(str(build) + "/"):
                used.setdefault(path, why)

    owned = owners(sorted(used))
    missing, unowned = {}, []
    for path, packages in sorted(owned.items()):
        if not packages:
            unowned.append(path)
        elif not packages & known:
            for package in sorted(packages):
                missing.setdefault(package, f"{path} ({used[path]})")
    for package, where in declared_requirements().items():
        if package not in known:
            missing.setdefault(package, f"declared by {where}")
    for package in essential(set(missing)):
        del missing[package]

    for path in unowned:
        print(f"packages: no package owns {path} ({used[path]}); not counted")
    for package in unknown:
        print(f"packages: {package} (in {listed[package]}) is not a package apt knows")
    for package, where in sorted(missing.items()):
        print(f"packages: {package} is used but no list installs it: {where}")
    print(f"packages: {len(used)} system files checked against {len(known)} packages "
          f"from {len(listed)} listed")
    if missing or unknown:
        print("packages: add the packages above to a list in scripts/packages/", file=sys.stderr)
        sys.exit(1)


if __name__ == "__main__":
    main()
