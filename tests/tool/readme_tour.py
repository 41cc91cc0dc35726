#!/usr/bin/env python3
"""Runs the README's tour as a reader would and compares every answer.

    readme_tour.py TOOL README EXAMPLES DATA

Every fenced block of README whose first line is "$ orvexctl ..." is run,
top to bottom, in one scratch directory that holds a fresh copy of the
bundled examples and the tool's test data (as in a fresh clone). The tour's
alias line names the options that "orvexctl" stands for; the program it
names is replaced by TOOL. A "..." line of the README matches any number
of output lines. Exit status 1 on any difference, with each one shown.
"""
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile

ALIAS = re.compile(r"^alias orvexctl='(\S+)([^']*)'$")
ELISION = "..."


def fenced_blocks(text):
    blocks, current = [], None
    for line in text.splitlines():
        if line.startswith("```"):
            if current is None:
                current = []
            else:
                blocks.append(current)
                current = None
        elif current is not None:
            current.append(line)
    return blocks


def alias_options(blocks):
    for block in blocks:
        for line in block:
            match = ALIAS.match(line)
            if match:
                return shlex.split(match.group(2))
    sys.exit("readme_tour: README has no \"alias orvexctl='...'\" line")


def tour_steps(blocks):
    """(command, expected lines) of every block that starts with $ orvexctl."""
    steps = []
    for block in blocks:
        if not block or not block[0].startswith("$ orvexctl"):
            continue
        for line in block:
            if line.startswith("$ "):
                steps.append((line[2:], []))
            else:
                steps[-1][1].append(line)
    return [(command, strip_blank_tail(lines)) for command, lines in steps]


def strip_blank_tail(lines):
    while lines and not lines[-1].strip():
        lines = lines[:-1]
    return lines


def matches(expected, actual):
    if not expected:
        return not actual
    if expected[0] == ELISION:
        return any(matches(expected[1:], actual[i:]) for i in range(len(actual) + 1))
    return bool(actual) and expected[0] == actual[0] and matches(expected[1:], actual[1:])


def scratch_tree(work, examples, data):
    shutil.copytree(examples, os.path.join(work, "examples"))
    for chassis in os.listdir(os.path.join(work, "examples")):
        ports = os.path.join(work, "examples", chassis, "run", "orvex", "dynamic.ports")
        if os.path.exists(ports):
            os.remove(ports)
    shutil.copytree(data, os.path.join(work, "tests", "tool", "data"))


def wrapper(work, tool, options):
    bin_dir = os.path.join(work, "bin")
    os.mkdir(bin_dir)
    path = os.path.join(bin_dir, "orvexctl")
    with open(path, "w") as out:
        out.write("#!/bin/sh\nexec %s \"$@\"\n" % " ".join(shlex.quote(a) for a in [tool] + options))
    os.chmod(path, 0o755)
    return bin_dir


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    tool, readme, examples, data = (os.path.abspath(a) for a in sys.argv[1:])
    with open(readme) as f:
        blocks = fenced_blocks(f.read())
    options = alias_options(blocks)
    steps = tour_steps(blocks)
    if not steps:
        sys.exit("readme_tour: README has no $ orvexctl block")
    failures = 0
    with tempfile.TemporaryDirectory(prefix="readme-tour.") as work:
        scratch_tree(work, examples, data)
        env = {"PATH": wrapper(work, tool, options) + ":/usr/bin:/bin", "HOME": work,
               "LANG": "C", "LC_ALL": "C"}
        for command, expected in steps:
            run = subprocess.run(["bash", "-c", command], cwd=work, env=env, text=True,
                                 stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
            actual = strip_blank_tail(run.stdout.splitlines())
            # Output only: check-services shows its findings with status 1.
            if matches(expected, actual):
                continue
            failures += 1
            print("README: $ %s (exit %d)\n--- README shows\n%s\n+++ the tool prints\n%s\n"
                  % (command, run.returncode, "\n".join(expected), "\n".join(actual)))
    print("readme_tour: %d commands, %d differ" % (len(steps), failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
