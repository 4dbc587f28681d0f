# Shared by the benchmarks that time fasplice beside other commands and check every output
# (run_benchmark.sh, genome_benchmark.sh, annotation_benchmark.sh); sourced, not run. The caller defines die() and sets
# `generator` (bench/make_fasta.py), `work` (empty for a new folder) and `keep`.
# shellcheck shell=bash disable=SC2034,SC2154 # variables set by and for the caller

have() { command -v "$1" >/dev/null 2>&1; }

# Checks for /usr/bin/time, python3 and the fasplice binary at $1; sets `python` and `fasplice` (an
# absolute path).
check_tools() { # fasplice binary
  [[ -x /usr/bin/time ]] || die "/usr/bin/time is missing; install it with: apt-get install -y time"
  have python3 || die "python3 is missing; install it with: apt-get install -y python3"
  # The interpreter itself, not a version manager's wrapper script, which costs a second a call on
  # a busy machine; -S: the generator needs the standard library only.
  python=$(python3 -c 'import sys; print(sys.executable)')
  [[ -x $1 ]] || die "no fasplice binary at $1; build it with:" \
    "cmake --preset release && cmake --build --preset release -j2 --target fasplice" \
    "(or give --fasplice PATH)"
  fasplice=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
}
generate_py() { "$python" -S "$generator" "$@"; }

# Makes the work folder (a new one under $TMPDIR named after $1 where `work` is empty) with data/,
# out/ and logs/, copies the fasplice binary into it so that a rebuild during the run changes
# nothing, and removes at exit what the run made unless `keep`. Sets work, own_work, data, outs,
# logs, binary_source and fasplice.
make_work_folder() { # name prefix
  own_work=0
  if [[ -z $work ]]; then
    work=$(mktemp -d "${TMPDIR:-/tmp}/$1.XXXXXX")
    own_work=1
  else
    mkdir -p "$work"
  fi
  work=$(cd "$work" && pwd)
  data="$work/data" outs="$work/out" logs="$work/logs"
  mkdir -p "$data" "$outs" "$logs"
  cp "$fasplice" "$data/fasplice"
  binary_source=$fasplice fasplice="$data/fasplice"
  trap remove_work_folder EXIT
  trap 'exit 130' INT TERM
}
remove_work_folder() {
  if ((keep)); then
    echo "kept the work folder: $work"
  elif ((own_work)); then
    rm -rf "$work"
  else
    rm -rf "$data" "$outs"
  fi
}

now() { echo "$EPOCHREALTIME"; }
since() { awk -v a="$1" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.2f", b - a }'; }

failures=()
fail() {
  echo "!!! $*" >&2
  failures+=("$*")
}
# The last lines of the output: the failed checks and exit status 1, or that all agree.
end_with_checks() {
  if ((${#failures[@]})); then
    echo
    echo "!!! ${#failures[@]} check(s) failed:"
    printf '!!! %s\n' "${failures[@]}"
    exit 1
  fi
  echo
  echo "all outputs agree"
}

# Runs `bash -c CODE` with `NAME=VALUE`s in its environment, standard output and error to LOG,
# under /usr/bin/time; the wall time is read with the shell's microsecond clock inside. Returns
# the command's status; read_run then gives its figures.
timed_run() { # time file, clock file, log, code, NAME=VALUE...
  /usr/bin/time -f '%U %S %M' -o "$1" env CLOCK="$2" "${@:5}" \
    bash -c "set -o pipefail; clock_start=\$EPOCHREALTIME; { $4
      }; clock_status=\$?; echo \"\$clock_start \$EPOCHREALTIME\" > \"\$CLOCK\"; exit \$clock_status" \
    >"$3" 2>&1
}
# Sets run_time (wall s), run_cpu (user + sys s) and run_rss (peak KiB) of a timed_run.
read_run() { # time file, clock file
  local user sys
  run_time=$(awk '{ printf "%.6f", $2 - $1 }' "$2")
  read -r user sys run_rss < <(tail -n 1 "$1")
  run_cpu=$(awk -v u="$user" -v s="$sys" 'BEGIN { printf "%.2f", u + s }')
}

stats() { # times... -> "median min max"
  printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END {
    m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf "%.3f %.3f %.3f\n", m, v[1], v[NR] }'
}
ratio() { # a, b -> a / b with two decimals, or NaN
  awk -v a="$1" -v b="$2" 'BEGIN { if (a != "" && b > 0) printf "%.2f", a / b; else print "NaN" }'
}

# The lift alone (bench/lift_annotation_main.cc), built in build/annotation-bench unless given:
# sets lift_driver.
build_lift_driver() { # path or ""
  lift_driver=$1
  [[ -z $lift_driver ]] || return 0
  lift_driver="$repo/build/annotation-bench/bench/lift_annotation_bench"
  echo "building lift_annotation_bench in build/annotation-bench"
  cmake -S "$repo" -B "$repo/build/annotation-bench" -DCMAKE_BUILD_TYPE=Release \
    -DFASPLICE_BUILD_TESTS=OFF -DFASPLICE_BUILD_BENCHMARKS=ON >/dev/null
  cmake --build "$repo/build/annotation-bench" --target lift_annotation_bench -j2 >/dev/null
}
