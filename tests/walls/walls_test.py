#!/usr/bin/env python3
"""Fails when a file of the program includes what convert/rooms.txt does not allow it: a room of
the engine including a room of its own layer or above, or a library's headers (directly or
through a header of ours) outside the one folder that may use them. Prints each breach."""

import fnmatch
import pathlib
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.MULTILINE)
PROGRAM = ("convert", "cli", "app")


def read_table(path):
    layers, libraries = [], []
    for number, line in enumerate(path.read_text().splitlines(), 1):
        words = line.split("#", 1)[0].split()
        if not words:
            continue
        if words[0] == "layer" and len(words) > 1:
            layers.append(words[1:])
        elif words[0] == "library" and len(words) > 3:
            libraries.append((words[1], words[2], words[3:]))
        else:
            sys.exit(f"{path}:{number}: neither 'layer ROOM...' nor 'library NAME FOLDER HEADER...'")
    return {room: depth for depth, rooms in enumerate(layers) for room in rooms}, libraries


def includes(path):
    return INCLUDE.findall(path.read_text(errors="replace"))


def resolve(root, source, quoted):
    """The project file a quoted include names (beside the includer, then from convert/)."""
    for candidate in (source.parent / quoted, root / "convert" / quoted):
        if candidate.is_file():
            return candidate.resolve()
    return None  # a generated header


def main():
    root = pathlib.Path(sys.argv[1]).resolve()
    depth, libraries = read_table(root / "convert" / "rooms.txt")
    files = sorted(
        p.resolve()
        for top in PROGRAM
        for p in (root / top).rglob("*")
        if p.suffix in (".cpp", ".hpp", ".h") and p.is_file()
    )
    parsed = {f: includes(f) for f in files}
    breaches = []

    def room_of(path):
        parts = path.relative_to(root).parts
        return parts[1] if parts[0] == "convert" and len(parts) > 2 else None

    for source, found in parsed.items():
        room = room_of(source)
        if room is None:
            continue
        if room not in depth:
            breaches.append(f"{source.relative_to(root)}: room {room} is not in convert/rooms.txt")
            continue
        for kind, name in found:
            target = resolve(root, source, name) if kind == '"' else None
            other = room_of(target) if target and target.is_relative_to(root / "convert") else None
            if other and other != room and depth.get(other, -1) <= depth[room]:
                breaches.append(
                    f"{source.relative_to(root)}: includes {name}, but room {room} may not "
                    f"include room {other} (same layer or above)")

    # The libraries each file reaches, through the project headers it includes.
    reached = {}

    def libraries_of(path, seen):
        if path in reached:
            return reached[path]
        seen.add(path)
        found = {}
        for kind, name in parsed.get(path) or includes(path):
            if kind == "<":
                for library, _, patterns in libraries:
                    if any(fnmatch.fnmatchcase(name, p) for p in patterns):
                        found.setdefault(library, f"<{name}>")
            else:
                target = resolve(root, path, name)
                if target and target not in seen:
                    for library, via in libraries_of(target, seen).items():
                        found.setdefault(library, f'"{name}" -> {via}')
        reached[path] = found
        return found

    for source in files:
        relative = source.relative_to(root).as_posix()
        for library, folder, _ in libraries:
            via = libraries_of(source, set()).get(library)
            if via and not relative.startswith(folder):
                breaches.append(f"{relative}: includes {library} ({via}), which only {folder} may")

    for breach in breaches:
        print(breach)
    if breaches:
        print(f"{len(breaches)} include(s) break the walls of convert/rooms.txt")
        return 1
    print(f"{len(files)} files keep the walls of convert/rooms.txt")
    return 0


if __name__ == "__main__":
    sys.exit(main())
