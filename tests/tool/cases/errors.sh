# Bad input and unusable chassis: one clear line, exit 1 or 2, no crash.
run --sim "$TMP/nowhere" where
run where
run frobnicate
run --sim "$EXAMPLES/single-chassis" sid hub
run --sim "$EXAMPLES/single-chassis" --as bogus where
run --sim "$EXAMPLES/single-chassis" where --json extra
cp -r "$EXAMPLES/single-chassis" "$TMP/nofile"
rm "$TMP/nofile/usr/orvex/conf/global.service.conf"
run --sim "$TMP/nofile" sid hub ripc F1
: > "$TMP/nofile/usr/orvex/conf/global.service.conf"
run --sim "$TMP/nofile" mastership
cp -r "$EXAMPLES/single-chassis" "$TMP/nostore"
rm -r "$TMP/nostore/run/orvex/propdir"
run --sim "$TMP/nostore" active rp
cp -r "$EXAMPLES/single-chassis" "$TMP/nomaster"
rm "$TMP/nomaster/run/orvex/propdir/mastership/active-rp"
run --sim "$TMP/nomaster" active rp
run --sim "$TMP/nomaster" -v active rp
run --sim "$TMP/nomaster" mastership
cp -r "$EXAMPLES/single-chassis" "$TMP/badcpld"
printf 'rp\n' > "$TMP/badcpld/sys/bus/platform/devices/cpld/board_type"
run --sim "$TMP/badcpld" where
cp -r "$EXAMPLES/single-chassis" "$TMP/badenv"
echo "not an assignment" >> "$TMP/badenv/env"
run --sim "$TMP/badenv" where
cp -r "$EXAMPLES/single-chassis" "$TMP/nodyn"
run --sim "$TMP/nodyn" --dynamic sid trace-agent ripc
ORVEX_SRVCONF_PORT_BASE=zero run --sim "$TMP/nodyn" --dynamic sid hub ripc F1
run --sim "$EXAMPLES/single-chassis" sid --help
ORVEX_SRVCONF_PORT_RANGE=10 run --sim "$TMP/nodyn" --dynamic sid hub ripc F1
# A NUL byte in the attribute file costs its line alone, with a warning.
cp -r "$EXAMPLES/single-chassis" "$TMP/nulpexa"
{ printf 'PEXAKEY_X 1\0junk\n'; cat "$EXAMPLES/single-chassis/etc/orvex/pexa.conf"; } \
    > "$TMP/nulpexa/etc/orvex/pexa.conf"
ORVEX_TRACE_LEVEL=4 run --sim "$TMP/nulpexa" -v limits
# Output that cannot be written is no success.
echo "\$ orvexctl --sim \$EXAMPLES/single-chassis slots >/dev/full"
status=0
orvexctl --sim "$EXAMPLES/single-chassis" slots >/dev/full 2>"$TMP/full" || status=$?
cat "$TMP/full"
echo "[exit $status]"
