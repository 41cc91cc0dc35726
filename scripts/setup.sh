#!/usr/bin/env bash
# Installs what the build, tests, tool and benchmarks need on a Debian
# machine (clang with its sanitizer and libFuzzer runtimes for the fuzz
# targets). Safe to run again: installs only what is missing.
set -euo pipefail

packages=(cmake ninja-build g++ gcc clang clang-format libclang-rt-dev pkg-config libgtest-dev libgmock-dev
  libbenchmark-dev nlohmann-json3-dev libcli11-dev valgrind python3 file iproute2 libhiredis-dev
  redis-server redis-tools)
if [[ "${ORVEX_SETUP_CROSS:-0}" == 1 ]]; then
  packages+=(gcc-arm-linux-gnueabihf g++-arm-linux-gnueabihf qemu-user)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo_cmd=()
  [[ $(id -u) -ne 0 ]] && sudo_cmd=(sudo)
  # apt's and dpkg's progress go to a log, shown only when they fail.
  log_dir=$(cd "$(dirname "$0")/.." && pwd)/build/logs
  mkdir -p "$log_dir"
  log=$log_dir/setup.log
  echo "setup: installing ${missing[*]} (log $log)"
  if ! { "${sudo_cmd[@]}" apt-get update -qq &&
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends \
      "${missing[@]}"; } >"$log" 2>&1; then
    cat "$log"
    echo "setup: installing failed (log $log)"
    exit 1
  fi
fi
