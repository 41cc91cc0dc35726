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
