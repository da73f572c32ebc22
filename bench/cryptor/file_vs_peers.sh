#!/usr/bin/env bash
# The file flow against its peers, in one run: `cryptor --file` encrypt and
# decrypt, `gpg --batch --symmetric` (default compression), `openssl enc
# -aes-256-cbc -pbkdf2`, `age` (an X25519 identity made for the run) and
# `gzip -6`.
# - On one mixed 100 MiB corpus: for each tool the median wall and CPU time of
#   three runs, MB/s, output size and ratio, and peak memory (maximum resident
#   set).
# - On a 1 GiB file (the corpus repeated): one run of each tool each way, its
#   time and peak memory.
# Every output is checked to decrypt to its input.
#
#   bash bench/cryptor/file_vs_peers.sh [--cryptor BINARY] [CORPUS]
#       (run by hand; takes about ten minutes on a quiet machine)
#   --cryptor BINARY  time this cryptor program instead of building one
#   RUNS=N            runs per figure on the corpus (3)
#   BIG_MIB=N         size of the large file in MiB (1024; 0 leaves it out)
#   RUN_LIMIT=S       seconds after which one run is stopped and the script
#                     fails (900)
#
# Without --cryptor it builds build/bin/cryptor (Release, under BENCH_DIR) when
# that has --file; otherwise a small driver that makes the same core call (and
# says so). The large file and every output live in a temporary folder under
# BENCH_DIR (/tmp/cryptor-bench) that is removed at the end, also on failure.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
base=${BENCH_DIR:-/tmp/cryptor-bench}
runs=${RUNS:-3}
big_mib=${BIG_MIB:-1024}
limit=${RUN_LIMIT:-900}
given=""
while [ $# -gt 0 ]; do
    case $1 in
        --cryptor) given=${2:?--cryptor needs a program}; shift 2 ;;
        --) shift; break ;;
        -*) echo "unknown option $1" >&2; exit 2 ;;
        *) break ;;
    esac
done
corpus=${1:-$base/corpus.bin}
build=${BUILD_DIR:-$base/build}
for tool in gpg openssl age age-keygen gzip; do
    command -v "$tool" > /dev/null || { echo "$tool is not installed" >&2; exit 1; }
done
mkdir -p "$base"
[ -f "$corpus" ] || bash "$root/bench/cryptor/make_file_corpus.sh" "$corpus" 100

if [ -n "$given" ]; then
    [ -x "$given" ] || { echo "$given is not a program" >&2; exit 1; }
    "$given" --help 2>&1 | grep -q -- --file || { echo "$given has no --file" >&2; exit 1; }
    cryptor=("$(cd "$(dirname "$given")" && pwd)/$(basename "$given")" --file)
    via="$given --file"
else
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DCORVANE_TESTS=OFF >/dev/null
    cmake --build "$build" --target cryptor_core -j2 >/dev/null
    if cmake --build "$build" --target cryptor -j2 >/dev/null 2>&1 && "$build/bin/cryptor" --help 2>&1 | grep -q -- --file; then
        cryptor=("$build/bin/cryptor" --file)
        via="cryptor --file (built from $root)"
    else
        g++ -std=c++20 -O2 -I "$root/cryptor" "$root/bench/cryptor/file_crypt_driver.cpp" \
            "$build/cryptor/libcryptor_core.a" -o "$build/file_crypt_driver"
        cryptor=("$build/file_crypt_driver")
        via="bench driver (same core call as cryptor --file)"
    fi
fi

work=$(mktemp -d "$base/run.XXXXXX")
trap 'rm -rf "$work"' EXIT
trap 'exit 130' INT TERM
export GNUPGHOME="$work/gnupg"
mkdir -m 700 "$GNUPGHOME"
keyfile="$work/key"
printf 'bench passphrase 2719\n' > "$keyfile"
age-keygen -o "$work/age.key" 2> /dev/null
age_recipient=$(age-keygen -y "$work/age.key")

# measure CMD...: over $runs runs, the median wall seconds ($sec), the median
# CPU seconds, user + system ($cpu: steadier than wall time on a busy machine)
# and the largest peak resident set in KB ($kb). A run that fails or outlives
# $limit seconds stops the script.
measure() {
    local times=() cpus=() peaks=() i t u s m
    for ((i = 0; i < runs; i++)); do
        /usr/bin/time -f '%e %U %S %M' -o "$work/time" timeout -k 10 "$limit" "$@" > /dev/null 2> "$work/err" \
            || { echo "failed or timed out: $*" >&2; cat "$work/err" >&2; return 1; }
        read -r t u s m < "$work/time"
        times+=("$t"); peaks+=("$m")
        cpus+=("$(awk -v u="$u" -v s="$s" 'BEGIN { print u + s }')")
    done
    local mid=$(( (runs + 1) / 2 ))
    sec=$(printf '%s\n' "${times[@]}" | sort -g | sed -n "${mid}p")
    cpu=$(printf '%s\n' "${cpus[@]}" | sort -g | sed -n "${mid}p")
    kb=$(printf '%s\n' "${peaks[@]}" | sort -g | tail -1)
}

# Each tool's encrypt and decrypt commands read $src and write in $work:
# encrypted to <tool>.enc, decrypted to <tool>.out. cryptor names its outputs
# itself: c.exe, and on decryption the target with the stored extension, which
# is that of the corpus and the large file (.bin). Paths hold no blanks.
if [ "${cryptor[0]}" = "$build/file_crypt_driver" ]; then keyarg=""; else keyarg="--key-file"; fi
export cryptor_cmd="${cryptor[*]}" keyarg work keyfile age_recipient
c_enc() { rm -f "$work/c.exe"; $cryptor_cmd "$src" "$work/c.bin" $keyarg "$keyfile"; }
c_dec() { rm -f "$work/c.dec.bin"; $cryptor_cmd "$work/c.exe" "$work/c.dec.bin" $keyarg "$keyfile"; }
g_enc() { gpg --batch --yes --quiet --pinentry-mode loopback --passphrase-file "$keyfile" --symmetric -o "$work/g.enc" "$src"; }
g_dec() { gpg --batch --yes --quiet --pinentry-mode loopback --passphrase-file "$keyfile" -o "$work/g.out" -d "$work/g.enc"; }
o_enc() { openssl enc -aes-256-cbc -pbkdf2 -salt -pass "file:$keyfile" -in "$src" -out "$work/o.enc"; }
o_dec() { openssl enc -d -aes-256-cbc -pbkdf2 -pass "file:$keyfile" -in "$work/o.enc" -out "$work/o.out"; }
a_enc() { age -r "$age_recipient" -o "$work/a.enc" "$src"; }
a_dec() { age -d -i "$work/age.key" -o "$work/a.out" "$work/a.enc"; }
z_enc() { gzip -6 -c "$src" > "$work/z.enc"; }
z_dec() { gzip -d -c "$work/z.enc" > "$work/z.out"; }
export -f c_enc c_dec g_enc g_dec o_enc o_dec a_enc a_dec z_enc z_dec
encrypted() { if [ "$1" = c ]; then echo "$work/c.exe"; else echo "$work/$1.enc"; fi; }
decrypted() { if [ "$1" = c ]; then echo "$work/c.dec.bin"; else echo "$work/$1.out"; fi; }

tools=(c g o a z)
declare -A names=([c]="cryptor --file" [g]="gpg --symmetric" [o]="openssl aes-256-cbc" [a]="age (X25519)"
    [z]="gzip -6")
declare -A enc_s dec_s enc_cpu dec_cpu enc_kb dec_kb out_size big_enc_s big_dec_s big_enc_kb big_dec_kb

export src="$corpus"
size=$(stat -c %s "$corpus")
cat "$corpus" > /dev/null  # warm the page cache
for tool in "${tools[@]}"; do
    measure bash -c "${tool}_enc"
    enc_s[$tool]=$sec; enc_cpu[$tool]=$cpu; enc_kb[$tool]=$kb
    measure bash -c "${tool}_dec"
    dec_s[$tool]=$sec; dec_cpu[$tool]=$cpu; dec_kb[$tool]=$kb
    out_size[$tool]=$(stat -c %s "$(encrypted "$tool")")
    cmp "$corpus" "$(decrypted "$tool")"
    rm -f "$(encrypted "$tool")" "$(decrypted "$tool")"
done

if [ "$big_mib" -gt 0 ]; then
    big="$work/big.bin"
    # The corpus over and over, cut to size: as compressible as the corpus.
    copies=$(( big_mib * 1024 * 1024 / size + 1 ))
    for ((i = 0; i < copies; i++)); do cat "$corpus"; done | head -c "$((big_mib * 1024 * 1024))" > "$big" || true
    [ "$(stat -c %s "$big")" -eq "$((big_mib * 1024 * 1024))" ] || { echo "could not write $big" >&2; exit 1; }
    export src="$big"
    saved_runs=$runs; runs=1
    for tool in "${tools[@]}"; do
        measure bash -c "${tool}_enc"
        big_enc_s[$tool]=$sec; big_enc_kb[$tool]=$kb
        measure bash -c "${tool}_dec"
        big_dec_s[$tool]=$sec; big_dec_kb[$tool]=$kb
        cmp "$big" "$(decrypted "$tool")"
        rm -f "$(encrypted "$tool")" "$(decrypted "$tool")"
    done
    runs=$saved_runs
    rm -f "$big"
fi

mb=$(awk -v s="$size" 'BEGIN { printf "%.1f", s / 1e6 }')
echo
echo "CPU: $(lscpu | sed -n 's/^Model name: *//p'), $(nproc) cores; load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "cryptor measured via $via"
echo
echo "Corpus: $corpus, $size bytes ($mb MB); median of $runs runs"
echo
echo "| tool | encrypt s (cpu s) | encrypt MB/s | decrypt s (cpu s) | decrypt MB/s | output bytes | output/input | peak MiB enc | peak MiB dec |"
echo "|---|---|---|---|---|---|---|---|---|"
for tool in "${tools[@]}"; do
    awk -v n="${names[$tool]}" -v es="${enc_s[$tool]}" -v ds="${dec_s[$tool]}" -v ec="${enc_cpu[$tool]}" \
        -v dc="${dec_cpu[$tool]}" -v o="${out_size[$tool]}" -v s="$size" -v ek="${enc_kb[$tool]}" \
        -v dk="${dec_kb[$tool]}" 'BEGIN {
        printf "| %s | %.2f (%.2f) | %.1f | %.2f (%.2f) | %.1f | %d | %.3f | %.0f | %.0f |\n",
            n, es, ec, s / 1e6 / es, ds, dc, s / 1e6 / ds, o, o / s, ek / 1024, dk / 1024 }'
done
echo
awk -v ce="${enc_s[c]}" -v ge="${enc_s[g]}" -v cd="${dec_s[c]}" -v gd="${dec_s[g]}" \
    -v cce="${enc_cpu[c]}" -v gce="${enc_cpu[g]}" -v ccd="${dec_cpu[c]}" -v gcd="${dec_cpu[g]}" 'BEGIN {
    printf "cryptor/gpg encrypt time: %.2f wall, %.2f cpu (target <= 0.6)\n", ce / ge, cce / gce
    printf "cryptor/gpg decrypt time: %.2f wall, %.2f cpu (target <= 1.0)\n", cd / gd, ccd / gcd }'

if [ "$big_mib" -gt 0 ]; then
    echo
    echo "Large file: the corpus repeated to $big_mib MiB; one run each way"
    echo
    echo "| tool | encrypt s | peak MiB enc | decrypt s | peak MiB dec |"
    echo "|---|---|---|---|---|"
    for tool in "${tools[@]}"; do
        awk -v n="${names[$tool]}" -v es="${big_enc_s[$tool]}" -v ds="${big_dec_s[$tool]}" \
            -v ek="${big_enc_kb[$tool]}" -v dk="${big_dec_kb[$tool]}" 'BEGIN {
            printf "| %s | %.2f | %.0f | %.2f | %.0f |\n", n, es, ek / 1024, ds, dk / 1024 }'
    done
    echo
    awk -v ek="${big_enc_kb[c]}" -v dk="${big_dec_kb[c]}" 'BEGIN {
        pk = (ek > dk ? ek : dk) / 1024
        printf "cryptor peak memory on the large file: %.0f MiB (target <= 64)\n", pk }'
fi
