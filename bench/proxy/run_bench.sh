#!/usr/bin/env bash
# Proxy benchmark, run by hand (not in CI): our headless proxy against
# tinyproxy and Privoxy (plain forwarding, actions off), all in front of one
# nginx on loopback, in one run on one machine.
#
#   [ROUNDS=2] [ONLY=small|bulk] bench/proxy/run_bench.sh PATH/TO/proxy [seconds-per-wrk-run (default 5)]
#
# ONLY=small or ONLY=bulk runs just that phase, direct and ours, for quick
# iterations; the peers' figures and the target checks need a full run.
#
# Measures
#   - wrk on a 1 KiB file at 1, 10 and 100 connections, direct and through each
#     proxy: requests/s, p99 latency, the proxy's CPU time per request;
#   - curl of a 1 GiB file direct and through each proxy: MB/s;
#   - each proxy's peak resident memory, per phase, the last phase a client
#     reading the large file at 5 MB/s for 20 s.
# The 1 GiB file is sparse and lives in /tmp for the run only. Configuration
# files go to a temporary folder; every process started here is ended on exit.
set -euo pipefail

proxy_bin="$(readlink -f "${1:?usage: $0 PATH/TO/proxy [seconds]}")"
seconds="${2:-5}"
rounds="${ROUNDS:-2}"  # wrk runs of each kind; the best one counts
slow_seconds=20
only="${ONLY:-}"
case "$only" in ""|small|bulk) ;; *) echo "ONLY must be small or bulk" >&2; exit 2;; esac
[ -x "$proxy_bin" ] || { echo "no proxy program at $proxy_bin" >&2; exit 2; }

# --- bench-only packages -------------------------------------------------------
need=()
for p in nginx-light wrk tinyproxy privoxy curl; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || need+=("$p")
done
if [ ${#need[@]} -gt 0 ]; then
    echo "installing ${need[*]}" >&2
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq && apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
fi

work="$(mktemp -d /tmp/corvane-bench.XXXXXX)"
chmod 755 "$work"  # nginx's workers read the files as an unprivileged user
pids=()
cleanup() {
    local status=$?
    for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    rm -rf "$work"
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
wait_port() {  # waits until something accepts on 127.0.0.1:$1
    local deadline=$((SECONDS + 20))
    until (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; do
        [ "$SECONDS" -lt "$deadline" ] || { echo "nothing listens on port $1" >&2; return 1; }
        sleep 0.1
    done
}

# --- the origin: nginx with a 1 KiB and a 1 GiB file ----------------------------
mkdir -p "$work/www" "$work/nginx-temp"
head -c 1024 /dev/urandom >"$work/www/small.bin"
truncate -s 1G "$work/www/large.bin"
# The first read fills the page cache; without it the first bulk run measures that.
cat "$work/www/large.bin" >/dev/null
nginx_port="$(free_port)"
cat >"$work/nginx.conf" <<CONF
worker_processes 1;
daemon off;
pid $work/nginx.pid;
error_log $work/nginx-error.log error;
events { worker_connections 4096; }
http {
    access_log off;
    sendfile on;
    tcp_nopush on;
    keepalive_requests 1000000;
    default_type application/octet-stream;
    client_body_temp_path $work/nginx-temp/body;
    proxy_temp_path $work/nginx-temp/proxy;
    fastcgi_temp_path $work/nginx-temp/fastcgi;
    uwsgi_temp_path $work/nginx-temp/uwsgi;
    scgi_temp_path $work/nginx-temp/scgi;
    server {
        listen 127.0.0.1:$nginx_port;
        root $work/www;
    }
}
CONF
/usr/sbin/nginx -c "$work/nginx.conf" -p "$work" >"$work/nginx.out" 2>&1 &
pids+=($!)
wait_port "$nginx_port"

# --- the proxies ------------------------------------------------------------------
declare -A port pid
port[ours]="$(free_port)"
"$proxy_bin" --headless --port "${port[ours]}" >"$work/ours.out" 2>&1 &
pid[ours]=$!
pids+=($!)

port[tinyproxy]="$(free_port)"
cat >"$work/tinyproxy.conf" <<CONF
User nobody
Group nogroup
Port ${port[tinyproxy]}
Listen 127.0.0.1
Timeout 600
MaxClients 512
LogLevel Critical
LogFile "$work/tinyproxy.log"
Allow 127.0.0.1
CONF
tinyproxy -d -c "$work/tinyproxy.conf" >"$work/tinyproxy.out" 2>&1 &
pid[tinyproxy]=$!
pids+=($!)

# No actions file and no filter file, and toggled off: a plain forwarding proxy.
port[privoxy]="$(free_port)"
mkdir -p "$work/privoxy-log"
cat >"$work/privoxy.conf" <<CONF
confdir /etc/privoxy
logdir $work/privoxy-log
listen-address 127.0.0.1:${port[privoxy]}
toggle 0
enable-remote-toggle 0
enable-edit-actions 0
enable-remote-http-toggle 0
max-client-connections 512
socket-timeout 600
CONF
privoxy --no-daemon "$work/privoxy.conf" >"$work/privoxy.out" 2>&1 &
pid[privoxy]=$!
pids+=($!)

proxies=(ours tinyproxy privoxy)
[ -z "$only" ] || proxies=(ours)
for p in "${proxies[@]}"; do wait_port "${port[$p]}"; done

tick="$(getconf CLK_TCK)"
cpu_ticks() { awk '{print $14 + $15 + $16 + $17}' "/proc/$1/stat"; }
# Peak resident memory since the last reset, in MB; resetting makes each phase's peak its own.
reset_peak() { echo 5 >"/proc/$1/clear_refs" 2>/dev/null || true; }
peak_mb() { awk '/^VmHWM/ {printf "%.1f", $2 / 1024}' "/proc/$1/status"; }
declare -A peak
note_peak() {  # keeps the highest peak of proxy $1 for phase $2
    local now; now="$(peak_mb "${pid[$1]}")"
    local key="$1/$2"
    if [ -z "${peak[$key]:-}" ] || awk -v a="$now" -v b="${peak[$key]}" 'BEGIN{exit !(a>b)}'; then peak[$key]="$now"; fi
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN{ if (b > 0 && a ~ /^[0-9.]+$/) printf "%.2fx", a / b; else print "-" }'; }
load_before="$(cut -d' ' -f1-3 /proc/loadavg)"
# On a virtual machine the host may hand our cores to others ("steal"): CPU
# figures then swing by half or more between runs with the load unchanged.
cpu_total_steal() { awk '/^cpu / {t = 0; for (i = 2; i <= 9; i++) t += $i; print t, $9}' /proc/stat; }  # guest time is inside user time
read -r total_before steal_before < <(cpu_total_steal)
echo "machine: $(nproc) cores, load average before: $load_before; wrk runs of ${seconds}s" >&2

# --- small requests ----------------------------------------------------------------
export BENCH_ORIGIN="127.0.0.1:$nginx_port" BENCH_PATH="/small.bin"
declare -A rps p99 cpu errors
to_ms() {  # wrk's "12.34ms", "850.00us", "1.20s" in milliseconds
    awk -v v="$1" 'BEGIN{ if (v ~ /us$/) printf "%.2f", v/1000; else if (v ~ /ms$/) printf "%.2f", v+0; else if (v ~ /s$/) printf "%.2f", v*1000; else print "?" }'
}
run_wrk() {  # $1 target name, $2 connections; keeps the best of the rounds
    local target="$1" conns="$2" out="$work/wrk-$1-$2.txt" before=0 after=0
    local args=(-t1 -c"$conns" -d"${seconds}s" --latency)
    if [ "$target" = direct ]; then
        args+=("http://127.0.0.1:$nginx_port/small.bin")
    else
        reset_peak "${pid[$target]}"
        before="$(cpu_ticks "${pid[$target]}")"
        args+=(-s "$(dirname "$0")/absolute_url.lua" "http://127.0.0.1:${port[$target]}/")
    fi
    wrk "${args[@]}" >"$out" 2>&1 || true
    local requests this_rps this_cpu="-"
    requests="$(awk '/requests in/ {print $1}' "$out")"
    this_rps="$(awk '/^Requests\/sec/ {printf "%.0f", $2}' "$out")"
    if [ "$target" != direct ]; then
        after="$(cpu_ticks "${pid[$target]}")"
        this_cpu="$(awk -v t="$((after - before))" -v r="${requests:-0}" -v hz="$tick" \
            'BEGIN{ if (r > 0) printf "%.1f", t / hz * 1e6 / r; else print "?" }')"
        note_peak "$target" small
    fi
    echo "  wrk $target c=$conns: $this_rps req/s, CPU $this_cpu us/req" >&2
    if [ -z "${rps[$target/$conns]:-}" ] || [ "${this_rps:-0}" -gt "${rps[$target/$conns]}" ]; then
        rps[$target/$conns]="${this_rps:-0}"
        p99[$target/$conns]="$(to_ms "$(awk '$1 == "99%" {print $2}' "$out")")"
        errors[$target/$conns]="$(awk '/Socket errors|Non-2xx/ {sub(/^ +/, ""); printf "%s; ", $0}' "$out")"
        cpu[$target/$conns]="$this_cpu"
    fi
}
# Rounds interleave the targets, so a burst of load elsewhere hits one round, not one target.
for round in $(seq "$rounds"); do
    [ "$only" != bulk ] || break
    for conns in 1 10 100; do
        for target in direct "${proxies[@]}"; do run_wrk "$target" "$conns"; done
    done
done

# --- bulk ---------------------------------------------------------------------------
declare -A bulk
run_bulk() {
    local target="$1" via=() result
    if [ "$target" != direct ]; then
        via=(-x "http://127.0.0.1:${port[$target]}")
        reset_peak "${pid[$target]}"
    fi
    result="$(curl -s -o /dev/null "${via[@]}" -w '%{size_download} %{speed_download}' \
        "http://127.0.0.1:$nginx_port/large.bin" || true)"
    local size="${result%% *}" speed="${result##* }" this
    if [ "$size" != 1073741824 ]; then
        this="failed ($size bytes)"
        bulk[$target]="$this"  # a failure is never hidden by a better round
    else
        this="$(awk -v s="$speed" 'BEGIN{printf "%.0f", s / 1e6}')"
        case "${bulk[$target]:-0}" in
            failed*) ;;
            *) [ "$this" -le "${bulk[$target]:-0}" ] || bulk[$target]="$this" ;;
        esac
    fi
    [ "$target" = direct ] || note_peak "$target" bulk
    echo "  curl $target: $this MB/s" >&2
}
# Rounds interleave here too; the best of each target counts.
if [ "$only" != small ]; then
    for round in $(seq "$rounds"); do
        for target in direct "${proxies[@]}"; do run_bulk "$target"; done
    done
fi

# --- a slow reader of the large file, all proxies at once ----------------------------
slow=()
[ "$only" != small ] || slow_seconds=0
for p in "${proxies[@]}"; do
    [ "$slow_seconds" -gt 0 ] || break
    reset_peak "${pid[$p]}"
    curl -s -o /dev/null --limit-rate 5M -m "$slow_seconds" -x "http://127.0.0.1:${port[$p]}" \
        "http://127.0.0.1:$nginx_port/large.bin" &
    slow+=($!)
    pids+=($!)
done
for s in "${slow[@]}"; do wait "$s" 2>/dev/null || true; done
[ "$slow_seconds" -eq 0 ] || for p in "${proxies[@]}"; do note_peak "$p" slow; done
load_after="$(cut -d' ' -f1-3 /proc/loadavg)"
read -r total_after steal_after < <(cpu_total_steal)
steal_share="$(awk -v s=$((steal_after - steal_before)) -v t=$((total_after - total_before)) \
    'BEGIN{ if (t > 0) printf "%.1f %%", 100 * s / t; else print "-" }')"

if [ -n "$only" ]; then  # a quick run: the figures measured, no comparison with the peers
    echo "Machine: $(nproc) cores; load average before $load_before, after $load_after; stolen by the host: $steal_share. Only: $only."
    if [ "$only" = small ]; then
        for conns in 1 10 100; do
            echo "ours c=$conns: ${rps[ours/$conns]} req/s (direct ${rps[direct/$conns]}), p99 ${p99[ours/$conns]} ms, CPU ${cpu[ours/$conns]} us/req"
        done
        echo "ours peak RSS MB: ${peak[ours/small]}"
    else
        echo "bulk: ours ${bulk[ours]} MB/s, direct ${bulk[direct]} MB/s, $(ratio "${bulk[ours]}" "${bulk[direct]}")"
        echo "ours peak RSS MB: bulk ${peak[ours/bulk]}, slow reader ${peak[ours/slow]}"
    fi
    exit 0
fi

# --- report -------------------------------------------------------------------------------
{
    echo "Machine: $(nproc) cores, shared; load average before $load_before, after $load_after; time stolen by the host: $steal_share."
    echo "wrk: 1 thread, ${seconds}s a run, best of $rounds rounds, 1 KiB file; bulk: 1 GiB file, best of $rounds; slow reader: ${slow_seconds}s at 5 MB/s."
    echo
    # "core %": how much of one core the proxy got; far below 100 % on a busy
    # machine means it waited for the scheduler rather than worked.
    # "req/s per core" (1e6 / CPU us per request) is what the proxy could serve with a
    # core of its own: on a shared machine the fairer comparison of the proxies.
    echo "| target | conns | req/s | vs direct | vs Privoxy | p99 ms | CPU us/req | core % | req/s per core |"
    echo "|---|---|---|---|---|---|---|---|---|"
    for conns in 1 10 100; do
        for target in direct "${proxies[@]}"; do
            share="$(awk -v c="${cpu[$target/$conns]:-}" -v r="${rps[$target/$conns]}" \
                'BEGIN{ if (c ~ /^[0-9.]+$/) printf "%.0f", c * r / 1e4; else print "-" }')"
            echo "| $target | $conns | ${rps[$target/$conns]} | $(ratio "${rps[$target/$conns]}" "${rps[direct/$conns]}") | $(ratio "${rps[$target/$conns]}" "${rps[privoxy/$conns]}") | ${p99[$target/$conns]} | ${cpu[$target/$conns]:--} | $share | $(awk -v c="${cpu[$target/$conns]:-}" 'BEGIN{ if (c ~ /^[0-9.]+$/ && c > 0) printf "%.0f", 1e6 / c; else print "-" }') |"
        done
    done
    echo
    echo "| target | bulk MB/s | vs direct | peak RSS MB: small | bulk | slow reader |"
    echo "|---|---|---|---|---|---|"
    echo "| direct | ${bulk[direct]} | 1.00x | - | - | - |"
    for p in "${proxies[@]}"; do
        echo "| $p | ${bulk[$p]} | $(ratio "${bulk[$p]}" "${bulk[direct]}") | ${peak[$p/small]} | ${peak[$p/bulk]} | ${peak[$p/slow]} |"
    done
    errs=""
    for key in "${!errors[@]}"; do [ -z "${errors[$key]}" ] || errs+="  $key: ${errors[$key]}"$'\n'; done
    if [ -n "$errs" ]; then echo; echo "wrk errors:"; echo "$errs"; fi
    echo
    echo "Targets for ours:"
    check() { if awk "BEGIN{exit !($2)}"; then echo "  met:    $1"; else echo "  MISSED: $1"; fi; }
    check "req/s >= 1.5x Privoxy at 10 conns (${rps[ours/10]} vs ${rps[privoxy/10]})" "${rps[ours/10]:-0} >= 1.5 * ${rps[privoxy/10]:-0}"
    check "req/s >= 1.5x Privoxy at 100 conns (${rps[ours/100]} vs ${rps[privoxy/100]})" "${rps[ours/100]:-0} >= 1.5 * ${rps[privoxy/100]:-0}"
    for conns in 1 10 100; do
        check "CPU <= 50 us/request at $conns conns (${cpu[ours/$conns]})" "\"${cpu[ours/$conns]}\" + 0 <= 50 && \"${cpu[ours/$conns]}\" != \"?\""
    done
    check "p99 < 30 ms at 100 conns (${p99[ours/100]})" "${p99[ours/100]:-999} + 0 < 30"
    check "bulk >= 0.6x direct (${bulk[ours]} vs ${bulk[direct]})" "\"${bulk[ours]}\" + 0 >= 0.6 * ${bulk[direct]:-0}"
    check "peak RSS < 32 MB in every phase (${peak[ours/small]}, ${peak[ours/bulk]}, ${peak[ours/slow]})" \
        "${peak[ours/small]:-999} < 32 && ${peak[ours/bulk]:-999} < 32 && ${peak[ours/slow]:-999} < 32"
} | tee "/tmp/corvane-proxy-bench-results.md"
