#!/usr/bin/env python3
"""The README shows examples/c/hub_port.c whole: checks the two agree.

    readme_c_example.py SOURCE_ROOT
"""
import os
import re
import sys

BLOCK = re.compile(r"```c\n(/\* hub_port\.c.*?)```", re.S)


def main():
    root = sys.argv[1]
    with open(os.path.join(root, "README.md")) as f:
        match = BLOCK.search(f.read())
    with open(os.path.join(root, "examples", "c", "hub_port.c")) as f:
        program = f.read()
    if not match:
        sys.exit("readme_c_example: README shows no hub_port.c block")
    if match.group(1) != program:
        sys.exit("readme_c_example: the README's hub_port.c differs from examples/c/hub_port.c")
    print("readme_c_example: README and examples/c/hub_port.c agree")
    return 0


if __name__ == "__main__":
    sys.exit(main())
