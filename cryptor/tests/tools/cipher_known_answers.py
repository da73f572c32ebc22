#!/usr/bin/env python3
"""Independent transcription of the cipher in Python, used to derive the
known-answer rows of test_cipher.cpp. Written step by step from the cipher's
definition, apart from the C++ code, so that a shared misreading would have to be made twice.

Usage: python3 cipher_known_answers.py
"""


def cipher_init(key: bytes, pcc: bytes):
    m, q = len(key), len(pcc)
    p1 = list(range(463))
    s = 0
    for i in range(463):
        s = (s + p1[i] + key[i % m]) % 463
        p1[i], p1[s] = p1[s], p1[i]
    mix_a = [0] * 17
    for i in range(463):
        mix_a[i % 17] ^= p1[i] % 256
    p2 = list(range(251))
    for i in range(251):
        s = (s + p2[i] + mix_a[i % 17]) % 251
        p2[i], p2[s] = p2[s], p2[i]
    mix_b = [0] * 23
    for i in range(251):
        mix_b[i % 23] ^= p2[i] % 256
    if q:
        for i in range(23):
            mix_b[i] ^= pcc[i % q]
    p3 = list(range(181))
    for i in range(181):
        s = (s + p3[i] + mix_b[i % 23]) % 181
        p3[i], p3[s] = p3[s], p3[i]
    return {"P": [p1, p2, p3], "i": [0, 0, 0], "j": [0, 0, 0], "fb": 0}


def next_key_byte(st):
    out = []
    drive = st["fb"]
    for g, n in enumerate((463, 251, 181)):
        p = st["P"][g]
        st["i"][g] = (st["i"][g] + 1) % n
        i = st["i"][g]
        st["j"][g] = (st["j"][g] + p[i] + drive) % n
        j = st["j"][g]
        p[i], p[j] = p[j], p[i]
        v = p[(p[i] + p[j]) % n]
        if g == 0:
            v %= 256
        out.append(v)
        drive = v
    return sum(out) % 256


def encrypt(key: bytes, pcc: bytes, data: bytes) -> bytes:
    st = cipher_init(key, pcc)
    res = bytearray()
    for b in data:
        c = b ^ next_key_byte(st)
        st["fb"] = c
        res.append(c)
    return bytes(res)


ROWS = [
    (b"abcde", b"", bytes(16)),
    (b"qt2719", b"", b"Hello, world!"),
    (b"qt2719", b"pcc", b"Hello, world!"),
    (bytes([0xE4, 0xF6, 0xFC, 0x80, 0x41]), bytes(range(1, 30)), bytes(range(256))[::17]),
]

if __name__ == "__main__":
    for key, pcc, data in ROWS:
        st = cipher_init(key, pcc)
        print("key", key.hex(), "pcc", pcc.hex())
        print("  P1[0..7]", st["P"][0][:8], "P2[0..7]", st["P"][1][:8], "P3[0..7]", st["P"][2][:8])
        print("  plain ", data.hex())
        print("  cipher", encrypt(key, pcc, data).hex())
