#!/usr/bin/env bash
# Builds one program and starts it: scripts/run.sh proxy|cryptor|bandwidth [arguments...]
set -euo pipefail
cd "$(dirname "$0")/.."
prog="${1:-}"
case "$prog" in
  proxy|cryptor|bandwidth) shift ;;
  *) echo "usage: $0 proxy|cryptor|bandwidth [arguments...]" >&2; exit 2 ;;
esac
bash scripts/setup.sh
bash scripts/build.sh "$prog"
exec "build/bin/$prog" "$@"
