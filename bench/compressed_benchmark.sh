#!/usr/bin/env bash
# Compressed inputs beside the tools that only decompress them, in one run:
#   fasplice on a BGZF input (index absent and present) against `bgzip -d -c FILE > OUT`,
#   fasplice on a gzip input against `zcat FILE > /dev/null` plus fasplice on the plain file,
#   and `samtools faidx` fetching the same two ranges from the BGZF file.
# Every fasplice output must equal the output for the plain file.
#
#   bash bench/compressed_benchmark.sh [RESIDUES [REPETITIONS]]   (default 1000000000 5)
# Needs bgzip (tabix), gzip, /usr/bin/time and a built build/release/fasplice.
set -euo pipefail
cd "$(dirname "$0")/.."
residues=${1:-1000000000}
reps=${2:-5}
fasplice=$PWD/build/release/fasplice
[[ -x $fasplice ]] || { echo "build build/release/fasplice first" >&2; exit 2; }
for tool in bgzip gzip zcat /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "$tool is missing" >&2; exit 2; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python=$(python3 -c 'import sys; print(sys.executable)')

"$python" -S bench/make_fasta.py make "$work/g.fa" --residues "$residues" --seed 1 --name chr
"$python" -S bench/make_fasta.py make "$work/ins.fa" --residues 10000 --seed 2 --name insert
bgzip -@ "$(nproc)" -c "$work/g.fa" >"$work/g.fa.bgz"
gzip -c "$work/g.fa" >"$work/g.fa.gz"
s=$((residues / 2)) e=$((residues / 2))
"$fasplice" -in "$work/g.fa" -is "$work/ins.fa" -start "$s" -end "$e" -out "$work/plain.out"

declare -A times
measure() { # label, prep (noindex|keep), command...
  local label=$1 prep=$2
  shift 2
  [[ $prep != noindex ]] || rm -f "$work/g.fa.bgz.fai" "$work/g.fa.bgz.gzi"
  rm -f "$work/out"
  cat "$work"/g.fa* >/dev/null
  /usr/bin/time -f '%e %M' -o "$work/time" "$@" >/dev/null
  read -r seconds kib <"$work/time"
  times[$label]+="$seconds "
  rss[$label]=$kib
}
declare -A rss
labels=("bgzip -d -c > OUT" "fasplice BGZF, index absent" "fasplice BGZF, index present"
  "samtools faidx BGZF, two ranges" "zcat > /dev/null" "fasplice gzip" "fasplice plain, index present")
for ((n = 1; n <= reps; n++)); do
  measure "${labels[0]}" keep sh -c "bgzip -d -c '$work/g.fa.bgz' > '$work/out'"
  measure "${labels[1]}" noindex "$fasplice" -in "$work/g.fa.bgz" -is "$work/ins.fa" -start $s -end $e -out "$work/out"
  cmp -s "$work/out" "$work/plain.out" || { echo "MISMATCH: BGZF output" >&2; exit 1; }
  measure "${labels[2]}" keep "$fasplice" -in "$work/g.fa.bgz" -is "$work/ins.fa" -start $s -end $e -out "$work/out"
  cmp -s "$work/out" "$work/plain.out" || { echo "MISMATCH: BGZF output with index" >&2; exit 1; }
  if command -v samtools >/dev/null; then
    measure "${labels[3]}" keep samtools faidx "$work/g.fa.bgz" "chr1:1-$s" "chr1:$((e + 1))-$residues"
  fi
  measure "${labels[4]}" keep sh -c "zcat '$work/g.fa.gz' > /dev/null"
  measure "${labels[5]}" keep "$fasplice" -in "$work/g.fa.gz" -is "$work/ins.fa" -start $s -end $e -out "$work/out"
  cmp -s "$work/out" "$work/plain.out" || { echo "MISMATCH: gzip output" >&2; exit 1; }
  measure "${labels[6]}" keep "$fasplice" -in "$work/g.fa" -is "$work/ins.fa" -start $s -end $e -out "$work/out"
done

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END {
  printf "%.2f", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
declare -A m
printf '%-36s %9s %13s\n' "command ($residues residues, $reps runs)" "median s" "peak RSS MiB"
for label in "${labels[@]}"; do
  [[ -n ${times[$label]:-} ]] || continue
  m[$label]=$(median ${times[$label]})
  printf '%-36s %9s %13.1f\n' "$label" "${m[$label]}" "$(awk -v k="${rss[$label]}" 'BEGIN { print k / 1024 }')"
done
awk -v a="${m[${labels[2]}]}" -v b="${m[${labels[0]}]}" \
  'BEGIN { printf "BGZF, index present / bgzip -d: %.2f\n", a / b }'
awk -v a="${m[${labels[5]}]}" -v z="${m[${labels[4]}]}" -v p="${m[${labels[6]}]}" \
  'BEGIN { printf "gzip / (zcat + plain run): %.2f\n", a / (z + p) }'
