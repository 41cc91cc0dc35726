#!/usr/bin/env bash
# A simulated system on a real network, as root:
#   cluster_test.sh CASE ORVEXCTL EXAMPLES_DIR PROGRAMS_DIR DATA_DIR
# CASE: addresses_two_chassis, addresses_single_chassis, addresses_dual_eobc,
# end_to_end, redis_store, down_after_killed_up, refusals. DATA_DIR holds
# the test systems. Every cluster carries a prefix of its own and is
# removed on exit, whatever happened. Lines starting with FIGURE are the
# measurements of the run.
set -euo pipefail

case_name=$1 tool=$2 examples=$3 programs=$4 data=$5

skip() { echo "SKIP: $*"; exit 77; }
[[ $(id -u) -eq 0 ]] || skip "the cluster tests need root (network namespaces)"
ip netns list >/dev/null 2>&1 || skip "'ip netns' (iproute2) is not available"

# t + 5 hex digits: unique among the runs of this machine.
prefix=t$(od -An -N3 -tx1 /dev/urandom | tr -d ' \n' | cut -c1-5)
state_root=$(mktemp -d)
export ORVEX_CLUSTER_STATE_DIR=$state_root ORVEX_TRACE_FILE=/dev/null ORVEX_ERRMSG_FILE=/dev/null
# How long a client may take to reach the new active after a failover.
readonly failover_bound_s=5
# Programs started in the background; each pid is the program itself.
pids=()

cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  "$tool" cluster down --prefix "$prefix" >/dev/null 2>&1 || true
  rm -rf "$state_root"
}
trap cleanup EXIT

fail() { echo "FAIL: $*"; exit 1; }
cl() { "$tool" cluster "$1" --prefix "$prefix" "${@:2}"; }
json_field() { python3 -c 'import json,sys; print(json.load(sys.stdin)[sys.argv[1]])' "$1"; }
units() { cl status --json | python3 -c 'import json,sys; [print(u["object"]) for u in json.load(sys.stdin)["units"]]'; }
namespaces_left() { ip netns list | awk '{print $1}' | grep -c "^$prefix-" || true; }

up() {  # up SYSTEM_DIR
  local out
  out=$(cl up "$1" --json) || fail "cluster up $1"
  echo "FIGURE ${1##*/}: up $(json_field time_ms <<<"$out") ms, $(json_field units <<<"$out") units, $(json_field namespaces <<<"$out") namespaces"
}

gone() { ! kill -0 "$1" 2>/dev/null; }

# Waits until PID stopped itself at a test hook, then kills it there.
kill_at_hook() {  # kill_at_hook PID WHAT
  for _ in $(seq 1000); do
    [[ $(awk '{print $3}' "/proc/$1/stat" 2>/dev/null) == T ]] && break
    gone "$1" && fail "$2 ended before the hook stopped it"
    sleep 0.02
  done
  [[ $(awk '{print $3}' "/proc/$1/stat") == T ]] || fail "$2 did not reach the hook"
  kill -9 "$1"
  wait "$1" 2>/dev/null || true
}

# Nothing of the cluster is left: no namespace, no record, no link of its
# prefix in this namespace (bridges and links live inside the cluster's),
# and no program that ran in it: `down` stops them (at least
# MIN_STOPPED, default 0) and each pid given is gone.
down_and_check() {  # down_and_check [MIN_STOPPED [PID...]]
  local out pid min_stopped=${1:-0}
  out=$(cl down --json) || fail "cluster down"
  echo "FIGURE down $(json_field time_ms <<<"$out") ms"
  (( $(json_field processes_stopped <<<"$out") >= min_stopped )) ||
    fail "down stopped $(json_field processes_stopped <<<"$out") programs, expected $min_stopped or more"
  for pid in "${@:2}"; do
    gone "$pid" || fail "program $pid of the cluster still runs after down"
  done
  [[ $(namespaces_left) -eq 0 ]] || fail "namespaces left: $(ip netns list | grep "^$prefix-")"
  [[ ! -e $state_root/$prefix ]] || fail "cluster record left in $state_root/$prefix"
  ! ip -br link | grep -q "^$prefix" || fail "links left: $(ip -br link | grep "^$prefix")"
}

# Every route of every unit is a link route inside the cluster: no gateway,
# no default route, nothing outside 10/8; the fabric holds no address.
check_routes_stay_inside() {
  local ns
  for ns in $(ip netns list | awk '{print $1}' | grep "^$prefix-"); do
    if ip -n "$ns" -4 route show | grep -Ev '^10\.[0-9.]+/16 dev eobc[01] ' | grep -q .; then
      fail "$ns routes out of the cluster: $(ip -n "$ns" -4 route show)"
    fi
    ! ip -n "$ns" -4 route get 192.0.2.1 >/dev/null 2>&1 || fail "$ns reaches 192.0.2.1"
  done
  [[ -z $(ip -n "$prefix-fabric" -4 -o addr show | grep -v ' lo ') ]] || fail "the fabric namespace holds addresses"
}

# The in-chassis active RP as a unit resolves it ("R0:0").
in_chassis_active() {
  cl exec "$1" -- "$tool" active rp --json |
    python3 -c 'import json,sys; print(json.load(sys.stdin)["unit"]["location"])'
}

# Dual EOBC subnets: every unit holds one address on each slot subnet,
# 10.0/16 on eobc0 and 10.1/16 on eobc1, and the fabric's end of its
# eobcN link is a port of bridge <prefix>-eobcN.
check_eobc_links() {
  local ns subnet peer count=0
  for ns in $(ip netns list | awk '{print $1}' | grep "^$prefix-" | grep -v -- "-fabric$"); do
    for subnet in 0 1; do
      [[ $(ip -n "$ns" -4 -o addr show | awk -v s="10.$subnet." 'index($4, s) == 1 {print $2}' | sort -u) == "eobc$subnet" ]] ||
        fail "$ns: subnet 10.$subnet/16 is not (only) on eobc$subnet: $(ip -n "$ns" -4 -o addr show | awk '{print $2, $4}')"
      # The peer's index from sysfs: ip's "@ifN" needs a netns id that other
      # clusters coming and going at the same time can invalidate.
      peer=$(ip netns exec "$ns" cat "/sys/class/net/eobc$subnet/iflink")
      [[ $(ip netns exec "$prefix-fabric" sh -c \
        'for d in /sys/class/net/*; do [ "$(cat "$d/ifindex")" = "$1" ] &&
           basename "$(readlink "$d/master")"; done' sh "$peer") == "$prefix-eobc$subnet" ]] ||
        fail "$ns: eobc$subnet is not linked to bridge $prefix-eobc$subnet"
    done
    count=$((count + 1))
  done
  [[ $count -eq 8 ]] || fail "$count unit namespaces, expected 8"
}

check_every_unit_addresses() {
  local unit count=0
  for unit in $(units); do
    cl exec "$unit" -- "$programs/unit_addresses_check" || fail "addresses of $unit"
    count=$((count + 1))
  done
  [[ $count -eq $1 ]] || fail "$count units, expected $1"
}

# Runs CMD as UNIT in the background: the tool becomes CMD (exec), so $!
# is the program itself, never a subshell around it.
start_on() {  # start_on UNIT LOG CMD...
  "$tool" cluster exec --prefix "$prefix" "$1" -- "${@:3}" >"$2" 2>&1 &
  started_pid=$!
  pids+=("$started_pid")
}

# Starts the example server as `unit` and waits for it to listen.
start_server() {
  local log=$state_root/server-${1//\//-}.log
  start_on "$1" "$log" "$programs/hello_server"
  server_pid=$started_pid
  for _ in $(seq 100); do
    grep -q listening "$log" && return 0
    sleep 0.05
  done
  fail "server on $1 did not start: $(cat "$log")"
}

# Stops the server `pid` of `unit` and proves it gone: the process ended
# and nothing runs in the unit's namespace any more.
stop_server() {  # stop_server PID UNIT_NAMESPACE
  kill "$1"
  for _ in $(seq 100); do
    gone "$1" && break
    sleep 0.02
  done
  gone "$1" || fail "server $1 did not stop"
  [[ -z $(ip netns pids "$2") ]] || fail "programs left in $2: $(ip netns pids "$2")"
}

lookups=0 connections=0
ask() {  # ask VIA EXPECTED: the client on 2:F0 must get an answer containing EXPECTED
  local out
  out=$(cl exec 2/fp/0 -- "$programs/hello_client" "$1" 2>&1) || { echo "$out"; return 1; }
  grep -qF "$2" <<<"$out" || fail "client via $1 got '$out', expected '$2'"
  lookups=$((lookups + $(sed -n 's/^hello_client: \([0-9]*\) lookups.*/\1/p' <<<"$out")))
  connections=$((connections + 1))
}

# Servers on the system's two active-capable RPs, the client on 2:F0 to
# the active one over its role and its slot address; then the active's
# server stops (proved gone), the RPs fail over, and the client must reach
# the new active, named in its answer, within the bound. The new active's
# server is left running: `down` must stop it (new_active_server).
serve_ask_and_fail_over() {
  start_server 1/rp/0
  local old_active_server=$server_pid start
  start_server 2/rp/0
  new_active_server=$server_pid
  ask role "hub__ripc on 1:R0:0 at 10.2.0.1:7000" || fail "no answer from 1:R0 over its role address"
  ask slot "hub__ripc on 1:R0:0 at 10.129.1.0:7000" || fail "no answer from 1:R0 over its slot address"
  stop_server "$old_active_server" "$prefix-c1rp0"
  start=$(date +%s%N)
  cl failover rp >/dev/null || fail "failover rp"
  until ask role "hub__ripc on 2:R0:0 at 10.2.0.1:7000" >/dev/null; do
    (( $(date +%s%N) - start < failover_bound_s * 1000000000 )) || fail "2:R0 not reached within ${failover_bound_s}s"
    sleep 0.05
  done
  echo "FIGURE client reached the new active $(( ($(date +%s%N) - start) / 1000000 )) ms after the failover command"
  ask slot "hub__ripc on 2:R0:0 at 10.130.1.0:7000" || fail "no answer from 2:R0 over its slot address"
}

median() { sort -n | awk '{v[NR]=$1} END {print (NR % 2) ? v[(NR+1)/2] : (v[NR/2] + v[NR/2+1]) / 2}'; }

case $case_name in
addresses_two_chassis)
  up "$examples/two-chassis"
  check_every_unit_addresses 22
  check_routes_stay_inside
  # Within chassis 2 only: its R1 becomes its active, and chassis 1 (its
  # own in-chassis state) still has R0 as its active.
  out=$(cl failover rp --chassis 2 --json) || fail "failover rp --chassis 2"
  [[ $(json_field active_before <<<"$out") == 2:R0:0 && $(json_field active_now <<<"$out") == 2:R1:0 ]] ||
    fail "failover within chassis 2 reported $out"
  [[ $(in_chassis_active 1/fp/0) == R0:0 ]] || fail "chassis 1's active RP moved: $(in_chassis_active 1/fp/0)"
  [[ $(in_chassis_active 1/rp/1) == R0:0 ]] || fail "1:R1 does not see R0 as its chassis's active"
  [[ $(in_chassis_active 2/fp/0) == R1:0 ]] || fail "chassis 2's active RP is $(in_chassis_active 2/fp/0), not R1"
  check_every_unit_addresses 22
  # Within chassis 1: R1 takes over, and the system-wide active role with it.
  cl failover rp --chassis 1 >/dev/null || fail "failover rp --chassis 1"
  cl status --json | python3 -c 'import json,sys; u=[u for u in json.load(sys.stdin)["units"] if u["roles"]]; sys.exit(0 if any(x["object"] == "1/rp/1" and x["roles"][0]["role"] == "active rp" for x in u) else 1)' ||
    fail "1:R1 does not hold the active RP role after the failover within chassis 1"
  check_every_unit_addresses 22
  check_routes_stay_inside
  down_and_check
  ;;
addresses_single_chassis)
  # Variables of the caller that describe a system do not reach the cluster.
  ORVEX_PROPDIR_URL=unix:///nonexistent.sock ORVEX_SRVCONF_PATH=/nonexistent \
    ORVEX_IPADDR_RP_0=10.9.9.9 up "$examples/single-chassis"
  check_every_unit_addresses 14
  check_routes_stay_inside
  ORVEX_PROPDIR_URL=unix:///nonexistent.sock cl failover rp >/dev/null || fail "failover rp"
  check_every_unit_addresses 14
  # A failover killed after it moved the addresses, before it recorded
  # where they went: the next one still leaves every unit as the store says.
  ORVEX_CLUSTER_TEST_HALT_FAILOVER=1 "$tool" cluster failover rp --prefix "$prefix" >/dev/null 2>&1 &
  kill_at_hook $! failover
  cl failover rp >/dev/null || fail "failover rp after a cut one"
  check_every_unit_addresses 14
  down_and_check
  ;;
end_to_end)
  up "$examples/two-chassis"
  serve_ask_and_fail_over
  times=()
  for _ in 1 2 3 4 5 6; do
    times+=("$(cl failover rp --json | json_field answered_ms)")
  done
  echo "FIGURE failover: median $(printf '%s\n' "${times[@]}" | median) ms over ${#times[@]} (min $(printf '%s\n' "${times[@]}" | sort -n | head -1), max $(printf '%s\n' "${times[@]}" | sort -n | tail -1))"
  server_lookups=0
  for log in "$state_root"/server-*.log; do
    n=$(sed -n 's/^hello_server: .*connections, \([0-9]*\) lookups/\1/p' "$log" | tail -1)
    server_lookups=$((server_lookups + ${n:-3}))
  done
  echo "FIGURE end-to-end run: $((lookups + server_lookups)) library lookups (clients $lookups, servers $server_lookups), $connections connections answered"
  down_and_check 1 "$new_active_server"
  ;;
redis_store)
  command -v redis-server >/dev/null || skip "redis-server is not installed"
  socket=$state_root/redis.sock
  redis-server --port 0 --unixsocket "$socket" --save '' --appendonly no >"$state_root/redis.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do redis-cli -s "$socket" ping >/dev/null 2>&1 && break; sleep 0.05; done
  out=$(cl up "$examples/two-chassis" --propdir-url "unix://$socket" --json) || fail "cluster up on Redis"
  check_every_unit_addresses 22
  serve_ask_and_fail_over
  # The failover went to the server, into each chassis's database, not
  # to the cluster's files.
  for db in 1 2; do
    [[ $(redis-cli -s "$socket" -n "$db" HGET orvex:global:mastership global-active-rp) == 2/rp/0/0 ]] ||
      fail "database $db of the server does not name 2:R0 the active RP"
  done
  [[ $(cat "$state_root/$prefix/chassis1/propdir/mastership/global-active-rp") == 1/rp/0/0 ]] ||
    fail "the failover wrote the directory store instead of the server"
  # Within chassis 2 only, in its database alone.
  cl failover rp --chassis 2 >/dev/null || fail "failover rp --chassis 2 on Redis"
  [[ $(redis-cli -s "$socket" -n 1 HGET orvex:global:mastership active-rp) == rp/0/0 &&
     $(redis-cli -s "$socket" -n 2 HGET orvex:global:mastership active-rp) == rp/1/0 ]] ||
    fail "the failover within chassis 2 did not stay in chassis 2's store"
  [[ $(in_chassis_active 1/fp/0) == R0:0 && $(in_chassis_active 2/fp/0) == R1:0 ]] ||
    fail "units resolve the in-chassis actives $(in_chassis_active 1/fp/0) and $(in_chassis_active 2/fp/0)"
  down_and_check 1 "$new_active_server"
  ;;
down_after_killed_up)
  # The hook makes `up` stop itself once the namespaces and the fabric are
  # made, before any unit is wired: killed there, it is half way for sure,
  # however slow the build or the machine.
  ORVEX_CLUSTER_TEST_HALT_UP=1 "$tool" cluster up "$examples/two-chassis" --prefix "$prefix" >/dev/null 2>&1 &
  kill_at_hook $! up
  [[ $(cl status --json | json_field complete) == False ]] || fail "the killed up recorded a complete cluster"
  [[ $(namespaces_left) -eq 23 ]] || fail "the killed up made $(namespaces_left) namespaces, expected 23"
  echo "killed up with $(namespaces_left) namespaces made"
  # A program in a half-made cluster is stopped by down too.
  ip netns exec "$prefix-fabric" sleep 600 &
  stray=$!
  pids+=("$stray")
  down_and_check 1 "$stray"
  # Two ups at once take turns: one builds, the other finds the cluster.
  cl up "$examples/two-chassis" >"$state_root/up1" 2>&1 &
  first=$!
  cl up "$examples/two-chassis" >"$state_root/up2" 2>&1 &
  second=$!
  rc1=0 rc2=0
  wait "$first" || rc1=$?
  wait "$second" || rc2=$?
  codes="$(( rc1 < rc2 ? rc1 : rc2 )) $(( rc1 < rc2 ? rc2 : rc1 ))"
  [[ $codes == "0 1" ]] || fail "two ups at once ended with $codes: $(cat "$state_root"/up1 "$state_root"/up2)"
  grep -q "exists" "$state_root/up1" "$state_root/up2" || fail "the second up did not find the cluster"
  rm -f "$state_root/up1" "$state_root/up2"
  [[ $(cl status --json | json_field complete) == True ]] || fail "second up incomplete"
  [[ $(namespaces_left) -eq 23 ]] || fail "two ups made $(namespaces_left) namespaces, expected 23"
  down_and_check
  ;;
addresses_dual_eobc)
  up "$data/dual_eobc"
  check_every_unit_addresses 8
  check_eobc_links
  check_routes_stay_inside
  down_and_check
  ;;
refusals)
  # Refused (status 1), not a wrong command line (2); nothing is left.
  set +e
  out=$(cl up /tmp 2>&1)
  rc=$?
  set -e
  [[ $rc -eq 1 && $out == *"not a simulated chassis"* ]] || fail "up /tmp: status $rc, '$out'"
  [[ ! -e $state_root/$prefix ]] || fail "up /tmp left $state_root/$prefix"
  [[ $(namespaces_left) -eq 0 ]] || fail "up /tmp left namespaces"
  for fru in cc fc bp; do
    set +e
    out=$(cl failover "$fru" 2>&1)
    rc=$?
    set -e
    [[ $rc -eq 1 && $out == *"no standby"* ]] || fail "failover $fru: status $rc, '$out'"
  done
  # A damaged record is refused as such: an address whose prefix length is
  # past 32 (it feeds a shift) or a record without units.
  mkdir -p "$state_root/$prefix"
  for damage in '"10.0.0.1/40"' '"10.0.0.1/"' 'none'; do
    units='[{"loc": [0, 0, 0, -1, 0], "name": "u", "ns": "'$prefix'-u",
             "addresses": [{"ifname": "e", "cidr": '$damage'}]}]'
    [[ $damage == none ]] && units='[]'
    printf '{"prefix": "%s", "source": "/", "sysroot": "/", "propdir_url": "", "complete": true,
      "fabric_ns": "%s-f", "bridges": [], "units": %s, "roles": []}\n' \
      "$prefix" "$prefix" "$units" >"$state_root/$prefix/cluster.json"
    set +e
    out=$(cl status 2>&1)
    rc=$?
    set -e
    [[ $rc -eq 1 && $out == *"is damaged"* ]] || fail "damaged record ($damage): status $rc, '$out'"
  done
  # A damaged record does not keep down from removing the cluster.
  cl down >/dev/null || fail "down of a cluster with a damaged record"
  [[ ! -e $state_root/$prefix ]] || fail "down left the damaged record"
  # The record an up writes before it plans the units is no damage.
  mkdir -p "$state_root/$prefix"
  printf '{"prefix": "%s", "source": "/", "sysroot": "/", "propdir_url": "", "complete": false,
    "fabric_ns": "%s-fabric", "bridges": [], "units": [], "roles": []}\n' \
    "$prefix" "$prefix" >"$state_root/$prefix/cluster.json"
  [[ $(cl status --json | json_field complete) == False ]] || fail "status of a half-made record"
  cl down >/dev/null || fail "down of a half-made record"
  # A namespace that merely begins with the prefix is not the cluster's.
  ip netns add "$prefix-mine"
  cl down >/dev/null || fail "down with a namespace of another's"
  ip netns list | grep -q "^$prefix-mine" || fail "down removed $prefix-mine"
  ip netns delete "$prefix-mine"
  ;;
*)
  fail "unknown case $case_name"
  ;;
esac
echo "PASS: $case_name"
