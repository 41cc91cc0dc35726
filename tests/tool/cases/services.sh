# Service identifiers, ports and the reverse lookup on the single chassis.
S="--sim $EXAMPLES/single-chassis"
run $S sid hub ripc F1
run $S sid hub ripc F1 --json
run $S sid hub ripc 1:F1
run $S sid hub ripc
run $S sid hub ripc 3:1
run $S sid padmgr lipc 3:2 --peer 5
run $S sid zep-query lipc R1
run $S sid cfgq mqipc --json
run $S sid mgmt-ui websocket R1
run $S sid resv-zep-query lipc F0
run $S sid-decode 0x0000024410402000
run $S sid-decode 0x8000000000000002
run $S sid-decode 0x7fffffffffffffff
run $S sid-decode 0x0000ffff10402000
run $S sid-decode banana
run $S sid nosuch ripc F1
run $S sid hub bogus F1
run $S sid hub ripc R9
run $S sid hub ripc F1 --peer 64
run $S sid hub ripc F1 --peer ''
run $S sid "" ripc F1
run $S sid averyveryverylongservicenamethatgoeson ripc
run $S services cc
run $S services 3:1
run $S services F0 --json
run $S services bp
run $S service-name 7010 --fru fp
run $S service-name zepquery --fru rp --json
run $S service-name 7113 --fru cc
run $S service-name 7600 --fru cc
run $S service-name 0 --fru cc
run $S service-name 7010 --fru xx
# An endpoint name that begins with a digit is a name, not a port number.
cp -r "$EXAMPLES/single-chassis" "$TMP/digits"
printf 'ninep__lipc lipc 9pfs : OPROC_IPCD fixed rp : : :\n' \
    >> "$TMP/digits/usr/orvex/conf/global.service.conf"
run --sim "$TMP/digits" service-name 9pfs --fru rp
run --sim "$TMP/digits" service-name 70x0 --fru rp
