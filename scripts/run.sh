#!/usr/bin/env bash
# Builds one program and starts it: scripts/run.sh proxy|cryptor|bandwidth [arguments...]
set -euo pipefail
cd "$(dirname "$0")/.."
prog="${1:-}"
case "$prog" in
  proxy|cryptor|bandwidth) shift ;;
  *) echo "usage: $0 proxy|cryptor|bandwidth [arguments...]" >&2; exit 2 ;;
esac
# Set-up and build talk on stderr, so that the program's own output (for
# example `cryptor --text`) can be piped or redirected.
bash scripts/setup.sh >&2
bash scripts/build.sh "$prog" >&2
exec "build/bin/$prog" "$@"
