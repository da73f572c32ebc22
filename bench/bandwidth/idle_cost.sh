#!/usr/bin/env bash
# CPU and memory of the meter window left alone for a minute.
# Usage: idle_cost.sh BUILD_DIR [DISPLAY] [SECONDS]
# With a display it runs under that X server (e.g. an Xvfb), otherwise on Qt's
# offscreen platform. Prints CPU as a share of one core and the resident size.
set -euo pipefail
build=${1:?build directory}
display=${2:-}
seconds=${3:-60}
if [[ -n $display ]]; then
  DISPLAY=$display "$build/bin/bandwidth" >/dev/null 2>&1 &
else
  QT_QPA_PLATFORM=offscreen "$build/bin/bandwidth" >/dev/null 2>&1 &
fi
pid=$!
trap 'kill $pid 2>/dev/null || true' EXIT
sleep 5  # past start-up and the first record check
ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
hz=$(getconf CLK_TCK)
before=$(ticks)
sleep "$seconds"
after=$(ticks)
rss=$(awk '/^VmRSS/ {print $2}' "/proc/$pid/status")
hwm=$(awk '/^VmHWM/ {print $2}' "/proc/$pid/status")
awk -v t=$((after - before)) -v hz="$hz" -v s="$seconds" -v rss="$rss" -v hwm="$hwm" 'BEGIN {
  printf "idle %d s: CPU %.3f %% of one core (%d ticks), resident %.1f MB, peak resident %.1f MB\n",
         s, 100 * t / hz / s, t, rss / 1024, hwm / 1024 }'
echo "machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"
