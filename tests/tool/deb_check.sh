#!/usr/bin/env bash
# Builds the Debian packages of a build tree, installs them with dpkg -i,
# checks the installed files as a user would, and removes the packages
# again:
#   - the consumer programs built with pkg-config and with find_package
#     against /usr, run without the build tree;
#   - the man page through man;
#   - every tool transcript case against /usr/bin/orvexctl.
# Installs system packages: needs root, and a machine where that is fine.
#
#   tests/tool/deb_check.sh BUILD_DIR
set -euo pipefail

build=$(readlink -f "$1")
src=$(readlink -f "$(dirname "$0")/../..")
packages=(orvexctl liborvex-svcs-dev liborvex-svcs1)
work=$(mktemp -d "${TMPDIR:-/tmp}/orvex-deb.XXXXXX")

cleanup() {
    dpkg -P "${packages[@]}" >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT

for p in "${packages[@]}"; do
    if dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        echo "deb_check: $p is installed already; remove it first" >&2
        trap - EXIT
        rm -rf "$work"
        exit 1
    fi
done

(cd "$build" && cpack -G DEB >/dev/null)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
debs=()
for p in liborvex-svcs1 liborvex-svcs-dev orvexctl; do
    debs+=("$build/${p}_${version}_$(dpkg --print-architecture).deb")
done
# Each package has a synopsis of its own and no description line made
# of a CMake list (lines that begin with ';').
for deb in "${debs[@]}"; do
    description=$(dpkg-deb -f "$deb" Description)
    if grep -q '^ *;' <<<"$description"; then
        echo "FAIL: $deb: description lines begin with ';'" >&2
        exit 1
    fi
done
if (($(for deb in "${debs[@]}"; do dpkg-deb -f "$deb" Description | head -n 1; done | sort -u | wc -l) != ${#debs[@]})); then
    echo "FAIL: the packages share a synopsis" >&2
    exit 1
fi
dpkg -i "${debs[@]}"

failures=0
check() {
    local name=$1
    shift
    if "$@" >"$work/$name.log" 2>&1; then
        echo "deb_check: $name passed"
    else
        echo "deb_check: $name FAILED"
        cat "$work/$name.log"
        failures=$((failures + 1))
    fi
}

check man man -w orvexctl
check tool_runs orvexctl --sim /usr/share/orvexctl/examples/single-chassis where
check pkg_config sh "$src/tests/consumer/pkgconfig_consumer.sh" /usr cc \
    "$src/tests/consumer/consumer.c" "$work/pkg_config"
check find_package ctest --build-and-test "$src/tests/consumer/find_package" "$work/find_package" \
    --build-generator "Unix Makefiles" --build-options -DCMAKE_PREFIX_PATH=/usr \
    --test-command ctest --output-on-failure
for case in "$src"/tests/tool/cases/*.sh; do
    check "tool.$(basename "$case" .sh)" bash "$src/tests/tool/run_case.sh" /usr/bin/orvexctl \
        "$src/examples" "$src/tests/tool/data" "$case"
done

echo "deb_check: $failures failed"
[[ $failures -eq 0 ]]
