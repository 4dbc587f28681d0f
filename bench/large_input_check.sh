#!/usr/bin/env bash
# An input of more than 4 GiB, so that file offsets and positions pass 32 bits: one record of
# RESIDUES (default 4,500,000,000) with an insert near its end, with the index absent and then
# present. The output's residues must equal the splice that the generator computes on its own.
# Needs about 3 times RESIDUES bytes of disk and 2 times of memory; not part of CI.
#
#   bash bench/large_input_check.sh [RESIDUES]
set -euo pipefail
cd "$(dirname "$0")/.."
residues=${1:-4500000000}
fasplice=$PWD/build/release/fasplice
[[ -x $fasplice ]] || { echo "build build/release/fasplice first" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python=$(python3 -c 'import sys; print(sys.executable)')

"$python" -S bench/make_fasta.py make "$work/big.fa" --residues "$residues" --seed 5 --name chr
"$python" -S bench/make_fasta.py make "$work/ins.fa" --residues 1000 --seed 6 --name insert
start=$((residues - 1000000)) end=$((residues - 999000))
want=$("$python" -S bench/make_fasta.py expect "$work/big.fa" "$work/ins.fa" "$start" "$end")
for round in "index absent" "index present"; do
  /usr/bin/time -f "$round: %e s, peak RSS %M KiB" \
    "$fasplice" -in "$work/big.fa" -is "$work/ins.fa" -start "$start" -end "$end" -out "$work/out.fa"
  got=$("$python" -S bench/make_fasta.py digest "$work/out.fa" | cut -f 2,3 | tr '\t' ' ')
  [[ $got == "$want" ]] || { echo "MISMATCH ($round): got '$got', want '$want'" >&2; exit 1; }
done
echo "file of $(stat -c %s "$work/big.fa") bytes: both outputs right"
