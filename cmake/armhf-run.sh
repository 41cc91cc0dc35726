#!/bin/sh
# Runs a 32-bit ARM program under qemu-arm (user mode), with the target's
# libraries from the cross sysroot. The program sees as its argv[0] a small
# host script, next to it, that does the same again: a program that runs
# itself anew (GoogleTest's threadsafe death tests re-execute argv[0])
# then works without binfmt_misc.
#
#   armhf-run.sh PROGRAM [ARG...]
set -eu
sysroot=${ORVEX_ARMHF_SYSROOT:-/usr/arm-linux-gnueabihf}
prog=$1
shift
case $prog in /*) ;; *) prog=$PWD/$prog ;; esac
self=$(readlink -f "$0")
again=$prog.qemu
if [ ! -x "$again" ]; then
  # Written aside and renamed: tests of one program start in parallel.
  tmp=$again.$$
  printf '#!/bin/sh\nexec "%s" "%s" "$@"\n' "$self" "$prog" >"$tmp"
  chmod +x "$tmp"
  mv -f "$tmp" "$again"
fi
# Tests that the emulator cannot run faithfully ask for this.
export ORVEX_TEST_EMULATED=1
exec qemu-arm -L "$sysroot" -0 "$again" "$prog" "$@"
