#!/usr/bin/env bash
# Builds the mixed benchmark corpus for the file flow: one file of 100 MiB, half
# text (documentation, headers, scripts, manual pages) and half binaries
# (programs and shared libraries), all taken from files that Debian installs;
# already-compressed files are left out.
# The file lists are sorted and then shuffled with a fixed seed, and the two
# halves interleaved in 1 MiB slices, so one machine always gives the same corpus.
#
#   bash bench/cryptor/make_file_corpus.sh [OUTPUT] [MIB]
set -euo pipefail
out=${1:-/tmp/cryptor-bench/corpus.bin}
mib=${2:-100}
mkdir -p "$(dirname "$out")"

python3 - "$out" "$mib" <<'PY'
import os, random, sys

out, mib = sys.argv[1], int(sys.argv[2])
half = mib * 1024 * 1024 // 2

COMPRESSED = (b'\x1f\x8b', b'BZh', b'\xfd7zXZ', b'\x28\xb5\x2f\xfd', b'PK\x03\x04')

def compressed(p):
    # Already-compressed pieces (gzipped manual pages, archives) would make the
    # corpus unlike ordinary files and switch off some peers' compression.
    try:
        with open(p, 'rb') as f:
            return f.read(6).startswith(COMPRESSED)
    except OSError:
        return True

def files(roots, keep, depth=None):
    found = []
    for root in roots:
        base = root.rstrip('/').count('/')
        for d, subdirs, names in os.walk(root):
            if depth is not None and d.count('/') - base >= depth:
                subdirs[:] = []
            for n in names:
                p = os.path.join(d, n)
                if os.path.isfile(p) and not os.path.islink(p) and keep(p) and not compressed(p):
                    found.append(p)
    found.sort()
    random.Random(2719).shuffle(found)
    return found

text_ext = ('.h', '.hpp', '.py', '.pm', '.txt', '.html', '.md', '.sh', '.xml', '.json', '.css', '.js', '.c')
text = files(['/usr/share/doc', '/usr/include', '/usr/lib/python3', '/usr/share/perl',
              '/usr/share/perl5', '/usr/share/man', '/usr/share/X11', '/usr/share/i18n'],
             lambda p: p.endswith(text_ext) or os.path.basename(p) in ('copyright', 'changelog')
             or '/man/' in p or '/i18n/' in p)
binaries = files(['/usr/bin', '/usr/sbin', '/usr/lib/x86_64-linux-gnu', '/usr/libexec'],
                 lambda p: os.access(p, os.X_OK) or '.so' in os.path.basename(p), depth=2)

def gather(paths, limit):
    parts, size = [], 0
    for p in paths:
        try:
            with open(p, 'rb') as f:
                data = f.read(limit - size)
        except OSError:
            continue
        parts.append(data)
        size += len(data)
        if size >= limit:
            break
    return b''.join(parts)

a, b = gather(text, half), gather(binaries, half)
slice_ = 1 << 20
with open(out, 'wb') as fo:
    for i in range(0, max(len(a), len(b)), slice_):
        fo.write(a[i:i + slice_])
        fo.write(b[i:i + slice_])
print(f'{out}: {os.path.getsize(out)} bytes ({len(a)} text, {len(b)} binary)')
PY
