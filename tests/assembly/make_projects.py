#!/usr/bin/python3
"""Writes one project file for each layout change of the ".gpj" format, and
beside it what seqdump must print for it.

Written from the format's section tables with struct, independently of the
program's reader and writer. Usage: make_projects.py OUTDIR [TESTDATA]
"""
import os
import struct
import subprocess
import sys

OUT = sys.argv[1]
TESTDATA = sys.argv[2] if len(sys.argv) > 2 else os.path.join(os.path.dirname(__file__), "../data")

VERSIONS = [0x0100, 0x0108, 0x0113, 0x011E, 0x013B, 0x0146, 0x0162, 0x0163, 0x0200, 0x0209, 0x020E, 0x020F]


def i32(v):
    return struct.pack("<i", v)


def u32(v):
    return struct.pack("<I", v)


def u8(v):
    return struct.pack("<B", v)


class Stretch:
    """A stretch of bases with qualities and peaks (peaks None: none stored)."""

    def __init__(self, bases, quals=None, peaks=None, trims=(-1, -1)):
        self.bases = bases
        self.quals = quals if quals is not None else [0] * len(bases)
        self.peaks = peaks if peaks is not None else [10 * i + 5 for i in range(len(bases))]
        self.trims = trims


class Read:
    def __init__(self, name, path, aligned, clip=None, right=None, offset=0, order=-1, reversed_=0, reference=0,
                 short=0, v5=-1, v3=-1, traces=None, time=0):
        self.name, self.path = name, path
        self.aligned = aligned
        self.clip = clip or Stretch("")  # the stored left clip; in old files the one clip part
        self.right = right or Stretch("")
        self.offset, self.order = offset, order
        self.reversed, self.reference, self.short = reversed_, reference, short
        self.v5, self.v3 = v5, v3
        self.traces = traces  # None, or (channels, points, strengths, letters, raw stream bytes, samples)
        self.time = time
        self.prev = self.next = -1
        self.number = -1
        self.contig_name = ""
        self.consensus = None  # (Stretch, states) on the record heading an old contig


def nuc_record(part, v):
    b = u32(len(part.bases)) + part.bases.encode("latin-1") + u8(0)
    if v > 0x13B:
        has = any(q > 1 for q in part.quals)
        b += i32(1) + u8(1 if has else 0)
        if has:
            b += bytes(part.quals)
    return b


def trace_record(part, v):
    b = nuc_record(part, v)
    if v > 0x13B:
        b += b"".join(i32(p) for p in part.peaks)
    else:
        for p, q in zip(part.peaks, part.quals):
            b += i32(p) + u8(q if v >= 0x11F else 0) + b"\0\0\0"
    b += i32(part.trims[0]) + i32(part.trims[1])
    if v >= 0x11F:
        b += u8(0)
    return b


def traces_record(r):
    if r.traces is None:
        return i32(0) + i32(0) + i32(0) * 4
    channels, points, strengths, letters, stream, _ = r.traces
    return i32(channels) + i32(points) + b"".join(i32(s) for s in strengths) + letters.encode() + stream


def utf16(s):
    return u32(len(s.encode("utf-16-le")) // 2) + s.encode("utf-16-le")


def old_string(s, width):
    data = s.encode("utf-8")
    return len(data).to_bytes(width, "little") + data


def member_record(r, v):
    b = b""
    if v < 0x163:
        b += i32(r.prev) + i32(r.next)
    if v >= 0x114:
        b += trace_record(r.aligned, v) + trace_record(r.clip, v)
        if v >= 0x163:
            b += trace_record(r.right, v)
        b += traces_record(r)
        if v < 0x163:
            b += i32(r.number)
        b += i32(r.v5) + i32(r.v3)
    else:
        b += nuc_record(r.aligned, v) + nuc_record(r.clip, v) + i32(r.aligned.trims[0]) + i32(r.aligned.trims[1])
    b += u8(r.reversed)
    if v < 0x163:
        b += b"\0" * 3
    b += i32(r.offset)
    if v < 0x163:
        b += b"\0" * 8
    if v >= 0x20A:
        b += i32(r.order)
    if v < 0x163:
        b += struct.pack("<Q", r.time)
    if v >= 0x108:
        b += u8(r.reference)
    if v >= 0x147:
        b += u8(r.short)
    if v >= 0x163:
        b += utf16(r.name) + utf16(r.path)
    else:
        b += old_string(r.name, 1) + old_string(r.path, 2)
    if 0x11E <= v < 0x163:
        b += old_string(r.contig_name, 1)
    if v < 0x163:
        if r.consensus:
            part, states = r.consensus
            b += u8(1) + nuc_record(part, v) + bytes(states)
        else:
            b += u8(0)
    return b


# ------------------------------------------------------------------ expected output

def shown(bases):
    return bases.replace(" ", ".") if bases else "-"


def numbers(values):
    return " ".join(str(int(x)) for x in values) if values else "-"


def expected_part(prefix, bases, quals, peaks):
    return ["%s\t%s" % (prefix, shown(bases)), "qualities\t%s" % numbers(quals), "peaks\t%s" % numbers(peaks)]


def loaded_parts(r, v):
    """The three parts as the reader leaves them: (bases, quals, peaks) each, and the aligned trims."""
    def q(part):
        if v >= 0x13C or (v >= 0x11F and v >= 0x114):
            return list(part.quals)
        return [0] * len(part.bases)

    def p(part):
        return list(part.peaks) if v >= 0x114 else [-1] * len(part.bases)

    a = (r.aligned.bases, q(r.aligned), p(r.aligned))
    c = (r.clip.bases, q(r.clip), p(r.clip))
    n = len(a[0])
    left, right = r.aligned.trims
    if v >= 0x163:
        rr = (r.right.bases, q(r.right), p(r.right))
        return a, c, rr, (left, right)
    # One stored clip, split where the aligned part's left trim says.
    if left < 0 or left > n:
        left = -1
    if right < 0 or right > n:
        right = -1
    if left >= 0 and right >= 0 and left > right:
        left, right = right, left
    t, m = left, len(c[0])
    empty = ("", [], [])
    if t <= 0 and m > 0:
        c, rr = empty, c
    elif 0 < t < m:
        c, rr = (c[0][:t], c[1][:t], c[2][:t]), (c[0][t:], c[1][t:], c[2][t:])
    else:
        rr = empty
    return a, c, rr, (0, n)


def short_flag(r, v):
    if v >= 0x147:
        return r.short
    p = r.path.lower()
    return int(len(r.path) > 4 and (p.endswith(".sff") or p.endswith(".fastq")))


def expected_member(r, v, order):
    a, c, rr, trims = loaded_parts(r, v)
    lines = ["read\t%s" % r.name, "path\t%s" % r.path]
    lines += expected_part("aligned", *a)
    lines.append("trims\t%d %d" % trims)
    lines += expected_part("leftclip", *c)
    lines += expected_part("rightclip", *rr)
    v5, v3 = (r.v5, r.v3) if v >= 0x114 else (-1, -1)
    ref = r.reference if v >= 0x108 else 0
    lines.append("member\t%s" % numbers([r.offset, order, r.reversed, ref, short_flag(r, v), v5, v3]))
    if r.traces is None or v < 0x114:
        lines.append("traces\t0 0 0 0 0 0 -")
    else:
        channels, points, strengths, letters, _, samples = r.traces
        lines.append("traces\t%s %s" % (numbers([channels, points] + list(strengths)), letters))
        for k in range(channels):
            lines.append("channel\t%s %s" % (letters[k], " ".join(str(s) for s in samples[k])))
    return lines


# ------------------------------------------------------------------ the fixture

def chad100_block():
    """The older Huffman-coded traces: a stretch of a real trace kept with the fuzz seeds,
    and its samples as io_lib's trace_dump prints them."""
    seed = os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../fuzz/seeds/trace_block_old/chad100-0.bin")
    data = open(seed, "rb").read()
    channels, points = struct.unpack_from("<ii", data, 0)
    strengths = struct.unpack_from("<4i", data, 8)
    letters = data[24:24 + channels].decode()
    stream = data[24 + channels:]
    dump = subprocess.run(["trace_dump", os.path.join(TESTDATA, "scf/chad100.scf")], capture_output=True,
                          text=True, check=True).stdout.splitlines()
    samples = {}
    current = None
    for line in dump:
        if line.startswith("[") and line.endswith("_Trace]"):
            current = line[1]
            samples[current] = []
        elif line.startswith("["):
            current = None
        elif current and line.strip():
            samples[current].append(int(line.split()[0]))
    return (channels, points, strengths, letters, stream, [samples[ch][:points] for ch in letters])


def project(v, huffman=None):
    qa = [20 + i % 30 for i in range(12)]
    reference = Read("ref", "/data/ref.gb", Stretch("ACGTACGTACGTAC", [0] * 14), reference=1, v5=-1, v3=-1,
                     time=0x01D9ABCDEF012345)
    free1 = Read("free one", "/data/run/A01_F.ab1", Stretch("GATTACAGATTA", qa, trims=(2, 10)),
                 clip=Stretch("TTGCA", [30] * 5, trims=(-1, -1)), right=Stretch("NNAC", [5, 6, 7, 8]), v5=7, v3=8,
                 reversed_=1)
    free2 = Read("second.fastq", "/data/reads/SECOND.FASTQ", Stretch("CCCCGGGG", [40] * 8), short=1)
    if huffman:
        free2.traces = huffman
    # Gaps only where the layout stores peaks: the oldest reader interpolates
    # the peaks of gaps it finds without any.
    gap = " " if v >= 0x114 else "A"
    m1 = Read("m1", "/data/m1.scf", Stretch("ACGTAC%sGTAC" % gap, [30] * 11, peaks=[12 * i + 3 for i in range(11)]),
              offset=0, order=1)
    m2 = Read("m2", "/data/m2.ztr", Stretch("AC%sGTACGGA" % gap, [35] * 10, peaks=[9 * i + 4 for i in range(10)]),
              offset=4, order=0)
    consensus = Stretch("ACGTAC%sGTACGGA" % gap, [50] * 14)
    states = [1] * 14
    return reference, [free1, free2], [m1, m2], consensus, states


def write_fixture(v, name, huffman=None, scores=(20, 40)):
    reference, free, members, consensus, states = project(v, huffman)
    vectors = [(7, "pUC19 5'", "GTAAAACGACGGCCAGT", 1, 0, 0), (8, "adapter", "ACACTCTTTCCCTACACGAC", 1, 1, 2)]
    A, B = scores
    settings = dict(trimVector=0, trimFixed=1, trim5=-5, trim3=4, trimByQuality=0, trimWindow=500, trimQuality=1,
                    minOverlap=3, match=70, mismatch=-300, gapOpen=-5, gapExtension=-1, margin=-7)
    naming = 1 if v >= 0x200 else 0
    # Old layouts: the one clip part and the left trim that splits it.
    for r in free:
        if v < 0x163 and r.right.bases:
            r.clip = Stretch(r.clip.bases + r.right.bases, r.clip.quals + r.right.quals, r.clip.peaks + r.right.peaks)
            r.aligned.trims = (len(r.clip.bases) - len(r.right.bases), r.aligned.trims[1])
            r.right = Stretch("")
    body = b"spj1" + struct.pack("<H", v)
    if v >= 0x200:
        body += i32(len(vectors))
        for vid, desc, bases, en, ad, loc in vectors:
            body += i32(vid) + utf16(desc) + nuc_record(Stretch(bases), v) + u8(en) + u8(ad) + i32(loc)
    reads = list(free) + list(members)
    if v < 0x163:
        # Old body: every read in one list; the contig's reads are linked by index.
        base = len(free)
        for k, m in enumerate(members):
            m.prev = base + k - 1 if k > 0 else -1
            m.next = base + k + 1 if k + 1 < len(members) else -1
        members[0].number = 4
        members[0].contig_name = "old name" if v >= 0x11E else ""
        members[0].consensus = (consensus, states)
        body += i32(len(reads))
    if v >= 0x108:
        body += u8(1) + member_record(reference, v)
        if v >= 0x163:
            body += struct.pack("<Q", reference.time)
        s = settings
        body += u8(s["trimVector"]) + u8(s["trimFixed"]) + i32(s["trim5"]) + i32(s["trim3"])
        if v >= 0x163:
            body += u8(s["trimByQuality"]) + i32(s["trimWindow"]) + i32(s["trimQuality"])
        body += i32(s["minOverlap"])
        if v >= 0x163:
            body += i32(s["match"]) + i32(s["mismatch"]) + i32(s["gapOpen"]) + i32(s["gapExtension"]) + i32(s["margin"])
        else:
            body += i32(A) + i32(B)
    if v >= 0x163:
        body += i32(len(free)) + b"".join(member_record(r, v) for r in free)
        body += i32(1)
        body += i32(4) + utf16("named" if v >= 0x200 else "")
        if v >= 0x20F:
            body += i32(99)  # beyond the consensus: read back as its length + 1
        body += u8(1) + nuc_record(consensus, v) + bytes(states)
        body += i32(len(members)) + b"".join(member_record(m, v) for m in members)
    else:
        body += b"".join(member_record(r, v) for r in reads)
    if v >= 0x200:
        body += i32(naming)
    with open(os.path.join(OUT, name + ".gpj"), "wb") as f:
        f.write(body)

    # What the reader makes of it.
    lines = []
    if v < 0x108:
        sv = [1, 0, 70, 500, 1, 10, 15, 40, 18, -99, -50, -100, -1]
    elif v < 0x163:
        match = max(1, min(50, int(((B >> 2) + 100) * (100 - A) / 200)))
        mismatch = max(-200, min(-10, int((-100 - B) / 2)))
        s = settings
        sv = [s["trimVector"], s["trimFixed"], max(s["trim5"], 0), max(s["trim3"], 10), 1, 10, 15,
              max(s["minOverlap"], 10), match, mismatch, -50, -50, -1]
    else:
        s = settings
        sv = [s["trimVector"], s["trimFixed"], max(s["trim5"], 0), max(s["trim3"], 10), s["trimByQuality"],
              max(1, min(100, s["trimWindow"])), max(2, min(60, s["trimQuality"])), max(s["minOverlap"], 10),
              max(1, min(50, s["match"])), max(-200, min(-10, s["mismatch"])), max(-100, min(-10, s["gapOpen"])),
              max(-200, min(-5, s["gapExtension"])), max(-1, s["margin"])]
    lines.append("settings\t%s" % numbers(sv + [naming]))
    if v >= 0x200:
        for vid, desc, bases, en, ad, loc in vectors:
            lines.append("vector\t%d %d %d %d %s %s" % (vid, en, ad, loc, bases, desc))
    if v >= 0x108:
        lines.append("reference\t%d" % reference.time)
        lines += expected_member(reference, v, -1)
    lines.append("free\t%d" % len(free))
    for r in free:
        lines += expected_member(r, v, r.order if v >= 0x20A else -1)
    lines.append("contigs\t1")
    origin = min(99, len(consensus.bases) + 1) if v >= 0x20F else 0
    cname = "named" if v >= 0x200 else ("old name" if 0x11E <= v < 0x163 else "")
    # Records before 0x0114 hold no contig number: the reader numbers the contig.
    number = 4 if v >= 0x114 else 1
    lines.append("contig\t%d %d %d %s" % (number, origin, 1 if v >= 0x163 else 0, cname))
    lines.append("name\t%s" % (cname if cname else "Contig%d" % number))
    lines.append("consensus\t%s" % shown(consensus.bases))
    q = consensus.quals if v > 0x13B else [0] * len(consensus.bases)
    lines.append("qualities\t%s" % numbers(q))
    lines.append("states\t%s" % "".join(str(s) for s in states))
    lines.append("members\t%d" % len(members))
    for k, m in enumerate(members):
        lines += expected_member(m, v, m.order if v >= 0x20A else k)
    with open(os.path.join(OUT, name + ".expected"), "w") as f:
        f.write("\n".join(lines) + "\n")


def write_bad_links():
    """Old-layout files whose contig links cannot be a chain: each must be refused."""
    cases = {
        "cycle": [(1, 1), (0, 0)],          # two reads pointing at each other, no head
        "out-of-range": [(-1, 5), (0, -1)],
        "one-way": [(-1, 1), (-1, -1)],     # the head names a next read that does not name it back
        "self": [(-1, 0), (0, -1)],
        "two-heads": [(-1, 2), (-1, 2), (0, -1)],
        "good": [(-1, 1), (0, -1)],           # the same writer's sound file, which must load
    }
    for name, links in cases.items():
        v = 0x0100
        body = b"spj1" + struct.pack("<H", v) + i32(len(links))
        for k, (prev, nxt) in enumerate(links):
            r = Read("r%d" % k, "/x/r%d.ab1" % k, Stretch("ACGTACGT"))
            r.prev, r.next = prev, nxt
            if prev < 0 and nxt >= 0:
                r.consensus = (Stretch("ACGTACGTACGT"), [1] * 12)
            r.offset = 0 if prev < 0 else 2
            body += member_record(r, v)
        with open(os.path.join(OUT, ("%s-links.gpj" if name == "good" else "bad-links-%s.gpj") % name), "wb") as f:
            f.write(body)


def main():
    os.makedirs(OUT, exist_ok=True)
    for v in VERSIONS:
        write_fixture(v, "v%04X" % v)
    write_fixture(0x0146, "v0146-huffman", chad100_block())
    # The older two scores far from the usual: both converted values clamp.
    write_fixture(0x0162, "v0162-scores", scores=(0, 400))
    write_bad_links()


main()
