#!/usr/bin/env bash
# Peak memory of runs whose lines are long: a record of one line of 64 Mbp (plain without an
# index, gzip, and through a pipe) and a header line of 64 MB. The buffers are of fixed size
# whatever the length of a line, so each run must stay under BOUND_MIB of resident memory beyond
# the header texts, which are held once (the bound that the README states; a run takes about
# 6 MiB). Peak resident memory as /usr/bin/time reports it.
#
# Usage: tests/peak_memory_check.sh FASPLICE_BINARY
set -euo pipefail

if [ $# -ne 1 ] || [ ! -x "$1" ]; then
  echo "usage: $0 FASPLICE_BINARY" >&2
  exit 2
fi
fasplice=$(realpath -- "$1")
time_program=/usr/bin/time
if [ ! -x "$time_program" ]; then
  [ -n "${CI:-}" ] && { echo "FAIL: $time_program is missing (package time)"; exit 1; }
  echo "SKIPPED: $time_program is missing (package time)"
  exit 0
fi
readonly BOUND_MIB=32
readonly LINE_RESIDUES=64000000
readonly HEADER_BYTES=64000000

work=$(mktemp -d)
trap 'rm -rf -- "$work"' EXIT
cd "$work"
# Residues of one letter: the content does not matter here, only the lengths of the lines.
letters() { head -c "$1" /dev/zero | tr '\0' "$2"; }
{ echo ">one one line"; letters $LINE_RESIDUES A; echo; } >one_line.fa
gzip -1 -c one_line.fa >one_line.fa.gz
{ printf '>long '; letters $((HEADER_BYTES - 5)) d; echo; letters 60 C; echo; } >long_header.fa
printf '>insert\nGATTACA\n' >insert.fa

failed=0
# LABEL HELD_BYTES INPUT...: one run; fails where its peak passes the bound plus HELD_BYTES.
check() {
  local label=$1 held=$2
  shift 2
  local kib
  if ! "$time_program" -f %M -o peak "$fasplice" "$@" -is insert.fa -start 10 -end 20 \
    -out out.fa 2>err; then
    echo "FAIL: $label: the run failed: $(cat err)"
    failed=1
    return
  fi
  kib=$(tail -n 1 peak)
  local limit=$((BOUND_MIB * 1024 + held / 1024))
  if [ "$kib" -gt "$limit" ]; then
    echo "FAIL: $label: peak RSS $kib KiB, more than $limit KiB"
    failed=1
  else
    echo "ok: $label: peak RSS $kib KiB (at most $limit)"
  fi
}

check "a record of one line, plain, no index" 0 -in one_line.fa
rm -f one_line.fa.fai
check "a record of one line, gzip" 0 -in one_line.fa.gz
check "a record of one line, through a pipe" 0 -in <(cat one_line.fa)
check "a header line of 64 MB, no index" $HEADER_BYTES -in long_header.fa
check "a header line of 64 MB, its index beside it" $HEADER_BYTES -in long_header.fa -rec long
exit $failed
