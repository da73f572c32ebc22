#!/usr/bin/env bash
# Times the cipher passes in every table layout of cipher_layouts.h beside the
# production passes, interleaved and repeated, and prints per direction each
# layout's best and median MB/s (CPU time) over the repetitions and its best as
# a share of the fastest layout's best. The production pass should be within
# 10 % of the fastest: re-run this on a new CPU before changing the layout in
# cryptor/core/cipher_buffer.cpp.
#
#   bash bench/cryptor/cipher_layouts.sh [BENCH_BINARY]   (a few minutes)
#   REPS=N      repetitions (15)
#   FILTER=RE   only the benchmarks whose name matches (Google Benchmark filter)
#
# BENCH_BINARY defaults to build/bin/cryptor_bench_cipher_layouts (configure
# with -DCORVANE_BENCH=ON and build target cryptor_bench_cipher_layouts).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
bin=${1:-$root/build/bin/cryptor_bench_cipher_layouts}
reps=${REPS:-15}
out=$(mktemp /tmp/cipher-layouts.XXXXXX.json)
trap 'rm -f "$out"' EXIT

"$bin" --benchmark_repetitions="$reps" --benchmark_enable_random_interleaving=true \
    --benchmark_min_time=0.1 --benchmark_filter="${FILTER:-.}" \
    --benchmark_out="$out" --benchmark_out_format=json > /dev/null

echo "CPU: $(lscpu | sed -n 's/^Model name: *//p'), $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "$reps interleaved repetitions, MB/s from CPU time"
python3 - "$out" <<'PY'
import json, statistics, sys
runs = json.load(open(sys.argv[1]))["benchmarks"]
speeds = {}
for r in runs:
    if r.get("run_type") != "iteration" or r.get("error_occurred"):
        continue
    speeds.setdefault(r["run_name"], []).append(r["bytes_per_second"] / 1e6)
# Other processes only ever slow a pass down, so the best repetition is the
# steadiest estimate of its own speed; the median shows how noisy the run was.
for direction in ("Encrypt", "Decrypt"):
    rows = {k.split("/", 1)[1]: v for k, v in speeds.items() if k.startswith(direction + "/")}
    if "production" not in rows or len(rows) < 2:
        continue
    best = max(max(v) for k, v in rows.items() if k != "production")
    print(f"\n{direction}: fastest layout {best:.1f} MB/s")
    print("| layout | best MB/s | median MB/s | best of fastest |")
    print("|---|---|---|---|")
    for name, v in sorted(rows.items(), key=lambda kv: -max(kv[1])):
        print(f"| {name} | {max(v):.1f} | {statistics.median(v):.1f} | {max(v) / best:.2f} |")
    share = max(rows["production"]) / best
    verdict = "within" if share >= 0.9 else "NOT within"
    print(f"production pass: {share:.2f} of the fastest layout ({verdict} 10 %)")
PY
