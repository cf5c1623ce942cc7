#!/usr/bin/env python3
"""Writes SipHash-1-3 test vectors for the unicode tests, from a reference written here.

The reference is checked first against the SipHash-2-4 example of the SipHash paper
(Aumasson and Bernstein, 2012, appendix A). Usage: siphash_vectors.py > testdata/unicode/siphash13.txt
"""
import struct

MASK = (1 << 64) - 1


def rotl(x, b):
    return ((x << b) | (x >> (64 - b))) & MASK


def siphash(c, d, k0, k1, msg):
    v = [k0 ^ 0x736F6D6570736575, k1 ^ 0x646F72616E646F6D,
         k0 ^ 0x6C7967656E657261, k1 ^ 0x7465646279746573]

    def rounds(n):
        for _ in range(n):
            v[0] = (v[0] + v[1]) & MASK; v[1] = rotl(v[1], 13); v[1] ^= v[0]; v[0] = rotl(v[0], 32)
            v[2] = (v[2] + v[3]) & MASK; v[3] = rotl(v[3], 16); v[3] ^= v[2]
            v[0] = (v[0] + v[3]) & MASK; v[3] = rotl(v[3], 21); v[3] ^= v[0]
            v[2] = (v[2] + v[1]) & MASK; v[1] = rotl(v[1], 17); v[1] ^= v[2]; v[2] = rotl(v[2], 32)

    whole = len(msg) - len(msg) % 8
    words = [struct.unpack('<Q', msg[i:i + 8])[0] for i in range(0, whole, 8)]
    last = int.from_bytes(msg[whole:], 'little') | ((len(msg) & 0xFF) << 56)
    for m in words + [last]:
        v[3] ^= m
        rounds(c)
        v[0] ^= m
    v[2] ^= 0xFF
    rounds(d)
    return v[0] ^ v[1] ^ v[2] ^ v[3]


def main():
    key = bytes(range(16))
    k0, k1 = struct.unpack('<QQ', key)
    assert siphash(2, 4, k0, k1, bytes(range(15))) == 0xA129CA6149BE45E5, 'reference is wrong'
    print('# SipHash-1-3 vectors: k0 k1 message digest (hex; message bytes, "-" when empty)')
    messages = [bytes(range(n)) for n in range(65)]
    messages += [b'morv', 'Stra\u00dfe \U0001F600'.encode(), bytes([0xFF]), b'a' * 1000]
    for key0, key1 in [(0, 0), (k0, k1)]:
        for m in messages:
            print(f'{key0:016x} {key1:016x} {m.hex() or "-"} {siphash(1, 3, key0, key1, m):016x}')


if __name__ == '__main__':
    main()
