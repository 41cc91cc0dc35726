# The dynamic port file of test runs: recording, reading, and a run-time
# port seen through the service directory.
S="--sim $EXAMPLES/single-chassis"
run $S dynports show
# A run-time port nothing has recorded has no endpoint yet.
run $S --dynamic services R0
run $S dynports record trace-agent__ripc 40123
run $S dynports record hub__ripc 40007
run $S dynports show
run $S dynports show trace-agent__ripc
run $S dynports show --port 40007 --json
run $S dynports record trace-agent__ripc 80
cat -A "$EXAMPLES/single-chassis/run/orvex/dynamic.ports"
run $S --dynamic sid trace-agent ripc
run $S --dynamic sid hub ripc F1
# The endpoint a location gets is the recorded port, not the entry key.
run $S --dynamic services F1
run $S --dynamic services R0
run $S dynports show nosuch__ripc
run $S dynports show --port 12345
run $S dynports record "bad name" 5
run $S dynports record x 70000
# Ports are decimal, as the files write them: 010 is port 10.
run $S dynports record zero-led__ripc 010
run $S dynports show zero-led__ripc
run $S dynports --file "$TMP/none.ports" show
run $S dynports
# The listing shows what a lookup by name answers for each name: the line
# it finds first, read as the library reads it; lines it skips are left out.
printf 'ok 7\nok 9\nalpha 70000\nalpha 8\n lead 5\ngamma\ndelta   00042\nwide 5x\n%0130d 1\n' 0 \
    >"$TMP/mixed.ports"
run $S dynports --file "$TMP/mixed.ports" show
run $S dynports --file "$TMP/mixed.ports" show alpha
# A lookup by port reads lines its own way: it skips blanks before the
# name, and "5x" is no port 5.
run $S dynports --file "$TMP/mixed.ports" show wide
run $S dynports --file "$TMP/mixed.ports" show --port 5
# A listing stays bounded, and says where and why it stopped.
run_tail() {
    echo "\$ orvexctl $* | tail -n 2"
    local status=0
    orvexctl "$@" >"$TMP/listing" 2>&1 || status=$?
    tail -n 2 "$TMP/listing"
    echo "[exit $status]"
    echo
}
for i in $(seq 1 4100); do echo "name$i $i"; done >"$TMP/many.ports"
run_tail $S dynports --file "$TMP/many.ports" show
{ echo "first 1"; head -c $((17 << 20)) /dev/zero | tr '\0' x; } >"$TMP/huge.ports"
run_tail $S dynports --file "$TMP/huge.ports" show
