#!/usr/bin/env bash
# The Snakemake wrapper and the example workflow (snakemake/), run by snakemake with the fasplice
# under test first on PATH, in a scratch copy:
#   - the wrapper's test Snakefile (a table of edits with a chain and a lifted GTF into a folder
#     whose name holds a space; one insert at a position with its own annotation): every output
#     equals that of fasplice run directly with the same options, and a table that fasplice
#     refuses fails the job with fasplice's message in the rule's log;
#   - the example workflow (three constructs, each a table, and a STAR index of each): each edited
#     genome and lifted GTF equals a direct run's, and each STAR index holds its files, with the
#     edited genome's records and lengths and the lifted GTF's junctions.
#
# Usage: tests/snakemake_test.sh FASPLICE_BINARY SOURCE_DIR
# Exits 77 (skipped) where snakemake or STAR is missing, and fails there where CI is set.
set -euo pipefail

if [ $# -ne 2 ] || [ ! -x "$1" ]; then
  echo "usage: $0 FASPLICE_BINARY SOURCE_DIR" >&2
  exit 2
fi
fasplice=$(realpath -- "$1")
source_dir=$(realpath -- "$2")
for program in snakemake STAR; do
  if ! command -v "$program" >/dev/null; then
    [ -n "${CI:-}" ] && { echo "FAIL: $program is not installed"; exit 1; }
    echo "SKIPPED: $program is not installed"
    exit 77
  fi
done

scratch=$(mktemp -d)
trap 'rm -rf -- "$scratch"' EXIT
mkdir "$scratch/bin"
ln -s -- "$fasplice" "$scratch/bin/fasplice"
export PATH="$scratch/bin:$PATH" XDG_CACHE_HOME="$scratch/cache"
cp -R -- "$source_dir/snakemake" "$scratch/workflows"
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
# Compares each output of a workflow with the same file of a direct run.
same_outputs() {
  local workflow_folder=$1 direct_folder=$2 file
  shift 2
  for file in "$@"; do
    cmp -- "$workflow_folder/$file" "$direct_folder/$file" || fail "$workflow_folder/$file differs"
  done
}

echo "== the wrapper's test Snakefile"
cd "$scratch/workflows/wrapper/test"
snakemake --cores 2 fasplice_table fasplice_insert
mkdir -p direct/table direct/insert
fasplice --input genome.fa --insert inserts.fa --batch edits.tsv --annotation genes.gtf \
  --output direct/table/genome.fa --chain direct/table/genome.chain \
  --lifted-annotation direct/table/genes.gtf --partial drop
same_outputs "table edits" direct/table genome.fa genome.chain genes.gtf genes.gtf.unmapped
fasplice --input genome.fa --insert inserts.fa --record chrB --start 60 --end 75 \
  --add-annotation reporter.gtf --output direct/insert/genome.fa \
  --lifted-annotation direct/insert/genes.gtf
same_outputs insert direct/insert genome.fa genes.gtf
grep -q $'^chrB\tdemo\texon\t61\t96\t' insert/genes.gtf ||
  fail "the reporter's exon is not at chrB 61-96 in insert/genes.gtf"
# A table that fasplice refuses: the job fails, its message in the rule's log, no output left.
printf 'chrA\t10\t5\treporter\n' > bad.tsv
sed 's/table="edits.tsv"/table="bad.tsv"/' Snakefile > bad.Snakefile
rm -rf -- "table edits" logs
if snakemake --snakefile bad.Snakefile --cores 1 fasplice_table > bad.out 2>&1; then
  fail "the workflow with a bad table succeeded"
fi
grep -qx "fasplice: 'bad.tsv' line 1: the start (10) is after the end (5)" logs/fasplice_table.log ||
  fail "the log holds no message of fasplice's: $(cat logs/fasplice_table.log)"
[ ! -e "table edits/genome.fa" ] || fail "a failed job left its output"

echo "== the example workflow"
cd "$scratch/workflows/example"
snakemake --cores 2
constructs=(floxed reporter transgene)
for construct in "${constructs[@]}"; do
  direct=direct/$construct
  mkdir -p "$direct"
  fasplice --input data/genome.fa --insert data/inserts.fa --batch "data/edits/$construct.tsv" \
    --annotation data/genes.gtf --output "$direct/genome.fa" --chain "$direct/genome.chain" \
    --lifted-annotation "$direct/genes.gtf" --partial drop
  same_outputs "references/$construct" "$direct" genome.fa genome.chain genes.gtf
  index=star/$construct
  for file in Genome SA SAindex chrNameLength.txt exonInfo.tab sjdbList.out.tab genomeParameters.txt; do
    [ -s "$index/$file" ] || fail "$index/$file is missing or empty"
  done
  # Each record's name and length, as STAR lists them.
  awk '/^>/ { if (name != "") print name "\t" length_; name = substr($1, 2); length_ = 0; next }
       { length_ += length($0) } END { print name "\t" length_ }' "$direct/genome.fa" \
    > "$direct/lengths"
  cmp -- "$index/chrNameLength.txt" "$direct/lengths" || fail "$index does not index the edited genome"
  # The introns of the lifted GTF's transcripts (1-based, between consecutive exons), as STAR's
  # junction list gives them from its exon lines.
  awk -F '\t' '$3 == "exon" { match($9, /transcript_id "[^"]*"/); id = substr($9, RSTART, RLENGTH)
       if (id in last_end) print $1 "\t" last_end[id] + 1 "\t" $4 - 1 "\t" $7; last_end[id] = $5 }' \
    "$direct/genes.gtf" | sort > "$direct/introns"
  sort "$index/sjdbList.out.tab" | cmp -- - "$direct/introns" ||
    fail "$index's junctions are not the lifted GTF's introns"
done
[ "$(ls star)" = "$(printf '%s\n' "${constructs[@]}")" ] || fail "star/ holds $(ls star | tr '\n' ' ')"

[ "$failures" -eq 0 ] || exit 1
echo "PASS"
