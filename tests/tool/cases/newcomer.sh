# What a newcomer tries first: no platform, help, version, typos, and the
# FRU names and refusals that must agree with what the tool lists.
run where
run limits
run slots
run demo
run names fru cc
mkdir "$TMP/plain"
run --sim "$TMP/plain" where
run --version
orvexctl help | sed -n 2p
run help slot
run help dynports record
run help slts
run help dynports recrd
run mastershp
orvexctl --help | sed -n '/^Exit status/,$p'
S="--sim $EXAMPLES/single-chassis"
# The last --sim wins, so an alias naming one chassis can take another.
run $S --sim "$EXAMPLES/two-chassis" where
run $S active FWX
run $S services IFX
run $S role-addr active fabric
run $S slot B0
run $S addr B0
run --sim "$EXAMPLES/two-chassis" slot B0
run $S standby rp --global
# Offsets of a comment line and of the middle of an entry name no entry.
run $S sid-decode 0x0000000020012000
run $S sid-decode 0x0000003c20012000
# The example ships without a dynamic port file; it appears when needed.
ls "$EXAMPLES/single-chassis/run/orvex"
run $S dynports show
ls "$EXAMPLES/single-chassis/run/orvex"
run $S dynports --file "$TMP/none.ports" show
