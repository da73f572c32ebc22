#!/usr/bin/env bash
# `cryptor --text` against `gpg --batch --symmetric --armor` on one 10 MB text,
# in one run: encryption, decryption and the whole round trip, median wall
# time of three runs each, MB/s, armoured size, and the cryptor/gpg ratio.
# Both round trips are checked to give back the text.
#
#   bash bench/cryptor/text_vs_gpg.sh          (run by hand; takes about a minute)
#
# Needs the cryptor program (window + command line); gpg comes from Debian's
# gnupg package, installed here when missing.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
base=${BENCH_DIR:-/tmp/cryptor-text-bench}
build=${BUILD_DIR:-$base/build}
runs=${RUNS:-3}
mb_size=${TEXT_MB:-10}
mkdir -p "$base"

command -v gpg >/dev/null || { apt-get update -qq && apt-get install -y -qq gnupg >/dev/null; }

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DCORVANE_TESTS=OFF >/dev/null
cmake --build "$build" --target cryptor -j2 >/dev/null
cryptor="$build/bin/cryptor"

work=$(mktemp -d "$base/run.XXXXXX")
trap 'rm -rf "$work"' EXIT
export GNUPGHOME="$work/gnupg"
mkdir -m 700 "$GNUPGHOME"
keyfile="$work/key"
printf 'bench passphrase 2719\n' > "$keyfile"

# A text of words and line breaks with some non-ASCII letters, no blanks at
# its ends (the text flow trims those), $mb_size MB.
text="$work/text.txt"
python3 - "$text" "$mb_size" <<'PY'
import random, sys
path, mb = sys.argv[1], int(sys.argv[2])
random.seed(2719)
words = ("the quick brown fox jumps over lazy dog encryption message armour key "
         "text line caf\u00e9 na\u00efve \u00fcber stra\u00dfe r\u00e9sum\u00e9 "
         "2719 42 1999").split()
out, size = [], 0
while size < mb * 1000 * 1000:
    line = " ".join(random.choice(words) for _ in range(random.randint(4, 14)))
    out.append(line)
    size += len(line.encode("utf-8")) + 2
open(path, "w", encoding="utf-8", newline="").write("<" + "\r\n".join(out) + ">")
PY
size=$(stat -c %s "$text")
cat "$text" > /dev/null

# measure CMD...: median seconds of $runs runs -> $sec
measure() {
    local times=() i t
    for ((i = 0; i < runs; i++)); do
        /usr/bin/time -f '%e' -o "$work/time" "$@" > /dev/null 2> "$work/err" \
            || { cat "$work/err" >&2; return 1; }
        read -r t < "$work/time"
        times+=("$t")
    done
    sec=$(printf '%s\n' "${times[@]}" | sort -g | sed -n "$(( (runs + 1) / 2 ))p")
}

export cryptor text work keyfile
c_enc() { "$cryptor" --text --key-file "$keyfile" < "$text" > "$work/c.asc"; }
c_dec() { "$cryptor" --text --key-file "$keyfile" < "$work/c.asc" > "$work/c.out"; }
c_both() { c_enc && c_dec; }
g_enc() { gpg --batch --yes --quiet --pinentry-mode loopback --passphrase-file "$keyfile" --symmetric --armor -o "$work/g.asc" "$text"; }
g_dec() { gpg --batch --yes --quiet --pinentry-mode loopback --passphrase-file "$keyfile" -o "$work/g.out" -d "$work/g.asc"; }
g_both() { g_enc && g_dec; }
export -f c_enc c_dec c_both g_enc g_dec g_both

declare -A enc dec both out
for tool in c g; do
    measure bash -c "${tool}_enc"; enc[$tool]=$sec
    measure bash -c "${tool}_dec"; dec[$tool]=$sec
    measure bash -c "${tool}_both"; both[$tool]=$sec
done
cmp "$text" "$work/c.out"
cmp "$text" "$work/g.out"
out[c]=$(stat -c %s "$work/c.asc")
out[g]=$(stat -c %s "$work/g.asc")

declare -A names=([c]="cryptor --text" [g]="gpg --symmetric --armor")
echo
echo "Text: $size bytes ($(awk -v s="$size" 'BEGIN { printf "%.1f", s / 1e6 }') MB); median of $runs runs"
echo "Machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//'), load $(cut -d' ' -f1-3 /proc/loadavg)"
echo
echo "| tool | encrypt s | encrypt MB/s | decrypt s | decrypt MB/s | round trip s | round trip MB/s | armoured bytes | armoured/text |"
echo "|---|---|---|---|---|---|---|---|---|"
for tool in c g; do
    awk -v n="${names[$tool]}" -v e="${enc[$tool]}" -v d="${dec[$tool]}" -v b="${both[$tool]}" \
        -v o="${out[$tool]}" -v s="$size" 'BEGIN {
        printf "| %s | %.2f | %.1f | %.2f | %.1f | %.2f | %.1f | %d | %.3f |\n",
            n, e, s / 1e6 / e, d, s / 1e6 / d, b, s / 1e6 / b, o, o / s }'
done
echo
awk -v c="${both[c]}" -v g="${both[g]}" 'BEGIN {
    printf "round trip time cryptor/gpg: %.2f (target < 1: faster than gpg)\n", c / g }'
