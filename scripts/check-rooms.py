#!/usr/bin/env python3
"""Checks that library code includes only rooms below its own.

The top-level folders stand on floors, lowest first (FLOORS): a file may
include a header of a folder on a lower floor, never one on its own floor or
above. Inside lumcore, scrivo, quenby, recognition, device and platform the code also lives
in rooms (sub-folders) ordered lowest first. A file may include a header of a
lower room; an include that runs from a lower room to a higher one, or between
two rooms that stand side by side, fails the check unless
scripts/rooms-allowed.txt lists it with its reason. Tests, fuzz harnesses and
benchmarks may include anything and are not read.

Usage: scripts/check-rooms.py [repository root]
Exits 1 and names every offending file and include; 0 when all is in order.
"""

import re
import sys
from pathlib import Path

# Each folder's rooms, lowest first. Rooms in one inner list share a layer:
# "mutual" layers may include each other, "apart" layers may not.
ORDER = {
    "lumcore": [
        ["base"],
        ["io"],
        ["model"],
        ("mutual", ["attributes", "index"]),
        ["recognition"],
        ["forms"],
        ["device"],
        ["files"],
        ["pad"],
        ["render"],
        [""],  # lumcore/Library.cpp stands above every room
    ],
    "scrivo": [
        ["undo"],
        ["notebook"],
        ("apart", ["commands", "search", "uimodel"]),
        ["shell"],
        ["views"],
        ["resources"],
    ],
    "quenby": [
        ("apart", ["receiver", "archive"]),
        ["bus"],
        ["client"],
        ["app"],
    ],
    # The pen interface and the controller are two libraries over the engine;
    # neither includes the other.
    "recognition": [
        ["runtime"],
        ["engine"],
        ["cluster"],
        ("apart", ["controller", "penapi"]),
        ["modeltool"],
    ],
    "device": [
        ["kxserial"],
        ["kxconnect"],
        ["kxproto"],
        ["kxmouse"],
        ["lumora"],
        ["glyphon"],
        ["zoqctl"],
        ["testsupport"],
    ],
    # platform/ui is one library whose folders (framework, controls, gdi)
    # use each other, so it is one room here.
    "platform": [
        ["text"],
        ["bytes"],
        ["clock"],
        ["random"],
        ["log"],
        ["cmdline"],
        ["paths"],
        ["fs"],
        ["sqlite"],
        ["registry"],
        ["plugin"],
        ["resources"],
        ["ipc"],
        ["com"],
        ["bus"],
        ["process"],
        ["locale"],
        ["testing"],
        ["ui"],
    ],
}

# The top-level folders, lowest first. The folders of one floor stand side by
# side: none includes another. The programs load recognition as a plug-in
# through the ink library, so nothing above it includes it either.
FLOORS = [
    ["platform"],
    ["lumcore"],
    ["profile", "export", "device", "almanor"],
    ["recognition"],
    ["quenby"],
    ["scrivo"],
    ["viewers", "calendar", "applet"],
]

# Rooms that include no other room of their folder.
ISOLATED = {("quenby", "client")}

SKIPPED_FOLDERS = {"tests", "fuzz", "bench"}
SOURCE_SUFFIXES = {".h", ".hpp", ".cpp", ".cc", ".c"}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def build_ranks():
    """Maps (folder, room) to (rank, layer kind)."""
    ranks = {}
    for folder, layers in ORDER.items():
        for rank, layer in enumerate(layers):
            kind, rooms = layer if isinstance(layer, tuple) else ("single", layer)
            for room in rooms:
                ranks[(folder, room)] = (rank, kind)
    return ranks


def room_of(path):
    """(folder, room) of a repository path, or None outside the checked folders."""
    parts = path.split("/")
    if parts[0] not in ORDER or len(parts) < 2:
        return None
    if len(parts) == 2:
        return (parts[0], "")
    return (parts[0], parts[1])


def read_allowed(file):
    allowed = {}
    problems = []
    for number, line in enumerate(file.read_text().splitlines(), 1):
        text = line.strip()
        if not text or text.startswith("#"):
            continue
        fields = text.split(None, 2)
        if len(fields) < 3 or not fields[2].strip():
            problems.append(f"{file}:{number}: an allowed include needs a file, a header and a reason")
            continue
        allowed[(fields[0], fields[1])] = fields[2]
    return allowed, problems


def floor_ranks():
    return {folder: rank for rank, folders in enumerate(FLOORS) for folder in folders}


def floor_verdict(source_folder, target_folder, floors):
    """None when an include across top-level folders is in order, else why not."""
    source_floor = floors[source_folder]
    target_floor = floors.get(target_folder)
    if target_floor is None or target_floor < source_floor:
        return None
    if target_floor == source_floor:
        return "folders side by side include each other"
    return "a lower folder includes a higher one"


def library_files(root):
    for folder in floor_ranks():
        if not (root / folder).is_dir():
            continue
        for path in sorted((root / folder).rglob("*")):
            if path.suffix not in SOURCE_SUFFIXES or not path.is_file():
                continue
            relative = path.relative_to(root)
            if SKIPPED_FOLDERS.intersection(relative.parts[:-1]):
                continue
            yield relative.as_posix(), path


def verdict(source_room, target_room, ranks):
    """None when the include is in order, else why it is not."""
    if source_room == target_room:
        return None
    folder = source_room[0]
    if source_room not in ranks:
        return f"room {folder}/{source_room[1]} is not in the room order"
    if target_room not in ranks:
        return f"room {folder}/{target_room[1]} is not in the room order"
    if source_room in ISOLATED:
        return f"{folder}/{source_room[1]} includes no other room"
    source_rank, kind = ranks[source_room]
    target_rank, _ = ranks[target_room]
    if target_rank < source_rank:
        return None
    if target_rank == source_rank:
        if kind == "mutual":
            return None
        return "rooms side by side include each other"
    return "a lower room includes a higher one"


def main():
    root = Path(sys.argv[1] if len(sys.argv) > 1 else Path(__file__).resolve().parent.parent)
    ranks = build_ranks()
    floors = floor_ranks()
    allowed, failures = read_allowed(root / "scripts" / "rooms-allowed.txt")
    used = set()
    for relative, path in library_files(root):
        source_folder = relative.split("/")[0]
        source_room = room_of(relative)
        for number, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            header = match.group(1)
            target_folder = header.split("/")[0]
            if target_folder != source_folder:
                why = floor_verdict(source_folder, target_folder, floors)
            elif source_room is None:
                continue
            else:
                why = verdict(source_room, room_of(header), ranks)
            if why is None:
                continue
            if (relative, header) in allowed:
                used.add((relative, header))
                continue
            failures.append(f"{relative}:{number}: includes {header}: {why}")
    for stale in sorted(set(allowed) - used):
        print(f"note: allowed include no longer found: {stale[0]} -> {stale[1]}")
    for failure in failures:
        print(failure)
    if failures:
        print(f"room order: {len(failures)} include(s) out of order "
              "(fix the include, or list it with its reason in scripts/rooms-allowed.txt)")
        return 1
    print("room order: every include is in order")
    return 0


if __name__ == "__main__":
    sys.exit(main())
