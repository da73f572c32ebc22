#!/usr/bin/env bash
# Times the cipher passes in every table layout of cipher_layouts.h beside the
# production passes, interleaved and repeated, and prints per direction each
# layout's median MB/s (CPU time) and its share of the fastest layout's speed.
# The production pass should be within 10 % of the fastest: re-run this on a new
# CPU before changing the layout in cryptor/core/cipher_buffer.cpp.
#
#   bash bench/cryptor/cipher_layouts.sh [BENCH_BINARY]   (a few minutes)
#
# BENCH_BINARY defaults to build/bin/cryptor_bench_cipher_layouts (configure
# with -DCORVANE_BENCH=ON and build target cryptor_bench_cipher_layouts).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
bin=${1:-$root/build/bin/cryptor_bench_cipher_layouts}
reps=${REPS:-7}
out=$(mktemp /tmp/cipher-layouts.XXXXXX.json)
trap 'rm -f "$out"' EXIT

"$bin" --benchmark_repetitions="$reps" --benchmark_enable_random_interleaving=true \
    --benchmark_min_time=0.2 --benchmark_format=json --benchmark_out="$out" \
    --benchmark_out_format=json > /dev/null

echo "CPU: $(lscpu | sed -n 's/^Model name: *//p'), $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "median of $reps interleaved repetitions, MB/s from CPU time"
python3 - "$out" <<'EOF'
import json, statistics, sys
runs = json.load(open(sys.argv[1]))["benchmarks"]
speeds = {}
for r in runs:
    if r.get("run_type") != "iteration" or r.get("error_occurred"):
        continue
    speeds.setdefault(r["run_name"], []).append(r["bytes_per_second"] / 1e6)
for direction in ("Encrypt", "Decrypt"):
    rows = {k.split("/", 1)[1]: statistics.median(v) for k, v in speeds.items() if k.startswith(direction + "/")}
    best = max(v for k, v in rows.items() if k != "production")
    print(f"\n{direction}: fastest layout {best:.1f} MB/s")
    print("| layout | MB/s | of fastest |")
    print("|---|---|---|")
    for name, v in sorted(rows.items(), key=lambda kv: -kv[1]):
        print(f"| {name} | {v:.1f} | {v / best:.2f} |")
    verdict = "within" if rows["production"] >= 0.9 * best else "NOT within"
    print(f"production pass: {rows['production'] / best:.2f} of the fastest layout ({verdict} 10 %)")
EOF
