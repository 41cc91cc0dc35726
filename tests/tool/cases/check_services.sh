# check-services on a sound file, on a file with one fault per entry, and
# on files the library cannot use at all.
run --sim "$EXAMPLES/single-chassis" check-services
run check-services "$EXAMPLES/two-chassis/usr/orvex/conf/global.service.conf" --json
run check-services "$DATA/broken.service.conf"
run check-services "$DATA/broken.service.conf" --json
run check-services "$TMP/missing.conf"
: > "$TMP/empty.conf"
run check-services "$TMP/empty.conf"
printf 'hub__ripc ripc 7000 : OPROC_IPCD fixed rp : : :\nnul\0here__ripc ripc 1 : : : :\n' > "$TMP/nul.conf"
run check-services "$TMP/nul.conf"
{ for i in $(seq 1 900); do printf 'svc%04d__ripc ripc %d : OPROC_IPCD fixed rp : padding to pass 64 KiB : :\n' "$i" "$((10000 + i))"; done; } > "$TMP/huge.conf"
# Line 863 starts below byte 65536 and ends past it: neither the lint nor
# the library reads it cut short.
run check-services "$TMP/huge.conf" | head -n 4
run check-services "$TMP/huge.conf" | tail -n 4
ORVEX_SRVCONF_PATH="$TMP/huge.conf" run --sim "$EXAMPLES/single-chassis" sid svc0863 ripc R0
# A key that is not UTF-8 still gives valid JSON (the byte shows as U+FFFD).
printf 'caf\xe9__ripc ripc 7000 x : : : :\n' > "$TMP/latin1.conf"
run check-services "$TMP/latin1.conf" --json
