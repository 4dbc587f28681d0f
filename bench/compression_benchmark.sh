#!/usr/bin/env bash
# Chooses the compressor of BGZF output: compresses one generated FASTA file (one record, 60
# residues a line) into BGZF through BgzfWriter with libdeflate, ISA-L (igzip) and zlib at
# several levels, and with `bgzip -l LEVEL -@ 1` beside them. Rows are interleaved (every round
# runs each row once); the table gives medians in seconds, output bytes, the size and the time as
# multiples of bgzip at its default level, and peak RSS. Every output is checked once: it must
# decompress (bgzip -d) to the input.
#
#   bash bench/compression_benchmark.sh [--soft-masked] [RESIDUES [ROUNDS [BUILD]]]
#
# --soft-masked: about half of the residues in lower case and 2 % N, in runs of 100 to 5000
# bytes, as in soft-masked genomes, which compress differently from upper-case A, C, G, T alone.
# RESIDUES: default 1000000000; ROUNDS: default 3; BUILD: a configured build folder of this
# project (default build/release), in which the fasplice_compress layer is built and the driver
# bench/bgzf_compress.cc linked against it. Needs bgzip (tabix), /usr/bin/time, python3, and the
# ISA-L and zlib headers (scripts/install-dependencies --benchmark).
set -euo pipefail
cd "$(dirname "$0")/.."
soft_masked=false
[[ ${1:-} != --soft-masked ]] || { soft_masked=true; shift; }
residues=${1:-1000000000}
rounds=${2:-3}
build=${3:-build/release}
for tool in bgzip /usr/bin/time python3 c++; do
  command -v "$tool" >/dev/null || { echo "$tool is missing" >&2; exit 2; }
done
[[ -f $build/CMakeCache.txt ]] || { echo "configure $build first (cmake -S . -B $build)" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --build "$build" --target fasplice_compress -j2 >/dev/null
c++ -O2 -std=c++20 -Wall -Wextra -I"$build/layers/fasplice_compress" -I"$build/layers/fasplice_io" \
  bench/bgzf_compress.cc "$build/libfasplice_compress.a" "$build/libfasplice_io.a" \
  -ldeflate -lisal -lz -pthread -o "$work/bgzf_compress"
python3 -S bench/make_fasta.py make "$work/g.fa" --residues "$residues" --seed 1 --name chr
if $soft_masked; then
  python3 -S -c '
import random, sys
random.seed(7)
source, sink = sys.stdin.buffer, sys.stdout.buffer
sink.write(source.readline())  # the header stays
to_n = bytes.maketrans(b"ACGTacgt", b"NNNNNNNN")
left = kind = 0  # bytes left in the current run, and what the run does
while chunk := source.read(1 << 20):
    pieces, at = [], 0
    while at < len(chunk):
        if left == 0:
            left, draw = random.randint(100, 5000), random.random()
            kind = 0 if draw < 0.48 else 1 if draw < 0.98 else 2
        piece = chunk[at:at + left]
        pieces.append((piece, piece.lower(), piece.translate(to_n))[kind])
        at, left = at + len(piece), left - len(piece)
    sink.write(b"".join(pieces))
' <"$work/g.fa" >"$work/masked.fa"
  mv "$work/masked.fa" "$work/g.fa"
fi

# label|command; bgzip's default level comes first: the others are compared with it.
# Every command writes $work/out.gz, which is removed before each run: no row pays for replacing
# an existing file.
in=$work/g.fa out=$work/out.gz
rows=(
  "bgzip -@ 1 (default level)|sh -c 'bgzip -@ 1 -c $in > $out'"
  "bgzip -l 1 -@ 1|sh -c 'bgzip -l 1 -@ 1 -c $in > $out'"
  "bgzip -@ 2 (default level)|sh -c 'bgzip -@ 2 -c $in > $out'"
)
compress=$work/bgzf_compress
for level in 1 2 3 4 5 6; do rows+=("libdeflate $level|$compress libdeflate $level 1 $in $out"); done
rows+=("libdeflate 6, 2 threads|$compress libdeflate 6 2 $in $out")
for level in 0 1 2 3; do rows+=("isal $level|$compress isal $level 1 $in $out"); done
for level in 1 6; do rows+=("zlib $level|$compress zlib $level 1 $in $out"); done

declare -A seconds rss bytes
for ((round = 1; round <= rounds; round++)); do
  for row in "${rows[@]}"; do
    label=${row%%|*} command=${row#*|}
    rm -f "$out"
    cat "$in" >/dev/null
    eval "/usr/bin/time -f '%e %M' -o '$work/time' $command"
    read -r elapsed kib <"$work/time"
    seconds[$label]+="$elapsed "
    rss[$label]=$kib
    if ((round == 1)); then
      bytes[$label]=$(stat -c %s "$out")
      bgzip -d -c "$out" | cmp -s - "$in" || { echo "MISMATCH: $label" >&2; exit 1; }
    fi
  done
done

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END {
  printf "%.2f", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
reference=${rows[0]%%|*}
reference_seconds=$(median ${seconds[$reference]})
printf '| %s | %s | %s | %s | %s | %s |\n' "compressor ($residues residues$($soft_masked && echo ", soft-masked"), $rounds rounds)" \
  "median s" "x bgzip time" "output bytes" "x bgzip size" "peak RSS MiB"
printf '|---|---|---|---|---|---|\n'
for row in "${rows[@]}"; do
  label=${row%%|*}
  awk -v label="$label" -v s="$(median ${seconds[$label]})" -v rs="$reference_seconds" \
    -v b="${bytes[$label]}" -v rb="${bytes[$reference]}" -v k="${rss[$label]}" \
    'BEGIN { printf "| %s | %.2f | %.2f | %d | %.4f | %.1f |\n", label, s, s / rs, b, b / rb, k / 1024 }'
done
