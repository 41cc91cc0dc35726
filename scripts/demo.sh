#!/usr/bin/env bash
# Sets up the machine, builds the tool and runs it against the bundled
# single-chassis simulation.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
log_dir=${ORVEX_LOG_DIR:-build/logs}
log=$log_dir/demo.build.log
mkdir -p "$log_dir"
echo "demo: configuring and building orvexctl (release), log in $log ..."
cmake --preset release >/dev/null
if ! cmake --build --preset release -j "${ORVEX_JOBS:-$(nproc)}" --target orvexctl >"$log" 2>&1; then
  cat "$log"
  exit 1
fi
exec build/release/tools/orvexctl/orvexctl --sim examples/single-chassis demo "$@"
