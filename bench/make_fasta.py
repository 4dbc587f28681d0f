#!/usr/bin/env python3
"""Data and checks for bench/run_benchmark.sh.

  make OUT --residues N [--records R] [--line-width W] [--crlf] [--seed S] [--name NAME]
      Writes R records of N residues each (A, C, G, T), W residues a line (default 60). The
      sequence is made of runs of 64 to 1023 consecutive 60-residue lines taken at random places
      of a pool of 65,536 random lines (3.9 Mbp), all drawn from a seeded RNG: the same seed
      gives the same residues whatever the line width and line ending.
  expect INPUT INSERT START END
      Prints "LENGTH SHA256" of the residues that a splice should give: residues 1..START of the
      first record of INPUT, all residues of the first record of INSERT, then residues
      END+1..L of INPUT's first record (positions held to [0, L]).
  digest FASTA
      One line per record: "NAME<TAB>LENGTH<TAB>SHA256<TAB>WRAP<TAB>HEADER", where SHA256 is that of
      the record's residues (line ends left out), WRAP is "60" when every line of the record
      ends in a bare LF and holds 60 residues but the last, which holds 1 to 60, and "other"
      otherwise; HEADER is the header line without '>' and without its line end.
  fetch FASTA FROM TO
      Prints residues FROM..TO (1-based, inclusive) of the first record.
"""

import argparse
import hashlib
import mmap
import random
import sys

POOL_LINES = 1 << 16
LINE = 60
ACGT = bytes(b"ACGT"[i & 3] for i in range(256))


def record_pieces(rng, residues):
    """Yields one record's residues as (start, stop) offsets into the pool: runs of whole pool
    lines, then the rest of under 60 residues."""
    left = residues // LINE
    while left:
        run = min(left, rng.randrange(64, 1024))
        first = rng.randrange(0, POOL_LINES - run + 1)
        yield first * LINE, (first + run) * LINE
        left -= run
    rest = residues % LINE
    if rest:
        first = rng.randrange(0, POOL_LINES) * LINE
        yield first, first + rest


class LineWrapper:
    """Writes residues as lines of `width` residues; finish() ends the record's last line."""

    FLUSH_BYTES = 1 << 20

    def __init__(self, out, width, eol):
        self.out, self.width, self.eol = out, width, eol
        self.pending = bytearray()

    def write(self, residues):
        self.pending += residues
        if len(self.pending) >= self.FLUSH_BYTES:
            self._write_lines(len(self.pending) // self.width * self.width)

    def finish(self):
        self._write_lines(len(self.pending))

    def _write_lines(self, residues):
        if not residues:
            return
        with memoryview(self.pending) as view:
            self.out.write(self.eol.join(
                view[i:i + self.width] for i in range(0, residues, self.width)) + self.eol)
        del self.pending[:residues]


def make(args):
    eol = b"\r\n" if args.crlf else b"\n"
    rng = random.Random(args.seed)
    pool = rng.randbytes(POOL_LINES * LINE).translate(ACGT)
    # At 60 a line, runs of pool lines are copied already wrapped.
    wrapped = memoryview(eol.join(pool[i * LINE:(i + 1) * LINE] for i in range(POOL_LINES)) + eol)
    width = LINE + len(eol)
    with open(args.out, "wb", buffering=8 << 20) as out:
        for number in range(1, args.records + 1):
            out.write(b">%s%d synthetic record %d of %d, %d residues%s" % (
                args.name.encode(), number, number, args.records, args.residues, eol))
            if args.line_width == LINE:
                for start, stop in record_pieces(rng, args.residues):
                    if (stop - start) % LINE == 0:
                        out.write(wrapped[start // LINE * width:stop // LINE * width])
                    else:
                        out.write(pool[start:stop] + eol)
            else:
                wrapper = LineWrapper(out, args.line_width, eol)
                for start, stop in record_pieces(rng, args.residues):
                    wrapper.write(pool[start:stop])
                wrapper.finish()


def records(path):
    """Yields (header line bytes, body bytes) for each record of a FASTA file."""
    with open(path, "rb") as f:
        try:
            data = mmap.mmap(f.fileno(), 0, access=mmap.ACCESS_READ)
        except ValueError:  # an empty file
            return
        with data:
            start = 0 if data[:1] == b">" else data.find(b"\n>")
            if start < 0:
                return
            if start > 0:
                start += 1
            while start < len(data):
                next_start = data.find(b"\n>", start)
                end = len(data) if next_start < 0 else next_start + 1
                header_end = data.find(b"\n", start, end)
                if header_end < 0:
                    header_end = end
                yield data[start:header_end].rstrip(b"\r"), data[header_end + 1:end]
                start = end


def residues_of(body):
    residues = body.replace(b"\n", b"")
    return residues.replace(b"\r", b"") if b"\r" in residues else residues


def first_residues(path):
    for _, body in records(path):
        return residues_of(body)
    sys.exit(f"make_fasta.py: {path} holds no record")


def expect(args):
    sequence = memoryview(first_residues(args.input))
    insert = first_residues(args.insert)
    start = min(max(args.start, 0), len(sequence))
    end = min(max(args.end, 0), len(sequence))
    hasher = hashlib.sha256()
    hasher.update(sequence[:start])
    hasher.update(insert)
    hasher.update(sequence[end:])
    print(start + len(insert) + len(sequence) - end, hasher.hexdigest())


def wrapped_at_60(body):
    if b"\r" in body or not body.endswith(b"\n"):
        return False
    lines = body.count(b"\n")
    residues = len(body) - lines
    if residues == 0:
        return False
    grid = body[LINE::LINE + 1]
    return (len(grid) == residues // LINE and grid.count(b"\n") == len(grid)
            and lines == residues // LINE + (1 if residues % LINE else 0))


def digest(args):
    for header, body in records(args.fasta):
        residues = residues_of(body)
        name = header[1:].split(maxsplit=1)[0] if header[1:].split() else b""
        sys.stdout.write("%s\t%d\t%s\t%s\t%s\n" % (
            name.decode(errors="replace"), len(residues), hashlib.sha256(residues).hexdigest(),
            "60" if wrapped_at_60(body) else "other", header[1:].decode(errors="replace")))


def fetch(args):
    sequence = first_residues(args.fasta)
    if not 1 <= args.first <= args.last <= len(sequence):
        sys.exit(f"make_fasta.py: {args.first}..{args.last} is not within 1..{len(sequence)}")
    sys.stdout.write(sequence[args.first - 1:args.last].decode() + "\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    commands = parser.add_subparsers(dest="command", required=True)
    p = commands.add_parser("make")
    p.add_argument("out")
    p.add_argument("--residues", type=int, required=True)
    p.add_argument("--records", type=int, default=1)
    p.add_argument("--line-width", type=int, default=LINE)
    p.add_argument("--crlf", action="store_true")
    p.add_argument("--seed", type=int, default=1)
    p.add_argument("--name", default="seq")
    p.set_defaults(run=make)
    p = commands.add_parser("expect")
    p.add_argument("input")
    p.add_argument("insert")
    p.add_argument("start", type=int)
    p.add_argument("end", type=int)
    p.set_defaults(run=expect)
    p = commands.add_parser("digest")
    p.add_argument("fasta")
    p.set_defaults(run=digest)
    p = commands.add_parser("fetch")
    p.add_argument("fasta")
    p.add_argument("first", type=int)
    p.add_argument("last", type=int)
    p.set_defaults(run=fetch)
    args = parser.parse_args()
    if args.command == "make" and args.line_width < 1:
        parser.error("--line-width must be at least 1")
    args.run(args)


if __name__ == "__main__":
    main()
