#!/usr/bin/env python3
"""Fails when an #include in src/ goes against the layer table of src/README.md.

Usage: check_layers.py [SRC_DIR]
"""
import pathlib
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+(["<])([^">]+)[">]', re.M)


def read_table(readme):
    text = readme.read_text()
    body = text.split("<!-- layers: begin -->")[1].split("<!-- layers: end -->")[0]
    allowed = {}
    for line in body.splitlines():
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if len(cells) != 3 or not cells[0].startswith("`"):
            continue
        folder = cells[0].strip("`")
        allowed[folder] = set(re.findall(r"`([^`]+)`", cells[2]))
    return allowed


def main():
    src = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "src")
    allowed = read_table(src / "README.md")
    faults = []
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cc"):
            continue
        folder = path.relative_to(src).parts[0]
        if folder not in allowed:
            faults.append(f"{path}: folder '{folder}' is not in the layer table")
            continue
        for delimiter, target in INCLUDE.findall(path.read_text()):
            # A relative path is judged by the folder it lands in.
            if ".." in target.split("/"):
                resolved = (path.parent / target).resolve()
                try:
                    target = str(resolved.relative_to(src.resolve()))
                except ValueError:
                    faults.append(f"{path}: include '{target}' leaves src/")
                    continue
            parts = target.split("/")
            if len(parts) == 1 and delimiter == "<":
                continue  # a system header
            if len(parts) == 1:
                if (src / folder / target).exists() or not (path.parent / target).exists():
                    # public or platform header, or a sibling named without its folder
                    if (path.parent / target).exists():
                        faults.append(f"{path}: include '{target}' by its path from src/")
                continue
            dep = parts[0]
            if dep == folder or dep not in allowed:
                continue
            if dep not in allowed[folder]:
                faults.append(f"{path}: '{folder}' may not include '{target}'")
    for f in faults:
        print(f)
    print(f"layers: {len(allowed)} folders checked, {len(faults)} wrong-way includes")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
