#!/usr/bin/env bash
# Sets up the machine, builds the tool and runs it against the bundled
# single-chassis simulation.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target orvexctl
exec build/release/tools/orvexctl/orvexctl --sim examples/single-chassis demo "$@"
