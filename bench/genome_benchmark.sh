#!/usr/bin/env bash
# Times whole-genome edits (one edit through --record, a table of edits through --batch, a
# strain's VCF through --from-vcf) beside `cat GENOME > OUT` and bcftools consensus, checks every
# output, and prints a Markdown table that
# says whether each target is met. Run `bash bench/genome_benchmark.sh --help` for the options.
# The commands timed are kept in single quotes: they expand in the shell that runs them.
# shellcheck disable=SC2016
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(dirname "$here")
generator="$here/make_fasta.py"

usage() {
  cat <<'USAGE'
usage: bash bench/genome_benchmark.sh [options]

Generates a genome of 25 records shaped like a human one (chr1..chr22, chrX and chrY in GRCh38's
proportions, scaled to SIZE residues in all with a chrM of 16,569), 60 residues a line, LF, and
its .fai (samtools faidx, or a first fasplice run). Then times, with a warm page cache, in rounds
(each round runs every row once, so that the machine's drift falls on all rows alike):

  cat           `cat GENOME > OUT`, the yardstick of every ratio
  one edit      fasplice --record on the middle record (chr13): 10 kbp replace 1 kbp at its middle
  batch         fasplice --batch: EDITS edits spread over every record in proportion to length,
                insertions, deletions and replacements, a third of the inserts on the minus strand
  bcftools      bcftools consensus with the same edits as a VCF (bgzipped and indexed)
  vcf           fasplice --from-vcf -chain with that VCF
  bcftools -c   bcftools consensus -c, the same with its chain
  strain bcftools -c
                bcftools consensus -c with a strain's VCF (make_fasta.py variants: VARIANTS
                variants spread over every record in proportion to length, 80 % SNVs, 10 %
                insertions and 10 % deletions of 1 to 20 residues; bgzipped and indexed)
  strain vcf    fasplice --from-vcf -chain with that VCF
  strain lift   the same with -ann GTF -lift (the GTF below): the lift's share is this run less
                the one before it, in the same round
  cat GTF       `cat GTF > OUT` of a GENCODE-like GTF of the genome (make_fasta.py gtf: a gene
                every 20 kbp of every record, 14 lines each), the yardstick of the lift
  lift          the lift alone of that GTF through the table's edits (lift_annotation_bench
                --batch, which plans the edits as fasplice --batch does and writes the lifted
                GTF and its .unmapped file); the table names its edits, so that each
                insertion of an insert without features gets a generated gene, whose IDs no
                line of the GTF may already use (a check of every line's IDs)
  lift unnamed  the same without the table's name column: no generated genes, no such check

Targets: one edit at most 1.2 x cat, batch at most 1.5 x cat, batch at least 2 x faster than
bcftools consensus, fasplice --from-vcf -chain at least 2 x faster than bcftools consensus -c
(with the table's edits and with the strain's VCF), each lift at most 2.5 x cat of the GTF, the
strain's lift (strain lift less strain vcf) at most 4 x cat of the GTF, the peak RSS of the
one-edit and table runs at most 16 MiB beyond the size of the table of edits, and that of the
strain's --from-vcf -chain run at most 64 MiB. Checks: cat's output equals the genome; in the one-edit output every other
record is the input's, byte for byte (headers, residues, 60-residue LF lines), and the edited
record holds the expected residues; the batch output equals bcftools consensus' byte for byte,
and bcftools applied every edit; the --from-vcf output equals it too, and its chain has the records
and sizes of bcftools' chain; the strain's FASTA, with and without the lift, equals bcftools
consensus' byte for byte, its chain has the records and sizes of bcftools' chain, and both tools
applied every variant; the lift counts every line of the GTF once, and the strain's lift writes
each line of the GTF to the lifted GTF or its .unmapped file. A failed check prints MISMATCH and makes the exit status 1.

options:
  --size N        residues of the genome (default 1000000000)
  --edits N       edits of the table (default 1000, at least 25)
  --variants N    variants of the strain's VCF (default: one a kbp of the genome, 1000000 at the
                  default size; at least 25)
  --reps N        timed runs of each row (default 5)
  --tiny          small run for CI: size 4000000 (so 4000 variants), 2 runs each (unless given)
  --work DIR      work folder (default: a new folder under ${TMPDIR:-/tmp}, removed at the end;
                  in a folder given here only the generated data and outputs are removed)
  --fasplice PATH binary to time (default: $FASPLICE, else build/release/fasplice of this
                  repository)
  --lift-driver PATH
                  lift_annotation_bench to time (default: built in build/annotation-bench)
  --keep          keep the work folder and everything in it
  -h, --help      show this text

Wall time is read with the shell's microsecond clock around the command inside the shell that
runs it; CPU time (user + sys, steadier than wall time on a shared machine) and peak RSS come
from /usr/bin/time -f '%U %S %M'. Targets are judged on the median of the ratios taken in each
round (the two rows ran next to each other there); the ratios of the medians and of the minima
are printed beside them, and the table gives each row's median, minimum and maximum. Before each run the output is removed, dirty
pages are synced and the inputs are read once, so no run pays for another's writes or reads
from the disk.
USAGE
}

die() { echo "genome_benchmark.sh: $*" >&2; exit 2; }

size=1000000000 edit_count=1000 variant_count="" reps=5 work="" tiny=0 keep=0 size_given=0
reps_given=0
lift_driver_given=""
fasplice="${FASPLICE:-$repo/build/release/fasplice}"
while (($#)); do
  case $1 in
    --size | --edits | --variants | --reps | --work | --fasplice | --lift-driver)
      (($# >= 2)) || die "$1 needs a value"
      case $1 in
        --size) size=$2 size_given=1 ;;
        --edits) edit_count=$2 ;;
        --variants) variant_count=$2 ;;
        --reps) reps=$2 reps_given=1 ;;
        --work) work=$2 ;;
        --fasplice) fasplice=$2 ;;
        --lift-driver) lift_driver_given=$2 ;;
      esac
      shift 2 ;;
    --tiny) tiny=1; shift ;;
    --keep) keep=1; shift ;;
    -h | --help) usage; exit 0 ;;
    *) usage >&2; die "unknown option: $1" ;;
  esac
done
if ((tiny)); then
  ((size_given)) || size=4000000
  ((reps_given)) || reps=2
fi
for pair in "size:$size" "edits:$edit_count" "variants:${variant_count:-0}" "reps:$reps"; do
  [[ ${pair#*:} =~ ^[0-9]+$ ]] || die "--${pair%%:*} takes a whole number, not '${pair#*:}'"
done
size=$((10#$size)) edit_count=$((10#$edit_count)) reps=$((10#$reps))
if [[ -n $variant_count ]]; then
  variant_count=$((10#$variant_count))
else
  variant_count=$((size / 1000))
fi
((size >= 1656900)) || die "--size must be at least 1656900 (chrM is 16,569 residues)"
((edit_count >= 25)) || die "--edits must be at least 25, one a record"
((variant_count >= 25)) || die "--variants must be at least 25, one a record"
((reps >= 1)) || die "--reps must be at least 1"

# shellcheck source=bench/bench_common.sh
source "$here/bench_common.sh"
check_tools "$fasplice"
for tool in bcftools bgzip; do
  have "$tool" || die "$tool is missing; install it with: scripts/install-dependencies --benchmark"
done
build_lift_driver "$lift_driver_given"
[[ -x $lift_driver ]] || die "no lift_annotation_bench at $lift_driver"
make_work_folder genome-bench
cp "$lift_driver" "$data/lift_annotation_bench"  # a rebuild during the run changes nothing
lift_driver="$data/lift_annotation_bench"

echo "genome benchmark: 25 records, $size residues, $edit_count edits in the table," \
  "$variant_count variants in the strain's VCF, $reps runs each"
echo "binary: $binary_source"
echo "work folder: $work"

# ---------------------------------------------------------------------------------------------
# Data: the genome and its index, the inserts (one file of records of several lengths for the
# table, one of 10 kbp for the single edit), the table and its VCF, the GTF and a strain's VCF.
genome="$data/genome.fa" inserts="$data/inserts.fa" single_insert="$data/insert.fa"
table="$data/edits.tsv" vcf="$data/edits.vcf"
echo
echo "generating data"
t=$(now)
generate_py genome "$genome" --residues "$size" --seed 1
echo "  genome of $size residues: $(since "$t") s"
generate_py make "$single_insert" --residues 10000 --seed 2 --name insert
t=$(now)
if command -v samtools >/dev/null; then
  samtools faidx "$genome"
else  # a first run writes the index beside its input
  "$fasplice" -in "$genome" -is "$single_insert" -start 0 -end 0 -out "$outs/index_run.fa"
  rm -f "$outs/index_run.fa"
fi
[[ -s $genome.fai ]] || die "no index was written beside $genome"
echo "  its index: $(since "$t") s"
: >"$inserts"
seed=100
for length in 1 7 60 250 1000 2503 10000 30011; do
  seed=$((seed + 1))
  generate_py make "$data/piece.fa" --residues "$length" --seed "$seed" --name "ins${length}_"
  cat "$data/piece.fa" >>"$inserts"
done
rm -f "$data/piece.fa"
t=$(now)
generate_py edits "$genome" "$inserts" --edits "$edit_count" --table "$table" --vcf "$vcf"
bgzip -f "$vcf"
vcf=$vcf.gz
bcftools index -f "$vcf"
echo "  table of $edit_count edits and its VCF: $(since "$t") s"
t=$(now)
gtf="$data/genome.gtf"
generate_py gtf "$gtf" --fai "$genome.fai"
gtf_lines=$(wc -l <"$gtf")
echo "  GTF of $gtf_lines lines, $(stat -c %s "$gtf") bytes: $(since "$t") s"
t=$(now)
strain_vcf="$data/strain.vcf"
generate_py variants "$genome" --count "$variant_count" --vcf "$strain_vcf" --seed 3
bgzip -f "$strain_vcf"
strain_vcf=$strain_vcf.gz
bcftools index -f "$strain_vcf"
echo "  strain's VCF of $variant_count variants, $(stat -c %s "$strain_vcf") bytes bgzipped:" \
  "$(since "$t") s"

middle=chr13
middle_length=$(awk -v r="$middle" '$1 == r { print $2 }' "$genome.fai")
single_start=$((middle_length / 2)) single_end=$((middle_length / 2 + 1000))
table_bytes=$(stat -c %s "$table")
unnamed_table="$data/edits_unnamed.tsv"
cut -f 1-5 "$table" >"$unnamed_table"

# What the checks compare against, computed once.
t=$(now)
input_digest="$data/genome.digest"
generate_py digest "$genome" >"$input_digest"
single_expected=$(generate_py expect "$genome" "$single_insert" "$single_start" "$single_end" \
  --record "$middle")
echo "  digests for the checks: $(since "$t") s"

# ---------------------------------------------------------------------------------------------
# Rows: each runs as `bash -c CODE` with IN, INS, OUT, FASPLICE and the row's own variables in
# its environment.
rows=(cat single batch bcftools vcf bcftools_chain strain_bcftools strain_vcf strain_lift cat_gtf lift
  lift_unnamed)
declare -A r_label r_code r_env
r_label[cat]='`cat GENOME > OUT`'
r_code[cat]='cat "$IN" > "$OUT"'
r_label[single]="fasplice --record $middle, 10 kbp for 1 kbp, index present"
r_code[single]='"$FASPLICE" -in "$IN" -is "$INS" --record "$RECORD" -start "$S" -end "$E" \
  -out "$OUT"'
r_env[single]="INS=$single_insert RECORD=$middle S=$single_start E=$single_end"
r_label[batch]="fasplice --batch, $edit_count edits over 25 records, index present"
r_code[batch]='"$FASPLICE" -in "$IN" -is "$INS" --batch "$TABLE" -out "$OUT"'
r_env[batch]="INS=$inserts TABLE=$table"
r_label[bcftools]="bcftools consensus, the same $edit_count edits"
r_code[bcftools]='bcftools consensus -f "$IN" "$VCF" > "$OUT"'
r_env[bcftools]="VCF=$vcf"
r_label[vcf]="fasplice --from-vcf -chain, the same $edit_count edits as variants"
r_code[vcf]='"$FASPLICE" -in "$IN" --from-vcf "$VCF" -out "$OUT" -chain "$OUT.chain"'
r_env[vcf]="VCF=$vcf"
r_label[bcftools_chain]="bcftools consensus -c, the same $edit_count edits"
r_code[bcftools_chain]='bcftools consensus -f "$IN" -c "$OUT.chain" "$VCF" > "$OUT"'
r_env[bcftools_chain]="VCF=$vcf"
r_label[strain_bcftools]="bcftools consensus -c, a strain's $variant_count variants"
r_code[strain_bcftools]=${r_code[bcftools_chain]}
r_env[strain_bcftools]="VCF=$strain_vcf"
r_label[strain_vcf]="fasplice --from-vcf -chain, the strain's $variant_count variants"
r_code[strain_vcf]=${r_code[vcf]}
r_env[strain_vcf]="VCF=$strain_vcf"
r_label[strain_lift]="the same with -ann GTF -lift (the lift: this row less the one above)"
r_code[strain_lift]='"$FASPLICE" -in "$IN" --from-vcf "$VCF" -out "$OUT" -chain "$OUT.chain" \
  -ann "$GTF" -lift "$OUT.gtf"'
r_env[strain_lift]="VCF=$strain_vcf GTF=$gtf"
r_label[cat_gtf]='`cat GTF > OUT`'
r_code[cat_gtf]='cat "$GTF" > "$OUT"'
r_env[cat_gtf]="GTF=$gtf"
r_label[lift]="lift of the GTF through the $edit_count edits (no FASTA written)"
r_code[lift]='"$LIFT" --batch "$IN" "$INS" "$TABLE" "$GTF" "$OUT"'
r_env[lift]="LIFT=$lift_driver INS=$inserts TABLE=$table GTF=$gtf"
r_label[lift_unnamed]="the same lift, the table without its name column (no generated genes)"
r_code[lift_unnamed]=${r_code[lift]}
r_env[lift_unnamed]="LIFT=$lift_driver INS=$inserts TABLE=$unnamed_table GTF=$gtf"

# ---------------------------------------------------------------------------------------------
# Checks of the first run's outputs.
# Both chains give every record with its old and new size; their blocks may differ where a
# variant's REF and allele share a first residue (aligned by fasplice, a gap for bcftools).
same_chain_records() { # chain, chain
  cmp -s <(awk '/^chain/ { print $3, $4, $8, $9 }' "$1") \
    <(awk '/^chain/ { print $3, $4, $8, $9 }' "$2")
}

# A --from-vcf run on the strain's VCF against bcftools consensus -c's output of it.
check_strain() { # row, output, log
  grep -q "applied $variant_count variants of " "$3" ||
    fail "MISMATCH: $1: fasplice did not apply $variant_count variants: $(grep applied "$3")"
  if [[ ! -e $outs/strain_first.fa ]]; then
    fail "MISMATCH: $1: no bcftools consensus output of the strain's VCF to compare with"
    return
  fi
  cmp -s "$outs/strain_first.fa" "$2" ||
    fail "MISMATCH: $1: the strain's FASTA differs from bcftools consensus'"
  same_chain_records "$outs/strain_first.chain" "$2.chain" ||
    fail "MISMATCH: $1: the chain's records or sizes differ from bcftools consensus -c's"
}

check_single() { # output
  local out=$1 digests
  digests=$(generate_py digest "$out") || { fail "one edit: cannot read $out"; return; }
  if [[ $(cut -f 1 <<<"$digests") != "$(cut -f 1 "$input_digest")" ]]; then
    fail "MISMATCH: one edit: the output's records are not the input's, in its order"
    return
  fi
  local name length sha wrap header want_line
  while IFS=$'\t' read -r name length sha wrap header; do
    want_line=$(awk -F '\t' -v r="$name" '$1 == r' "$input_digest")
    if [[ $name == "$middle" ]]; then
      [[ "$length $sha" == "$single_expected" ]] ||
        fail "MISMATCH: one edit: $name holds $length $sha, expected $single_expected"
      [[ $wrap == 60 && $header == "$(cut -f 5 <<<"$want_line")" ]] ||
        fail "MISMATCH: one edit: $name is not under its header in 60-residue LF lines"
    else
      # Same header, residues and 60-residue LF lines in both: the same bytes.
      [[ "$name	$length	$sha	$wrap	$header" == "$want_line" && $wrap == 60 ]] ||
        fail "MISMATCH: one edit: the unedited record $name differs from the input's"
    fi
  done <<<"$digests"
}

check_output() { # row, output, log
  case $1 in
    cat) cmp -s "$genome" "$2" || fail "MISMATCH: cat: the output differs from the genome" ;;
    single) check_single "$2" ;;
    batch) mv "$2" "$outs/batch_first.fa" ;;  # compared with bcftools' output once that exists
    bcftools)
      grep -q "^Applied $edit_count variants" "$3" ||
        fail "MISMATCH: bcftools consensus did not apply $edit_count variants: $(tail -n 1 "$3")"
      if [[ ! -e $outs/batch_first.fa ]]; then
        fail "MISMATCH: no batch output to compare with bcftools consensus' output"
      elif ! cmp "$outs/batch_first.fa" "$2" >"$logs/cmp.txt" 2>&1; then
        fail "MISMATCH: the batch output differs from bcftools consensus':" \
          "$(head -n 1 "$logs/cmp.txt")"
      fi ;;
    vcf)  # the batch output, equal to bcftools consensus' as checked above
      cmp -s "$outs/batch_first.fa" "$2" ||
        fail "MISMATCH: the --from-vcf output differs from bcftools consensus'"
      mv "$2.chain" "$outs/vcf_first.chain" ;;
    bcftools_chain)
      cmp -s "$outs/batch_first.fa" "$2" ||
        fail "MISMATCH: bcftools consensus -c wrote another FASTA than bcftools consensus"
      same_chain_records "$outs/vcf_first.chain" "$2.chain" ||
        fail "MISMATCH: the --from-vcf chain's records or sizes differ from bcftools consensus -c's"
      rm -f "$outs/batch_first.fa" "$outs/vcf_first.chain" ;;
    strain_bcftools)
      grep -q "^Applied $variant_count variants" "$3" ||
        fail "MISMATCH: bcftools consensus did not apply the strain's $variant_count variants:" \
          "$(tail -n 1 "$3")"
      mv "$2" "$outs/strain_first.fa"
      mv "$2.chain" "$outs/strain_first.chain" ;;
    strain_vcf) check_strain "$@" ;;
    strain_lift)
      check_strain "$@"
      local written
      written=$(awk '!/^#/ { ++n } END { print n + 0 }' "$2.gtf" "$2.gtf.unmapped")
      [[ $written == "$gtf_lines" ]] ||
        fail "MISMATCH: the strain's lift wrote $written lines for the GTF's $gtf_lines"
      rm -f "$outs/strain_first.fa" "$outs/strain_first.chain" ;;
    cat_gtf) cmp -s "$gtf" "$2" || fail "MISMATCH: cat: the output differs from the GTF" ;;
    lift | lift_unnamed)
      local counted
      counted=$(awk '{ for (i = 1; i <= NF; ++i) if ($i ~ /^[0-9]+$/) sum += $i } END { print sum }' \
        "$3")
      [[ $counted == "$gtf_lines" ]] ||
        fail "MISMATCH: the lift counted $counted lines of the GTF's $gtf_lines: $(tail -n 1 "$3")"
      ;;
  esac
}

# ---------------------------------------------------------------------------------------------
# One timed run: sets run_time and run_rss, or returns 1.
run_once() { # row, run number
  local row=$1 n=$2 out="$outs/$1.fa" log="$logs/$1.$2.log" tfile="$logs/$1.$2.time"
  local clock="$logs/$1.$2.clock" env_args=() status=0
  rm -f "$out" "$out.unmapped" "$out.chain" "$out.gtf" "$out.gtf.unmapped"
  [[ -s $genome.fai ]] || { fail "the index of the genome is gone before $row, run $n"; return 1; }
  sync
  cat "$genome" "$genome.fai" "$inserts" "$single_insert" "$table" "$unnamed_table" "$vcf" \
    "$strain_vcf" "$fasplice" "$gtf" >/dev/null
  [[ -z ${r_env[$row]:-} ]] || read -r -a env_args <<<"${r_env[$row]}"
  timed_run "$tfile" "$clock" "$log" "${r_code[$row]}" IN="$genome" OUT="$out" \
    FASPLICE="$fasplice" "${env_args[@]}" || status=$?
  if ((status)); then
    fail "FAILED: $row, run $n, exit status $status; last lines of its output:"
    tail -n 20 "$log" | sed -e 's/^/    /' >&2
    return 1
  fi
  read_run "$tfile" "$clock"
  ((n > 1)) || check_output "$row" "$out" "$log"
  rm -f "$out" "$out.unmapped" "$out.chain" "$out.gtf" "$out.gtf.unmapped"
}

echo
declare -A times cpu_times rss dead
t_runs=$(now)
for ((n = 1; n <= reps; n++)); do
  t=$(now)
  for row in "${rows[@]}"; do
    [[ -z ${dead[$row]:-} ]] || continue
    if run_once "$row" "$n"; then
      times[$row]+="$run_time "
      cpu_times[$row]+="$run_cpu "
      rss[$row]+="$run_rss "
    else
      dead[$row]=1
    fi
  done
  echo "round $n of $reps done in $(since "$t") s"
done
echo "all runs done in $(since "$t_runs") s"

# ---------------------------------------------------------------------------------------------
# Table and targets.
declare -A median minimum maximum cpu_median peak_mib
for row in "${rows[@]}"; do
  [[ -z ${dead[$row]:-} && -n ${times[$row]:-} ]] || continue
  read -r -a ts <<<"${times[$row]}"
  read -r "median[$row]" "minimum[$row]" "maximum[$row]" < <(stats "${ts[@]}")
  read -r -a ts <<<"${cpu_times[$row]}"
  read -r "cpu_median[$row]" _ _ < <(stats "${ts[@]}")
  peak_mib[$row]=$(tr ' ' '\n' <<<"${rss[$row]}" | sort -g | tail -n 1 |
    awk '{ printf "%.1f", $1 / 1024 }')
done

verdicts=()
verdict() { # description, value, limit, "max" or "min", [a note]
  local met
  if [[ $2 == NaN || -z $2 ]]; then
    met="not measured"
  elif awk -v v="$2" -v l="$3" -v k="$4" 'BEGIN { exit !(k == "max" ? v <= l : v >= l) }'; then
    met=met
  else
    met="MISSED"
  fi
  local bound="at least"
  [[ $4 != max ]] || bound="at most"
  verdicts+=("- $1: $2 ($bound $3): $met${5:+ ($5)}")
}
# The ratio of two rows in each round (run next to each other, so that the machine's drift
# between rounds cancels), one a line; with a third row, its time in the round is taken off the
# first row's before the division.
round_ratios() { # row, yardstick row, [row taken off]
  local -a a b c
  read -r -a a <<<"${times[$1]}"
  read -r -a b <<<"${times[$2]}"
  [[ -z ${3:-} ]] || read -r -a c <<<"${times[$3]}"
  local i
  for i in "${!a[@]}"; do
    # A row that failed in a round has no runs from there on.
    [[ -n ${b[$i]:-} && (-z ${3:-} || -n ${c[$i]:-}) ]] || break
    awk -v x="${a[$i]}" -v s="${c[$i]:-0}" -v y="${b[$i]}" 'BEGIN { print (x - s) / y }'
  done
}
# "median min max" of those, the median being what the targets are judged on; "" where a row
# has no runs.
round_ratio_stats() { # row, yardstick row, [row taken off]
  local row
  for row in "$@"; do [[ -n ${median[$row]:-} ]] || return 0; done
  local -a ratios
  mapfile -t ratios < <(round_ratios "$@")
  stats "${ratios[@]}" | awk '{ printf "%.2f %.2f %.2f", $1, $2, $3 }'
}
paired_ratio() { # row, yardstick row, [row taken off]
  local s
  s=$(round_ratio_stats "$@")
  echo "${s%% *}"
}
rss_limit_single=16.0
rss_limit_batch=$(awk -v b="$table_bytes" 'BEGIN { printf "%.1f", 16 + b / 1048576 }')
difference() { # a, b -> a - b, or "" where either is missing
  awk -v a="$1" -v b="$2" 'BEGIN { if (a != "" && b != "") print a - b }'
}
# The spread of the rounds' ratios, and the ratios of the medians and of the minima.
others() { # row, yardstick row, [row taken off]
  local low high top_median=${median[$1]:-} top_minimum=${minimum[$1]:-}
  read -r _ low high <<<"$(round_ratio_stats "$@")"
  if [[ -n ${3:-} ]]; then
    top_median=$(difference "$top_median" "${median[$3]:-}")
    top_minimum=$(difference "$top_minimum" "${minimum[$3]:-}")
  fi
  echo "per round ${low:-NaN} to ${high:-NaN}; of the medians:" \
    "$(ratio "$top_median" "${median[$2]:-}"), of the minima:" \
    "$(ratio "$top_minimum" "${minimum[$2]:-}")"
}
verdict "one edit, x cat" "$(paired_ratio single cat)" 1.2 max "$(others single cat)"
verdict "batch, x cat" "$(paired_ratio batch cat)" 1.5 max "$(others batch cat)"
verdict "bcftools consensus / batch" "$(paired_ratio bcftools batch)" 2 min \
  "$(others bcftools batch)"
verdict "bcftools consensus -c / fasplice --from-vcf -chain" \
  "$(paired_ratio bcftools_chain vcf)" 2 min "$(others bcftools_chain vcf)"
verdict "bcftools consensus -c / fasplice --from-vcf -chain, the strain's VCF" \
  "$(paired_ratio strain_bcftools strain_vcf)" 2 min "$(others strain_bcftools strain_vcf)"
verdict "lift, x cat of the GTF" "$(paired_ratio lift cat_gtf)" 2.5 max "$(others lift cat_gtf)"
verdict "lift without names, x cat of the GTF" "$(paired_ratio lift_unnamed cat_gtf)" 2.5 max \
  "$(others lift_unnamed cat_gtf)"
# A difference of two long runs against a short one: the CPU times, steadier, are printed too.
verdict "the strain's lift (strain lift less strain vcf), x cat of the GTF" \
  "$(paired_ratio strain_lift cat_gtf strain_vcf)" 4 max \
  "$(others strain_lift cat_gtf strain_vcf); of the median CPU times: $(ratio \
    "$(difference "${cpu_median[strain_lift]:-}" "${cpu_median[strain_vcf]:-}")" \
    "${cpu_median[cat_gtf]:-}")"
verdict "one edit, peak RSS MiB" "${peak_mib[single]:-NaN}" "$rss_limit_single" max
verdict "batch, peak RSS MiB (16 MiB + the table's $table_bytes bytes)" \
  "${peak_mib[batch]:-NaN}" "$rss_limit_batch" max
verdict "--from-vcf -chain of the strain's VCF, peak RSS MiB" "${peak_mib[strain_vcf]:-NaN}" 64 max

echo
echo "Markdown ($size residues in 25 records, $edit_count edits, $variant_count variants in the" \
  "strain's VCF, $reps runs, warm page cache):"
echo
echo "| case | median s | min s | max s | x cat (the lift: x cat GTF) | median CPU s | peak RSS MiB |"
echo "|---|---|---|---|---|---|---|"
for row in "${rows[@]}"; do
  if [[ -z ${median[$row]:-} ]]; then
    echo "| ${r_label[$row]} | failed | | | | | |"
  else
    yardstick="cat"
    [[ $row != lift* ]] || yardstick=cat_gtf
    echo "| ${r_label[$row]} | ${median[$row]} | ${minimum[$row]} | ${maximum[$row]} |" \
      "$(ratio "${median[$row]}" "${median[$yardstick]:-}") | ${cpu_median[$row]} |" \
      "${peak_mib[$row]} |"
  fi
done
echo
echo "targets:"
printf '%s\n' "${verdicts[@]}"
((size >= 100000000)) ||
  echo "(at $size residues the start of each process outweighs the copy: the ratios mean little)"

end_with_checks
