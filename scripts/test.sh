#!/usr/bin/env bash
# Sets up the machine, builds and runs the full test suite: the debug build
# with every test, then the extended checks of scripts/ci_extended.sh (the
# whole suite under AddressSanitizer + UBSan and under ThreadSanitizer, each
# fuzz target for a bounded time plus its corpus, the 32-bit ARM build with
# its tests and the tool's transcripts under qemu-arm, valgrind memcheck).
#
#   ORVEX_QUICK=1 bash scripts/test.sh    debug build and tests only
#   ORVEX_EXTENDED_STEPS="asan tsan"      choose extended steps
#   ORVEX_JOBS=4                          parallel jobs (default: nproc)
#
# Each step prints one line (counts, time, log under build/logs); a step
# that fails prints its whole output.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
source scripts/step_output.sh
jobs=${ORVEX_JOBS:-$(nproc)}
start=$SECONDS
echo "=== debug build and tests (each step's output in $step_log_dir/)"
quiet_step dev.configure cmake --preset dev
quiet_step dev.build cmake --build --preset dev -j "$jobs"
quiet_step dev.test ctest --preset dev -j "$jobs"
echo "=== debug build and tests: $((SECONDS - start))s"
if [[ "${ORVEX_QUICK:-0}" != 1 ]]; then
  # shellcheck disable=SC2086
  bash scripts/ci_extended.sh ${ORVEX_EXTENDED_STEPS:-}
fi
