# Text forms both ways.
run names fru
run names fru FC
run names fru route-processor --json
run names fru 2
run names fru 9
run names transport
run names transport mqipc
run names transport 8
run names role --json
run names role standby
run names role Active
run names process OPROC_ANY
run names process oproc_any
run names
# A mistyped command of a group is named with its group; an option's own
# error keeps its message.
run names frux
run names --bogus
run dynports --file
