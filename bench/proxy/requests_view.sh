#!/usr/bin/env bash
# The Requests view's cost, run by hand (not in CI): requests per second
# through the window's proxy with the view open and with it closed, in
# alternating rounds, against one nginx on loopback. wrk sends a few header
# lines a browser would (one removed by the initial policy, one credential),
# so that the view has lines to gather and hide.
#
#   bench/proxy/requests_view.sh PATH/TO/proxy_bench_requests_view [seconds (5)] [rounds (3)]
#
# MODES="closed notes open" runs those modes in that order each round instead of
# alternating; "notes" is the engine gathering lines for a sink that drops them.
# The driver is built with -DCORVANE_BENCH=ON (target proxy_bench_requests_view)
# and runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise.
# Prints every run (requests/s, and the proxy's CPU time per request, which
# the load others put on the machine moves less), the medians, and the median
# of each round's open/closed ratio. Everything listens on 127.0.0.1 only, and
# every process started here is ended on exit.
set -euo pipefail

driver="$(readlink -f "${1:?usage: $0 PATH/TO/proxy_bench_requests_view [seconds] [rounds]}")"
seconds="${2:-5}"
rounds="${3:-3}"
connections="${CONNECTIONS:-10}"
here="$(cd "$(dirname "$0")" && pwd)"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
for tool in wrk python3 /usr/sbin/nginx; do
    command -v "$tool" >/dev/null || { echo "$tool is missing (apt-get install wrk nginx-light)" >&2; exit 2; }
done

work="$(mktemp -d /tmp/corvane-view-bench.XXXXXX)"
chmod 755 "$work"
pids=()
cleanup() {
    local status=$?
    trap - EXIT INT TERM
    for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    rm -rf "$work"
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

source "$here/loopback_origin.sh"
mkdir -p "$work/www"
head -c 1024 /dev/urandom >"$work/www/small.bin"
start_nginx_origin

# One run: the driver in mode $1, wrk through it; prints requests/s and the
# proxy's CPU microseconds per request.
run_once() {
    local mode="$1" port pid rps ticks_before ticks_after requests
    port="$(free_port)"
    "$driver" "$port" "$mode" >"$work/driver.out" 2>&1 &
    pid=$!
    pids+=("$pid")
    wait_port "$port"
    sleep 1  # the window's start-up is not the proxy's work
    ticks_before="$(awk '{print $14 + $15}' "/proc/$pid/stat")"
    BENCH_ORIGIN="$origin" BENCH_PATH=/small.bin timeout $((seconds + 30)) \
        wrk -t1 -c"$connections" -d"${seconds}s" -s "$here/absolute_url.lua" \
        -H "User-Agent: Mozilla/5.0 (X11; Linux x86_64)" -H "Accept: */*" \
        -H "Accept-Language: en" -H "Cookie: session=0123456789abcdef" \
        -H "Referer: http://$origin/" "http://127.0.0.1:$port/" >"$work/wrk.out" 2>&1
    ticks_after="$(awk '{print $14 + $15}' "/proc/$pid/stat")"
    kill -TERM "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    rps="$(awk '/^Requests\/sec:/ {print $2}' "$work/wrk.out")"
    if grep -q "Non-2xx" "$work/wrk.out" || [ -z "$rps" ]; then
        echo "wrk through the $mode view failed:" >&2
        cat "$work/wrk.out" >&2
        return 1
    fi
    requests="$(awk '/requests in/ {print $1}' "$work/wrk.out")"
    awk -v r="$rps" -v t=$((ticks_after - ticks_before)) -v n="$requests" -v hz="$(getconf CLK_TCK)" \
        'BEGIN {printf "%s %.1f\n", r, t / hz * 1e6 / n}'
}

median() { sort -g | awk '{v[NR]=$1} END {print (NR%2 ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2)}'; }

echo "CPU: $(lscpu | sed -n 's/^Model name: *//p')"
echo "wrk -t1 -c$connections for ${seconds}s a run, $rounds rounds, the order alternating"
# One run of each, not counted: the first runs pay for cold caches.
run_once closed >/dev/null
run_once open >/dev/null
closed=()
open=()
closed_cpu=()
open_cpu=()
ratios=()
for round in $(seq "$rounds"); do
    if [ $((round % 2)) -eq 1 ]; then order="closed open"; else order="open closed"; fi
    order="${MODES:-$order}"
    declare -A this=()
    for mode in $order; do
        read -r rps cpu <<<"$(run_once "$mode")"
        echo "round $round, view $mode: $rps requests/s, $cpu us CPU a request"
        this[$mode]="$rps"
        if [ "$mode" = open ]; then open+=("$rps"); open_cpu+=("$cpu"); else closed+=("$rps"); closed_cpu+=("$cpu"); fi
    done
    ratios+=("$(awk -v o="${this[open]}" -v c="${this[closed]}" 'BEGIN {print o / c}')")
done
closed_median="$(printf '%s\n' "${closed[@]}" | median)"
open_median="$(printf '%s\n' "${open[@]}" | median)"
echo "median, view closed: $closed_median requests/s, $(printf '%s\n' "${closed_cpu[@]}" | median) us CPU a request"
echo "median, view open:   $open_median requests/s, $(printf '%s\n' "${open_cpu[@]}" | median) us CPU a request"
awk -v o="$open_median" -v c="$closed_median" \
    'BEGIN {printf "open / closed, of the medians: %.3f (%+.1f %%)\n", o / c, (o / c - 1) * 100}'
echo "open / closed, median of the rounds' ratios: $(printf '%s\n' "${ratios[@]}" | median)"
