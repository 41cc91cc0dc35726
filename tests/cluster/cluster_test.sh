#!/usr/bin/env bash
# A simulated system on a real network, as root:
#   cluster_test.sh CASE ORVEXCTL EXAMPLES_DIR PROGRAMS_DIR
# CASE: addresses_two_chassis, addresses_single_chassis, end_to_end,
# redis_store, down_after_killed_up. Every cluster carries a prefix of its own and is
# removed on exit, whatever happened. Lines starting with FIGURE are the
# measurements of the run.
set -euo pipefail

case_name=$1 tool=$2 examples=$3 programs=$4

skip() { echo "SKIP: $*"; exit 77; }
[[ $(id -u) -eq 0 ]] || skip "the cluster tests need root (network namespaces)"
ip netns list >/dev/null 2>&1 || skip "'ip netns' (iproute2) is not available"

# t + 5 hex digits: unique among the runs of this machine.
prefix=t$(od -An -N3 -tx1 /dev/urandom | tr -d ' \n' | cut -c1-5)
state_root=$(mktemp -d)
export ORVEX_CLUSTER_STATE_DIR=$state_root ORVEX_TRACE_FILE=/dev/null ORVEX_ERRMSG_FILE=/dev/null
# How long a client may take to reach the new active after a failover.
readonly failover_bound_s=5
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

up() {
  local out
  out=$(cl up "$examples/$1" --json) || fail "cluster up $1"
  echo "FIGURE $1: up $(json_field time_ms <<<"$out") ms, $(json_field units <<<"$out") units, $(json_field namespaces <<<"$out") namespaces"
}

# Nothing of the cluster is left: no namespace, no record, no link of its
# prefix in this namespace (bridges and links live inside the cluster's).
down_and_check() {
  local out
  out=$(cl down --json) || fail "cluster down"
  echo "FIGURE down $(json_field time_ms <<<"$out") ms"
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

check_every_unit_addresses() {
  local unit count=0
  for unit in $(units); do
    cl exec "$unit" -- "$programs/unit_addresses_check" || fail "addresses of $unit"
    count=$((count + 1))
  done
  [[ $count -eq $1 ]] || fail "$count units, expected $1"
}

# Starts the example server as `unit` and waits for it to listen.
start_server() {
  local log=$state_root/server-${1//\//-}.log
  cl exec "$1" -- "$programs/hello_server" >"$log" 2>&1 &
  pids+=($!)
  server_pid=$!
  for _ in $(seq 100); do
    grep -q listening "$log" && return 0
    sleep 0.05
  done
  fail "server on $1 did not start: $(cat "$log")"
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
# server stops, the RPs fail over, and the client must reach the new
# active within the bound.
serve_ask_and_fail_over() {
  start_server 1/rp/0
  local old_active_server=$server_pid start
  start_server 2/rp/0
  ask role "hub__ripc on 1:R0:0 at 10.2.0.1:7000" || fail "no answer from 1:R0 over its role address"
  ask slot "hub__ripc on 1:R0:0 at 10.129.1.0:7000" || fail "no answer from 1:R0 over its slot address"
  kill "$old_active_server"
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
  up two-chassis
  check_every_unit_addresses 22
  check_routes_stay_inside
  # Within chassis 1: R1 takes over, and the system-wide active role with it.
  cl failover rp --chassis 1 >/dev/null || fail "failover rp --chassis 1"
  cl status --json | python3 -c 'import json,sys; u=[u for u in json.load(sys.stdin)["units"] if u["roles"]]; sys.exit(0 if any(x["object"] == "1/rp/1" and x["roles"][0]["role"] == "active rp" for x in u) else 1)' ||
    fail "1:R1 does not hold the active RP role after the failover within chassis 1"
  check_every_unit_addresses 22
  check_routes_stay_inside
  down_and_check
  ;;
addresses_single_chassis)
  up single-chassis
  check_every_unit_addresses 14
  check_routes_stay_inside
  cl failover rp >/dev/null || fail "failover rp"
  check_every_unit_addresses 14
  down_and_check
  ;;
end_to_end)
  up two-chassis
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
  down_and_check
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
  # The failover went to the server, not to the cluster's files.
  [[ $(redis-cli -s "$socket" HGET orvex:global:mastership global-active-rp) == 2/rp/0/0 ]] ||
    fail "the server's store does not name 2:R0 the active RP"
  [[ $(cat "$state_root/$prefix/sysroot/run/orvex/propdir/mastership/global-active-rp") == 1/rp/0/0 ]] ||
    fail "the failover wrote the directory store instead of the server"
  down_and_check
  ;;
down_after_killed_up)
  cl up "$examples/two-chassis" >/dev/null 2>&1 &
  up_pid=$!
  until [[ $(namespaces_left) -ge 5 ]]; do
    kill -0 "$up_pid" 2>/dev/null || break
    sleep 0.01
  done
  kill -9 "$up_pid" 2>/dev/null || true
  if wait "$up_pid" 2>/dev/null; then
    echo "note: up finished before it was killed"
  else
    [[ $(cl status --json | json_field complete) == False ]] || fail "the killed up recorded a complete cluster"
    echo "killed up with $(namespaces_left) namespaces made"
  fi
  down_and_check
  up two-chassis
  [[ $(cl status --json | json_field complete) == True ]] || fail "second up incomplete"
  down_and_check
  ;;
*)
  fail "unknown case $case_name"
  ;;
esac
echo "PASS: $case_name"
