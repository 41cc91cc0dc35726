#!/usr/bin/env bash
# Runs one orvexctl case script and compares its whole transcript with the
# expected file next to it.
#
#   run_case.sh TOOL EXAMPLES DATA CASE.sh
#
# The case runs in a clean environment with the tool first on PATH, and
# with EXAMPLES pointing at a fresh copy of the bundled chassis (cases may
# change it) and DATA at the test fixtures. Paths of that copy are shown
# as $EXAMPLES in the transcript. ORVEX_UPDATE_EXPECTED=1 rewrites the
# expected file instead of comparing.
set -euo pipefail

tool=$(readlink -f "$1") examples_src=$(readlink -f "$2") data=$(readlink -f "$3")
case=$(readlink -f "$4")
expected="$case.out"
work=$(mktemp -d "${TMPDIR:-/tmp}/orvexctl-case.XXXXXX")
trap 'rm -rf "$work"' EXIT

cp -r "$examples_src/." "$work/examples"
# As in a fresh clone: records of earlier runs in the source tree stay out.
rm -f "$work"/examples/*/run/orvex/dynamic.ports
mkdir "$work/bin"
ln -s "$tool" "$work/bin/orvexctl"

actual="$work/actual"
env -i PATH="$work/bin:/usr/bin:/bin" HOME="$work" LANG=C LC_ALL=C \
    EXAMPLES="$work/examples" DATA="$data" TMP="$work" \
    bash "$(dirname "$(readlink -f "$0")")/prelude.sh" "$case" >"$actual" 2>&1 || true
sed -i -e "s|$work/examples|\$EXAMPLES|g" -e "s|$data|\$DATA|g" -e "s|$work|\$TMP|g" "$actual"

if [[ "${ORVEX_UPDATE_EXPECTED:-0}" == 1 ]]; then
    cp "$actual" "$expected"
    echo "updated $expected"
    exit 0
fi
if ! diff -u "$expected" "$actual"; then
    echo "FAIL: $(basename "$case"): transcript differs from $(basename "$expected")" >&2
    exit 1
fi
