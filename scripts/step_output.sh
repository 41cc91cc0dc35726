# Sourced by scripts/test.sh and scripts/ci_extended.sh. A long command's
# whole output goes to a log under build/logs; the terminal gets one line
# per command (what it counted, how long it took, where the log is), the
# warnings of a build, and the whole output of a command that failed.
step_log_dir=${ORVEX_LOG_DIR:-build/logs}
mkdir -p "$step_log_dir"

# What a log counted: ctest's totals, a build's steps, fuzz runs.
step_counts() {  # log
  local log=$1 line
  line=$(grep -aE 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1 || true)
  if [[ -n $line ]]; then
    # ctest's own closing line, as CI reads it.
    echo "$line"
    return
  fi
  line=$(grep -aoE '^\[[0-9]+/[0-9]+\]' "$log" | tail -n 1 || true)
  if [[ -n $line ]]; then
    sed -E 's/^\[[0-9]+\/([0-9]+)\]/\1 build steps/' <<<"$line"
    return
  fi
  if grep -aq '^fuzz: .* runs$' "$log"; then
    echo "$(grep -ac '^fuzz: .* runs$' "$log") targets, $(grep -aoE '[0-9]+ runs$' "$log" |
      awk '{n += $1} END {print n}') runs"
    return
  fi
  if grep -aq '^valgrind: .* clean$' "$log"; then
    grep -a '^valgrind: .* clean$' "$log" | sed 's/^valgrind: //'
    return
  fi
  echo "done"
}

# The log without what only says that something went well or began: build
# progress, tests started and passed.
step_failure_text() {  # log
  grep -avE '^\[[0-9]+/[0-9]+\] |^ *[0-9]+/[0-9]+ Test +#[0-9]+: .* Passed +[0-9.]+ sec$|^ +Start +[0-9]+: ' "$1" || true
}

# quiet_step NAME COMMAND...: runs COMMAND with its output in
# build/logs/NAME.log; fails as the command does.
quiet_step() {
  local name=$1
  shift
  local log=$step_log_dir/$name.log start=$SECONDS status=0 errexit=+e
  # Not "cmd || status=$?", which would switch errexit off inside the
  # shell functions that steps are made of (so do not call quiet_step in
  # a condition either).
  [[ $- == *e* ]] && errexit=-e
  set +e
  (set -e; "$@") >"$log" 2>&1
  status=$?
  set "$errexit"
  if ((status != 0)); then
    echo "=== $name FAILED (exit $status after $((SECONDS - start))s); its output (log $log):"
    step_failure_text "$log"
    echo "=== $name FAILED (log $log)"
    return "$status"
  fi
  echo "$name: ok, $(step_counts "$log"), $((SECONDS - start))s (log $log)"
  # ctest counts a skipped test as passed: name each one.
  step_skipped "$log"
  # A clean build prints no warning: show any in full.
  grep -aE -A 8 '(warning|note): ' "$log" || true
}

# The tests of a ctest log that did not run (skipped, e.g. without root).
step_skipped() {  # log
  grep -aqE '^The following tests did not run:' "$1" || return 0
  echo "  not run (ctest counts them as passed):"
  sed -n '/^The following tests did not run:/,/^$/p' "$1" | sed -E '1d; /^$/d; s/^[[:space:]]*[0-9]+ - /    /'
}
