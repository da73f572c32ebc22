#!/usr/bin/env bash
# The file flow against its peers on one mixed 100 MiB corpus, in one run:
# `cryptor --file` encrypt and decrypt, `gpg --batch --symmetric` (default
# compression), `openssl enc -aes-256-cbc -pbkdf2` and `gzip -6`. For each: the
# median wall and CPU time of three runs, MB/s, output size and ratio, and peak
# memory (maximum resident set). Every output is checked to decrypt to the corpus.
#
#   bash bench/cryptor/file_vs_peers.sh [CORPUS]      (run by hand; takes a few minutes)
#
# Uses build/bin/cryptor when it is built with --file; otherwise it builds a
# small driver that makes the same core call (and says so).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
base=${BENCH_DIR:-/tmp/cryptor-bench}
corpus=${1:-$base/corpus.bin}
build=${BUILD_DIR:-$base/build}
runs=${RUNS:-3}
mkdir -p "$base"
[ -f "$corpus" ] || bash "$root/bench/cryptor/make_file_corpus.sh" "$corpus" 100

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DCORVANE_TESTS=OFF >/dev/null
cmake --build "$build" --target cryptor_core -j2 >/dev/null
cryptor=()
if cmake --build "$build" --target cryptor -j2 >/dev/null 2>&1 && "$build/bin/cryptor" --help 2>&1 | grep -q -- --file; then
    cryptor=("$build/bin/cryptor" --file)
    via="cryptor --file"
else
    g++ -std=c++20 -O2 -I "$root/cryptor" "$root/bench/cryptor/file_crypt_driver.cpp" \
        "$build/cryptor/libcryptor_core.a" -o "$build/file_crypt_driver"
    cryptor=("$build/file_crypt_driver")
    via="bench driver (same core call as cryptor --file)"
fi

work=$(mktemp -d "$base/run.XXXXXX")
trap 'rm -rf "$work"' EXIT
export GNUPGHOME="$work/gnupg"
mkdir -m 700 "$GNUPGHOME"
keyfile="$work/key"
printf 'bench passphrase 2719\n' > "$keyfile"
size=$(stat -c %s "$corpus")
cat "$corpus" > /dev/null  # warm the page cache

# measure CMD...: over $runs runs, the median wall seconds ($sec), the median
# CPU seconds, user + system ($cpu: steadier than wall time on a busy machine)
# and the largest peak resident set in KB ($kb).
measure() {
    local times=() cpus=() peaks=() i t u s m
    for ((i = 0; i < runs; i++)); do
        /usr/bin/time -f '%e %U %S %M' -o "$work/time" "$@" > /dev/null 2> "$work/err" \
            || { cat "$work/err" >&2; return 1; }
        read -r t u s m < "$work/time"
        times+=("$t"); peaks+=("$m")
        cpus+=("$(awk -v u="$u" -v s="$s" 'BEGIN { print u + s }')")
    done
    local mid=$(( (runs + 1) / 2 ))
    sec=$(printf '%s\n' "${times[@]}" | sort -g | sed -n "${mid}p")
    cpu=$(printf '%s\n' "${cpus[@]}" | sort -g | sed -n "${mid}p")
    kb=$(printf '%s\n' "${peaks[@]}" | sort -g | tail -1)
}

declare -A enc_s dec_s enc_cpu dec_cpu enc_kb dec_kb out_size
# cryptor: the corpus stays; the output goes to a new name (paths hold no blanks).
if [ "${cryptor[0]}" = "$build/file_crypt_driver" ]; then keyarg=""; else keyarg="--key-file"; fi
export cryptor_cmd="${cryptor[*]}" keyarg corpus work keyfile
c_enc() { rm -f "$work/c.exe"; $cryptor_cmd "$corpus" "$work/c.bin" $keyarg "$keyfile"; }
c_dec() { rm -f "$work/d.bin"; $cryptor_cmd "$work/c.exe" "$work/d.bin" $keyarg "$keyfile"; }
g_enc() { gpg --batch --yes --quiet --pinentry-mode loopback --passphrase-file "$keyfile" --symmetric -o "$work/g.gpg" "$corpus"; }
g_dec() { gpg --batch --yes --quiet --pinentry-mode loopback --passphrase-file "$keyfile" -o "$work/g.out" -d "$work/g.gpg"; }
o_enc() { openssl enc -aes-256-cbc -pbkdf2 -salt -pass "file:$keyfile" -in "$corpus" -out "$work/o.enc"; }
o_dec() { openssl enc -d -aes-256-cbc -pbkdf2 -pass "file:$keyfile" -in "$work/o.enc" -out "$work/o.out"; }
z_enc() { gzip -6 -c "$corpus" > "$work/z.gz"; }
z_dec() { gzip -d -c "$work/z.gz" > "$work/z.out"; }
export -f c_enc c_dec g_enc g_dec o_enc o_dec z_enc z_dec

for tool in c g o z; do
    measure bash -c "${tool}_enc"
    enc_s[$tool]=$sec; enc_cpu[$tool]=$cpu; enc_kb[$tool]=$kb
    measure bash -c "${tool}_dec"
    dec_s[$tool]=$sec; dec_cpu[$tool]=$cpu; dec_kb[$tool]=$kb
done
out_size[c]=$(stat -c %s "$work/c.exe"); cmp "$corpus" "$work/d.bin"
out_size[g]=$(stat -c %s "$work/g.gpg"); cmp "$corpus" "$work/g.out"
out_size[o]=$(stat -c %s "$work/o.enc"); cmp "$corpus" "$work/o.out"
out_size[z]=$(stat -c %s "$work/z.gz"); cmp "$corpus" "$work/z.out"

declare -A names=([c]="cryptor --file" [g]="gpg --symmetric" [o]="openssl aes-256-cbc" [z]="gzip -6")
mb=$(awk -v s="$size" 'BEGIN { printf "%.1f", s / 1e6 }')
echo
echo "Corpus: $corpus, $size bytes ($mb MB); median of $runs runs; cryptor measured via $via"
echo "Machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//'), load $(cut -d' ' -f1-3 /proc/loadavg)"
echo
echo "| tool | encrypt s (cpu s) | encrypt MB/s | decrypt s (cpu s) | decrypt MB/s | output bytes | output/input | peak MB enc | peak MB dec |"
echo "|---|---|---|---|---|---|---|---|---|"
for tool in c g o z; do
    awk -v n="${names[$tool]}" -v es="${enc_s[$tool]}" -v ds="${dec_s[$tool]}" -v ec="${enc_cpu[$tool]}" \
        -v dc="${dec_cpu[$tool]}" -v o="${out_size[$tool]}" -v s="$size" -v ek="${enc_kb[$tool]}" \
        -v dk="${dec_kb[$tool]}" 'BEGIN {
        printf "| %s | %.2f (%.2f) | %.1f | %.2f (%.2f) | %.1f | %d | %.3f | %.0f | %.0f |\n",
            n, es, ec, s / 1e6 / es, ds, dc, s / 1e6 / ds, o, o / s, ek / 1024, dk / 1024 }'
done
echo
awk -v ce="${enc_s[c]}" -v ge="${enc_s[g]}" -v cd="${dec_s[c]}" -v gd="${dec_s[g]}" \
    -v cce="${enc_cpu[c]}" -v gce="${enc_cpu[g]}" -v ccd="${dec_cpu[c]}" -v gcd="${dec_cpu[g]}" \
    -v ek="${enc_kb[c]}" -v dk="${dec_kb[c]}" -v s="$size" 'BEGIN {
    printf "cryptor/gpg encrypt time: %.2f wall, %.2f cpu (target <= 0.6)\n", ce / ge, cce / gce
    printf "cryptor/gpg decrypt time: %.2f wall, %.2f cpu (target <= 1.3)\n", cd / gd, ccd / gcd
    pk = (ek > dk ? ek : dk) * 1024 / s
    printf "cryptor peak memory / file size: %.2f (target <= 2)\n", pk }'
