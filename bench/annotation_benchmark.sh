#!/usr/bin/env bash
# Times lifting a large GTF through one edit beside `cat ANNOTATION > OUT`, and prints the median
# seconds, the ratio to cat and the peak RSS of each. Run `bash bench/annotation_benchmark.sh
# --help` for the options.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(dirname "$here")

usage() {
  cat <<'USAGE'
usage: bash bench/annotation_benchmark.sh [options]

Generates two GTF files of about SIZE bytes each (GENCODE-like lines, sorted): one whose genes
all lie on the edited record chr1, and one spread over 25 records of which the FASTA input holds
chr1 alone. Then times, with a warm page cache and in one run so that the ratios compare,
`cat GTF > OUT`, `dd bs=256K` (a copy through user space, which the lift cannot do without) and
lifting the GTF through an edit at the middle of chr1 (10 kbp replaced by
5 kbp) with lift_annotation_bench, which writes OUT and OUT.unmapped. Checks that every feature
line of the input is counted once in the lift's summary.

options:
  --size BYTES    size of each generated GTF (default 1500000000)
  --reps N        timed runs of each command (default 5)
  --tiny          small run for CI: size 3000000, 2 runs each (unless given)
  --work DIR      work folder (default: a new folder under ${TMPDIR:-/tmp}, removed at the end)
  --driver PATH   lift_annotation_bench to time (default: built in build/annotation-bench)
  --keep          keep the work folder
  -h, --help      show this text

Wall time, CPU time (user + sys: steadier than wall time on a shared machine) and peak RSS come
from /usr/bin/time -f '%e %M %U %S'. cat copies inside the kernel (copy_file_range), so its CPU
time is that of one copy. Before each run the outputs are
removed and dirty pages synced, so no run pays for another's writes.
USAGE
}

die() { echo "annotation_benchmark.sh: $*" >&2; exit 2; }

size=1500000000 reps=5 work="" driver="" keep=0 size_given=0 reps_given=0 tiny=0
while (($#)); do
  case $1 in
    --size) size=${2:?--size needs a value} size_given=1; shift 2 ;;
    --reps) reps=${2:?--reps needs a value} reps_given=1; shift 2 ;;
    --work) work=${2:?--work needs a value}; shift 2 ;;
    --driver) driver=${2:?--driver needs a value}; shift 2 ;;
    --tiny) tiny=1; shift ;;
    --keep) keep=1; shift ;;
    -h | --help) usage; exit 0 ;;
    *) die "unknown option '$1' (see --help)" ;;
  esac
done
if ((tiny)); then
  ((size_given)) || size=3000000
  ((reps_given)) || reps=2
fi
[[ $size =~ ^[0-9]+$ && $size -ge 100000 ]] || die "--size must be a whole number >= 100000"
[[ $reps =~ ^[1-9][0-9]*$ ]] || die "--reps must be a whole number >= 1"
[[ -x /usr/bin/time ]] || die "/usr/bin/time is missing; install it with: apt-get install -y time"
command -v python3 >/dev/null || die "python3 is missing; install it with: apt-get install -y python3"

# shellcheck source=bench/bench_common.sh
source "$here/bench_common.sh"
build_lift_driver "$driver"
driver=$lift_driver
[[ -x $driver ]] || die "no lift_annotation_bench at $driver"

own_work=0
if [[ -z $work ]]; then
  work=$(mktemp -d "${TMPDIR:-/tmp}/annotation-bench.XXXXXX")
  own_work=1
fi
mkdir -p "$work"
work=$(cd "$work" && pwd)
cp "$driver" "$work/lift_annotation_bench"  # a rebuild during the run changes nothing
driver="$work/lift_annotation_bench"
cleanup() {
  if ((keep)); then
    echo "kept the work folder: $work"
  elif ((own_work)); then
    rm -rf "$work"
  else
    rm -f "$work"/*.gtf "$work"/out* "$work/lift_annotation_bench"
  fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# ---------------------------------------------------------------------------------------------
# Data: see make_fasta.py gtf. Prints the length of chr1 in residues.
generate() { # file, records
  python3 "$here/make_fasta.py" gtf "$1" --bytes "$size" --records "$2"
}

echo "annotation benchmark: GTF files of about $size bytes, $reps runs each"
echo "work folder: $work"
t0=$EPOCHREALTIME
one_length=$(generate "$work/one.gtf" 1)
genome_length=$(generate "$work/genome.gtf" 25)
printf 'generated %s and %s bytes in %.1f s\n' "$(stat -c %s "$work/one.gtf")" \
  "$(stat -c %s "$work/genome.gtf")" "$(awk -v a="$t0" -v b="$EPOCHREALTIME" 'BEGIN{print b-a}')"

# ---------------------------------------------------------------------------------------------
# Runs: the median of REPS wall times and the largest peak RSS.
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
time_runs() { # label, command...
  local label=$1 times=() cpu_times=() rss=0 t m u k
  shift
  for ((i = 0; i < reps; ++i)); do
    rm -f "$work/out" "$work/out.unmapped"
    sync
    /usr/bin/time -f '%e %M %U %S' -o "$work/time.txt" "$@" 2>"$work/stderr.txt" ||
      { cat "$work/stderr.txt" >&2; die "$label failed"; }
    read -r t m u k <"$work/time.txt"
    times+=("$t")
    cpu_times+=("$(awk -v u="$u" -v k="$k" 'BEGIN { print u + k }')")
    ((m > rss)) && rss=$m
  done
  run_median=$(printf '%s\n' "${times[@]}" | median)
  run_cpu=$(printf '%s\n' "${cpu_times[@]}" | median)
  run_rss_mib=$(awk -v k="$rss" 'BEGIN { printf "%.0f", k / 1024 }')
}

check_counts() { # gtf -> every feature line counted once in the lift's summary
  local lines counted
  lines=$(wc -l <"$1")
  counted=$(awk '{ for (i = 1; i <= NF; ++i) if ($i ~ /^[0-9]+$/) sum += $i } END { print sum }' \
    "$work/stderr.txt")
  [[ $lines == "$counted" ]] || die "$1: $lines feature lines, but the lift counted $counted"
}

times_of() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0) ? a / b : 0 }'; }

rows=()
for data in one genome; do
  gtf="$work/$data.gtf"
  length=$one_length
  [[ $data == one ]] || length=$genome_length
  s=$((length / 2)) e=$((length / 2 + 10000))
  cat "$gtf" >/dev/null  # warm the page cache
  time_runs "cat" sh -c 'cat "$1" > "$2"' sh "$gtf" "$work/out"
  cat_median=$run_median cat_cpu=$run_cpu cat_rss=$run_rss_mib
  time_runs "dd" dd if="$gtf" of="$work/out" bs=256K status=none
  dd_median=$run_median dd_cpu=$run_cpu dd_rss=$run_rss_mib
  time_runs "lift" "$driver" "$gtf" "$work/out" chr1 "$length" "$s" "$e" 5000
  check_counts "$gtf"
  summary=$(sed 's/^GTF: //' "$work/stderr.txt")
  ratio=$(times_of "$run_median" "$cat_median")
  cpu_ratio=$(times_of "$run_cpu" "$cat_cpu")
  if [[ $data == one ]]; then
    what="all genes on chr1"
  else
    what="25 records, the FASTA holds chr1"
  fi
  rows+=("| \`cat GTF > OUT\`, $what | $cat_median | 1.0 | $cat_cpu | 1.0 | $cat_rss |")
  rows+=("| \`dd bs=256K\` (through user space, as the lift reads and writes), $what | $dd_median | $(times_of "$dd_median" "$cat_median") | $dd_cpu | $(times_of "$dd_cpu" "$cat_cpu") | $dd_rss |")
  rows+=("| lift, $what ($summary) | $run_median | $ratio | $run_cpu | $cpu_ratio | $run_rss_mib |")
done

echo
echo "| command | median s | x cat | median CPU s (user + sys) | x cat | peak RSS MiB |"
echo "|---|---|---|---|---|---|"
printf '%s\n' "${rows[@]}"
