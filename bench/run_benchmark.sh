#!/usr/bin/env bash
# Times fasplice beside cat, dd and the field's tools on generated FASTA files, checks that every
# splice gives the same residues, and prints a table of the times as multiples of cat's.
# Run `bash bench/run_benchmark.sh --help` for the options.
# The commands timed are kept in single quotes: they expand in the shell that runs them.
# shellcheck disable=SC2016
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(dirname "$here")
generator="$here/make_fasta.py"

usage() {
  cat <<'EOF'
usage: bash bench/run_benchmark.sh [options] [SIZE [INSERT [REPS [WORK]]]]

Generates FASTA files, then times, with a warm page cache and in one run so that the ratios
compare: cat and dd copying the input, fasplice (index absent and present; output to a new
file and over an existing one), and samtools faidx, seqkit mutate and bcftools consensus where
they are installed. The cut is at the middle of the record: start = end = SIZE/2 (end =
start + REMOVED with --removed). Every splice's residues are checked against the expected ones;
any disagreement prints MISMATCH and makes the exit status non-zero.

options:
  --size N         residues of the single-record input (default 1000000000); the 20-record
                   input has N/50 residues a record, the CRLF input is the first one in CRLF
  --insert N       residues of the insert (default 10000)
  --reps N         timed runs of each command (default 5)
  --work DIR       work folder (default: a new folder under ${TMPDIR:-/tmp}, removed at the end;
                   in a folder given here only the generated data and outputs are removed)
  --removed N      residues replaced by the insert (default 0: a pure insertion)
  --tiny           small run for CI: size 200000, 2 runs each (unless given)
  --no-peers       skip samtools, seqkit and bcftools
  --tsv FILE       write the table as TSV there (default: results.tsv in the work folder)
  --chart FILE     draw the "x cat" column as a bar chart PNG with gnuplot
  --fasplice PATH  binary to time (default: build/release/fasplice of this repository, or
                   $FASPLICE)
  --keep           keep the work folder and everything in it
  -h, --help       show this text

Wall time and peak RSS come from /usr/bin/time -f '%e %M' (wall time in steps of 0.01 s; the
peak RSS of a pipeline is that of its largest process). Before each run the output is removed,
dirty pages are synced and the inputs are read once, so no run pays for another's writes.
EOF
}

die() { echo "run_benchmark.sh: $*" >&2; exit 2; }

size=1000000000 insert_size=10000 reps=5 removed=0 work="" tiny=0 peers=1 keep=0
tsv="" chart="" fasplice="${FASPLICE:-$repo/build/release/fasplice}"
size_given=0 reps_given=0
positional=()
while (($#)); do
  case $1 in
    --size | --insert | --reps | --work | --removed | --tsv | --chart | --fasplice)
      (($# >= 2)) || die "$1 needs a value"
      case $1 in
        --size) size=$2 size_given=1 ;;
        --insert) insert_size=$2 ;;
        --reps) reps=$2 reps_given=1 ;;
        --work) work=$2 ;;
        --removed) removed=$2 ;;
        --tsv) tsv=$2 ;;
        --chart) chart=$2 ;;
        --fasplice) fasplice=$2 ;;
      esac
      shift 2 ;;
    --tiny) tiny=1; shift ;;
    --no-peers) peers=0; shift ;;
    --keep) keep=1; shift ;;
    -h | --help) usage; exit 0 ;;
    --) shift; positional+=("$@"); break ;;
    -*) usage >&2; die "unknown option: $1" ;;
    *) positional+=("$1"); shift ;;
  esac
done
((${#positional[@]} <= 4)) || die "too many arguments: ${positional[*]}"
((${#positional[@]} < 1)) || { size=${positional[0]}; size_given=1; }
((${#positional[@]} < 2)) || insert_size=${positional[1]}
((${#positional[@]} < 3)) || { reps=${positional[2]}; reps_given=1; }
((${#positional[@]} < 4)) || work=${positional[3]}
if ((tiny)); then
  ((size_given)) || size=200000
  ((reps_given)) || reps=2
fi
for pair in "size:$size" "insert:$insert_size" "reps:$reps" "removed:$removed"; do
  [[ ${pair#*:} =~ ^[0-9]+$ ]] || die "--${pair%%:*} takes a whole number, not '${pair#*:}'"
done
size=$((10#$size)) insert_size=$((10#$insert_size)) reps=$((10#$reps)) removed=$((10#$removed))
((size >= 100)) || die "--size must be at least 100"
((insert_size >= 1)) || die "--insert must be at least 1"
((reps >= 1)) || die "--reps must be at least 1"
((removed <= size / 100)) || die "--removed must be at most size/100 ($((size / 100)))"

# ---------------------------------------------------------------------------------------------
# Tools.
if [[ ! -x /usr/bin/time ]]; then
  echo "run_benchmark.sh: /usr/bin/time is missing; install it with: apt-get install -y time" >&2
  exit 2
fi
command -v python3 >/dev/null || die "python3 is missing; install it with: apt-get install -y python3"
# The interpreter itself, not a version manager's wrapper script, which costs a second a call on a
# busy machine; -S: the generator needs the standard library only.
python=$(python3 -c 'import sys; print(sys.executable)')
generate_py() { "$python" -S "$generator" "$@"; }
if [[ ! -x $fasplice ]]; then
  die "no fasplice binary at $fasplice; build it with:" \
    "cmake --preset release && cmake --build --preset release -j2 (or give --fasplice PATH)"
fi
fasplice=$(cd "$(dirname "$fasplice")" && pwd)/$(basename "$fasplice")
have() { command -v "$1" >/dev/null 2>&1; }

# ---------------------------------------------------------------------------------------------
# Work folder and clean-up.
own_work=0
if [[ -z $work ]]; then
  work=$(mktemp -d "${TMPDIR:-/tmp}/fasplice-bench.XXXXXX")
  own_work=1
else
  mkdir -p "$work"
fi
work=$(cd "$work" && pwd)
data="$work/data" outs="$work/out" logs="$work/logs"
mkdir -p "$data" "$outs" "$logs"
# A copy, so that a rebuild during the run changes nothing.
cp "$fasplice" "$data/fasplice"
binary_source=$fasplice fasplice="$data/fasplice"
[[ -n $tsv ]] || tsv="$work/results.tsv"

cleanup() {
  if ((keep)); then
    echo "kept the work folder: $work"
  elif ((own_work)); then
    rm -rf "$work"
  else
    rm -rf "$data" "$outs"
  fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

now() { echo "$EPOCHREALTIME"; }
since() { awk -v a="$1" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.2f", b - a }'; }

failures=()
fail() {
  echo "!!! $*" >&2
  failures+=("$*")
}

echo "fasplice benchmark: $size residues, insert $insert_size, $reps runs each"
echo "binary: $binary_source"
echo "work folder: $work"

# ---------------------------------------------------------------------------------------------
# Data.
record_size=$((size / 50))
one="$data/one.fa" many="$data/many.fa" crlf="$data/one_crlf.fa" ins="$data/insert.fa"
echo
echo "generating data"
t_all=$(now)
generate() { # label, then make's arguments
  local label=$1 t
  shift
  t=$(now)
  generate_py make "$@"
  printf '  %-46s %8s s\n' "$label" "$(since "$t")"
}
generate "one record of $size residues, LF" "$one" --residues "$size" --seed 1 --name chr
generate "20 records of $record_size residues, LF" "$many" --residues "$record_size" \
  --records 20 --seed 3 --name chr
generate "one record of $size residues, CRLF" "$crlf" --residues "$size" --seed 1 --name chr --crlf
generate "insert of $insert_size residues" "$ins" --residues "$insert_size" --seed 2 --name insert
printf '  %-46s %8s s\n' "all" "$(since "$t_all")"

# Cuts: residues 1..S stay, then the insert, then residues E+1..L.
one_s=$((size / 2)) one_e=$((size / 2 + removed))
many_s=$((record_size / 2)) many_e=$((record_size / 2 + removed))

# ---------------------------------------------------------------------------------------------
# Expected residues, from the generator's own reading of the files.
declare -A expected # input file -> "LENGTH SHA256" of the splice
t=$(now)
expected[$one]=$(generate_py expect "$one" "$ins" "$one_s" "$one_e")
expected[$many]=$(generate_py expect "$many" "$ins" "$many_s" "$many_e")
expected[$crlf]=$(generate_py expect "$crlf" "$ins" "$one_s" "$one_e")
echo "expected splices computed in $(since "$t") s"
[[ ${expected[$one]} == "${expected[$crlf]}" ]] ||
  fail "MISMATCH: the LF and CRLF inputs hold different residues (generator fault)"

# ---------------------------------------------------------------------------------------------
# The rows. Each runs as `bash -c CODE` with IN, INS, OUT, S, E and the row's own variables in
# its environment.
rows=()
declare -A r_code r_input r_kind r_prep r_env r_group
add_row() { # id, group label, input, kind (copy|fasplice|peer), prep (new|noindex|index|exists), code, env...
  local id=$1
  rows+=("$id")
  r_group[$id]=$2 r_input[$id]=$3 r_kind[$id]=$4 r_prep[$id]=$5 r_code[$id]=$6
  shift 6
  r_env[$id]=$(printf '%s\n' "$@")
}
label_of() { echo "${1#*|}"; }

fasplice_code='"$FASPLICE" -in "$IN" -is "$INS" -start "$S" -end "$E" -out "$OUT"'
add_fasplice_rows() { # group, input, with_replace
  add_row "$1|fasplice, index absent (builds .fai)" "$1" "$2" fasplice noindex "$fasplice_code"
  add_row "$1|fasplice, index present" "$1" "$2" fasplice index "$fasplice_code"
  if (($3)); then
    add_row "$1|fasplice, output replaces an existing file" "$1" "$2" fasplice exists "$fasplice_code"
  fi
}

g_one="1 record, LF" g_many="20 records" g_crlf="1 record, CRLF"
add_row "$g_one|cat" "$g_one" "$one" copy new 'cat "$IN" > "$OUT"'
add_row "$g_one|dd bs=4M" "$g_one" "$one" copy new 'dd if="$IN" of="$OUT" bs=4M'
add_fasplice_rows "$g_one" "$one" 1

skip_notes=()
if ((peers)); then
  name=chr1
  if have samtools; then
    # Both ranges through samtools, joined with the insert and wrapped again, header put back.
    add_row "$g_one|samtools faidx + fold" "$g_one" "$one" peer index '
      { head -n 1 "$IN"
        { [[ -z $R1 ]] || samtools faidx "$IN" "$R1" | grep -v ">"
          grep -v ">" "$INS"
          [[ -z $R2 ]] || samtools faidx "$IN" "$R2" | grep -v ">"
        } | tr -d "\r\n" | fold -w 60
        echo
      } > "$OUT"' \
      "R1=$( ((one_s > 0)) && echo "$name:1-$one_s")" \
      "R2=$( ((one_e < size)) && echo "$name:$((one_e + 1))-$size")"
  else
    skip_notes+=("samtools faidx: samtools is not installed (apt-get install -y samtools)")
  fi
  if have seqkit; then
    insert_seq=$(grep -v '>' "$ins" | tr -d '\r\n')
    if ((${#insert_seq} > 100000)); then
      skip_notes+=("seqkit mutate: an insert of ${#insert_seq} residues is too long for one argument")
    elif ((one_e > one_s)); then
      add_row "$g_one|seqkit mutate -d, then -i" "$g_one" "$one" peer new \
        'seqkit mutate --quiet -d "$((S + 1)):$E" "$IN" | seqkit mutate --quiet -i "$S:$SEQ" -o "$OUT"' \
        "SEQ=$insert_seq"
    else
      add_row "$g_one|seqkit mutate -i" "$g_one" "$one" peer new \
        'seqkit mutate --quiet -i "$S:$SEQ" -o "$OUT" "$IN"' "SEQ=$insert_seq"
    fi
  else
    skip_notes+=("seqkit mutate: seqkit is not installed (apt-get install -y seqkit)")
  fi
  if have bcftools && have bgzip && have tabix; then
    # One variant at S: REF = residue S and the removed residues, ALT = residue S and the insert.
    vcf="$data/splice.vcf"
    ref=$(generate_py fetch "$one" "$one_s" "$one_e")
    {
      printf '##fileformat=VCFv4.2\n##contig=<ID=%s,length=%d>\n' "$name" "$size"
      printf '#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\n'
      printf '%s\t%d\t.\t%s\t%s\t.\tPASS\t.\n' "$name" "$one_s" "$ref" \
        "${ref:0:1}$(grep -v '>' "$ins" | tr -d '\r\n')"
    } >"$vcf"
    bgzip -f "$vcf" && tabix -f -p vcf "$vcf.gz"
    add_row "$g_one|bcftools consensus" "$g_one" "$one" peer index \
      'bcftools consensus -f "$IN" "$VCF" > "$OUT"' "VCF=$vcf.gz"
  else
    skip_notes+=("bcftools consensus: needs bcftools, bgzip and tabix (apt-get install -y bcftools tabix)")
  fi
fi

add_row "$g_many|cat" "$g_many" "$many" copy new 'cat "$IN" > "$OUT"'
add_fasplice_rows "$g_many" "$many" 0
add_row "$g_crlf|cat" "$g_crlf" "$crlf" copy new 'cat "$IN" > "$OUT"'
add_fasplice_rows "$g_crlf" "$crlf" 0

cut_of() { # input -> "S E"
  if [[ $1 == "$many" ]]; then echo "$many_s $many_e"; else echo "$one_s $one_e"; fi
}

# ---------------------------------------------------------------------------------------------
# Checks of one output.
headers_of() { # the header lines of a FASTA file, without '>' and line ends
  grep '^>' "$1" | sed -e 's/^>//' -e 's/\r$//'
}

check_output() { # row id, output file
  local id=$1 out=$2 input=${r_input[$1]} digests want got records
  case ${r_kind[$id]} in
    copy)
      cmp -s "$input" "$out" || fail "MISMATCH: $(label_of "$id") [${r_group[$id]}]: the copy differs from the input"
      return ;;
  esac
  digests=$(generate_py digest "$out") || { fail "$(label_of "$id"): cannot read $out"; return; }
  want=${expected[$input]}
  records=$(grep -c . <<<"$digests" || true)
  if [[ ${r_kind[$id]} == fasplice ]]; then
    local want_records
    want_records=$(grep -c '^>' "$input")
    ((records == want_records)) ||
      fail "MISMATCH: $(label_of "$id") [${r_group[$id]}]: $records output records for $want_records input records"
    [[ $(cut -f 5 <<<"$digests") == "$(headers_of "$input")" ]] ||
      fail "MISMATCH: $(label_of "$id") [${r_group[$id]}]: the output headers differ from the input's"
    if awk -F '\t' '$4 != "60" { bad = 1 } END { exit !bad }' <<<"$digests"; then
      fail "MISMATCH: $(label_of "$id") [${r_group[$id]}]: output lines are not 60 residues with LF"
    fi
  else
    ((records == 1)) || fail "MISMATCH: $(label_of "$id"): $records output records, not 1"
  fi
  local n=0
  while IFS=$'\t' read -r _ length sha _; do
    n=$((n + 1))
    got="$length $sha"
    if [[ $got != "$want" ]]; then
      fail "MISMATCH: $(label_of "$id") [${r_group[$id]}], record $n: residues $got, expected $want"
    fi
  done <<<"$digests"
}

# The .fai that fasplice wrote against samtools' own for the same file.
check_index() { # input
  have samtools || return 0
  local theirs="$outs/samtools.fai"
  if ! samtools faidx --fai-idx "$theirs" "$1" 2>"$logs/samtools_index.log"; then
    echo "  (samtools could not index $(basename "$1"): $(head -n 1 "$logs/samtools_index.log"))"
    return 0
  fi
  cmp -s "$theirs" "$1.fai" ||
    fail "MISMATCH: the .fai that fasplice wrote for $(basename "$1") differs from samtools': $(diff "$theirs" "$1.fai" | head -n 4 | tr '\n' ' ')"
  rm -f "$theirs"
}

# ---------------------------------------------------------------------------------------------
# One timed run of a row: sets run_time and run_rss, or returns 1.
run_once() { # row id, run number
  local id=$1 n=$2 input=${r_input[$1]} slug out log tfile s e
  slug=$(printf '%s' "$id" | tr -c 'A-Za-z0-9' '_')
  out="$outs/$slug.fa" log="$logs/$slug.$n.log" tfile="$logs/$slug.$n.time"
  read -r s e < <(cut_of "$input")
  case ${r_prep[$id]} in
    noindex) rm -f "$input.fai" "$out" ;;
    index)
      rm -f "$out"
      if [[ ! -s $input.fai ]]; then
        fail "no $(basename "$input").fai before '$(label_of "$id")' [${r_group[$id]}]: the run with the index absent did not leave one"
        return 1
      fi ;;
    exists)
      [[ -e $out ]] || cp "$input" "$out" ;;
    new) rm -f "$out" ;;
  esac
  sync
  cat "$input" "$ins" "$fasplice" >/dev/null
  local env_args=()
  [[ -z ${r_env[$id]} ]] || mapfile -t env_args <<<"${r_env[$id]}"
  local status=0
  /usr/bin/time -f '%e %M' -o "$tfile" env IN="$input" INS="$ins" OUT="$out" S="$s" E="$e" \
    FASPLICE="$fasplice" "${env_args[@]}" bash -c "set -o pipefail; ${r_code[$id]}" >"$log" 2>&1 ||
    status=$?
  if ((status)); then
    fail "FAILED: $(label_of "$id") [${r_group[$id]}], run $n, exit status $status; last lines of its output:"
    tail -n 20 "$log" | sed -e 's/^/    /' >&2
    return 1
  fi
  read -r run_time run_rss < <(tail -n 1 "$tfile")
  if ((n == 1)); then
    check_output "$id" "$out"
    [[ ${r_prep[$id]} != noindex ]] || check_index "$input"
  fi
  [[ ${r_prep[$id]} == exists ]] || rm -f "$out"
}

# ---------------------------------------------------------------------------------------------
# The runs: round after round, each round running every row once, so that drift of the machine
# falls on all rows alike.
echo
for note in "${skip_notes[@]+"${skip_notes[@]}"}"; do echo "skipped $note"; done
declare -A times rss dead
t_runs=$(now)
for ((n = 1; n <= reps; n++)); do
  t=$(now)
  for id in "${rows[@]}"; do
    [[ -z ${dead[$id]:-} ]] || continue
    if run_once "$id" "$n"; then
      times[$id]+="$run_time "
      rss[$id]+="$run_rss "
    else
      dead[$id]=1
    fi
  done
  echo "round $n of $reps done in $(since "$t") s"
done
echo "all runs done in $(since "$t_runs") s"
for id in "${rows[@]}"; do rm -f "$outs/$(printf '%s' "$id" | tr -c 'A-Za-z0-9' '_').fa"; done

# ---------------------------------------------------------------------------------------------
# Table.
stats() { # times... -> "median min"
  printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END {
    m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf "%.2f %.2f\n", m, v[1] }'
}
declare -A cat_median
printf 'input\tcommand\truns\tmedian_s\tmin_s\tx_cat\tpeak_rss_mib\n' >"$tsv"
lines=()
for id in "${rows[@]}"; do
  if [[ -n ${dead[$id]:-} || -z ${times[$id]:-} ]]; then
    printf '%s\t%s\t0\tNaN\tNaN\tNaN\tNaN\n' "${r_group[$id]}" "$(label_of "$id")" >>"$tsv"
    lines+=("${r_group[$id]}|$(label_of "$id")|failed|||")
    continue
  fi
  read -r -a ts <<<"${times[$id]}"
  read -r median min < <(stats "${ts[@]}")
  [[ $(label_of "$id") != cat ]] || cat_median[${r_group[$id]}]=$median
  ratio=$(awk -v m="$median" -v c="${cat_median[${r_group[$id]}]:-0}" \
    'BEGIN { if (c > 0) printf "%.2f", m / c; else print "n/a" }')
  peak=$(printf '%s\n' ${rss[$id]} | sort -g | tail -n 1 | awk '{ printf "%.1f", $1 / 1024 }')
  printf '%s\t%s\t%d\t%s\t%s\t%s\t%s\n' "${r_group[$id]}" "$(label_of "$id")" "${#ts[@]}" \
    "$median" "$min" "$([[ $ratio == n/a ]] && echo NaN || echo "$ratio")" "$peak" >>"$tsv"
  lines+=("${r_group[$id]}|$(label_of "$id")|$median|$min|$ratio|$peak")
done

echo
echo "median and min of $reps runs; x cat = median / median of cat on the same input"
printf '%-46s %9s %9s %7s %13s\n' "command" "median s" "min s" "x cat" "peak RSS MiB"
group=""
for line in "${lines[@]}"; do
  IFS='|' read -r g label median min ratio peak <<<"$line"
  if [[ $g != "$group" ]]; then
    group=$g
    case $g in
      "$g_one") echo "-- one record of $size residues, LF; cut after $one_s, resume after $one_e" ;;
      "$g_many") echo "-- 20 records of $record_size residues; cut after $many_s, resume after $many_e" ;;
      "$g_crlf") echo "-- one record of $size residues, CRLF; cut after $one_s, resume after $one_e" ;;
    esac
  fi
  printf '%-46s %9s %9s %7s %13s\n' "$label" "$median" "$min" "$ratio" "$peak"
done
echo
if ((own_work && !keep)) && [[ $tsv == "$work/results.tsv" ]]; then
  echo "table as TSV: $tsv (removed with the work folder at the end: --tsv FILE or --keep keeps it)"
else
  echo "table as TSV: $tsv"
fi

# ---------------------------------------------------------------------------------------------
# Chart.
if [[ -n $chart ]]; then
  if ! have gnuplot; then
    echo "no chart: gnuplot is not installed (apt-get install -y gnuplot-nox)"
  elif ! awk -F '\t' 'NR > 1 && $6 != "NaN" { found = 1 } END { exit !found }' "$tsv"; then
    echo "no chart: no row has an x cat value (cat took under 0.01 s; try a larger --size)"
  else
    bars="$work/chart.dat"
    awk -F '\t' 'NR > 1 && $6 != "NaN" { printf "\"%s [%s]\"\t%s\n", $2, $1, $6 }' "$tsv" >"$bars"
    gnuplot <<EOF
set terminal pngcairo size 1200,900 font ",10"
set output "$chart"
set title "fasplice benchmark, $size residues, insert $insert_size: median time / median time of cat"
set style data histograms
set style fill solid 0.8 border -1
set boxwidth 0.8
set ylabel "x cat"
set yrange [0:*]
set offsets 0, 0, graph 0.08, 0
set grid ytics
set xtics rotate by 90 right nomirror
set bmargin 24
unset key
plot "$bars" using 2:xtic(1) linecolor rgb "#4477aa", \
     "" using 0:2:(sprintf("%.1f", \$2)) with labels offset 0,0.7 notitle
EOF
    echo "chart: $chart"
  fi
fi

if ((${#failures[@]})); then
  echo
  echo "!!! ${#failures[@]} check(s) failed:"
  printf '!!! %s\n' "${failures[@]}"
  exit 1
fi
echo "all outputs agree"
