#!/usr/bin/env bash
# The proxy tried from a real browser: headless Chromium, told to use the
# proxy, loads a page with an image and a script from a little local server,
# then an https page from a little TLS server through a CONNECT tunnel.
# Checks from the servers' side that everything arrived with the initial
# policy applied (no Cookie, Referer or User-Agent; Host kept).
#
# Usage: run_browser_test.sh PATH/TO/proxy
# Everything listens on loopback on ports chosen at run time; every process
# started here is ended on the way out.
set -euo pipefail

proxy_bin="${1:?usage: $0 PATH/TO/proxy}"
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d /tmp/corvane-browser.XXXXXX)"
pids=()
groups=()

cleanup() {
    local status=$?
    for group in "${groups[@]}"; do kill -TERM -- "-$group" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}" "${groups[@]}"; do wait "$pid" 2>/dev/null || true; done
    rm -rf "$work"
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

for tool in chromium python3 openssl; do
    command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/setup.sh installs it)"
done
[ -x "$proxy_bin" ] || fail "no proxy program at $proxy_bin"

# Waits up to $2 seconds for file $1 to exist and not be empty.
wait_for_file() {
    local deadline=$((SECONDS + $2))
    until [ -s "$1" ]; do
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.1
    done
}

# --- the little servers -------------------------------------------------------
openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj "/CN=127.0.0.1" \
    -addext "subjectAltName=IP:127.0.0.1" \
    -keyout "$work/key.pem" -out "$work/cert.pem" >/dev/null 2>&1 || fail "openssl could not make a certificate"

python3 "$here/little_server.py" --record "$work/http.jsonl" --port-file "$work/http.port" \
    >"$work/http.log" 2>&1 &
pids+=($!)
python3 "$here/little_server.py" --record "$work/tls.jsonl" --port-file "$work/tls.port" \
    --cert "$work/cert.pem" --key "$work/key.pem" >"$work/tls.log" 2>&1 &
pids+=($!)
wait_for_file "$work/http.port" 30 || fail "the web server did not start: $(cat "$work/http.log")"
wait_for_file "$work/tls.port" 30 || fail "the TLS server did not start: $(cat "$work/tls.log")"
http_port="$(cat "$work/http.port")"
tls_port="$(cat "$work/tls.port")"
: >"$work/http.jsonl"
: >"$work/tls.jsonl"

# --- the proxy, on a port it picks --------------------------------------------
# CONNECT goes to allowed ports only: the TLS server's is one.
"$proxy_bin" --headless --port 0 --log "$work/proxy.log" --connect-ports "443,$tls_port" \
    >"$work/proxy.out" 2>&1 &
pids+=($!)
deadline=$((SECONDS + 30))
until grep -q 'listening on' "$work/proxy.out" 2>/dev/null; do
    kill -0 "${pids[-1]}" 2>/dev/null || fail "the proxy did not start: $(cat "$work/proxy.out")"
    [ "$SECONDS" -lt "$deadline" ] || fail "the proxy did not say it listens: $(cat "$work/proxy.out")"
    sleep 0.1
done
proxy_port="$(sed -n 's/.*listening on .*:\([0-9][0-9]*\)$/\1/p' "$work/proxy.out" | head -n1)"
[ -n "$proxy_port" ] || fail "cannot read the proxy's port from: $(cat "$work/proxy.out")"
echo "servers: http 127.0.0.1:$http_port, tls 127.0.0.1:$tls_port; proxy 127.0.0.1:$proxy_port"

# --- the browser ----------------------------------------------------------------
# Runs headless Chromium through the proxy on URL $1, the page's DOM to $2.
# Loopback addresses normally bypass a proxy; '<-loopback>' turns that off.
# The browser's own background requests (updates, sign-in) must go nowhere:
# names under the usual top-level domains bypass the proxy, and the browser
# resolves no name at all, so they fail inside it.
run_browser() {
    local url="$1" dom="$2" profile
    profile="$(mktemp -d "$work/profile.XXXXXX")"
    # Its own session, so that the browser's helper processes can be ended together.
    setsid timeout -k 10 180 chromium \
        --headless --no-sandbox --disable-gpu --no-first-run \
        --disable-background-networking --disable-component-update --disable-sync \
        --disable-default-apps --disable-extensions --disable-domain-reliability \
        --no-default-browser-check --metrics-recording-only \
        --user-data-dir="$profile" \
        --disable-client-side-phishing-detection --safebrowsing-disable-auto-update \
        --host-resolver-rules='MAP * ~NOTFOUND , EXCLUDE 127.0.0.1' \
        --proxy-server="http://127.0.0.1:$proxy_port" \
        --proxy-bypass-list='<-loopback>;*.com;*.net;*.org;*.io;*.dev;*.app' \
        --ignore-certificate-errors \
        --virtual-time-budget=10000 \
        --dump-dom "$url" >"$dom" 2>"$dom.err" &
    local group=$!
    groups+=("$group")
    local status=0
    wait "$group" || status=$?
    kill -TERM -- "-$group" 2>/dev/null || true
    if [ "$status" -ne 0 ]; then
        echo "chromium ended with status $status; its last words:" >&2
        tail -n 20 "$dom.err" >&2
        return 1
    fi
}

echo "loading http://127.0.0.1:$http_port/ through the proxy"
run_browser "http://127.0.0.1:$http_port/" "$work/page.html" || fail "the browser could not load the page"
grep -q 'script ran' "$work/page.html" || fail "the page's script did not run: $(cat "$work/page.html")"
grep -q 'data-picture="loaded"' "$work/page.html" || fail "the page's image did not load: $(cat "$work/page.html")"
python3 "$here/check_requests.py" "$work/http.jsonl" "127.0.0.1:$http_port" / /app.js /picture.png ||
    fail "the requests did not reach the server as the policy says"
# The browser did send what the server never saw: the proxy's log has it (values hidden).
grep -qi $'\t    Cookie: ' "$work/proxy.log" || fail "the browser sent no cookie, so its removal proves nothing"
grep -qi $'\t    Referer: ' "$work/proxy.log" || fail "the browser sent no Referer, so its removal proves nothing"

echo "loading https://127.0.0.1:$tls_port/ through the proxy's tunnel"
run_browser "https://127.0.0.1:$tls_port/" "$work/tls.html" || fail "the browser could not load the https page"
grep -q 'TLS-TUNNEL-OK' "$work/tls.html" || fail "the https page did not arrive: $(cat "$work/tls.html")"
grep -q '"path": "/"' "$work/tls.jsonl" || fail "the TLS server saw no request"
grep -q "Host: 127.0.0.1:$tls_port" "$work/proxy.log" || fail "the https page did not come through the proxy"

# The browser must not have used the proxy for anything but our servers.
others="$(grep -a $'^\t\t\t    Host: ' "$work/proxy.log" | grep -v -e "127.0.0.1:$http_port" -e "127.0.0.1:$tls_port" || true)"
[ -z "$others" ] || fail "the browser also sent the proxy elsewhere: $others"

echo "PASS: page, image, script and https page through the proxy"
