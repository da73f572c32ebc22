#!/bin/bash
# The proxy's screenshots in docs/: the window alone, stopped and running, and
# beside its Requests view after a page load by headless Chromium through it,
# at scale 1, 1.5 and 2 and in a dark palette. Run from the project's folder
# after a build (scripts/build.sh); needs xvfb, openbox, xdotool, imagemagick,
# chromium and python3.
#
#   bash scripts/proxy-screenshots.sh [BUILD_FOLDER]
set -euo pipefail
build=${1:-build}
preview=$build/bin/proxy_window_preview
[[ -x $preview ]] || { echo "no $preview: build the tests first" >&2; exit 2; }
work=$(mktemp -d)
trap 'kill $server 2>/dev/null || true; rm -rf "$work"' EXIT

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
python3 proxy/tests/browser/little_server.py --record "$work/record" --port-file "$work/port" &
server=$!
for _ in $(seq 50); do [[ -s $work/port ]] && break; sleep 0.1; done
site=http://127.0.0.1:$(cat "$work/port")/

# Loads the page through the proxy on port $1 once the window is up. The
# browser's own background requests bypass the proxy and resolve nowhere.
browse_later() {
    (sleep 2; timeout 60 chromium --headless --no-sandbox --disable-gpu --no-first-run \
        --disable-background-networking --disable-component-update --disable-sync \
        --user-data-dir="$work/profile-$1" \
        --host-resolver-rules='MAP * ~NOTFOUND , EXCLUDE 127.0.0.1' \
        --proxy-server="http://127.0.0.1:$1" \
        --proxy-bypass-list='<-loopback>;*.com;*.net;*.org;*.io;*.dev;*.app' \
        --virtual-time-budget=5000 --dump-dom "$site" >/dev/null 2>&1) &
}

shot() {  # OUT SCALE ARGS...
    local out=$1 scale=$2; shift 2
    QT_SCALE_FACTOR=$scale SCREEN=${SCREEN:-1920x1080} bash scripts/screenshot.sh "$out" 7 -- "$preview" "$@"
}

SCREEN=1280x900 shot docs/proxy-window-stopped.png 1
port=$(free_port); SCREEN=1280x900 shot docs/proxy-window-running.png 1 --start "$port"
port=$(free_port); browse_later "$port"; shot docs/proxy-requests.png 1 --start "$port" --requests --select 4
port=$(free_port); browse_later "$port"; shot docs/proxy-requests-dark.png 1 --dark --start "$port" --requests --select 4
port=$(free_port); SCREEN=2560x1600 shot docs/proxy-window-scale2.png 2 --start "$port"
port=$(free_port); SCREEN=1920x1200 shot docs/proxy-window-scale1.5.png 1.5 --start "$port"
