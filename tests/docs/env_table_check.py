#!/usr/bin/env python3
"""Checks the README's table of environment variables against the sources.

    env_table_check.py SOURCE_ROOT

The variables are those named in the files of src/, platform/ and
tools/orvexctl/ that read the environment (getenv, lookup_env, read_env, or a
k...Env / k...Var constant); a variable built from a prefix
(ORVEX_IPADDR_<FRU>_<slot>) is found by its prefix. Every one must have a
row in the README's "Environment variables" table, and every row must name
a variable that some source reads. Exit status 1 with the differences.
"""
import os
import re
import sys

SOURCE_DIRS = ("src", "platform", "tools/orvexctl")
READS_ENVIRONMENT = re.compile(r"\b(?:getenv|lookup_env|read_env)\s*\(|\bk\w*(?:Env|Var)\b")
NAME_LITERAL = re.compile(r'"([A-Z][A-Z0-9]*(?:_[A-Z0-9]+)+)"')
COMMENT = re.compile(r"//[^\n]*|/\*.*?\*/", re.S)
# Upper-case texts in those files that are not variables.
NOT_VARIABLES_PREFIXES = (
    "OPROC_",    # process type names
    "PEXAKEY_",  # attribute store keys
    "QPN_",      # board model texts of the CPLD
)
NOT_VARIABLES = {"ORVEX_FRU_" + fru for fru in ("RP", "FP", "CC", "FC", "BP")}  # values of ORVEX_FRU_LOCAL
TABLE_HEADING = "## Environment variables"
TABLE_NAME = re.compile(r"`([A-Z][A-Z0-9_]*)(?:_<[^`]*)?`")


def variables_in_sources(root):
    found = {}
    for top in SOURCE_DIRS:
        for folder, _, files in os.walk(os.path.join(root, top)):
            for name in files:
                if not name.endswith((".cc", ".h")):
                    continue
                path = os.path.join(folder, name)
                with open(path, encoding="utf-8", errors="replace") as f:
                    code = COMMENT.sub("", f.read())
                if not READS_ENVIRONMENT.search(code):
                    continue
                for literal in NAME_LITERAL.findall(code):
                    if literal in NOT_VARIABLES or literal.startswith(NOT_VARIABLES_PREFIXES):
                        continue
                    found.setdefault(literal, os.path.relpath(path, root))
    return found


def variables_in_readme(path):
    with open(path, encoding="utf-8") as f:
        text = f.read()
    start = text.find(TABLE_HEADING)
    if start < 0:
        sys.exit("env_table_check: README has no '%s' section" % TABLE_HEADING)
    names = set()
    for line in text[start:].splitlines()[1:]:
        if line.startswith("## "):
            break
        if line.startswith("| `"):
            names.update(TABLE_NAME.findall(line.split("|")[1]))
    return names


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    root = sys.argv[1]
    in_code = variables_in_sources(root)
    in_table = variables_in_readme(os.path.join(root, "README.md"))
    missing = sorted(set(in_code) - in_table)
    stale = sorted(in_table - set(in_code))
    for name in missing:
        print("README lacks %s (read in %s)" % (name, in_code[name]))
    for name in stale:
        print("README lists %s, which no source reads" % name)
    print("env_table_check: %d variables in the sources, %d in the README table"
          % (len(in_code), len(in_table)))
    return 1 if missing or stale else 0


if __name__ == "__main__":
    sys.exit(main())
