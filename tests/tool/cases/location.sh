# Own location, active and standby units on the single chassis.
S="--sim $EXAMPLES/single-chassis"
run $S where
run $S where --json
run $S --as F1 where
run $S --as 3:2 where
run $S --as 1:F1 where
run $S mastership
run $S mastership --json
run $S active rp
run $S standby fp --json
run $S active rp --global
run $S active cc
run $S standby bp
run $S active nonsense
run $S --as R7 where
run $S features
run --sim "$EXAMPLES/two-chassis" features --json
