# Chassis limits and slot numberings of the single chassis.
S="--sim $EXAMPLES/single-chassis"
run $S limits
run $S limits --json
run $S slots
run $S slot R1
run $S slot 3:2 --json
run $S slot cc/5
run $S slot --absolute 9
run $S slot --global 8
run $S slot R5
run $S slot F0:3
run $S slot FC7
run $S slot 1:R0
# A bad bay is named as the bay, not taken for a slot that makes F1 a chassis.
run $S slot F1:-1
run $S slot --absolute 12
run $S slot --absolute -1
run $S slot --global 99
run $S slot Q1
run $S slot
run $S slot R1 --absolute 9
