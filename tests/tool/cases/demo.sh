# The README demo.
run --sim "$EXAMPLES/single-chassis" demo
run --sim "$EXAMPLES/two-chassis" demo
