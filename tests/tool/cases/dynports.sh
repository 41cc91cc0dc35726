# The dynamic port file of test runs: recording, reading, and a run-time
# port seen through the service directory.
S="--sim $EXAMPLES/single-chassis"
run $S dynports show
run $S dynports record trace-agent__ripc 40123
run $S dynports record hub__ripc 40007
run $S dynports show
run $S dynports show trace-agent__ripc
run $S dynports show --port 40007 --json
run $S dynports record trace-agent__ripc 80
cat -A "$EXAMPLES/single-chassis/run/orvex/dynamic.ports"
run $S --dynamic sid trace-agent ripc
run $S --dynamic sid hub ripc F1
run $S dynports show nosuch__ripc
run $S dynports show --port 12345
run $S dynports record "bad name" 5
run $S dynports record x 70000
run $S dynports --file "$TMP/none.ports" show
run $S dynports
