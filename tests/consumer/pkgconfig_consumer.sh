#!/bin/sh
# Builds consumer.c against an installed tree with the flags pkg-config
# gives, and runs it.
#   pkgconfig_consumer.sh PREFIX CC SOURCE WORKDIR [EXTRA_FLAGS...]
set -eu
prefix=$1 cc=$2 source=$3 workdir=$4
shift 4

pcdir=$(dirname "$(find "$prefix" -name orvex_svcs.pc -print -quit)")
[ -n "$pcdir" ] && [ -f "$pcdir/orvex_svcs.pc" ] || {
    echo "orvex_svcs.pc not installed under $prefix" >&2
    exit 1
}
export PKG_CONFIG_PATH="$pcdir"
cflags=$(pkg-config --cflags orvex_svcs)
libs=$(pkg-config --libs orvex_svcs)
libdir=$(pkg-config --variable=libdir orvex_svcs)
case "$libdir" in
    "$prefix"/*) ;;
    *) echo "libdir $libdir is outside the install prefix $prefix" >&2; exit 1 ;;
esac

mkdir -p "$workdir"
# shellcheck disable=SC2086 # the pkg-config answers are lists of flags
"$cc" -std=c99 -pedantic-errors -Wall -Wextra -Werror $cflags "$@" \
    -o "$workdir/consumer" "$source" $libs
LD_LIBRARY_PATH="$libdir${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" "$workdir/consumer"
