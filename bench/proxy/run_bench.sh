#!/usr/bin/env bash
# Proxy benchmark, run by hand (not in CI): our headless proxy against
# tinyproxy, Privoxy (plain forwarding, actions off) and Squid (no cache), all
# in front of one nginx on loopback, in one run on one machine.
#
#   [ROUNDS=2] [ONLY=phase] [PEERS="ours tinyproxy privoxy squid"] \
#       bench/proxy/run_bench.sh PATH/TO/proxy [seconds-per-wrk-run (default 5)]
#
# Phases, in this order (ONLY=phase runs just one, direct and every peer;
# PEERS=ours leaves the other proxies out for a quick iteration):
#   small     wrk on a 1 KiB file at 1, 10 and 100 connections kept alive:
#             requests/s, p99 latency, the proxy's CPU time per request
#   close     the same with a new TCP connection for every request, 10 connections
#   bulk      curl of a 1 GiB file: MB/s
#   slow      a client reading the 1 GiB file at 5 MB/s for 20 s, all proxies at once
#   pipeline  six GET requests in one write on one connection, as apt sends them;
#             time until all six answers have arrived, a few runs
#   heads     300 connections each holding half a request head (silent, then
#             sending a byte every 2 s), then one more complete request, timed
# and each proxy's peak resident memory in every phase (VmHWM, reset per phase).
# The last two phases come last because they may leave a proxy unusable.
# At the end: one table with every target of the run, and the targets for ours
# checked as ratios to the peers of the same run; also kept in
# /tmp/corvane-proxy-bench-results.md.
#
# Everything listens on 127.0.0.1 only; every step has a time bound. The 1 GiB
# file is sparse and lives in /tmp for the run only. Configuration files go to a
# temporary folder; every process started here is ended on exit. Squid runs from
# its own configuration with its own port and pid file; the system's squid
# service is neither used nor touched.
set -euo pipefail

proxy_bin="$(readlink -f "${1:?usage: $0 PATH/TO/proxy [seconds]}")"
seconds="${2:-5}"
rounds="${ROUNDS:-2}"  # wrk and curl runs of each kind; the best one counts
slow_seconds=20
heads_count=300
here="$(cd "$(dirname "$0")" && pwd)"
all_phases="small close bulk slow pipeline heads"
only="${ONLY:-}"
if [ -n "$only" ] && ! grep -qw -- "$only" <<<"$all_phases"; then
    echo "ONLY must be one of: $all_phases" >&2
    exit 2
fi
phases="${only:-$all_phases}"
read -r -a proxies <<<"${PEERS:-ours tinyproxy privoxy squid}"
for p in "${proxies[@]}"; do
    case "$p" in ours|tinyproxy|privoxy|squid) ;; *) echo "unknown peer $p" >&2; exit 2;; esac
done
[ -x "$proxy_bin" ] || { echo "no proxy program at $proxy_bin" >&2; exit 2; }
runs() { grep -qw -- "$1" <<<"$phases"; }

# --- bench-only packages -------------------------------------------------------
need=()
for p in nginx-light wrk tinyproxy privoxy squid curl python3; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || need+=("$p")
done
if [ ${#need[@]} -gt 0 ]; then
    echo "installing ${need[*]}" >&2
    export DEBIAN_FRONTEND=noninteractive
    # Packages with a service (squid, privoxy, tinyproxy, nginx) would start it on
    # install; a policy of "start nothing" keeps the machine's services as they were.
    policy=""
    if [ ! -e /usr/sbin/policy-rc.d ]; then
        policy=/usr/sbin/policy-rc.d
        printf '#!/bin/sh\nexit 101\n' >"$policy" && chmod 755 "$policy"
    fi
    status=0
    apt-get update -qq && apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null || status=$?
    [ -z "$policy" ] || rm -f "$policy"
    [ "$status" -eq 0 ] || exit "$status"
fi

work="$(mktemp -d /tmp/corvane-bench.XXXXXX)"
chmod 755 "$work"  # nginx's workers and squid read and write there as unprivileged users
pids=()
cleanup() {
    local status=$? pid left
    trap - EXIT INT TERM
    for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
    # Squid and the others stop on their own within a few seconds; whatever is left then is killed.
    for _ in $(seq 50); do
        left=0
        for pid in "${pids[@]}"; do kill -0 "$pid" 2>/dev/null && left=1; done
        [ "$left" -eq 1 ] || break
        sleep 0.1
    done
    for pid in "${pids[@]}"; do kill -KILL "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    rm -rf "$work"
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

source "$here/loopback_origin.sh"

# --- the origin: nginx with a 1 KiB, a 1 GiB and six files for the pipelined requests ---
mkdir -p "$work/www"
head -c 1024 /dev/urandom >"$work/www/small.bin"
# Sizes of a handful of small packages, as apt fetches them in one go.
i=1
for kib in 1 16 256 1024 64 4; do
    head -c $((kib * 1024)) /dev/urandom >"$work/www/pipe-$i.bin"
    i=$((i + 1))
done
truncate -s 1G "$work/www/large.bin"
# The first read fills the page cache; without it the first bulk run measures that.
if runs bulk || runs slow; then cat "$work/www/large.bin" >/dev/null; fi
start_nginx_origin "sendfile on;" "tcp_nopush on;"

# --- the proxies ------------------------------------------------------------------
declare -A port pid
start_ours() {
    port[ours]="$(free_port)"
    "$proxy_bin" --headless --port "${port[ours]}" >"$work/ours.out" 2>&1 &
    pid[ours]=$!
    pids+=($!)
}

start_tinyproxy() {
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
}

# No actions file and no filter file, and toggled off: a plain forwarding proxy.
# Keep-alive and pipelining as Debian's Privoxy ships them; without these lines
# it closes every browser connection after one answer.
start_privoxy() {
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
keep-alive-timeout 5
tolerate-pipelining 1
CONF
    privoxy --no-daemon "$work/privoxy.conf" >"$work/privoxy.out" 2>&1 &
    pid[privoxy]=$!
    pids+=($!)
}

# A forwarding proxy that stores nothing: no cache directory (so no disk cache
# and no helper processes), nothing kept in memory, no access log, one process
# in the foreground (-N) with its own pid file, so the system's service is untouched.
# Its DNS socket is bound to loopback and points at loopback: every request here
# names an IP address, so nothing is ever asked.
start_squid() {
    port[squid]="$(free_port)"
    mkdir -p "$work/squid"
    chown proxy: "$work/squid" 2>/dev/null || chmod 777 "$work/squid"
    cat >"$work/squid/squid.conf" <<CONF
http_port 127.0.0.1:${port[squid]}
pid_filename $work/squid/squid.pid
cache_log $work/squid/cache.log
coredump_dir $work/squid
access_log none
cache_store_log none
cache deny all
cache_mem 0 MB
netdb_filename none
pinger_enable off
dns_nameservers 127.0.0.1
udp_incoming_address 127.0.0.1
max_filedescriptors 4096
shutdown_lifetime 0 seconds
http_access allow localhost
http_access deny all
CONF
    squid -N -f "$work/squid/squid.conf" >"$work/squid.out" 2>&1 &
    pid[squid]=$!
    pids+=($!)
}

for p in "${proxies[@]}"; do "start_$p"; done
for p in "${proxies[@]}"; do wait_port "${port[$p]}"; done

tick="$(getconf CLK_TCK)"
cpu_ticks() { awk '{print $14 + $15 + $16 + $17}' "/proc/$1/stat"; }
# Peak resident memory since the last reset, in MB; a reset at the start of each
# phase makes the peak read at its end that phase's own.
reset_peak() { echo 5 >"/proc/$1/clear_refs" 2>/dev/null || true; }
peak_mb() { awk '/^VmHWM/ {printf "%.1f", $2 / 1024}' "/proc/$1/status" 2>/dev/null || echo "gone"; }
declare -A peak
phase_start() { local p; for p in "${proxies[@]}"; do reset_peak "${pid[$p]}"; done; echo "phase $1" >&2; }
phase_end() {
    local p
    for p in "${proxies[@]}"; do
        peak[$p/$1]="$(peak_mb "${pid[$p]}")"
        kill -0 "${pid[$p]}" 2>/dev/null || peak[$p/$1]="exited"
    done
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN{ if (b > 0 && a ~ /^[0-9.]+$/) printf "%.2fx", a / b; else print "-" }'; }
cpu_model="$(lscpu | sed -n 's/^Model name: *//p' | head -1)"
load_before="$(cut -d' ' -f1-3 /proc/loadavg)"
# On a virtual machine the host may hand our cores to others ("steal"): CPU
# figures then swing by half or more between runs with the load unchanged.
cpu_total_steal() { awk '/^cpu / {t = 0; for (i = 2; i <= 9; i++) t += $i; print t, $9}' /proc/stat; }  # guest time is inside user time
read -r total_before steal_before < <(cpu_total_steal)
echo "machine: $cpu_model, $(nproc) cores, load average before: $load_before; wrk runs of ${seconds}s" >&2

# --- small requests, kept alive and a new connection each ------------------------------
export BENCH_ORIGIN="$origin" BENCH_PATH="/small.bin"
declare -A rps p99 cpu errors
to_ms() {  # wrk's "12.34ms", "850.00us", "1.20s" in milliseconds
    awk -v v="$1" 'BEGIN{ if (v ~ /us$/) printf "%.2f", v/1000; else if (v ~ /ms$/) printf "%.2f", v+0; else if (v ~ /s$/) printf "%.2f", v*1000; else print "?" }'
}
run_wrk() {  # $1 target, $2 connections, $3 "keep" or "close"; keeps the best of the rounds
    local target="$1" conns="$2" mode="$3" before=0 after=0
    local key="$target/$conns" out="$work/wrk-$1-$2-$3.txt"
    local args=(-t1 -c"$conns" -d"${seconds}s" --latency)
    [ "$mode" = keep ] || { key="$target/close"; args+=(-H "Connection: close"); }
    if [ "$target" = direct ]; then
        args+=("http://$origin/small.bin")
    else
        before="$(cpu_ticks "${pid[$target]}")"
        args+=(-s "$here/absolute_url.lua" "http://127.0.0.1:${port[$target]}/")
    fi
    timeout $((seconds + 30)) wrk "${args[@]}" >"$out" 2>&1 || true
    local requests this_rps this_cpu="-"
    requests="$(awk '/requests in/ {print $1}' "$out")"
    this_rps="$(awk '/^Requests\/sec/ {printf "%.0f", $2}' "$out")"
    if [ "$target" != direct ]; then
        after="$(cpu_ticks "${pid[$target]}" 2>/dev/null || echo "$before")"
        this_cpu="$(awk -v t="$((after - before))" -v r="${requests:-0}" -v hz="$tick" \
            'BEGIN{ if (r > 0) printf "%.1f", t / hz * 1e6 / r; else print "?" }')"
    fi
    echo "  wrk $target c=$conns $mode: ${this_rps:-0} req/s, CPU $this_cpu us/req" >&2
    # Each figure is the best of the rounds on its own: load from elsewhere only
    # ever makes a figure worse, and its bursts need not hit all figures of one round.
    local this_p99
    this_p99="$(to_ms "$(awk '$1 == "99%" {print $2}' "$out")")"
    if [ -z "${rps[$key]:-}" ] || [ "${this_rps:-0}" -gt "${rps[$key]}" ]; then
        rps[$key]="${this_rps:-0}"
    fi
    lower "${p99[$key]:-}" "$this_p99" && p99[$key]="$this_p99"
    lower "${cpu[$key]:-}" "$this_cpu" && cpu[$key]="$this_cpu"
    # Errors are kept from every round, so that a failing round is never hidden.
    errors[$key]+="$(awk '/Socket errors|Non-2xx/ {sub(/^ +/, ""); printf "%s; ", $0}' "$out")"
}
lower() {  # true when $2 is a figure and $1 is none or a larger one
    [[ "$2" =~ ^[0-9.]+$ ]] || { [ -z "$1" ]; return; }
    [[ "$1" =~ ^[0-9.]+$ ]] || return 0
    awk -v a="$1" -v b="$2" 'BEGIN{exit !(b < a)}'
}
# Rounds interleave the targets, so a burst of load elsewhere hits one round, not one target.
if runs small; then
    phase_start small
    for _ in $(seq "$rounds"); do
        for conns in 1 10 100; do
            for target in direct "${proxies[@]}"; do run_wrk "$target" "$conns" keep; done
        done
    done
    phase_end small
fi
if runs close; then
    phase_start close
    for _ in $(seq "$rounds"); do
        for target in direct "${proxies[@]}"; do run_wrk "$target" 10 close; done
    done
    phase_end close
fi

# --- bulk ---------------------------------------------------------------------------
declare -A bulk
run_bulk() {
    local target="$1" via=() result
    [ "$target" = direct ] || via=(-x "http://127.0.0.1:${port[$target]}")
    result="$(curl -s -m 300 -o /dev/null "${via[@]}" -w '%{size_download} %{speed_download}' \
        "http://$origin/large.bin" || true)"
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
    echo "  curl $target: $this MB/s" >&2
}
# Rounds interleave here too; the best of each target counts.
if runs bulk; then
    phase_start bulk
    for _ in $(seq "$rounds"); do
        for target in direct "${proxies[@]}"; do run_bulk "$target"; done
    done
    phase_end bulk
fi

# --- a slow reader of the large file, all proxies at once ----------------------------
if runs slow; then
    phase_start slow
    slow=()
    for p in "${proxies[@]}"; do
        curl -s -o /dev/null --limit-rate 5M -m "$slow_seconds" -x "http://127.0.0.1:${port[$p]}" \
            "http://$origin/large.bin" &
        slow+=($!)
        pids+=($!)
    done
    for s in "${slow[@]}"; do wait "$s" 2>/dev/null || true; done
    phase_end slow
fi

# --- six requests in one write -----------------------------------------------------
declare -A pipe_line
field() { sed -n "s/.*\b$1=\([^ ]*\).*/\1/p" <<<"$2"; }  # $1 name, $2 a helper's output line
if runs pipeline; then
    phase_start pipeline
    for target in direct "${proxies[@]}"; do
        addr="$origin"
        [ "$target" = direct ] || addr="127.0.0.1:${port[$target]}"
        pipe_line[$target]="$(timeout 240 python3 "$here/odd_clients.py" pipeline \
            --proxy "$addr" --origin "$origin" --repeat 9 --wait 35 || echo "failed")"
        echo "  pipeline $target: ${pipe_line[$target]}" >&2
    done
    phase_end pipeline
fi

# --- a new client while 300 half heads are held ---------------------------------------
declare -A heads_line
if runs heads; then
    phase_start heads
    for target in direct "${proxies[@]}"; do
        addr="$origin"
        [ "$target" = direct ] || addr="127.0.0.1:${port[$target]}"
        for mode in silent trickle; do
            trickle=0
            [ "$mode" = silent ] || trickle=2
            heads_line[$target/$mode]="$(timeout 90 python3 "$here/odd_clients.py" heads \
                --proxy "$addr" --origin "$origin" --count "$heads_count" --trickle "$trickle" \
                --wait 10 || echo "failed")"
            echo "  heads $target $mode: ${heads_line[$target/$mode]}" >&2
            sleep 1  # the held connections are closed; the proxy frees them
        done
    done
    phase_end heads
fi

load_after="$(cut -d' ' -f1-3 /proc/loadavg)"
read -r total_after steal_after < <(cpu_total_steal)
steal_share="$(awk -v s=$((steal_after - steal_before)) -v t=$((total_after - total_before)) \
    'BEGIN{ if (t > 0) printf "%.1f %%", 100 * s / t; else print "-" }')"

# --- report -------------------------------------------------------------------------------
targets=(direct "${proxies[@]}")
v() { local x="${1:-}"; echo "${x:--}"; }  # a figure, or "-" when not measured
row() {  # $1 caption, then one figure per target
    local caption="$1"
    shift
    local line="| $caption |"
    for x in "$@"; do line+=" $(v "$x") |"; done
    echo "$line"
}
pipe_show() {  # "0.0031 s (6/6 on 1 conn)" or "timed-out (1/6 on 1 conn)"
    local line="${pipe_line[$1]:-}"
    [ -n "$line" ] || return 0
    local median answered
    median="$(field median "$line")"
    answered="$(field answered "$line")"
    [ "$median" = timed-out ] || median="$median s"
    echo "${median:-failed} (${answered:-?} on $(field connections "$line") conn)"
}
# "held 300/300 then 300": half heads still open when the request was sent, and after its answer.
heads_show() {  # "0.004 s (200), held 300/300 then 300", "refused after 0.001 s, held ..." or "timed-out, held ..."
    local line="${heads_line[$1]:-}"
    [ -n "$line" ] || return 0
    local answer secs held still
    answer="$(field answer "$line")"
    secs="$(field seconds "$line")"
    held="$(field held "$line")"
    still="$(field still_held "$line")"
    case "$answer" in
        [0-9]*) echo "$secs s ($answer), held $held/$heads_count then $still" ;;
        refused) echo "refused after $secs s, held $held/$heads_count then $still" ;;
        *) echo "${answer:-failed}, held ${held:-?}/$heads_count then ${still:-?}" ;;
    esac
}
{
    echo "Machine: $cpu_model, $(nproc) cores, shared; load average before $load_before, after $load_after; time stolen by the host: $steal_share."
    echo "wrk: 1 thread, ${seconds}s a run, each figure the best of $rounds rounds, 1 KiB file; bulk: 1 GiB file, best of $rounds;" \
        "slow reader: ${slow_seconds}s at 5 MB/s; pipeline: 6 requests (1 KiB to 1 MiB) in one write, median of up to 9 runs;" \
        "heads: $heads_count half heads held, then one request with 10 s to answer. Phases: $phases."
    echo
    header="| measure |"
    rule="|---|"
    for t in "${targets[@]}"; do header+=" $t |"; rule+="---|"; done
    echo "$header"
    echo "$rule"
    for conns in 1 10 100; do
        figs=(); for t in "${targets[@]}"; do figs+=("${rps[$t/$conns]:-}"); done
        row "req/s, $conns conns" "${figs[@]}"
    done
    figs=(); for t in "${targets[@]}"; do figs+=("${rps[$t/close]:-}"); done
    row "req/s, new connection per request (10 conns)" "${figs[@]}"
    for key in 1 10 100 close; do
        figs=(); for t in "${targets[@]}"; do figs+=("${cpu[$t/$key]:-}"); done
        caption="CPU us/req, $key conns"
        [ "$key" != close ] || caption="CPU us/req, new connection per request"
        row "$caption" "${figs[@]}"
    done
    for key in 10 100 close; do
        figs=(); for t in "${targets[@]}"; do figs+=("${p99[$t/$key]:-}"); done
        caption="p99 ms, $key conns"
        [ "$key" != close ] || caption="p99 ms, new connection per request"
        row "$caption" "${figs[@]}"
    done
    figs=(); for t in "${targets[@]}"; do figs+=("${bulk[$t]:-}"); done
    row "bulk MB/s (1 GiB)" "${figs[@]}"
    figs=(); for t in "${targets[@]}"; do figs+=("$(ratio "${bulk[$t]:-}" "${bulk[direct]:-0}")"); done
    row "bulk vs direct" "${figs[@]}"
    for ph in $all_phases; do
        figs=(); for t in "${targets[@]}"; do figs+=("${peak[$t/$ph]:-}"); done
        caption="$ph"
        [ "$ph" != slow ] || caption="slow reader"
        [ "$ph" != close ] || caption="new connection per request"
        row "peak RSS MB, $caption" "${figs[@]}"
    done
    figs=(); for t in "${targets[@]}"; do figs+=("$(pipe_show "$t")"); done
    row "6 pipelined requests: all answered after (median)" "${figs[@]}"
    for mode in silent trickle; do
        figs=(); for t in "${targets[@]}"; do figs+=("$(heads_show "$t/$mode")"); done
        row "new request with $heads_count half heads held ($mode)" "${figs[@]}"
    done
    errs=""
    for key in "${!errors[@]}"; do [ -z "${errors[$key]}" ] || errs+="  $key: ${errors[$key]}"$'\n'; done
    if [ -n "$errs" ]; then
        echo
        echo "wrk errors (read errors from a proxy that closes the connection after each answer"
        echo "without saying so, as tinyproxy does, are wrk reconnecting; those requests still count):"
        echo "$errs"
    fi

    echo
    echo "Targets for ours, against the peers of this run:"
    check() {  # $1 caption, $2 awk condition; "not measured" when a figure in it is missing
        if [[ "$2" == *MISSING* ]]; then echo "  not measured: $1"
        elif awk "BEGIN{exit !($2)}"; then echo "  met:    $1"
        else echo "  MISSED: $1"; fi
    }
    num() { [[ "${1:-}" =~ ^[0-9.]+$ ]] && echo "$1" || echo MISSING; }
    for conns in 10 100; do
        o="${rps[ours/$conns]:-}" pv="${rps[privoxy/$conns]:-}" sq="${rps[squid/$conns]:-}"
        check "req/s at $conns conns >= 1.5x Privoxy's: $(ratio "$o" "$pv") ($o vs $pv)" "$(num "$o") >= 1.5 * $(num "$pv")"
        check "req/s at $conns conns >= 1.3x Squid's: $(ratio "$o" "$sq") ($o vs $sq)" "$(num "$o") >= 1.3 * $(num "$sq")"
    done
    for key in 1 10 100 close; do
        o="${cpu[ours/$key]:-}" pv="${cpu[privoxy/$key]:-}"
        caption="$key conns"
        [ "$key" != close ] || caption="a new connection per request"
        check "CPU per request at $caption <= 0.5x Privoxy's: $(ratio "$o" "$pv") ($o vs $pv us)" "$(num "$o") <= 0.5 * $(num "$pv")"
    done
    o="${p99[ours/100]:-}" sq="${p99[squid/100]:-}"
    check "p99 at 100 conns no worse than Squid's: $(ratio "$o" "$sq") ($o vs $sq ms)" "$(num "$o") <= $(num "$sq")"
    o="${bulk[ours]:-}" d="${bulk[direct]:-}"
    check "bulk >= 0.6x direct: $(ratio "$o" "$d") ($o vs $d MB/s)" "$(num "$o") >= 0.6 * $(num "$d")"
    peaks="" cond=""
    for ph in $all_phases; do
        [ -n "${peak[ours/$ph]:-}" ] || continue
        peaks+="$ph ${peak[ours/$ph]}, "
        cond+="$(num "${peak[ours/$ph]}") < 32 && "
    done
    check "peak RSS < 32 MB in every phase run (${peaks%, })" "${cond:-MISSING && }1"
    for mode in silent trickle; do
        line="${heads_line[ours/$mode]:-}"
        answer="$(field answer "$line")" secs="$(field seconds "$line")"
        cond=MISSING
        [ -z "$line" ] || cond="0"
        [[ "$answer" != 200 || ! "$secs" =~ ^[0-9.]+$ ]] || cond="$secs <= 1"
        check "a new request answered within 1 s with $heads_count $mode half heads held (${answer:-} ${secs:-})" "$cond"
    done
    # "As fast as through Squid": the medians of the runs. A few milliseconds on a
    # loaded machine are scheduling noise, so within 1.2x or 5 ms counts as level.
    o="$(field median "${pipe_line[ours]:-}")" sq="$(field median "${pipe_line[squid]:-}")"
    cond=MISSING
    if [ "$(num "$sq")" != MISSING ] && [ -n "${pipe_line[ours]:-}" ]; then
        o_num="$(num "$o" | sed 's/MISSING/999/')"
        cond="$o_num <= 1.2 * $sq || $o_num <= $sq + 0.005"
    fi
    check "six pipelined requests answered as fast as through Squid (median within 1.2x or 5 ms): $(ratio "$o" "$sq") ($o vs $sq s)" "$cond"
} | tee "/tmp/corvane-proxy-bench-results.md"
