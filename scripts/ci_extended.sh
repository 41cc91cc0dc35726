#!/usr/bin/env bash
# Extended checks: the whole suite under AddressSanitizer + UBSan and under
# ThreadSanitizer, every fuzz target for a bounded time plus its corpus, the
# 32-bit ARM cross build with the unit tests and the tool's transcripts
# under qemu-arm, and valgrind memcheck on the tool's demo and one suite.
#
#   scripts/ci_extended.sh [step...]      steps: asan tsan fuzz armhf valgrind
#
# Environment: ORVEX_FUZZ_SECONDS (per target, default 20),
# ORVEX_VALGRIND_SUITE (test program, default portability_test),
# ORVEX_VALGRIND_BUILD (a configured Debug build to use instead of the dev
# preset's, which scripts/test.sh has built already), ORVEX_JOBS (parallel
# jobs throughout, default nproc).
set -euo pipefail
cd "$(dirname "$0")/.."
# One summary line per command, its output in build/logs, failures in full.
source scripts/step_output.sh

jobs=${ORVEX_JOBS:-$(nproc)}
fuzz_seconds=${ORVEX_FUZZ_SECONDS:-20}
valgrind_suite=${ORVEX_VALGRIND_SUITE:-portability_test}
steps=("$@")
((${#steps[@]})) || steps=(asan tsan fuzz armhf valgrind)

ORVEX_SETUP_CROSS=1 bash scripts/setup.sh

# Sanitizer reports fail the run at once, with full stacks.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:strict_string_checks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}

configure_and_build() {  # preset [target...]
  local preset=$1
  shift
  quiet_step "$preset.configure" cmake --preset "$preset"
  if (($#)); then
    quiet_step "$preset.build" cmake --build --preset "$preset" -j "$jobs" --target "$@"
  else
    quiet_step "$preset.build" cmake --build --preset "$preset" -j "$jobs"
  fi
}

step_asan() {
  configure_and_build asan
  quiet_step asan.test ctest --preset asan -j "$jobs"
}

# The whole suite: the concurrency suite and every test with racing first
# calls (start-up, CPLD root, bay cache) run under ThreadSanitizer.
step_tsan() {
  configure_and_build tsan
  quiet_step tsan.test ctest --preset tsan -j "$jobs"
}

# One target for a bounded time on a scratch copy of its corpus (new
# inputs stay out of the tree); crash inputs land in the artifacts dir.
fuzz_one() {  # bin_dir work_dir seconds target
  local bin=$1 work=$2 seconds=$3 name=$4
  local corpus=${name%_fuzz}
  corpus=${corpus%_internal}
  mkdir -p "$work/$name"
  # fuzz/<target>.options: extra flags, one per line, '#' comments.
  local extra=()
  [[ -f fuzz/$name.options ]] && mapfile -t extra < <(grep -v '^\s*\(#\|$\)' "fuzz/$name.options")
  if ! "$bin/$name" -max_total_time="$seconds" -rss_limit_mb=2560 -max_len=8192 -timeout=10 \
      -print_final_stats=1 -artifact_prefix="$work/artifacts/$name-" "${extra[@]}" \
      "$work/$name" "fuzz/corpus/$corpus" >"$work/$name.log" 2>&1; then
    echo "fuzz: $name failed (log $work/$name.log)"
    tail -n 60 "$work/$name.log"
    return 255
  fi
  echo "fuzz: $name: $(grep -o 'number_of_executed_units: *[0-9]*' "$work/$name.log" | grep -o '[0-9]*$') runs"
}
export -f fuzz_one

# Every target fuzzes, $jobs at a time.
fuzz_all() {  # bin_dir work_dir
  local bin=$1 work=$2 targets
  targets=$(find "$bin" -maxdepth 1 -name '*_fuzz' -type f -printf '%f\n' | sort)
  if [[ -z $targets ]]; then
    echo "fuzz: no targets in $bin"
    return 1
  fi
  xargs -P "$jobs" -I{} bash -c 'fuzz_one "$@"' _ "$bin" "$work" "$fuzz_seconds" {} <<<"$targets"
}

# Then each replays its seed corpus.
step_fuzz() {
  configure_and_build fuzz
  local bin=build/fuzz/fuzz work=build/fuzz/fuzz-work
  rm -rf "$work"
  mkdir -p "$work/artifacts"
  quiet_step fuzz.run fuzz_all "$bin" "$work"
  quiet_step fuzz.corpus ctest --preset fuzz -j "$jobs"
}

step_armhf() {
  configure_and_build armhf
  quiet_step armhf.test ctest --preset armhf -j "$jobs"
}

# Handles and their saved locations live until the process ends by
# design; scripts/valgrind.supp names them. Anything else is an error.
valgrind_run() {  # log program [args...]
  local log=$1
  shift
  # Enough callers that a kept block's stack reaches the start-up frame
  # the suppressions name, however deep the build that made it.
  # Bounded like a ctest test: a hang under valgrind fails, never stalls.
  if ! timeout 900 valgrind --quiet --trace-children=yes --error-exitcode=99 --leak-check=full --num-callers=40 \
      --show-leak-kinds=definite,possible --errors-for-leak-kinds=definite,possible \
      --track-origins=yes --suppressions=scripts/valgrind.supp "$@" >"$log" 2>&1; then
    echo "valgrind: $* failed"
    cat "$log"
    return 255
  fi
}
export -f valgrind_run

step_valgrind() {
  local build=${ORVEX_VALGRIND_BUILD:-build/dev}
  # Logged as valgrind.*: the dev build's own logs are scripts/test.sh's.
  [[ -n "${ORVEX_VALGRIND_BUILD:-}" ]] || quiet_step valgrind.configure cmake --preset dev
  quiet_step valgrind.build cmake --build "$build" -j "$jobs"
  quiet_step valgrind.run valgrind_all "$build"
}

valgrind_all() {  # build
  local build=$1
  local logs=$build/valgrind-logs suite=$build/tests/$valgrind_suite
  rm -rf "$logs"
  mkdir -p "$logs"
  valgrind_run "$logs/demo.log" "$build/tools/orvexctl/orvexctl" --sim examples/single-chassis demo
  # One process per test, as ctest runs them.
  "$suite" --gtest_list_tests | awk '/^[^ ]/ {s = $1} /^  / {print s $1}' |
    xargs -P "$jobs" -I{} bash -c 'valgrind_run "$1/$(tr / _ <<<"$3").log" "$2" --gtest_filter="$3"' \
      _ "$logs" "$suite" {}
  echo "valgrind: demo and $(($(ls "$logs" | wc -l) - 1)) tests of $valgrind_suite clean"
}

declare -A took
total_start=$SECONDS
for step in "${steps[@]}"; do
  start=$SECONDS
  echo "=== $step"
  "step_$step"
  took[$step]=$((SECONDS - start))
done
echo "=== extended checks passed on $jobs cores"
for step in "${steps[@]}"; do printf '  %-9s %4ds\n' "$step" "${took[$step]}"; done
printf '  %-9s %4ds\n' total $((SECONDS - total_start))
