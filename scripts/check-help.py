#!/usr/bin/env python3
"""Checks the suite's help pages against the code that opens them.

Every help file ("Name.chm") and topic ("Topic.htm", "Topic.htm#anchor") that
the programs' sources and resources name must exist in the help folder: a
help file as its default page <help>/<Name>.html, a topic as
<help>/<Name>/<Topic> in the folder of a help file named beside it (in the
same source folder). Every page's links, pictures and stylesheets must
resolve inside the help folder, anchors included, and every page must be
reachable from a default page, and every other file used by one. Nothing may
come from the network: the help is read offline.

    scripts/check-help.py [--source REPO] [--pages FOLDER]

The help folder defaults to the source tree's help/pages; CI also checks the
build tree's share/help, the copy the programs open.
"""

import argparse
import html.parser
import pathlib
import re
import subprocess
import sys
import urllib.parse

HELP_FILE = re.compile(r'"([A-Za-z0-9_-]+)\.chm"', re.IGNORECASE)
TOPIC = re.compile(r'"([A-Za-z0-9_-]+\.html?)(#[A-Za-z0-9_.:-]+)?"')
SCANNED = ("*.cpp", "*.h", "*.json", "*.ui")
# A C++ string literal, or a comment (whose examples open nothing).
CODE_TOKEN = re.compile(r'("(?:\\.|[^"\\\n])*")|//[^\n]*|/\*.*?\*/', re.DOTALL)
PAGE_SUFFIXES = {".htm", ".html"}


def tracked_sources(root):
    """The tracked sources and resources of the programs, tests left out."""
    listed = subprocess.run(["git", "-C", str(root), "ls-files", "--", *SCANNED],
                            check=True, capture_output=True, text=True).stdout.split()
    for name in listed:
        parts = pathlib.PurePosixPath(name).parts
        if any(part in ("tests", "fuzz", "bench", "help") for part in parts):
            continue
        yield root / name


def help_targets(root):
    """(help files, topics) the code can open: {stem: [where]}, [(folder, topic, anchor, where)]."""
    help_files = {}
    topics = []
    for source in tracked_sources(root):
        try:
            text = source.read_text(encoding="utf-8")
        except (OSError, UnicodeDecodeError):
            continue
        where = source.relative_to(root)
        if source.suffix in (".cpp", ".h"):
            text = CODE_TOKEN.sub(lambda match: match.group(1) or "", text)
        for match in HELP_FILE.finditer(text):
            help_files.setdefault(match.group(1), []).append(str(where))
        for match in TOPIC.finditer(text):
            anchor = (match.group(2) or "")[1:]
            topics.append((where.parent, match.group(1), anchor, str(where)))
    return help_files, topics


class PageParser(html.parser.HTMLParser):
    """Collects a page's anchors (id and name) and its references."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.anchors = set()
        self.references = []  # (attribute, value, line)

    def handle_starttag(self, tag, attrs):
        for name, value in attrs:
            if value is None:
                continue
            if name in ("id", "name") and (name == "id" or tag == "a"):
                self.anchors.add(value)
            if name in ("href", "src") or (tag == "object" and name == "data"):
                self.references.append((name, value, self.getpos()[0]))


def parse_pages(folder):
    pages = {}
    for path in sorted(folder.rglob("*")):
        if path.suffix.lower() in PAGE_SUFFIXES and path.is_file():
            parser = PageParser()
            parser.feed(path.read_text(encoding="utf-8"))
            parser.close()
            pages[path.resolve()] = parser
    return pages


def check_targets(root, folder, pages, problems):
    help_files, topics = help_targets(root)
    if not help_files:
        problems.append(f"{root}: no help file is named in the sources (wrong --source?)")
    for stem, where in sorted(help_files.items()):
        default = folder / f"{stem}.html"
        if not default.is_file():
            problems.append(f"{where[0]}: help file \"{stem}.chm\" has no default page {default}")
    stems_by_dir = {}
    for stem, where in help_files.items():
        for name in where:
            stems_by_dir.setdefault(pathlib.PurePath(name).parent, set()).add(stem)
    for source_dir, topic, anchor, where in topics:
        stems = stems_by_dir.get(source_dir) or set(help_files)
        found = [folder / stem / topic for stem in sorted(stems) if (folder / stem / topic).is_file()]
        if not found:
            problems.append(f"{where}: topic \"{topic}\" is in none of "
                            + ", ".join(str(folder / stem) for stem in sorted(stems)))
            continue
        if anchor and not any(anchor in pages[page.resolve()].anchors for page in found):
            problems.append(f"{where}: topic \"{topic}\" has no anchor \"{anchor}\"")
    return [folder / f"{stem}.html" for stem in help_files]


def check_links(folder, pages, problems):
    """Every reference resolves inside the folder; answers the links between pages."""
    root = folder.resolve()
    links = {page: set() for page in pages}
    for page, parser in pages.items():
        shown = page.relative_to(root)
        for attribute, value, line in parser.references:
            where = f"{shown}:{line}"
            parsed = urllib.parse.urlsplit(value)
            if parsed.scheme or parsed.netloc:
                if parsed.scheme == "mailto":
                    continue
                problems.append(f"{where}: {attribute}=\"{value}\" leaves the local help")
                continue
            if parsed.path.startswith("/"):
                problems.append(f"{where}: {attribute}=\"{value}\" is an absolute path")
                continue
            target = (page.parent / urllib.parse.unquote(parsed.path)).resolve() \
                if parsed.path else page
            if target != root and root not in target.parents:
                problems.append(f"{where}: {attribute}=\"{value}\" leaves the help folder")
                continue
            if not target.is_file():
                problems.append(f"{where}: {attribute}=\"{value}\" names a missing file")
                continue
            if parsed.fragment:
                if target not in pages:
                    problems.append(f"{where}: {attribute}=\"{value}\": anchor on a non-page")
                elif urllib.parse.unquote(parsed.fragment) not in pages[target].anchors:
                    problems.append(f"{where}: {attribute}=\"{value}\" names a missing anchor")
            if target in pages:
                links[page].add(target)
    return links


def check_used(folder, pages, problems):
    """Every picture and stylesheet is used by a page: the help ships nothing dead."""
    root = folder.resolve()
    used = set()
    for page, parser in pages.items():
        for _, value, _ in parser.references:
            parsed = urllib.parse.urlsplit(value)
            if parsed.path and not parsed.scheme and not parsed.netloc:
                used.add((page.parent / urllib.parse.unquote(parsed.path)).resolve())
    for path in sorted(root.rglob("*")):
        if path.is_file() and path not in pages and path not in used:
            problems.append(f"{path.relative_to(root)}: no page uses it")


def check_reachable(folder, pages, links, starts, problems):
    seen = set()
    queue = [start.resolve() for start in starts if start.resolve() in pages]
    while queue:
        page = queue.pop()
        if page in seen:
            continue
        seen.add(page)
        queue.extend(links.get(page, ()))
    for page in sorted(set(pages) - seen):
        problems.append(f"{page.relative_to(folder.resolve())}: no page links to it")


def main():
    here = pathlib.Path(__file__).resolve().parent.parent
    arguments = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    arguments.add_argument("--source", type=pathlib.Path, default=here)
    arguments.add_argument("--pages", dest="folder", type=pathlib.Path)
    options = arguments.parse_args()
    root = options.source.resolve()
    folder = (options.folder or root / "help" / "pages").resolve()
    if not folder.is_dir():
        print(f"check-help: no help folder {folder}", file=sys.stderr)
        return 1
    problems = []
    pages = parse_pages(folder)
    starts = check_targets(root, folder, pages, problems)
    links = check_links(folder, pages, problems)
    check_reachable(folder, pages, links, starts, problems)
    check_used(folder, pages, problems)
    for problem in problems:
        print(problem, file=sys.stderr)
    print(f"check-help: {len(pages)} pages in {folder}, {len(problems)} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
