# The lint and the library read tricky lines alike: long words, long lines,
# missing colons, bad ports. For each entry, what check-services says of its
# port is what the library answers for it.
export ORVEX_SRVCONF_PATH="$DATA/tricky.service.conf"
S="--sim $EXAMPLES/single-chassis"
run check-services "$ORVEX_SRVCONF_PATH"
lint=$(orvexctl check-services "$ORVEX_SRVCONF_PATH" 2>&1 || true)
# SERVICE TRANSPORT LINE
agree() {
    local says=answers does=answers
    grep -q ":$3: error: .*refuses every port lookup" <<<"$lint" && says=refuses
    orvexctl $S sid "$1" "$2" R0 >/dev/null 2>&1 || does=refuses
    if [[ $says == "$does" ]]; then echo "line $3 ($1): lint and library agree: $does"
    else echo "line $3 ($1): DISAGREE: the lint says the library $says, it $does"; fi
}
agree p65535 ripc 2
agree p65536 ripc 3
agree p70000 cipc 4
agree pminus websocket 5
agree phuge ripc 6
agree pword cipc 7
agree ptail ripc 8
agree longline ripc 9
agree cutport lipc 10
agree nocolons ripc 11
agree after ripc 12
echo
run $S sid p65536 ripc R0
run $S sid cutport lipc R0
