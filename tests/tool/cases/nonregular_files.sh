# A FIFO, a device or a directory where the tool expects a services file or
# a chassis's env file: refused at once, never waited on or read without end.
mkfifo "$TMP/fifo"
mkdir "$TMP/fifo-root" && mkfifo "$TMP/fifo-root/env"
for f in "$TMP/fifo" /dev/zero "$TMP"; do
    run check-services "$f"
    ORVEX_SRVCONF_PATH="$f" run --sim "$EXAMPLES/single-chassis" services rp
done
ORVEX_SYSROOT="$TMP/fifo-root" run names fru
