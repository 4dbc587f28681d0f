#!/usr/bin/env python3
"""Data and checks for the benchmarks in bench/.

  make OUT --residues N [--records R] [--line-width W] [--crlf] [--seed S] [--name NAME]
       [--unique]
      Writes R records of N residues each (A, C, G, T), W residues a line (default 60). The
      sequence is made of runs of 64 to 1023 consecutive 60-residue lines taken at random places
      of a pool of 65,536 random lines (3.9 Mbp), all drawn from a seeded RNG: the same seed
      gives the same residues whatever the line width and line ending. With --unique, every
      residue is drawn on its own instead (60 a line, LF): a stretch of a few dozen residues
      stands once, as the homology arms of an edit must.
  genome OUT --residues N [--seed S]
      Writes 25 records shaped like a human genome, 60 residues a line, LF: chr1..chr22, chrX and
      chrY in the proportions of GRCh38's, scaled so that with chrM (16,569 residues, as in
      GRCh38) they hold N residues in all. Residues are drawn as by make.
  edits GENOME INSERTS --edits N --table TSV --vcf VCF [--seed S]
      Writes a table of N edits for fasplice --batch, spread over every record of GENOME (by
      its .fai, which must exist) in proportion to length, at least one a record: insertions,
      deletions and replacements in equal shares, a third of the inserts on the minus strand,
      each insert a record of INSERTS. One edit starts at residue 0 and one ends at the end of
      the last record. Also writes the same edits as a VCF for bcftools consensus: REF is the
      residue before the edit and the removed residues, ALT that residue and the insert
      (reverse-complemented on the minus strand); an edit at 0 is anchored on the residue after.
  variants GENOME --count N --vcf VCF [--seed S]
      Writes a VCF of N variants of a strain or sample, spread over every record of GENOME (by its
      .fai, which must exist) in proportion to length: 80 % SNVs, 10 % insertions and 10 %
      deletions of 1 to 20 residues, in VCF form (an indel's REF and ALT share their first
      residue), sorted, no two overlapping, FILTER PASS.
  expect INPUT INSERT START END [--record NAME]
      Prints "LENGTH SHA256" of the residues that a splice should give: residues 1..START of the
      first record of INPUT (or of record NAME), all residues of the first record of INSERT, then
      residues END+1..L of the same record of INPUT (positions held to [0, L]).
  digest FASTA
      One line per record: "NAME<TAB>LENGTH<TAB>SHA256<TAB>WRAP<TAB>HEADER", where SHA256 is that of
      the record's residues (line ends left out), WRAP is "60" when every line of the record
      ends in a bare LF and holds 60 residues but the last, which holds 1 to 60, and "other"
      otherwise; HEADER is the header line without '>' and without its line end.
  fetch FASTA FROM TO
      Prints residues FROM..TO (1-based, inclusive) of the first record.
  gtf OUT (--bytes N --records R | --fai FAI)
      Writes a sorted GTF of GENCODE-like genes, one every 20 kbp, each a gene, a transcript,
      four exons, four CDS, two UTRs and the start and stop codons (14 lines): about N bytes on
      R records chr1..chrR (then prints the length that chr1 needs), or over every record of a
      .fai as long as its length allows.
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


class RecordWriter:
    """Writes records whose residues are drawn from one seeded pool of random lines."""

    def __init__(self, out, seed, line_width=LINE, crlf=False):
        self.out, self.line_width = out, line_width
        self.eol = b"\r\n" if crlf else b"\n"
        self.rng = random.Random(seed)
        self.pool = self.rng.randbytes(POOL_LINES * LINE).translate(ACGT)
        # At 60 a line, runs of pool lines are copied already wrapped.
        self.wrapped = memoryview(self.eol.join(
            self.pool[i * LINE:(i + 1) * LINE] for i in range(POOL_LINES)) + self.eol)

    def write(self, header, residues):
        out, eol, pool = self.out, self.eol, self.pool
        out.write(b">%s%s" % (header, eol))
        if self.line_width == LINE:
            width = LINE + len(eol)
            for start, stop in record_pieces(self.rng, residues):
                if (stop - start) % LINE == 0:
                    out.write(self.wrapped[start // LINE * width:stop // LINE * width])
                else:
                    out.write(pool[start:stop] + eol)
        else:
            wrapper = LineWrapper(out, self.line_width, eol)
            for start, stop in record_pieces(self.rng, residues):
                wrapper.write(pool[start:stop])
            wrapper.finish()


def make_unique(args):
    rng = random.Random(args.seed)
    lines_at_once = 1 << 16
    with open(args.out, "wb", buffering=8 << 20) as out:
        for number in range(1, args.records + 1):
            out.write(b">%s%d synthetic record %d of %d, %d residues\n" % (
                args.name.encode(), number, number, args.records, args.residues))
            left = args.residues
            while left > 0:
                residues = rng.randbytes(min(left, lines_at_once * LINE)).translate(ACGT)
                out.write(b"\n".join(residues[i:i + LINE]
                                     for i in range(0, len(residues), LINE)) + b"\n")
                left -= len(residues)


def make(args):
    if args.unique:
        make_unique(args)
        return
    with open(args.out, "wb", buffering=8 << 20) as out:
        writer = RecordWriter(out, args.seed, args.line_width, args.crlf)
        for number in range(1, args.records + 1):
            writer.write(b"%s%d synthetic record %d of %d, %d residues" % (
                args.name.encode(), number, number, args.records, args.residues), args.residues)


# GRCh38's chromosome lengths; chrM keeps its own length at every scale.
GRCH38 = [
    ("chr1", 248956422), ("chr2", 242193529), ("chr3", 198295559), ("chr4", 190214555),
    ("chr5", 181538259), ("chr6", 170805979), ("chr7", 159345973), ("chr8", 145138636),
    ("chr9", 138394717), ("chr10", 133797422), ("chr11", 135086622), ("chr12", 133275309),
    ("chr13", 114364328), ("chr14", 107043718), ("chr15", 101991189), ("chr16", 90338345),
    ("chr17", 83257441), ("chr18", 80373285), ("chr19", 58617616), ("chr20", 64444167),
    ("chr21", 46709983), ("chr22", 50818468), ("chrX", 156040895), ("chrY", 57227415),
]
CHRM = ("chrM", 16569)


def genome_lengths(total):
    """The records' names and lengths, summing to total: chrM, and the rest shared out in
    GRCh38's proportions, the rounding left on chr1."""
    scaled = total - CHRM[1]
    whole = sum(length for _, length in GRCH38)
    lengths = [(name, length * scaled // whole) for name, length in GRCH38]
    lengths[0] = (lengths[0][0], lengths[0][1] + scaled - sum(n for _, n in lengths))
    return lengths + [CHRM]


def genome(args):
    if args.residues < 100 * CHRM[1]:
        sys.exit(f"make_fasta.py: a genome needs at least {100 * CHRM[1]} residues")
    with open(args.out, "wb", buffering=8 << 20) as out:
        writer = RecordWriter(out, args.seed)
        for name, length in genome_lengths(args.residues):
            writer.write(b"%s synthetic chromosome, %d residues" % (name.encode(), length), length)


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


def name_of(header):
    words = header[1:].split(maxsplit=1)
    return words[0] if words else b""


def record_residues(path, name=None):
    """The residues of record `name` of a FASTA file, or of its first record."""
    for header, body in records(path):
        if name is None or name_of(header) == name.encode():
            return residues_of(body)
    sys.exit(f"make_fasta.py: {path} holds no record" + (f" named {name}" if name else ""))


def expect(args):
    sequence = memoryview(record_residues(args.input, args.record))
    insert = record_residues(args.insert)
    start = min(max(args.start, 0), len(sequence))
    end = min(max(args.end, 0), len(sequence))
    hasher = hashlib.sha256()
    hasher.update(sequence[:start])
    hasher.update(insert)
    hasher.update(sequence[end:])
    print(start + len(insert) + len(sequence) - end, hasher.hexdigest())


class IndexedFasta:
    """Residues of a FASTA file read through its .fai, without reading whole records."""

    def __init__(self, path):
        self.records = []  # (name, length, offset, residues a line, bytes a line)
        with open(path + ".fai") as fai:
            for line in fai:
                name, length, offset, line_residues, line_bytes = line.split("\t")[:5]
                self.records.append((name, int(length), int(offset), int(line_residues),
                                     int(line_bytes)))
        self._file = open(path, "rb")
        self._data = mmap.mmap(self._file.fileno(), 0, access=mmap.ACCESS_READ)

    def fetch(self, record, start, end):
        """Residues start..end-1 (from 0) of a record."""
        _, length, offset, line_residues, line_bytes = record
        assert 0 <= start <= end <= length
        first = offset + start // line_residues * line_bytes + start % line_residues
        last = offset + end // line_residues * line_bytes + end % line_residues
        text = self._data[first:last]
        return text.replace(b"\n", b"").replace(b"\r", b"")


COMPLEMENT = bytes.maketrans(b"ACGTNacgtn", b"TGCANtgcan")


def share_out(total, weights):
    """total split in proportion to weights, at least 1 each, summing to total."""
    whole = sum(weights)
    shares = [max(1, round(total * w / whole)) for w in weights]
    by_weight = sorted(range(len(weights)), key=lambda i: -weights[i])
    i = 0
    while sum(shares) != total:
        k = by_weight[i % len(by_weight)]
        step = 1 if sum(shares) < total else -1
        if shares[k] + step >= 1:
            shares[k] += step
        i += 1
    return shares


def edits(args):
    genome = IndexedFasta(args.genome)
    inserts = [(name_of(header).decode(), residues_of(body))
               for header, body in records(args.inserts)]
    if not inserts:
        sys.exit(f"make_fasta.py: {args.inserts} holds no record")
    if args.edits < len(genome.records):
        sys.exit(f"make_fasta.py: --edits must be at least {len(genome.records)}, one a record")
    rng = random.Random(args.seed)
    counts = share_out(args.edits, [record[1] for record in genome.records])
    table = [b"# record\tstart\tend\tinsert\tstrand\tname\n"]
    vcf = [b"##fileformat=VCFv4.2\n"]
    vcf += [b"##contig=<ID=%s,length=%d>\n" % (r[0].encode(), r[1]) for r in genome.records]
    vcf.append(b"#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\n")
    number = 0
    for r, (record, count) in enumerate(zip(genome.records, counts)):
        name, length = record[0], record[1]
        slot = length // count
        if slot < 16:
            sys.exit(f"make_fasta.py: {count} edits do not fit in {name} ({length} residues)")
        largest = max(1, min(2000, slot // 4))
        for k in range(count):
            number += 1
            kind = rng.choice(("insertion", "deletion", "replacement"))
            removed = 0 if kind == "insertion" else rng.randint(1, largest)
            insert_name, insert = (".", b"") if kind == "deletion" else rng.choice(inserts)
            minus = kind != "deletion" and rng.random() < 1 / 3
            # Each edit lies in its own slot, at least one residue past the slot's start, so that
            # no edit's anchor residue falls in another edit.
            low = k * slot
            if r == 0 and k == 0:
                start = 0
            elif r == len(genome.records) - 1 and k == count - 1:
                removed = max(removed, 1)
                start = length - removed
            else:
                start = low + 1 + rng.randrange(slot - removed - 1)
            end = start + removed
            if minus:
                insert = insert.translate(COMPLEMENT)[::-1]
            table.append(b"%s\t%d\t%d\t%s\t%s\tedit%d\n" % (
                name.encode(), start, end, insert_name.encode(), b"-" if minus else b"+", number))
            if start > 0:
                ref = genome.fetch(record, start - 1, end)
                alt = ref[:1] + insert
                pos = start
            else:
                ref = genome.fetch(record, 0, end + 1)
                alt = insert + ref[-1:]
                pos = 1
            vcf.append(b"%s\t%d\tedit%d\t%s\t%s\t.\tPASS\t.\n" % (
                name.encode(), pos, number, ref, alt))
    with open(args.table, "wb") as out:
        out.writelines(table)
    with open(args.vcf, "wb") as out:
        out.writelines(vcf)


def variants(args):
    genome = IndexedFasta(args.genome)
    rng = random.Random(args.seed)
    counts = share_out(args.count, [record[1] for record in genome.records])
    out = open(args.vcf, "wb")
    out.write(b"##fileformat=VCFv4.2\n")
    out.writelines(b"##contig=<ID=%s,length=%d>\n" % (r[0].encode(), r[1]) for r in genome.records)
    out.write(b"#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\n")
    bases = b"ACGT"
    for record, count in zip(genome.records, counts):
        name, length = record[0].encode(), record[1]
        slot = length // count
        if slot < 24:
            sys.exit(f"make_fasta.py: {count} variants do not fit in {record[0]} ({length} residues)")
        lines = []
        for k in range(count):
            kind = rng.random()
            size = rng.randint(1, 20)
            # Each variant keeps to its own slot, past its first residue: none overlaps another.
            start = k * slot + 1 + rng.randrange(slot - 22)
            if kind < 0.8:
                ref = genome.fetch(record, start, start + 1)
                alt = bytes([bases[(bases.index(ref.upper()) + rng.randint(1, 3)) % 4]]) \
                    if ref.upper() in bases else b"A"
            elif kind < 0.9:
                ref = genome.fetch(record, start, start + 1)
                alt = ref + bytes(rng.choice(bases) for _ in range(size))
            else:
                ref = genome.fetch(record, start, start + 1 + size)
                alt = ref[:1]
            lines.append(b"%s\t%d\t.\t%s\t%s\t.\tPASS\t.\n" % (name, start + 1, ref, alt))
        out.writelines(lines)
    out.close()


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
        name = name_of(header)
        sys.stdout.write("%s\t%d\t%s\t%s\t%s\n" % (
            name.decode(errors="replace"), len(residues), hashlib.sha256(residues).hexdigest(),
            "60" if wrapped_at_60(body) else "other", header[1:].decode(errors="replace")))


def fetch(args):
    sequence = record_residues(args.fasta)
    if not 1 <= args.first <= args.last <= len(sequence):
        sys.exit(f"make_fasta.py: {args.first}..{args.last} is not within 1..{len(sequence)}")
    sys.stdout.write(sequence[args.first - 1:args.last].decode() + "\n")


GENE_SPACING = 20000
GENE_LAYOUT = [  # type, start, end (from the gene's start, 1-based), phase
    ("gene", 1, 12000, "."), ("transcript", 1, 12000, "."),
    ("exon", 1, 400, "."), ("exon", 3001, 3300, "."), ("exon", 7001, 7250, "."),
    ("exon", 11501, 12000, "."),
    ("five_prime_utr", 1, 150, "."), ("CDS", 151, 400, "0"), ("start_codon", 151, 153, "0"),
    ("CDS", 3001, 3300, "2"), ("CDS", 7001, 7250, "2"), ("CDS", 11501, 11700, "1"),
    ("stop_codon", 11698, 11700, "0"), ("three_prime_utr", 11701, 12000, "."),
]


def gtf(args):
    if args.fai:
        with open(args.fai) as fai:
            records = [(line.split("\t")[0], int(line.split("\t")[1])) for line in fai]
        per_record = None
    else:
        records = [("chr%d" % r, None) for r in range(1, args.records + 1)]
        per_record = args.bytes // args.records
    number = 0
    chr1_genes = 0
    with open(args.out, "w", buffering=1 << 20) as out:
        for name, length in records:
            written_here = 0
            gene = 0
            while True:
                chunk = []
                for _ in range(20):
                    base = gene * GENE_SPACING + 1000
                    if length is not None and base + GENE_SPACING > length:
                        break
                    number += 1
                    strand = "+" if number % 3 else "-"
                    ids = ('gene_id "ENSG%011d.%d"; transcript_id "ENST%011d.1"; gene_type '
                           '"protein_coding"; gene_name "GENE%d"; transcript_type '
                           '"protein_coding"; transcript_name "GENE%d-201"; level 2; '
                           'tag "basic"; tag "CCDS";' % (number, number % 9 + 1, number, number,
                                                         number))
                    for kind, start, end, phase in GENE_LAYOUT:
                        chunk.append("%s\tBENCH\t%s\t%d\t%d\t.\t%s\t%s\t%s\n"
                                     % (name, kind, base + start, base + end, strand, phase, ids))
                    gene += 1
                if not chunk:
                    break
                text = "".join(chunk)
                out.write(text)
                written_here += len(text)
                if per_record is not None and written_here >= per_record:
                    break
            if name == "chr1":
                chr1_genes = gene
    if not args.fai:
        print(chr1_genes * GENE_SPACING + 2000)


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
    p.add_argument("--unique", action="store_true")
    p.set_defaults(run=make)
    p = commands.add_parser("genome")
    p.add_argument("out")
    p.add_argument("--residues", type=int, required=True)
    p.add_argument("--seed", type=int, default=1)
    p.set_defaults(run=genome)
    p = commands.add_parser("edits")
    p.add_argument("genome")
    p.add_argument("inserts")
    p.add_argument("--edits", type=int, required=True)
    p.add_argument("--table", required=True)
    p.add_argument("--vcf", required=True)
    p.add_argument("--seed", type=int, default=1)
    p.set_defaults(run=edits)
    p = commands.add_parser("variants")
    p.add_argument("genome")
    p.add_argument("--count", type=int, required=True)
    p.add_argument("--vcf", required=True)
    p.add_argument("--seed", type=int, default=1)
    p.set_defaults(run=variants)
    p = commands.add_parser("expect")
    p.add_argument("input")
    p.add_argument("insert")
    p.add_argument("start", type=int)
    p.add_argument("end", type=int)
    p.add_argument("--record")
    p.set_defaults(run=expect)
    p = commands.add_parser("digest")
    p.add_argument("fasta")
    p.set_defaults(run=digest)
    p = commands.add_parser("fetch")
    p.add_argument("fasta")
    p.add_argument("first", type=int)
    p.add_argument("last", type=int)
    p.set_defaults(run=fetch)
    p = commands.add_parser("gtf")
    p.add_argument("out")
    p.add_argument("--bytes", type=int)
    p.add_argument("--records", type=int)
    p.add_argument("--fai")
    p.set_defaults(run=gtf)
    args = parser.parse_args()
    if args.command == "gtf" and not args.fai and not (args.bytes and args.records):
        parser.error("gtf needs --fai, or --bytes and --records")
    if args.command == "make" and args.line_width < 1:
        parser.error("--line-width must be at least 1")
    args.run(args)


if __name__ == "__main__":
    main()
