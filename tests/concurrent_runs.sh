#!/usr/bin/env bash
# Two runs at once on the same outputs, many rounds: the second waits for the first (a lock on the
# folders that receive the outputs), so that after each round
#   - with two tables into the same -out, -chain and -lift: the FASTA output, its .fai, the chain,
#     the lifted annotation and its .unmapped file all come from one run (each set compared with
#     the outputs of that run made alone), never some from one and some from the other;
#   - with two tables edited in place into one genome without an index: the genome holds both
#     edits, in either order (neither run's edit lost);
# and in both, the .fai beside the FASTA file is what `samtools faidx` writes for it (the outputs
# of the runs made alone, checked against samtools, are compared with each round's), no temporary
# file is left, both runs end with status 0, and standard error holds nothing but the one note of
# a run that waited.
#
# Usage: tests/concurrent_runs.sh FASPLICE_BINARY [ROUNDS]
# Without samtools the test is skipped, and fails where CI is set.
set -uo pipefail
shopt -s nullglob dotglob

if [ $# -lt 1 ] || [ ! -x "$1" ]; then
  echo "usage: $0 FASPLICE_BINARY [ROUNDS]" >&2
  exit 2
fi
fasplice=$(realpath -- "$1")
rounds=${2:-50}
if ! command -v samtools >/dev/null; then
  [ -n "${CI:-}" ] && { echo "FAIL: samtools is not installed"; exit 1; }
  echo "SKIPPED: samtools is not installed"
  exit 0
fi

# In memory where it can be: the syncs of replaced files would make the rounds slow on a disk,
# and the locks and renames under test work the same there.
scratch=${TMPDIR:-/tmp}
[ -d /dev/shm ] && [ -w /dev/shm ] && scratch=/dev/shm
work=$(mktemp -d -p "$scratch")
trap 'rm -rf -- "$work"' EXIT
failed=0
fail() {
  failed=$((failed + 1))
  echo "FAIL: $*"
}

# shellcheck source=tests/residues.sh
source "$(dirname -- "${BASH_SOURCE[0]}")/residues.sh"

template=$work/template
mkdir "$template"
{
  for record in 1 2 3; do
    echo ">chr$record"
    residues 20000 $record
  done
} >"$template/g.fa"
{
  echo ">insA"
  residues 500 11
  echo ">insB"
  residues 70 12
} >"$template/ins.fa"
printf 'chr1\t1000\t2000\tinsA\nchr3\t5000\t5000\tinsB\t-\n' >"$template/A.tsv"
printf 'chr2\t300\t300\tinsB\nchr3\t100\t15000\t.\n' >"$template/B.tsv"
printf 'chr1\t10\t900\tfront\nchr1\t3000\t4000\tback\nchr2\t200\t400\tacross\n' >"$template/a.bed"
printf 'chr3\t12000\t13000\tinside\n' >>"$template/a.bed"
# The edits in place start without an index: the first run writes it while it reads.
cp -a "$template" "$work/template-in-place"
printf '>old\nACGT\n' >"$template/o.fa"
(cd "$template" && samtools faidx o.fa) || fail "setup: samtools faidx failed"

outputs="o.fa o.fa.fai o.chain o.bed o.bed.unmapped"
run_table() {  # TABLE in the current folder
  "$fasplice" -in g.fa -is ins.fa -bat "$1" -out o.fa -chain o.chain -ann a.bed -lift o.bed
}
in_place() {  # TABLE in the current folder
  "$fasplice" -in g.fa -is ins.fa -bat "$1" -out g.fa
}

# "HASH  NAME" of each of NAMES that FOLDER holds.
hashes() {
  local folder=$1
  shift
  (cd "$folder" && md5sum -- "$@" 2>/dev/null)
}

# Problems of the .fai beside FASTA in FOLDER: missing, or not what samtools faidx writes.
index_problems() {
  local folder=$1 fasta=$2
  rm -f "$work/check.fai"
  [ -e "$folder/$fasta.fai" ] || { echo "no .fai beside $folder/$fasta"; return; }
  samtools faidx --fai-idx "$work/check.fai" "$folder/$fasta" &&
    [ "$(<"$work/check.fai")" = "$(<"$folder/$fasta.fai")" ] ||
    echo "the .fai beside $folder/$fasta is not what samtools faidx writes"
}

# Problems of the round in FOLDER and of its two runs, which ended with STATUS_1 and STATUS_2
# and left their standard error in err1 and err2.
round_problems() {
  local folder=$1 status
  local entry
  for entry in "$folder"/.*; do echo "left behind: ${entry##*/}"; done
  for status in "$2" "$3"; do [ "$status" -eq 0 ] || echo "a run ended with status $status"; done
  local lines=() line
  mapfile -t lines <"$folder/err1"
  mapfile -t -O ${#lines[@]} lines <"$folder/err2"
  for line in "${lines[@]}"; do
    [[ $line == "fasplice: note: waiting for another run that writes into '"*"'" ]] ||
      echo "standard error: $line"
  done
  [ ${#lines[@]} -le 1 ] || echo "more than one note"
}

# In FOLDER, runs RUN with TABLE_1 and with TABLE_2 at once; sets status_1 and status_2.
run_two_at_once() {
  local folder=$1 run=$2
  (cd "$folder" && $run "$3" 2>err1) &
  local first=$!
  (cd "$folder" && $run "$4" 2>err2) &
  local second=$!
  wait $first
  status_1=$?
  wait $second
  status_2=$?
}

# Each table alone, and both in place one after the other in either order (both edit chr3, so
# the order matters); the .fai of each checked against samtools here, and compared in the rounds.
declare -A alone
for table in A B; do
  folder=$work/alone-$table
  cp -a "$template" "$folder"
  (cd "$folder" && run_table $table.tsv) || fail "table $table alone failed"
  alone[$table]=$(hashes "$folder" $outputs)
  problem=$(index_problems "$folder" o.fa)
  [ -z "$problem" ] || fail "table $table alone: $problem"
done
[ "${alone[A]}" != "${alone[B]}" ] || fail "setup: the two tables give the same outputs"
declare -A both
for order in "A B" "B A"; do
  folder=$work/in-place-alone-${order// /}
  cp -a "$work/template-in-place" "$folder"
  (cd "$folder" && for table in $order; do in_place $table.tsv || exit 1; done) ||
    fail "tables $order in place one after the other failed"
  both[$order]=$(hashes "$folder" g.fa g.fa.fai)
  problem=$(index_problems "$folder" g.fa)
  [ -z "$problem" ] || fail "tables $order in place: $problem"
done
[ "${both[A B]}" != "${both[B A]}" ] || fail "setup: the order of the tables makes no difference"

waited=0
for round in $(seq "$rounds"); do
  folder=$work/round-$round
  cp -a "$template" "$folder"
  run_two_at_once "$folder" run_table A.tsv B.tsv
  problems=()
  now=$(hashes "$folder" $outputs)
  [ "$now" = "${alone[A]}" ] || [ "$now" = "${alone[B]}" ] ||
    problems+=("the outputs are not those of one run: $(diff <(echo "${alone[A]}") <(echo "$now") |
      grep '^>' | tr '\n' ' ')")
  [ -s "$folder/err1" ] || [ -s "$folder/err2" ] && waited=$((waited + 1))
  mapfile -t -O ${#problems[@]} problems < <(round_problems "$folder" $status_1 $status_2)
  [ ${#problems[@]} -eq 0 ] || fail "two tables into one set of outputs, round $round: ${problems[*]}"

  folder=$work/in-place-$round
  cp -a "$work/template-in-place" "$folder"
  run_two_at_once "$folder" in_place A.tsv B.tsv
  problems=()
  now=$(hashes "$folder" g.fa g.fa.fai)
  [ "$now" = "${both[A B]}" ] || [ "$now" = "${both[B A]}" ] ||
    problems+=("the genome and its .fai are not those of both edits, one after the other")
  mapfile -t -O ${#problems[@]} problems < <(round_problems "$folder" $status_1 $status_2)
  [ ${#problems[@]} -eq 0 ] || fail "two tables in place, round $round: ${problems[*]}"
done
echo "$rounds rounds of each; in $waited of the first kind a run said it waited"
[ $failed -eq 0 ]
