#!/usr/bin/python3
"""A second reader of the trace blocks of a current project file that holds
free reads only (no vector records, no reference, no contigs): decodes each
block's range-coded samples and checks them against the block's CRC with
zlib.crc32 (the stored value is the complement of the standard CRC-32).

Prints, per read, "crc ok" or "crc bad", then one line per channel: the letter
and the samples. Usage: read_trace_blocks.py FILE
"""
import struct
import sys
import zlib


class Reader:
    def __init__(self, data):
        self.data, self.pos = data, 0

    def take(self, n):
        b = self.data[self.pos:self.pos + n]
        if len(b) != n:
            raise ValueError("short file")
        self.pos += n
        return b

    def i32(self):
        return struct.unpack("<i", self.take(4))[0]

    def u32(self):
        return struct.unpack("<I", self.take(4))[0]

    def u8(self):
        return self.take(1)[0]


def skip_trace_sequence(r):
    n = r.u32()
    r.take(n)
    r.u8()  # circular
    r.i32()  # molecule
    if r.u8():
        r.take(n)
    r.take(4 * n + 9)  # peaks, two trims, reserved byte


class RangeDecoder:
    def __init__(self, coded):
        self.coded = coded
        self.code = int.from_bytes(coded[1:5], "big")
        self.range = 0xFFFFFFFF
        self.pos = 5

    def normalise(self):
        if self.range < (1 << 24):
            self.range = (self.range << 8) & 0xFFFFFFFF
            byte = self.coded[self.pos] if self.pos < len(self.coded) else 0
            self.pos += 1
            self.code = ((self.code << 8) | byte) & 0xFFFFFFFF

    def bit(self, probs, i):
        self.normalise()
        p = probs[i]
        bound = (self.range >> 11) * p
        if self.code < bound:
            self.range = bound
            probs[i] = p + ((2048 - p) >> 5)
            return 0
        self.code -= bound
        self.range -= bound
        probs[i] = p - (p >> 5)
        return 1

    def direct(self):
        self.normalise()
        self.range >>= 1
        if self.code >= self.range:
            self.code -= self.range
            return 1
        return 0


def decode(coded, channels, points, n):
    dec = RangeDecoder(coded)
    escape = [1024]
    tree = [1024] * 256
    out = []
    for _ in range(channels):
        diffs = []
        for _ in range(points):
            if dec.bit(escape, 0) == 0:
                m = 1
                for _ in range(8):
                    m = 2 * m + dec.bit(tree, m)
                diffs.append((m - 256) - 128)
            else:
                sign = dec.direct()
                mag = 0
                for _ in range(n):
                    mag = 2 * mag + dec.direct()
                diffs.append(mag if sign else -mag)
        total = value = 0
        samples = []
        for d in diffs:
            total = (total + d) & 0xFFFFFFFF
            value = (value + total) & 0xFFFFFFFF
            samples.append(value - (1 << 32) if value & 0x80000000 else value)
        out.append(samples)
    return out


def main():
    r = Reader(open(sys.argv[1], "rb").read())
    assert r.take(4) == b"spj1"
    r.take(2)
    assert r.i32() == 0 and r.u8() == 0, "vector records or a reference"
    r.take(2 + 8 + 1 + 8 + 4 + 20)  # the settings
    for _ in range(r.i32()):
        for _ in range(3):
            skip_trace_sequence(r)
        channels, points = r.i32(), r.i32()
        r.take(16)
        letters = r.take(channels).decode()
        if points:
            n = r.u8()
            size, crc = r.u32(), r.u32()
            samples = decode(r.take(size), channels, points, n)
            raw = b"".join(struct.pack("<i", s) for ch in samples for s in ch)
            print("crc ok" if crc == (~zlib.crc32(raw)) & 0xFFFFFFFF else "crc bad")
            for letter, ch in zip(letters, samples):
                print(letter, " ".join(map(str, ch)))
        r.take(4 + 4 + 1 + 4 + 4 + 1 + 1)
        r.take(2 * r.u32())
        r.take(2 * r.u32())


main()
