#!/usr/bin/env bash
# Builds the release preset, runs every benchmark program in bench/ and
# prints one summary table of the ratios they report. Each program's full
# output is kept in build/release/bench/results/<program>.txt.
#
#   scripts/bench.sh [program...]     e.g. scripts/bench.sh slot_geometry_bench
#
# ORVEX_BENCH_BUILD=<dir> uses that (release, ORVEX_BUILD_BENCH=ON) build
# directory instead of the release preset's.
#
# The machine may be shared and noisy: the figures are ratios of runs made
# in the same process (or normalised within it), never absolute times.
# Exits 1 when a goal is missed (it is not part of CI). ORVEX_JOBS sets the
# build's parallel jobs (default 6: the machine is shared).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
if [[ -n "${ORVEX_BENCH_BUILD:-}" ]]; then
  cmake --build "$ORVEX_BENCH_BUILD" -j "${ORVEX_JOBS:-6}" >/dev/null
  bin=$ORVEX_BENCH_BUILD/bench
else
  cmake --preset release >/dev/null
  cmake --build --preset release -j "${ORVEX_JOBS:-6}" >/dev/null
  bin=build/release/bench
fi
results=$bin/results
rm -rf "$results"
mkdir -p "$results"

programs=("$@")
if ((${#programs[@]} == 0)); then
  for exe in "$bin"/*_bench; do programs+=("$(basename "$exe")"); done
fi

# Median of 3 short repetitions for every Google Benchmark run.
flags=(--benchmark_min_time=0.1 --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
  --benchmark_color=false)
for prog in "${programs[@]}"; do
  echo "=== $prog"
  "$bin/$prog" "${flags[@]}" 2>&1 | tee "$results/$prog.txt"
done

python3 - "$results" <<'EOF'
import os, re, sys

results = sys.argv[1]
rows = []
# Programs print "summary|figure|value|goal|verdict"; the lookup benchmark
# of the service directory prints "  figure   1.23x  (goal <= 1.5x)  ok".
goal_line = re.compile(r"^\s+(\S.*?)\s{2,}([0-9.]+x)\s+\(goal ([^)]*)\)\s+(\S+)\s*$")
# A program's colour codes may run into the line after them.
ansi = re.compile(r"\x1b\[[0-9;]*m")
for name in sorted(os.listdir(results)):
    prog = name[:-len(".txt")]
    for line in open(os.path.join(results, name), errors="replace"):
        line = ansi.sub("", line.rstrip("\n"))
        if line.startswith("summary|"):
            _, figure, value, goal, verdict = (line.split("|") + [""] * 5)[:5]
            rows.append((prog, figure, value, goal, verdict))
        else:
            m = goal_line.match(line)
            if m:
                rows.append((prog, m.group(1), m.group(2), m.group(3), m.group(4)))
if not rows:
    sys.exit("no figures found")
heads = ("program", "figure", "value", "goal", "")
widths = [max(len(str(r[i])) for r in rows + [heads]) for i in range(5)]
print()
print("| " + " | ".join(h.ljust(w) for h, w in zip(heads, widths)) + " |")
print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
for r in rows:
    print("| " + " | ".join(str(c).ljust(w) for c, w in zip(r, widths)) + " |")
missed = sum(1 for r in rows if r[4] == "MISSED")
print(f"\n{len(rows)} figures, {missed} goals missed; {os.cpu_count()} cores")
sys.exit(1 if missed else 0)
EOF
