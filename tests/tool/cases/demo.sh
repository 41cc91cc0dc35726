# The README demo.
run --sim "$EXAMPLES/single-chassis" demo
