#!/bin/sh
# The installed libraries need no shared C++ runtime: a C program that
# links them loads libc and the platform library only.
#   no_cxx_runtime.sh LIBRARY...
set -eu
status=0
for lib in "$@"; do
    needed=$(readelf -d "$lib" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | tr '\n' ' ')
    case "$needed" in
        *libstdc++* | *libgcc_s*) echo "$(basename "$lib") needs: $needed" >&2; status=1 ;;
        *) echo "$(basename "$lib") needs: $needed" ;;
    esac
done
exit $status
