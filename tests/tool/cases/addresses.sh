# Slot and role addresses and their decoding on the single chassis.
S="--sim $EXAMPLES/single-chassis"
run $S addr F1
run $S addr
run $S addr 4:2 --json
run $S --dynamic addr F1
run $S role-addr active rp
run $S role-addr standby fp --secondary
run $S role-addr active 3
run $S role-addr active FC2 --json
run $S role-addr sleeping rp
run $S locate 10.0.3.4
run $S locate 10.2.0.2
run $S locate 10.3.0.103 --json
# The plan has room for more than this chassis has: CC 100, CC 9, chassis 0.
run $S locate 10.2.0.200
run $S locate 10.0.3.9
run $S locate 10.128.2.1
run $S locate 10.1.5.2
run $S locate 10.50.1.1
run $S locate 11.0.1.1
run $S locate 10.0.1
run $S locate ::1
# BP has no role host: its role address would be the subnet's own address.
T="--sim $EXAMPLES/two-chassis"
run $T role-addr active bp
