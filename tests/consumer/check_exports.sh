#!/bin/sh
# Compares the dynamic symbols that a library defines with the ORVEX_API
# declarations of the public headers.
#   check_exports.sh LIBRARY HEADER...
# Every exported symbol must be declared, and every declared name exported.
set -eu
lib=$1
shift
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Defined dynamic symbols, without version suffixes or the version node.
nm -D --defined-only "$lib" | awk '$2 != "A" { sub(/@.*/, "", $3); print $3 }' |
    sort -u >"$tmp/exported"

# A declaration runs from a line starting with ORVEX_API to the first ";"
# or "{"; its name is the last identifier before "(", "[" or ";".
awk '
    /^[ \t]*ORVEX_API[ \t]/ { decl = ""; collecting = 1 }
    collecting {
        decl = decl " " $0
        if (decl ~ /[;{]/) {
            collecting = 0
            sub(/[(\[;{].*/, "", decl)
            sub(/[ \t]+$/, "", decl)
            n = split(decl, words, /[^A-Za-z0-9_]+/)
            while (n > 0 && words[n] == "") n--
            if (n > 0) print words[n]
        }
    }
' "$@" | sort -u >"$tmp/declared"

status=0
comm -23 "$tmp/exported" "$tmp/declared" >"$tmp/undeclared"
if [ -s "$tmp/undeclared" ]; then
    echo "exported but not declared with ORVEX_API:" >&2
    sed 's/^/  /' "$tmp/undeclared" >&2
    status=1
fi
comm -13 "$tmp/exported" "$tmp/declared" >"$tmp/missing"
if [ -s "$tmp/missing" ]; then
    echo "declared but not exported ($(wc -l <"$tmp/missing") names):" >&2
    sed 's/^/  /' "$tmp/missing" >&2
    status=1
fi
echo "$(wc -l <"$tmp/exported") exported, $(wc -l <"$tmp/declared") declared"
exit $status
