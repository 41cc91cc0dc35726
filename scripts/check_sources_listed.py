#!/usr/bin/env python3
"""Fails when a source file of the tree is named by no CMake file.

Source lists are explicit, so a new file that nobody lists would silently
not be built (a test or benchmark that never runs).

Usage: check_sources_listed.py [REPO_DIR]
"""
import pathlib
import sys

FOLDERS = ("src", "platform", "tools", "bench", "fuzz", "tests", "examples")
SUFFIXES = (".cc", ".c")


def main():
    repo = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".")
    cmake_text = "\n".join(
        p.read_text() for p in repo.rglob("*") if p.name == "CMakeLists.txt" or p.suffix == ".cmake"
        if "build" not in p.relative_to(repo).parts[:1])
    missing = []
    for folder in FOLDERS:
        for path in sorted((repo / folder).rglob("*")):
            if path.suffix not in SUFFIXES or "build" in path.relative_to(repo).parts:
                continue
            if path.name not in cmake_text and path.stem not in cmake_text:
                missing.append(str(path.relative_to(repo)))
    for m in missing:
        print(f"{m}: named by no CMakeLists.txt")
    print(f"sources: {len(missing)} unlisted")
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main())
