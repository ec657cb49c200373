#!/usr/bin/env python3
"""Checks that the folders of the dialog-model library include one way.

Reads the layer table (head cell "layer") and the table of upward includes
(head cell "file") from docs/architecture.md, section "Folders of the
dialog-model library" (other tables there are ignored), then
every #include of the library's sources, and fails when:
- a file includes a header of a higher layer and the pair is not listed;
- a listed upward include no longer exists (the list would lie);
- a file or an included folder lies in a folder the table does not name.

Usage: scripts/check-layers.py [--root REPO]   (exit 0 clean, 1 violations,
2 when the tables cannot be read)
"""
import argparse
import os
import re
import sys

LIBRARY = "dialog/lib/libdialogmodel"
DOC = "docs/architecture.md"
SECTION = "### Folders of the dialog-model library"
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".y", ".l")
INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]')
CELL_CODE = re.compile(r"^`([^`]+)`$")


def fail_table(message):
    print(f"check-layers: {DOC}: {message}", file=sys.stderr)
    sys.exit(2)


def read_tables(doc_path):
    """Returns ({folder: layer}, {(file, header): reason}) from the section."""
    try:
        with open(doc_path, encoding="utf-8") as doc:
            lines = doc.read().split("\n")
    except OSError as error:
        fail_table(f"cannot read ({error.strerror})")
    try:
        start = lines.index(SECTION)
    except ValueError:
        fail_table(f'no section "{SECTION}"')
    layers, upward = {}, {}
    table = None  # the head cell of the table being read: "layer", "file" or another
    for number, line in enumerate(lines[start + 1:], start + 2):
        if line.startswith("#"):
            break
        if not line.startswith("|"):
            table = None
            continue
        cells = [cell.strip() for cell in line.strip().strip("|").split("|")]
        if all(set(cell) <= set("-: ") for cell in cells):
            continue  # the row under a table's head
        if table is None:
            table = cells[0]
            continue
        codes = [CELL_CODE.match(cell) for cell in cells]
        if table == "layer":
            if len(cells) < 2 or not cells[0].isdigit() or not codes[1]:
                fail_table(f"line {number}: a layer row is | number | `folder/` | role |")
            layers[codes[1].group(1).rstrip("/")] = int(cells[0])
        elif table == "file":
            if len(cells) != 3 or not codes[0] or not codes[1]:
                fail_table(f"line {number}: an upward include is | `file` | `header` | why |")
            if not cells[2]:
                fail_table(f"line {number}: an upward include needs its reason")
            upward[(codes[0].group(1), codes[1].group(1))] = cells[2]
    if not layers:
        fail_table(f'no layer rows under "{SECTION}"')
    return layers, upward


def included_folder(header, source, library):
    """The library folder a quoted include names, or None for other headers."""
    if header.startswith("."):
        resolved = os.path.normpath(os.path.join(os.path.dirname(source), header))
        header = os.path.relpath(resolved, library)
    if "/" not in header:
        return None, header  # same folder, generated or outside the library
    return header.split("/", 1)[0], header


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--root", default=os.path.join(os.path.dirname(__file__), ".."))
    root = os.path.abspath(parser.parse_args().root)
    library = os.path.join(root, LIBRARY)
    layers, upward = read_tables(os.path.join(root, DOC))
    library_folders = {entry for entry in os.listdir(library)
                       if os.path.isdir(os.path.join(library, entry))}
    problems, used = [], set()

    for folder in sorted(library_folders - layers.keys()):
        problems.append(f"{LIBRARY}/{folder}/: folder missing from the layer table")
    for folder in sorted(layers.keys() & library_folders):
        for directory, _, files in sorted(os.walk(os.path.join(library, folder))):
            for name in sorted(files):
                if not name.endswith(SOURCE_SUFFIXES):
                    continue
                path = os.path.join(directory, name)
                source = os.path.relpath(path, library)
                with open(path, encoding="utf-8", errors="replace") as text:
                    for number, line in enumerate(text, 1):
                        match = INCLUDE.match(line)
                        if not match:
                            continue
                        target, header = included_folder(match.group(1), path, library)
                        if target is None or target not in library_folders:
                            continue  # a header of another library
                        if target not in layers:
                            continue  # reported once as a folder missing from the table
                        if layers[target] <= layers[folder]:
                            continue
                        if (source, header) in upward:
                            used.add((source, header))
                            continue
                        problems.append(
                            f"{LIBRARY}/{source}:{number}: includes {header}, a higher layer "
                            f"({folder}/ is {layers[folder]}, {target}/ is {layers[target]})")
    for source, header in sorted(upward.keys() - used):
        problems.append(f"{DOC}: listed upward include {source} -> {header} is gone; "
                        "drop it from the list")

    for problem in problems:
        print(problem, file=sys.stderr)
    if problems:
        print(f"check-layers: {len(problems)} problem(s); the allowed directions are the "
              f'table under "{SECTION}" in {DOC}', file=sys.stderr)
        return 1
    print(f"check-layers: {len(layers)} layers, {len(upward)} listed upward includes, clean")
    return 0


if __name__ == "__main__":
    sys.exit(main())
