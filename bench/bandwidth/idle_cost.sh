#!/usr/bin/env bash
# CPU and memory of the idle meter beside two terminal meters, nload and
# bmon, all sampling every 500 ms over the same minute, so that the load of a
# shared machine falls on all three alike.
# Usage: idle_cost.sh BUILD_DIR [DISPLAY] [SECONDS]
# ALSO="path ..." measures further meter builds (an older one, say) in the same run.
# With a display the meter runs under that X server (e.g. an Xvfb with a
# window manager), otherwise on Qt's offscreen platform. The terminal meters
# run in a private tmux server, each in an 80 x 24 pseudo-terminal. Only the
# meters' own processes are counted: neither the X server nor tmux.
set -euo pipefail
build=${1:?build directory}
display=${2:-}
seconds=${3:-60}
for tool in nload bmon tmux; do
  command -v "$tool" >/dev/null || { echo "needs $tool (apt-get install $tool)" >&2; exit 2; }
done

config=$(mktemp -d)  # the meter's settings for this run only
socket="bwbench-$$"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  tmux -L "$socket" kill-server 2>/dev/null || true
  rm -rf "$config"
}
trap cleanup EXIT

start_meter() {  # start_meter BINARY: starts it, prints its pid
  if [[ -n $display ]]; then
    DISPLAY=$display XDG_CONFIG_HOME=$config "$1" >/dev/null 2>&1 &
  else
    QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME=$config "$1" >/dev/null 2>&1 &
  fi
  echo $!
}
declare -a measured
meter=$(start_meter "$build/bin/bandwidth")
pids+=("$meter")
measured+=("bandwidth:$meter")
n=0
for other in ${ALSO:-}; do
  pid=$(start_meter "$other")
  pids+=("$pid")
  measured+=("also$((++n)):$pid")
  echo "also$n: $other"
done

terminal() {  # terminal NAME COMMAND...: runs COMMAND in its own pane, prints its pid
  local name=$1
  shift
  tmux -L "$socket" new-session -d -s "$name" -x 80 -y 24 "exec $*"
  tmux -L "$socket" list-panes -t "$name" -F '#{pane_pid}'
}
nload_pid=$(terminal nload nload -t 500)
bmon_pid=$(terminal bmon bmon -r 0.5)
pids+=("$nload_pid" "$bmon_pid")
measured+=("nload:$nload_pid" "bmon:$bmon_pid")

sleep 5  # past start-up and the meter's first record check
# CPU time in nanoseconds over every thread (the scheduler's own account,
# finer than the 10 ms ticks of /proc/PID/stat), and the ticks as a check.
cpu_ns() { cat /proc/"$1"/task/*/schedstat | awk '{s += $1} END {print s}'; }
ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
declare -A before before_ticks
for entry in "${measured[@]}"; do
  pid=${entry#*:}
  before[$pid]=$(cpu_ns "$pid")
  before_ticks[$pid]=$(ticks "$pid")
done
sleep "$seconds"
printf '%-10s %14s %8s %14s %14s\n' program "CPU % of core" ticks "resident MB" "peak res. MB"
for entry in "${measured[@]}"; do
  name=${entry%%:*}
  pid=${entry#*:}
  [[ -d /proc/$pid ]] || { echo "$name ended early" >&2; exit 1; }
  after=$(cpu_ns "$pid")
  after_ticks=$(ticks "$pid")
  rss=$(awk '/^VmRSS/ {print $2}' "/proc/$pid/status")
  hwm=$(awk '/^VmHWM/ {print $2}' "/proc/$pid/status")
  awk -v n="$name" -v ns=$((after - ${before[$pid]})) -v t=$((after_ticks - ${before_ticks[$pid]})) -v s="$seconds" \
      -v rss="$rss" -v hwm="$hwm" 'BEGIN {
    printf "%-10s %14.3f %8d %14.1f %14.1f\n", n, 100 * ns / 1e9 / s, t, rss / 1024, hwm / 1024 }'
done
echo "over $seconds s, every meter at 500 ms; $(lscpu | sed -n 's/^Model name: *//p'), $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"
