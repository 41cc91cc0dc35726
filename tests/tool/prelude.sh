#!/usr/bin/env bash
# Sourced around every case: `run ARGS...` prints the command line, the
# tool's output (stdout and stderr, in order) and its exit status.
run() {
    echo "\$ orvexctl $*"
    local status=0
    orvexctl "$@" 2>&1 || status=$?
    echo "[exit $status]"
    echo
}
cd "$TMP"
source "$1"
