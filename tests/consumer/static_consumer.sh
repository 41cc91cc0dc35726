#!/bin/sh
# Links consumer.c with the static archive through pkg-config --static and
# runs it: the program must not need the shared liborvex_svcs.
#   static_consumer.sh PREFIX CC SOURCE WORKDIR [EXTRA_FLAGS...]
set -eu
prefix=$1 cc=$2 source=$3 workdir=$4
shift 4
export PKG_CONFIG_PATH="$(dirname "$(find "$prefix" -name orvex_svcs-static.pc -print -quit)")"
mkdir -p "$workdir"
# shellcheck disable=SC2046 # the pkg-config answers are lists of flags
"$cc" -std=c99 -pedantic-errors -Wall -Wextra -Werror $(pkg-config --cflags orvex_svcs-static) "$@" \
    -o "$workdir/consumer_static" "$source" $(pkg-config --static --libs orvex_svcs-static)
if readelf -d "$workdir/consumer_static" | grep -q 'NEEDED.*liborvex_svcs'; then
    echo "the static consumer still needs the shared liborvex_svcs" >&2
    exit 1
fi
libdir=$(pkg-config --variable=libdir orvex_svcs-static)
LD_LIBRARY_PATH="$libdir${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" "$workdir/consumer_static"
