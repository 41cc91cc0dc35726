# The two-chassis system with a BP: global roles, chassis numbers and the
# chassis address forms.
S="--sim $EXAMPLES/two-chassis"
run $S where
run $S where --json
run $S mastership
run $S active rp --global
run $S standby rp --global --json
run $S active bp --global
run $S standby bp --global
run $S limits
run $S slots --chassis 2
run $S slots --chassis 3
run $S slot 2:F1
run $S slot --global 29
run $S addr 2:F1
run $S locate 10.130.2.1
run $S sid hub ripc 2:F1
run $S sid stack-mgr lipc B0
run $S services bp
run $S --as 2:F1 where
run $S --as 2:F1 addr
# Two bare numbers are CC and bay on one chassis, chassis and CC as the
# library prints them on several: here they are refused, not guessed.
run $S addr 2:1
run $S addr cc/2/1
run $S addr 2/cc/1
