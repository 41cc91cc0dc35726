#!/usr/bin/env python3
"""Fails when a source file of the tree is named by no CMake file.

Source lists are explicit, so a new file that nobody lists would silently
not be built (a test or benchmark that never runs).

Usage: check_sources_listed.py [REPO_DIR]
"""
import pathlib
import re
import sys

FOLDERS = ("src", "platform", "tools", "bench", "fuzz", "tests", "examples")
SUFFIXES = (".cc", ".c")


def named(word, text):
    """Whether `word` stands in `text` as a whole name: a folder "location/"
    or a longer "location_test" does not name the file location.cc."""
    return re.search(r"(?<![\w.-])" + re.escape(word) + r"(?![\w./-])", text) is not None


def main():
    repo = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".")
    cmake_text = "\n".join(
        p.read_text() for p in repo.rglob("*") if p.name == "CMakeLists.txt" or p.suffix == ".cmake"
        if "build" not in p.relative_to(repo).parts[:1])
    # A stem that is also a folder's name ("location") stands in the lists
    # as that folder: such a file must be named with its extension.
    folder_names = {p.name for f in FOLDERS for p in (repo / f).rglob("*") if p.is_dir()}
    missing = []
    for folder in FOLDERS:
        for path in sorted((repo / folder).rglob("*")):
            if path.suffix not in SUFFIXES or "build" in path.relative_to(repo).parts:
                continue
            by_stem = path.stem not in folder_names and named(path.stem, cmake_text)
            if not named(path.name, cmake_text) and not by_stem:
                missing.append(str(path.relative_to(repo)))
    for m in missing:
        print(f"{m}: named by no CMakeLists.txt")
    print(f"sources: {len(missing)} unlisted")
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main())
