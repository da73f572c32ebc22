#!/usr/bin/env bash
# Tries the installed programs from PATH, as a user would after
#   apt-get install ./corvane_*.deb
# Each program answers --version; cryptor --text round-trips a text; a
# headless proxy carries one request to a little web server on loopback.
# Needs curl and python3 (installed here when missing). Prints PASS at the end.
set -euo pipefail

need=()
command -v curl >/dev/null || need+=(curl)
command -v python3 >/dev/null || need+=(python3)
if [ ${#need[@]} -gt 0 ]; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${need[@]}" >/dev/null
fi

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

for program in proxy cryptor bandwidth; do
  echo "$(command -v "$program"): $("$program" --version)"
done

text='A letter for the installed cryptor: Grüße, ναι, 好.'
printf '%s\n' "$text" | CORVANE_KEY=installed-key1 cryptor --text > "$work/letter.asc"
head -n 1 "$work/letter.asc"
back=$(CORVANE_KEY=installed-key1 cryptor --text < "$work/letter.asc")
[ "$back" = "$text" ] || { echo "cryptor did not give the text back: $back"; exit 1; }
echo "cryptor --text: round trip ok"

# A free port for each, from the kernel.
free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
web_port=$(free_port)
proxy_port=$(free_port)
mkdir "$work/site"
head -c 200000 /dev/urandom > "$work/site/blob"
(cd "$work/site" && exec python3 -m http.server "$web_port" --bind 127.0.0.1 >/dev/null 2>&1) &
pids+=($!)
proxy --headless --port "$proxy_port" > "$work/proxy.out" 2>&1 &
pids+=($!)
for _ in $(seq 50); do
  curl -s -o /dev/null "http://127.0.0.1:$web_port/" && \
    curl -s -o /dev/null -x "http://127.0.0.1:$proxy_port" "http://127.0.0.1:$web_port/" && break
  sleep 0.2
done
curl -sS -f -x "http://127.0.0.1:$proxy_port" -o "$work/got" "http://127.0.0.1:$web_port/blob"
cmp "$work/site/blob" "$work/got"
echo "proxy --headless --port $proxy_port: a request went through"

if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate /usr/share/applications/corvane-*.desktop
  echo "desktop entries: valid"
fi
echo PASS
