# Sourced by the test scripts: FASTA residues from a fixed pseudo-random sequence.

# COUNT residues from the sequence of SEED, 60 a line.
residues() {
  awk -v count="$1" -v seed="$2" 'BEGIN {
    x = seed; line = ""
    for (i = 0; i < count; i++) {
      x = (x * 69069 + 1) % 4294967296
      line = line substr("ACGT", int(x / 1073741824) + 1, 1)
      if (length(line) == 60) { print line; line = "" }
    }
    if (line != "") print line
  }'
}
