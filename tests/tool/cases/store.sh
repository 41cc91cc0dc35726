# The property store on a Redis server: a simulated chassis's stores loaded
# into a private server on a unix socket, the tool run against them, the
# dump, and the errors a user meets.
redis-server --port 0 --unixsocket "$TMP/redis.sock" --save '' --appendonly no \
    --daemonize no --logfile /dev/null >/dev/null 2>&1 &
server=$!
trap 'kill $server; wait $server 2>/dev/null' EXIT
for _ in $(seq 200); do [ -S "$TMP/redis.sock" ] && break; sleep 0.05; done
url="unix://$TMP/redis.sock"
# JSON where paths fill the columns: the width of a table would vary with
# the temporary directory.
run --json store load "$EXAMPLES/two-chassis" "$url"
run --sim "$EXAMPLES/two-chassis" --propdir-url "$url" mastership
run --sim "$EXAMPLES/two-chassis" --propdir-url "$url" --json active rp
run --json store dump "$url"
run --json store dump "$url?db=1"
# Under another chassis's --sim, the load takes every store from SIM (it
# once took the chassis store of the --sim); on database 1 here.
run --sim "$EXAMPLES/single-chassis" --json store load "$EXAMPLES/two-chassis" "$url?db=1"
run --sim "$EXAMPLES/two-chassis" --propdir-url "$url?db=1" mastership
# A URL the Redis backend cannot use loads nothing and says so.
run store load "$EXAMPLES/single-chassis" ""
# A directory that is no simulated chassis is named as it was given.
run store load "$TMP" "$url"
run store dump unix://relative.sock
run store dump "unix://$TMP/nothing.sock"
# A server that is down: the calls fail and say so; the process goes on.
run --sim "$EXAMPLES/two-chassis" --propdir-url "unix://$TMP/nothing.sock" active rp
run --sim "$EXAMPLES/two-chassis" --propdir-url "unix://$TMP/nothing.sock" mastership
