#!/usr/bin/env bash
# Builds and runs the inflate micro-benchmark (libdeflate, zlib and ISA-L on BGZF blocks and on a
# gzip stream), then, given a real gzip or BGZF file, times zcat and single-threaded bgzip -d on
# it for reference (median of REPS runs each).
# usage: bash bench/compare_decompressors.sh [FILE]
# BUILD_DIR (default build/bench in the repository) is the build folder; REPS (default 5) the
# repetitions of each case, whose median is what to read.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(dirname "$here")
build=${BUILD_DIR:-$repo/build/bench}
reps=${REPS:-5}
file=${1:-}

if [[ -n $file && ! -r $file ]]; then
  echo "compare_decompressors.sh: cannot read '$file'" >&2
  exit 2
fi

cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DFASPLICE_BUILD_BENCHMARKS=ON \
  -DFASPLICE_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target inflate_benchmark -j "$(nproc)"

"$build/bench/inflate_benchmark" --benchmark_repetitions="$reps" \
  --benchmark_report_aggregates_only=true

[[ -n $file ]] || exit 0

# Median seconds of wall time of $reps runs of a command; the file is read once before so that
# every run finds it in the page cache.
median_seconds() {
  local i start end
  for ((i = 0; i < reps; i++)); do
    start=$(date +%s.%N)
    "$@" >/dev/null
    end=$(date +%s.%N)
    awk -v s="$start" -v e="$end" 'BEGIN { printf "%.6f\n", e - s }'
  done | sort -g | awk '{ t[NR] = $1 } END { print (NR % 2 ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2) }'
}

cat "$file" >/dev/null
uncompressed=$(gzip -dc "$file" | wc -c)
echo
echo "Reference tools on $file ($uncompressed bytes uncompressed), median of $reps:"
report() {
  local name=$1 seconds
  shift
  if ! command -v "$1" >/dev/null; then
    echo "  $name: not installed, skipped"
    return
  fi
  seconds=$(median_seconds "$@")
  awk -v n="$name" -v s="$seconds" -v u="$uncompressed" \
    'BEGIN { printf "  %-20s %8.3f s  %8.1f MiB/s\n", n, s, u / s / 1048576 }'
}
report "zcat" zcat "$file"
report "bgzip -d (1 thread)" bgzip -d -c -@ 1 "$file"
