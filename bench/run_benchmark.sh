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

Generates FASTA files, then times in one run, so that the ratios compare, a set of cases, each
beside `cat FILE > OUT` of its own input (rows interleaved: every round runs each row once):

  1 record              one record of SIZE residues, 60 a line, LF; INSERT residues replace
                        REMOVED at the middle (by default 10,000 for 1,000: the net change is a
                        multiple of 60, so the suffix keeps its column); also dd, an output that
                        replaces an existing file, and samtools faidx, seqkit mutate and bcftools
                        consensus where they are installed
  1 record, re-wrapped  the same input with INSERT + 7 residues: the suffix is re-wrapped
  1 record, 80 a line   the same residues written 80 a line
  1 record, evicted     the first case with the input file dropped from the page cache before
                        each run, of cat and fasplice alike (the index and the insert stay)
  20 records            20 records of SIZE/50 residues, cut at the middle of the first; also
                        seconds per output byte relative to the first case
  1 record, CRLF        the first input with CRLF line ends
  1 record, BGZF        the first input compressed once with bgzip, beside `bgzip -d -c`
  1 record, BGZF out    the first case written as BGZF (an output name ending in .gz), beside
                        the plain run followed by `bgzip -@ 1` on its output; slow (compression
                        of a gigabase takes minutes), so it runs --bgzf-out-reps times (default 1)

fasplice runs with the index absent (it builds it) and present in each case; bcftools consensus
(a one-line VCF) runs in the one-record cases that it reads, and each fasplice row there gets
its time as a multiple of bcftools'. The page cache is warm except in the evicted case. Every
output is checked: copies byte for byte, splices by their residues, record count, headers and
60-residue LF lines; any disagreement prints MISMATCH and makes the exit status non-zero.

options:
  --size N         residues of the single-record input (default 1000000000)
  --insert N       residues of the insert (default 10000)
  --reps N         timed runs of each command (default 5)
  --work DIR       work folder (default: a new folder under ${TMPDIR:-/tmp}, removed at the end;
                   in a folder given here only the generated data and outputs are removed)
  --removed N      residues replaced by the insert (default 1000, at most SIZE/100)
  --bgzf-out-reps N  timed runs of each row of the BGZF output case (default 1, at most REPS;
                   0 leaves the case out)
  --tiny           small run for CI: size 200000, 2 runs each (unless given)
  --no-peers       skip samtools, seqkit and bcftools
  --tsv FILE       write the table as TSV there (default: results.tsv in the work folder)
  --chart FILE     draw the "x cat" column as a bar chart PNG with gnuplot
  --fasplice PATH  binary to time (default: $FASPLICE, else build/release/fasplice of this
                   repository)
  --keep           keep the work folder and everything in it
  -h, --help       show this text

Wall time is read with the shell's microsecond clock around the command inside the shell that
runs it; peak RSS comes from /usr/bin/time -f %M (the peak RSS of a pipeline is that of its
largest process). Before each run the output is removed, dirty pages are synced and the inputs
are read once (or the input evicted), so no run pays for another's writes. The results end
with a Markdown table for the README.
EOF
}

die() { echo "run_benchmark.sh: $*" >&2; exit 2; }

size=1000000000 insert_size=10000 reps=5 removed=1000 work="" tiny=0 peers=1 keep=0
tsv="" chart="" fasplice="${FASPLICE:-$repo/build/release/fasplice}"
size_given=0 reps_given=0 removed_given=0 gzout_reps=1
positional=()
while (($#)); do
  case $1 in
    --size | --insert | --reps | --work | --removed | --tsv | --chart | --fasplice | --bgzf-out-reps)
      (($# >= 2)) || die "$1 needs a value"
      case $1 in
        --size) size=$2 size_given=1 ;;
        --insert) insert_size=$2 ;;
        --reps) reps=$2 reps_given=1 ;;
        --work) work=$2 ;;
        --removed) removed=$2 removed_given=1 ;;
        --tsv) tsv=$2 ;;
        --chart) chart=$2 ;;
        --fasplice) fasplice=$2 ;;
        --bgzf-out-reps) gzout_reps=$2 ;;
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
for pair in "size:$size" "insert:$insert_size" "reps:$reps" "removed:$removed" \
  "bgzf-out-reps:$gzout_reps"; do
  [[ ${pair#*:} =~ ^[0-9]+$ ]] || die "--${pair%%:*} takes a whole number, not '${pair#*:}'"
done
size=$((10#$size)) insert_size=$((10#$insert_size)) reps=$((10#$reps)) removed=$((10#$removed))
gzout_reps=$((10#$gzout_reps))
((size >= 100)) || die "--size must be at least 100"
((insert_size >= 1)) || die "--insert must be at least 1"
((reps >= 1)) || die "--reps must be at least 1"
((removed_given || removed <= size / 100)) || removed=$((size / 100))
((removed <= size / 100)) || die "--removed must be at most size/100 ($((size / 100)))"

# ---------------------------------------------------------------------------------------------
# Tools, work folder and clean-up.
# shellcheck source=bench/bench_common.sh
source "$here/bench_common.sh"
check_tools "$fasplice"
make_work_folder fasplice-bench
[[ -n $tsv ]] || tsv="$work/results.tsv"
notes=()

echo "fasplice benchmark: $size residues, insert $insert_size for $removed removed, $reps runs each"
echo "binary: $binary_source"
echo "work folder: $work"

# ---------------------------------------------------------------------------------------------
# Data.
record_size=$((size / 50)) wrap_insert_size=$((insert_size + 7))
one="$data/one.fa" one80="$data/one_80.fa" many="$data/many.fa" crlf="$data/one_crlf.fa"
uniq="$data/unique.fa"
bgzf="$data/one.fa.gz" ins="$data/insert.fa" ins_wrap="$data/insert_wrap.fa"
have bgzip || bgzf=""
echo
echo "generating data"
t_all=$(now)
step() { # label, then a command
  local label=$1 t
  shift
  t=$(now)
  "$@"
  printf '  %-50s %8s s\n' "$label" "$(since "$t")"
}
step "one record of $size residues, LF" generate_py make "$one" --residues "$size" --seed 1 --name chr
step "the same, 80 a line" generate_py make "$one80" --residues "$size" --seed 1 --name chr \
  --line-width 80
step "20 records of $record_size residues, LF" generate_py make "$many" --residues "$record_size" \
  --records 20 --seed 3 --name chr
step "one record of $size residues, each drawn on its own" generate_py make "$uniq" \
  --residues "$size" --seed 4 --name chr --unique
step "the first, CRLF" generate_py make "$crlf" --residues "$size" --seed 1 --name chr --crlf
step "insert of $insert_size residues" generate_py make "$ins" --residues "$insert_size" --seed 2 \
  --name insert
step "insert of $wrap_insert_size residues" generate_py make "$ins_wrap" \
  --residues "$wrap_insert_size" --seed 2 --name insert
if [[ -n $bgzf ]]; then
  step "the first, compressed with bgzip" bgzip -@ 2 -k -f "$one"
else
  notes+=("the BGZF case: bgzip is not installed (apt-get install -y tabix)")
fi
printf '  %-50s %8s s\n' "all" "$(since "$t_all")"

# ---------------------------------------------------------------------------------------------
# Cases: an input, an insert and a cut (residues 1..S stay, then the insert, then residues
# E+1..L), read with a warm or an evicted page cache. c_plain is the input as plain text, for
# the checks.
cases=()
declare -A c_name c_title c_input c_plain c_insert c_s c_e c_cache
add_case() { # id, short name, input, plain text of the input, insert, S, E, cache, title
  cases+=("$1")
  c_name[$1]=$2 c_input[$1]=$3 c_plain[$1]=$4 c_insert[$1]=$5 c_s[$1]=$6 c_e[$1]=$7
  c_cache[$1]=$8 c_title[$1]=$9
}
insert_note() { # insert residues -> the insert and whether the suffix keeps its column
  if ((($1 - removed) % 60 == 0)); then
    echo "insert of $1, the suffix keeps its column"
  else
    echo "insert of $1, the suffix is re-wrapped"
  fi
}
s=$((size / 2)) e=$((size / 2 + removed))
many_s=$((record_size / 2)) many_e=$((record_size / 2 + removed))
cut_note="cut after $s, resume after $e"
add_case col "1 record" "$one" "$one" "$ins" "$s" "$e" warm \
  "one record of $size residues, 60 a line, LF; $cut_note; $(insert_note "$insert_size")"
add_case wrap "1 record, re-wrapped" "$one" "$one" "$ins_wrap" "$s" "$e" warm \
  "the same; $(insert_note "$wrap_insert_size")"
add_case w80 "1 record, 80 a line" "$one80" "$one80" "$ins" "$s" "$e" warm \
  "the same residues 80 a line; $cut_note; insert of $insert_size"
add_case cold "1 record, evicted" "$one" "$one" "$ins" "$s" "$e" cold \
  "the first case, its input evicted from the page cache before each run"
add_case many "20 records" "$many" "$many" "$ins" "$many_s" "$many_e" warm \
  "20 records of $record_size residues; cut after $many_s, resume after $many_e; insert of $insert_size"
add_case arms "1 record, unique" "$uniq" "$uniq" "$ins" "$s" "$e" warm \
  "one record of $size residues, each drawn on its own (no stretch of 1 kbp stands twice); $cut_note"
add_case crlf "1 record, CRLF" "$crlf" "$crlf" "$ins" "$s" "$e" warm \
  "the first input with CRLF line ends"
if [[ -n $bgzf ]]; then
  add_case bgzf "1 record, BGZF" "$bgzf" "$one" "$ins" "$s" "$e" warm \
    "the first input compressed with bgzip"
fi
if ((gzout_reps > 0)) && have bgzip; then
  add_case gzout "1 record, BGZF out" "$one" "$one" "$ins" "$s" "$e" warm \
    "the first case with a BGZF output; $gzout_reps run(s) of each row"
elif ((gzout_reps > 0)); then
  notes+=("the BGZF output case: bgzip is not installed (apt-get install -y tabix)")
fi
output_of() { # row id -> its output file: BGZF by its name in the BGZF output case
  local out
  out="$outs/$(slug_of "$1").fa"
  [[ ${r_case[$1]} != gzout ]] || out+=.gz
  echo "$out"
}
index_files_of() { # case -> the index files of its input
  echo "${c_input[$1]}.fai"
  [[ $1 != bgzf ]] || echo "${c_input[$1]}.gzi"
}

# ---------------------------------------------------------------------------------------------
# Expected residues, from the generator's own reading of the files.
declare -A expected_of # "plain input|insert|S|E" -> "LENGTH SHA256" of the splice
declare -A expected    # case -> the same
t=$(now)
for c in "${cases[@]}"; do
  key="${c_plain[$c]}|${c_insert[$c]}|${c_s[$c]}|${c_e[$c]}"
  [[ -n ${expected_of[$key]:-} ]] ||
    expected_of[$key]=$(generate_py expect "${c_plain[$c]}" "${c_insert[$c]}" "${c_s[$c]}" "${c_e[$c]}")
  expected[$c]=${expected_of[$key]}
done
echo "expected splices computed in $(since "$t") s"
for c in w80 crlf; do
  [[ ${expected[col]} == "${expected[$c]}" ]] ||
    fail "MISMATCH: the inputs of '${c_name[col]}' and '${c_name[$c]}' hold different residues (generator fault)"
done

# ---------------------------------------------------------------------------------------------
# The rows. Each runs as `bash -c CODE` with IN, INS, OUT, S, E and the row's own variables in
# its environment. Kinds: copy (the output must equal r_same), fasplice and peer (the output is
# checked as a splice).
rows=()
declare -A r_case r_code r_kind r_prep r_env r_same
add_row() { # case, label, kind, prep (new|noindex|index|exists), code, env...
  local id="$1|$2"
  rows+=("$id")
  r_case[$id]=$1 r_kind[$id]=$3 r_prep[$id]=$4 r_code[$id]=$5
  shift 5
  r_env[$id]=$(printf '%s\n' "$@")
}
label_of() { echo "${1#*|}"; }
add_cat_row() { # case
  add_row "$1" cat copy new 'cat "$IN" > "$OUT"'
  r_same["$1|cat"]=${c_input[$1]}
}

fasplice_code='"$FASPLICE" -in "$IN" -is "$INS" -start "$S" -end "$E" -out "$OUT"'
label_absent="fasplice, index absent (builds it)" label_present="fasplice, index present"
add_fasplice_rows() { # case
  add_row "$1" "$label_absent" fasplice noindex "$fasplice_code"
  add_row "$1" "$label_present" fasplice index "$fasplice_code"
}

bcftools_cases=()
declare -A vcf_of # insert -> the VCF of its variant
if ((peers)); then
  if have bcftools && have bgzip && have tabix; then
    bcftools_cases=(col wrap w80 cold bgzf)
    # One variant at S: REF = residue S and the removed residues, ALT = residue S and the insert.
    ref=$(generate_py fetch "$one" "$s" "$e")
    for insert in "$ins" "$ins_wrap"; do
      vcf="$data/$(basename "$insert" .fa).vcf"
      {
        printf '##fileformat=VCFv4.2\n##contig=<ID=chr1,length=%d>\n' "$size"
        printf '#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\n'
        printf 'chr1\t%d\t.\t%s\t%s\t.\tPASS\t.\n' "$s" "$ref" \
          "${ref:0:1}$(grep -v '>' "$insert" | tr -d '\r\n')"
      } >"$vcf"
      bgzip -f "$vcf" && tabix -f -p vcf "$vcf.gz"
      vcf_of[$insert]=$vcf.gz
    done
  else
    notes+=("bcftools consensus: needs bcftools, bgzip and tabix (apt-get install -y bcftools tabix)")
  fi
fi
add_bcftools_row() { # case
  local c=$1
  [[ " ${bcftools_cases[*]} " == *" $c "* && -n ${c_input[$c]:-} ]] || return 0
  add_row "$c" "bcftools consensus" peer index 'bcftools consensus -f "$IN" "$VCF" > "$OUT"' \
    "VCF=${vcf_of[${c_insert[$c]}]}"
}

add_cat_row col
add_row col "dd bs=4M" copy new 'dd if="$IN" of="$OUT" bs=4M'
r_same["col|dd bs=4M"]=$one
add_fasplice_rows col
add_row col "fasplice, output replaces an existing file" fasplice exists "$fasplice_code"
if ((peers)); then
  if have samtools; then
    # Both ranges through samtools, joined with the insert and wrapped again, header put back.
    add_row col "samtools faidx + fold" peer index '
      { head -n 1 "$IN"
        { [[ -z $R1 ]] || samtools faidx "$IN" "$R1" | grep -v ">"
          grep -v ">" "$INS"
          [[ -z $R2 ]] || samtools faidx "$IN" "$R2" | grep -v ">"
        } | tr -d "\r\n" | fold -w 60
        echo
      } > "$OUT"' \
      "R1=$( ((s > 0)) && echo "chr1:1-$s")" \
      "R2=$( ((e < size)) && echo "chr1:$((e + 1))-$size")"
  else
    notes+=("samtools faidx: samtools is not installed (apt-get install -y samtools)")
  fi
  if have seqkit; then
    insert_seq=$(grep -v '>' "$ins" | tr -d '\r\n')
    if ((${#insert_seq} > 100000)); then
      notes+=("seqkit mutate: an insert of ${#insert_seq} residues is too long for one argument")
    elif ((e > s)); then
      add_row col "seqkit mutate -d, then -i" peer new \
        'seqkit mutate --quiet -d "$((S + 1)):$E" "$IN" | seqkit mutate --quiet -i "$S:$SEQ" -o "$OUT"' \
        "SEQ=$insert_seq"
    else
      add_row col "seqkit mutate -i" peer new \
        'seqkit mutate --quiet -i "$S:$SEQ" -o "$OUT" "$IN"' "SEQ=$insert_seq"
    fi
  else
    notes+=("seqkit mutate: seqkit is not installed (apt-get install -y seqkit)")
  fi
fi
add_bcftools_row col
# The same edit placed by its homology arms, 1 kbp each side of the cut: the genome is read once
# more, for the search.
add_cat_row arms
add_fasplice_rows arms
arms="$data/arms.fa"
{
  printf '>left\n%s\n' "$(generate_py fetch "$uniq" $((s - 999)) "$s")"
  printf '>right\n%s\n' "$(generate_py fetch "$uniq" $((e + 1)) $((e + 1000)))"
} >"$arms"
label_arms="fasplice, placed by 1 kbp arms (index present)"
add_row arms "$label_arms" fasplice index \
  '"$FASPLICE" -in "$IN" -is "$INS" -match "$ARMS" -out "$OUT"' "ARMS=$arms"
for c in wrap w80 cold many crlf; do
  add_cat_row "$c"
  add_fasplice_rows "$c"
  add_bcftools_row "$c"
done
if [[ -n ${c_input[gzout]:-} ]]; then
  add_cat_row gzout
  add_row gzout "fasplice, BGZF output" fasplice index "$fasplice_code"
  add_row gzout "fasplice, plain output, then bgzip -@ 1" fasplice index \
    '"$FASPLICE" -in "$IN" -is "$INS" -start "$S" -end "$E" -out "$OUT.plain" &&
     bgzip -@ 1 -c "$OUT.plain" > "$OUT" && rm "$OUT.plain"'
fi
if [[ -n $bgzf ]]; then
  add_cat_row bgzf
  add_row bgzf "bgzip -d -c" copy new 'bgzip -d -c "$IN" > "$OUT"'
  r_same["bgzf|bgzip -d -c"]=$one
  add_fasplice_rows bgzf
  add_bcftools_row bgzf
fi

# ---------------------------------------------------------------------------------------------
# Checks of one output.
headers_of() { # the header lines of a FASTA file, without '>' and line ends
  grep '^>' "$1" | sed -e 's/^>//' -e 's/\r$//'
}

check_output() { # row id, output file
  local id=$1 out=$2 c=${r_case[$1]} where digests want records
  where="$(label_of "$id") [${c_name[$c]}]"
  if [[ ${r_kind[$id]} == copy ]]; then
    cmp -s "${r_same[$id]}" "$out" ||
      fail "MISMATCH: $where: the output differs from $(basename "${r_same[$id]}")"
    return
  fi
  if [[ $out == *.gz ]]; then
    local plain="$outs/decompressed.fa"
    bgzip -d -c "$out" >"$plain" || { fail "$where: cannot decompress $out"; return; }
    out=$plain
  fi
  digests=$(generate_py digest "$out") || { fail "$where: cannot read $out"; return; }
  rm -f "$outs/decompressed.fa"
  want=${expected[$c]}
  records=$(grep -c . <<<"$digests" || true)
  if [[ ${r_kind[$id]} == fasplice ]]; then
    local want_records
    want_records=$(grep -c '^>' "${c_plain[$c]}")
    ((records == want_records)) ||
      fail "MISMATCH: $where: $records output records for $want_records input records"
    [[ $(cut -f 5 <<<"$digests") == "$(headers_of "${c_plain[$c]}")" ]] ||
      fail "MISMATCH: $where: the output headers differ from the input's"
    if awk -F '\t' '$4 != "60" { bad = 1 } END { exit !bad }' <<<"$digests"; then
      fail "MISMATCH: $where: output lines are not 60 residues with LF"
    fi
  else
    ((records == 1)) || fail "MISMATCH: $where: $records output records, not 1"
  fi
  local n=0 length sha
  while IFS=$'\t' read -r _ length sha _; do
    n=$((n + 1))
    [[ "$length $sha" == "$want" ]] ||
      fail "MISMATCH: $where, record $n: residues $length $sha, expected $want"
  done <<<"$digests"
}

# The index files that fasplice wrote against samtools' own for the same file.
check_index() { # case
  have samtools || return 0
  local input=${c_input[$1]} theirs="$outs/samtools.fai" theirs_gzi="$outs/samtools.gzi"
  local args=(--fai-idx "$theirs")
  [[ $1 != bgzf ]] || args+=(--gzi-idx "$theirs_gzi")
  if ! samtools faidx "${args[@]}" "$input" 2>"$logs/samtools_index.log"; then
    echo "  (samtools could not index $(basename "$input"): $(head -n 1 "$logs/samtools_index.log"))"
    return 0
  fi
  cmp -s "$theirs" "$input.fai" ||
    fail "MISMATCH: the .fai that fasplice wrote for $(basename "$input") differs from samtools': $(diff "$theirs" "$input.fai" | head -n 4 | tr '\n' ' ')"
  if [[ $1 == bgzf ]]; then
    cmp -s "$theirs_gzi" "$input.gzi" ||
      fail "MISMATCH: the .gzi that fasplice wrote for $(basename "$input") differs from samtools'"
  fi
  rm -f "$theirs" "$theirs_gzi"
}

# Drops a file's pages from the page cache and checks with fincore that they are gone.
declare -A eviction_checked
evict() { # file
  local resident bytes
  dd if="$1" iflag=nocache count=0 status=none
  [[ -z ${eviction_checked[$1]:-} ]] || return 0
  eviction_checked[$1]=1
  if ! have fincore; then
    notes+=("eviction of $(basename "$1") not checked: fincore (util-linux) is missing")
    return 0
  fi
  resident=$(fincore --bytes --noheadings --output RES "$1" | tr -d ' ')
  bytes=$(stat -c %s "$1")
  echo "  evicted $(basename "$1"): $resident of $bytes bytes still in the page cache"
  if ((resident * 10 > bytes)); then
    notes+=("eviction left $resident of $bytes bytes of $(basename "$1") in the page cache: the evicted case ran warm")
  fi
}

# ---------------------------------------------------------------------------------------------
# One timed run of a row: sets run_time, run_rss and run_bytes, or returns 1.
slug_of() { printf '%s' "$1" | tr -c 'A-Za-z0-9' '_'; }
run_once() { # row id, run number
  local id=$1 n=$2 c=${r_case[$1]} input out log tfile clock file
  input=${c_input[$c]}
  out=$(output_of "$id") log="$logs/$(slug_of "$id").$n.log"
  tfile="$logs/$(slug_of "$id").$n.time" clock="$logs/$(slug_of "$id").$n.clock"
  case ${r_prep[$id]} in
    noindex)
      rm -f "$out"
      while read -r file; do rm -f "$file"; done < <(index_files_of "$c") ;;
    index)
      rm -f "$out"
      while read -r file; do
        if [[ ! -s $file ]]; then
          fail "no $(basename "$file") before '$(label_of "$id")' [${c_name[$c]}]: the run with the index absent did not leave one"
          return 1
        fi
      done < <(index_files_of "$c") ;;
    exists)
      [[ -e $out ]] || cp "$input" "$out" ;;
    new) rm -f "$out" ;;
  esac
  sync
  cat "${c_insert[$c]}" "$fasplice" >/dev/null
  if [[ ${c_cache[$c]} == cold ]]; then evict "$input"; else cat "$input" >/dev/null; fi
  local env_args=()
  [[ -z ${r_env[$id]} ]] || mapfile -t env_args <<<"${r_env[$id]}"
  local status=0
  timed_run "$tfile" "$clock" "$log" "${r_code[$id]}" IN="$input" INS="${c_insert[$c]}" \
    OUT="$out" S="${c_s[$c]}" E="${c_e[$c]}" FASPLICE="$fasplice" "${env_args[@]}" || status=$?
  if ((status)); then
    fail "FAILED: $(label_of "$id") [${c_name[$c]}], run $n, exit status $status; last lines of its output:"
    tail -n 20 "$log" | sed -e 's/^/    /' >&2
    return 1
  fi
  read_run "$tfile" "$clock"
  run_bytes=$(stat -c %s "$out")
  if ((n == 1)); then
    check_output "$id" "$out"
    [[ ${r_prep[$id]} != noindex ]] || check_index "$c"
  fi
  [[ ${r_prep[$id]} == exists ]] || rm -f "$out"
}

# ---------------------------------------------------------------------------------------------
# The runs: round after round, each round running every row once, so that drift of the machine
# falls on all rows alike.
echo
declare -A times rss out_bytes dead
t_runs=$(now)
for ((n = 1; n <= reps; n++)); do
  t=$(now)
  for id in "${rows[@]}"; do
    [[ -z ${dead[$id]:-} ]] || continue
    [[ ${r_case[$id]} != gzout ]] || ((n <= gzout_reps)) || continue
    if run_once "$id" "$n"; then
      times[$id]+="$run_time "
      rss[$id]+="$run_rss "
      out_bytes[$id]=$run_bytes
    else
      dead[$id]=1
    fi
  done
  echo "round $n of $reps done in $(since "$t") s"
done
echo "all runs done in $(since "$t_runs") s"
for id in "${rows[@]}"; do rm -f "$(output_of "$id")"; done

# ---------------------------------------------------------------------------------------------
# Table.
declare -A median minimum peak
for id in "${rows[@]}"; do
  [[ -z ${dead[$id]:-} && -n ${times[$id]:-} ]] || continue
  read -r -a ts <<<"${times[$id]}"
  read -r med min _ < <(stats "${ts[@]}")
  median[$id]=$med minimum[$id]=$min
  peak[$id]=$(tr ' ' '\n' <<<"${rss[$id]}" | sort -g | tail -n 1 | awk '{ printf "%.1f", $1 / 1024 }')
done

# Per row: x cat, and for fasplice rows x bcftools, x bgzip -d (BGZF) and seconds per output
# byte relative to the same row of the first case (20 records).
printf 'input\tcommand\truns\tmedian_s\tmin_s\tx_cat\tpeak_rss_mib\tx_bcftools\tx_bgzip_d\tper_byte_x_1_record\n' >"$tsv"
lines=()
for id in "${rows[@]}"; do
  c=${r_case[$id]} label=$(label_of "$id")
  if [[ -z ${median[$id]:-} ]]; then
    printf '%s\t%s\t0\tNaN\tNaN\tNaN\tNaN\tNaN\tNaN\tNaN\n' "${c_name[$c]}" "$label" >>"$tsv"
    lines+=("$c|$label|failed||||")
    continue
  fi
  x_cat=$(ratio "${median[$id]}" "${median[$c|cat]:-}")
  x_bcf=NaN x_bgzip=NaN per_byte=NaN compared=()
  if [[ ${r_kind[$id]} == fasplice ]]; then
    x_bcf=$(ratio "${median[$id]}" "${median[$c|bcftools consensus]:-}")
    [[ $x_bcf == NaN ]] || compared+=("$x_bcf x bcftools")
    if [[ $c == bgzf ]]; then
      x_bgzip=$(ratio "${median[$id]}" "${median[$c|bgzip -d -c]:-}")
      [[ $x_bgzip == NaN ]] || compared+=("$x_bgzip x bgzip -d")
    fi
    if [[ $c == gzout && $label == "fasplice, BGZF output" ]]; then
      x_plain=$(ratio "${median[$id]}" "${median[$c|fasplice, plain output, then bgzip -@ 1]:-}")
      [[ $x_plain == NaN ]] || compared+=("$x_plain x plain output then bgzip -@ 1")
    fi
    if [[ $label == "$label_arms" ]]; then
      x_positions=$(ratio "${median[$id]}" "${median[$c|$label_present]:-}")
      [[ $x_positions == NaN ]] || compared+=("$x_positions x by positions")
    fi
    if [[ $c == many && -n ${median[col|$label]:-} ]]; then
      per_byte=$(awk -v t="${median[$id]}" -v b="${out_bytes[$id]}" \
        -v t1="${median[col|$label]}" -v b1="${out_bytes[col|$label]}" \
        'BEGIN { if (t1 > 0 && b > 0) printf "%.2f", (t / b) / (t1 / b1); else print "NaN" }')
      [[ $per_byte == NaN ]] || compared+=("$per_byte x 1 record per output byte")
    fi
  fi
  printf '%s\t%s\t%d\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "${c_name[$c]}" "$label" \
    "$(wc -w <<<"${times[$id]}")" "${median[$id]}" "${minimum[$id]}" "$x_cat" "${peak[$id]}" \
    "$x_bcf" "$x_bgzip" "$per_byte" >>"$tsv"
  joined=$(printf '%s; ' "${compared[@]+"${compared[@]}"}")
  lines+=("$c|$label|${median[$id]}|${minimum[$id]}|${x_cat/NaN/n/a}|${peak[$id]}|${joined%; }")
done

echo
echo "median and min of $reps runs; x cat = median / median of cat on the same input in the same state"
printf '%-44s %9s %9s %7s %9s  %s\n' "command" "median s" "min s" "x cat" "peak MiB" "compared"
group=""
for line in "${lines[@]}"; do
  IFS='|' read -r c label med min x_cat peak_mib compared <<<"$line"
  if [[ $c != "$group" ]]; then
    group=$c
    echo "-- ${c_name[$c]}: ${c_title[$c]}"
  fi
  printf '%-44s %9s %9s %7s %9s  %s\n' "$label" "$med" "$min" "$x_cat" "$peak_mib" "$compared"
done
for note in "${notes[@]+"${notes[@]}"}"; do echo "note: $note"; done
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
    echo "no chart: no row has an x cat value"
  else
    bars="$work/chart.dat"
    awk -F '\t' 'NR > 1 && $6 != "NaN" { printf "\"%s [%s]\"\t%s\n", $2, $1, $6 }' "$tsv" >"$bars"
    gnuplot <<EOF
set terminal pngcairo size 1400,900 font ",10"
set output "$chart"
set title "fasplice benchmark, $size residues, insert $insert_size for $removed: median time / median time of cat"
set style data histograms
set style fill solid 0.8 border -1
set boxwidth 0.8
set ylabel "x cat (log scale)"
set logscale y
set yrange [0.1:*]
set offsets 0, 0, graph 0.08, 0
set grid ytics
set xtics rotate by 90 right nomirror
set bmargin 26
unset key
plot "$bars" using 2:xtic(1) linecolor rgb "#4477aa", \
     "" using 0:2:(sprintf("%.1f", \$2)) with labels offset 0,0.7 notitle
EOF
    echo "chart: $chart"
  fi
fi

# ---------------------------------------------------------------------------------------------
# The table in Markdown, for the README.
echo
echo "Markdown ($size residues, insert $insert_size for $removed removed, $reps runs, medians):"
echo
echo "| case | command | median s | x cat | peak RSS MiB | compared |"
echo "|---|---|---|---|---|---|"
for line in "${lines[@]}"; do
  IFS='|' read -r c label med _ x_cat peak_mib compared <<<"$line"
  case $label in
    cat) label='`cat FILE > OUT`' ;;
    "bgzip -d -c") label='`bgzip -d -c FILE > OUT`' ;;
    "dd bs=4M") label='`dd bs=4M`' ;;
  esac
  echo "| ${c_name[$c]} | $label | $med | $x_cat | $peak_mib | $compared |"
done

end_with_checks
