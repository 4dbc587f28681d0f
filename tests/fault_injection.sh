#!/usr/bin/env bash
# Fault injection: every system call that a fasplice run makes is made to fail in turn, at each of
# its occurrences (strace's syscall tampering), in a few scenarios, and after each run:
#   - the status is 0 where the call was interrupted (EINTR: it is made again) or where the
#     failure hit only index writing, else 1 with one line on standard error starting with
#     "fasplice: "; nothing goes to standard output; a run of status 0 prints the notes that a
#     clean run prints, and nothing else but the notes on a file left behind (below);
#   - every output path (the FASTA output, the indexes replaced or removed beside it, the chain
#     written or removed, the lifted annotation and its .unmapped file) holds its old content (or
#     is absent, if it was) or the complete new content (or is absent, if the run removes it), all
#     of them old whenever the status is not 0 and all new when it is 0: never some new and others
#     old; the inputs are unchanged;
#   - no temporary file (a hidden ".NAME.XXXXXX") is left beside any file, but one whose removal
#     was made to fail; where that run succeeds, it names the file in a note, and so does a later
#     run that writes the same outputs, which leaves it where it is;
#   - an index (.fai, .gzi) left beside a file is right or rejected: a clean run afterwards gives
#     the right output and leaves the folder exactly as it is left without the fault, also when
#     a wrong index is made newer than its file.
# Each kind of removal that a failing run makes is then made to fail too (a temporary file whose
# removal failed may stay), and SIGINT, SIGTERM and SIGHUP are delivered at the calls that write
# or replace a file. Every look at an output path (stat and access calls) is made to fail with EIO:
# the run cannot tell whether a file stands there, and must fail with every output old. Then the
# cases that need no injection: a file-size limit, a full disk, a read-only folder, two runs at
# once, directories as paths, binary input, a 100 MB header and a million empty records.
#
# Usage: tests/fault_injection.sh FASPLICE_BINARY
# FAULT_INJECTION_KEEP=1 keeps the scratch folder, so that a failing case can be rerun by hand.
# Without strace (or where it cannot trace) the injection is skipped, and fails where CI is set.
set -uo pipefail
shopt -s nullglob dotglob

if [ $# -ne 1 ]; then
  echo "usage: $0 FASPLICE_BINARY" >&2
  exit 2
fi
if [ ! -x "$1" ]; then
  echo "$0: '$1' is not an executable file" >&2
  exit 2
fi
fasplice=$(realpath -- "$1")
# Ends the script without injecting: a failure on CI, which must run it.
cannot_inject() {
  if [ -n "${CI:-}" ]; then
    echo "FAIL: $1: fault injection cannot run on CI (CI=$CI)"
    exit 1
  fi
  echo "SKIPPED: $1: fault injection not run"
  exit 0
}
command -v strace >/dev/null || cannot_inject "strace is not installed"
strace -f -o /dev/null -e inject=getpid:error=EIO true 2>/dev/null ||
  cannot_inject "strace cannot trace processes here"

work=$(mktemp -d)
chmod 755 "$work"  # the run as user nobody reads from it
if [ "${FAULT_INJECTION_KEEP:-0}" = 1 ]; then
  echo "scratch folder: $work"
else
  trap 'rm -rf -- "$work"' EXIT
fi
started=$SECONDS
passed=0
failed=0

pass() { passed=$((passed + 1)); }
# The lines of standard error in FILE but the note that a run without --record or --batch gives
# for a file of several records (as the test files are) and the count of a VCF's variants: what a
# successful run must not print.
unexpected_messages() {
  grep -Ev -e "^fasplice: note: '[^']*' holds [0-9]+ records; each is written with the first \
record's edited residues \(use --record NAME to edit one record, --batch TABLE for many\)$" \
    -e "^fasplice: note: applied 1 variant of 'in.vcf': 1 complex$" -- "$1"
}
fail() {
  failed=$((failed + 1))
  echo "FAIL: $*"
}

# ---- Test files ----

# shellcheck source=tests/residues.sh
source "$(dirname -- "${BASH_SOURCE[0]}")/residues.sh"

# The edit done independently of the tool: the first record of FASTA_FILE with residues START+1
# to END replaced by the first record of INSERT_FILE, under every header, 60 residues a line.
# Enough for the plain files below (no carriage returns, 0 <= START <= END).
expected_splice() {
  awk -v start="$3" -v end="$4" '
    function emit(text) {
      pending = pending text
      while (length(pending) >= 60) {
        lines[++count] = substr(pending, 1, 60)
        pending = substr(pending, 61)
      }
    }
    FNR == 1 { file++ }
    file == 1 && /^>/ { inserts++; next }
    file == 1 && inserts == 1 { insert = insert $0; next }
    file == 2 && /^>/ { headers[++records] = substr($0, 2); next }
    file == 2 && records == 1 {
      length_now = length($0)
      if (position < start) emit(substr($0, 1, start - position))
      if (!inserted && position + length_now >= start) { emit(insert); inserted = 1 }
      if (position + length_now > end) emit(substr($0, (end > position ? end - position : 0) + 1))
      position += length_now
    }
    END {
      if (!inserted) emit(insert)
      if (pending != "") lines[++count] = pending
      for (r = 1; r <= records; r++) {
        print ">" headers[r]
        if (count == 0) print ""
        for (l = 1; l <= count; l++) print lines[l]
      }
    }' "$2" "$1"
}

data=$work/data
mkdir "$data"
{
  echo ">chr1 first record of the test"
  residues 5000 7
  echo ">chr2"
  residues 100 11
  echo ">chr3 third"
  residues 61 13
} >"$data/in.fa"
{
  echo ">chr1 a large first record"
  residues 1600000 17
  echo ">chr2"
  residues 100 11
  echo ">chr3"
  residues 61 13
} >"$data/large.fa"
{
  echo ">construct"
  residues 24 19
} >"$data/ins.fa"
printf '>old output\nACGTACGTAC\n' >"$data/old.fa"
# An insert with a space, which no index describes.
printf '>spaced\nACGT ACGT\n' >"$data/spaced.fa"
# Annotations of the input and of the insert: before the cut, across it, after it, and on another
# record.
printf 'chr1\t2\t20\tbefore\nchr1\t25\t40\tacross\nchr1\t100\t200\tafter\nchr2\t5\t9\tother\n' \
  >"$data/in.bed"
printf 'construct\t3\t10\tpart\n' >"$data/ins.bed"
# What the lift of both gives for the edit below (30 to 45 replaced by 24 residues: +9 after it;
# chr2 carries the new sequence too, so its feature goes to the .unmapped file).
printf 'chr1\t2\t20\tbefore\nchr1\t25\t30\tacross\nchr1\t33\t40\tpart\nchr1\t109\t209\tafter\n' \
  >"$data/expected.bed"
start=30
end=45
expected_splice "$data/in.fa" "$data/ins.fa" $start $end >"$data/expected.fa"
expected_splice "$data/large.fa" "$data/ins.fa" $start $end >"$data/expected_large.fa"
expected_splice "$data/in.fa" "$data/spaced.fa" 0 5000 >"$data/expected_whole.fa"
# The same edit as a variant of chr1 alone (REF its residues 31 to 45, ALT the insert's): the other
# records stay, and the lift of in.bed stretches nothing (the edit runs past the end of "across").
record_residues() { # FASTA_FILE, record number: its residues on one line
  awk -v record="$2" '/^>/ { r++; next } r == record { printf "%s", $0 } END { print "" }' "$1"
}
chr1_residues=$(record_residues "$data/in.fa" 1)
{
  printf '##fileformat=VCFv4.2\n##contig=<ID=chr1>\n'
  printf '#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\n'
  printf 'chr1\t%d\t.\t%s\t%s\t.\tPASS\t.\n' $((start + 1)) \
    "${chr1_residues:start:end-start}" "$(record_residues "$data/ins.fa" 1)"
} >"$data/in.vcf"
{
  awk '/^>/ { r++ } r == 1' "$data/expected.fa"
  awk '/^>/ { r++ } r > 1' "$data/in.fa"
} >"$data/expected_vcf.fa"
printf 'chr1\t2\t20\tbefore\nchr1\t25\t30\tacross\nchr1\t109\t209\tafter\nchr2\t5\t9\tother\n' \
  >"$data/expected_vcf.bed"
have_bgzip=0
if command -v bgzip >/dev/null; then
  have_bgzip=1
  bgzip -c "$data/in.fa" >"$data/in.fa.gz"
fi

# ---- Scenarios: a folder as the run finds it, the run, and a clean run that reads the result ----

declare -A main_args follow_args input_of output_of outputs_of inputs_of calls_of
all_calls=openat,read,pread64,mmap,write,pwrite64,fsync,fdatasync,rename,renameat,renameat2,close
all_calls+=,unlink,unlinkat,fchmod
declare -A errors_of=(
  [openat]="ENOENT EACCES EIO" [read]="EIO EINTR" [pread64]="EIO EINTR" [mmap]=ENOMEM
  [write]="ENOSPC EIO EINTR" [pwrite64]="ENOSPC EIO EINTR" [fsync]=EIO [fdatasync]=EIO
  [rename]="EIO EACCES" [renameat]="EIO EACCES" [renameat2]="EIO EACCES" [close]="EIO EINTR"
  [unlink]=EIO [unlinkat]=EIO [fchmod]=EPERM
)
declare -A description=(
  [a]="a new output path; input and insert indexed"
  [b]="an edit in place (-in and -out the same file), its index beside it"
  [c]="the output path exists; no index beside the input or the insert yet"
  [d]="a BGZF input without .fai or .gzi yet; a new output path"
  [e]="an edit in place of a large file (the output takes more than one write)"
  [f]="a chain, a lifted annotation (from -ann and -add) and its .unmapped file besides the output;
      the output, the chain and the .unmapped file exist, the lifted annotation does not"
  [g]="a BGZF output that exists with its .fai and .gzi beside it"
  [h]="the whole first record replaced by an insert that no index describes: the chain and the
      .fai that an earlier run left beside the output are removed"
  [i]="a VCF's variant, with a chain and a lifted annotation written in a second thread while the
      genome is written; the output, the chain and the .unmapped file exist"
)
scenarios="a b c"
[ $have_bgzip = 1 ] && scenarios+=" d"
scenarios+=" e f g h i"

# Indexes beside the inputs, written by a clean run.
mkdir "$work/indexed"
cp -p "$data/in.fa" "$data/large.fa" "$data/ins.fa" "$work/indexed/"
(cd "$work/indexed" && "$fasplice" -in in.fa -is ins.fa -start 0 -end 0 -out /dev/null &&
  "$fasplice" -in large.fa -is ins.fa -start 0 -end 0 -out /dev/null) ||
  fail "setup: a clean run on the test files failed"

mkdir -p "$work/templates"/{a,b,c,d,e,f,g,h,i}
cp -p "$work/indexed"/{in.fa,in.fa.fai,ins.fa,ins.fa.fai} "$work/templates/a/"
cp -p "$work/indexed"/{in.fa,in.fa.fai,ins.fa,ins.fa.fai} "$work/templates/b/"
cp -p "$data/in.fa" "$data/ins.fa" "$work/templates/c/"
cp -p "$data/old.fa" "$work/templates/c/out.fa"
[ $have_bgzip = 1 ] &&
  cp -p "$data/in.fa.gz" "$work/indexed"/{ins.fa,ins.fa.fai} "$work/templates/d/"
cp -p "$work/indexed"/{large.fa,large.fa.fai,ins.fa,ins.fa.fai} "$work/templates/e/"
t=$work/templates/f
cp -p "$work/indexed"/{in.fa,in.fa.fai,ins.fa,ins.fa.fai} "$data/in.bed" "$data/ins.bed" "$t/"
cp -p "$data/old.fa" "$t/out.fa"
echo "old chain" >"$t/out.chain"
echo "old unmapped features" >"$t/lifted.bed.unmapped"
t=$work/templates/g
cp -p "$work/indexed"/{in.fa,in.fa.fai,ins.fa,ins.fa.fai,large.fa,large.fa.fai} "$t/"
# The old output of many blocks, the new one of one: every one of the three files changes.
touch "$t/out.fa.gz.fai" "$t/out.fa.gz.gzi"  # replaced by the indexes of the old output
(cd "$t" && "$fasplice" -in large.fa -is ins.fa -start 0 -end 0 -out out.fa.gz) &&
  [ -s "$t/out.fa.gz.fai" ] && [ -s "$t/out.fa.gz.gzi" ] ||
  fail "setup: a clean run writing a BGZF output with its indexes failed"
rm -f "$t"/large.fa*
t=$work/templates/h
cp -p "$work/indexed"/{in.fa,in.fa.fai} "$data/spaced.fa" "$t/"
cp -p "$data/old.fa" "$t/out.fa"
printf 'old\t10\t12\t10\t11\n' >"$t/out.fa.fai"
echo "old chain" >"$t/out.chain"
t=$work/templates/i
cp -p "$work/indexed"/{in.fa,in.fa.fai,ins.fa,ins.fa.fai} "$data/in.vcf" "$data/in.bed" "$t/"
cp -p "$data/old.fa" "$t/out.fa"
echo "old chain" >"$t/out.chain"
echo "old unmapped features" >"$t/lifted.bed.unmapped"

edit="-is ins.fa -start $start -end $end"
input_of=([a]=in.fa [b]=in.fa [c]=in.fa [d]=in.fa.gz [e]=large.fa [f]=in.fa [g]=in.fa [h]=in.fa
  [i]=in.fa)
output_of=([a]=out.fa [b]=in.fa [c]=out.fa [d]=out.fa [e]=large.fa [f]=out.fa [g]=out.fa.gz
  [h]=out.fa [i]=out.fa)
for x in a b c d e f g h i; do
  main_args[$x]="-in ${input_of[$x]} $edit -out ${output_of[$x]}"
  follow_args[$x]="-in ${input_of[$x]} $edit -out follow.fa"
  calls_of[$x]=$all_calls
  outputs_of[$x]=${output_of[$x]}
  inputs_of[$x]="${input_of[$x]} ins.fa"
done
# The index beside a file edited in place is replaced with it.
outputs_of[b]="in.fa in.fa.fai"
outputs_of[e]="large.fa large.fa.fai"
main_args[f]+=" -chain out.chain -ann in.bed -lift lifted.bed -add ins.bed"
outputs_of[f]="out.fa out.chain lifted.bed lifted.bed.unmapped"
inputs_of[f]+=" in.bed ins.bed"
outputs_of[g]="out.fa.gz out.fa.gz.fai out.fa.gz.gzi"
main_args[h]="-in in.fa -is spaced.fa -start 0 -end 5000 -out out.fa -chain out.chain"
follow_args[h]="-in in.fa -is spaced.fa -start 0 -end 5000 -out follow.fa"
outputs_of[h]="out.fa out.fa.fai out.chain"
inputs_of[h]="in.fa spaced.fa"
calls_of[e]=write,fsync,renameat,renameat2,close
main_args[i]="-in in.fa -fv in.vcf -out out.fa -chain out.chain -ann in.bed -lift lifted.bed"
follow_args[i]="-in in.fa -fv in.vcf -out follow.fa"
outputs_of[i]="out.fa out.chain lifted.bed lifted.bed.unmapped"
inputs_of[i]="in.fa in.vcf in.bed"

# The errors tried for CALL in scenario X: all of them, but only one (EIO where it applies) in the
# BGZF input scenario, whose paths past the reading of the input are those of the others, and in
# those of several outputs or removed ones, whose reading is that of the others.
errors_for() {
  local errors=" ${errors_of[$2]} "
  if [[ $1 != [dfghi] ]]; then
    echo $errors
  elif [[ $errors == *" EIO "* ]]; then
    echo EIO
  else
    echo ${errors_of[$2]%% *}
  fi
}

# "HASH NAME" lines for every file of FOLDER, hidden ones included.
snapshot() {
  local folder=$1 names=()
  names=("$folder"/*)
  [ ${#names[@]} -eq 0 ] && return
  (cd "$folder" && md5sum -- *)
}

# Fills the associative array named by $2 with NAME -> HASH from snapshot lines in $1.
declare -A hashes
# shellcheck disable=SC2034  # "into" names an array of the caller
read_snapshot() {
  local -n into=$2
  into=()
  local hash name
  while read -r hash name; do into[$name]=$hash; done <<<"$1"
}

# The FASTA text of FILE, decompressed where it is BGZF.
fasta_text() {
  if [[ $1 == *.gz ]]; then gzip -dc -- "$1"; else cat -- "$1"; fi
}

# Problems of the side outputs that the clean run of scenario X wrote in FOLDER.
side_output_problems() {
  local folder=$2
  [[ $1 == [fi] ]] || return 0
  if [ "$1" = f ]; then
    cmp -s "$folder/lifted.bed" "$data/expected.bed" || echo "the lifted annotation is not right"
    grep -q "other" "$folder/lifted.bed.unmapped" 2>/dev/null ||
      echo "the feature of chr2 is not in the .unmapped file"
  else
    cmp -s "$folder/lifted.bed" "$data/expected_vcf.bed" || echo "the lifted annotation is not right"
  fi
  [[ $(head -n 1 "$folder/out.chain" 2>/dev/null) == "chain "* ]] || echo "no chain written"
}

# References: the folder before any run, the new outputs, and the folder after a clean follow-up
# run, with the fault (outputs kept old) and without it (outputs replaced). The outputs of these
# clean runs are checked against the edit done by awk.
declare -A old_output new_output reference_old reference_new template_hashes clean_notes
for x in $scenarios; do
  t=$work/templates/$x
  template_hashes[$x]=$(snapshot "$t")
  read_snapshot "${template_hashes[$x]}" hashes
  for name in ${outputs_of[$x]}; do old_output[$x.$name]=${hashes[$name]:-absent}; done
  expected=$data/expected.fa
  [ $x = e ] && expected=$data/expected_large.fa
  [ $x = h ] && expected=$data/expected_whole.fa
  [ $x = i ] && expected=$data/expected_vcf.fa
  expected_after_edit=$expected
  if [ "${input_of[$x]}" = "${output_of[$x]}" ]; then
    expected_after_edit=$work/expected-twice-$x.fa
    expected_splice "$expected" "$data/ins.fa" $start $end >"$expected_after_edit"
  fi
  problems=()

  r=$work/references/$x-old
  mkdir -p "$r" && cp -a "$t/." "$r/"
  (cd "$r" && "$fasplice" ${follow_args[$x]}) || problems+=("a clean run failed")
  cmp -s "$r/follow.fa" "$expected" || problems+=("a clean run does not write the edited file")
  reference_old[$x]=$(snapshot "$r")

  r=$work/references/$x-new
  mkdir -p "$r" && cp -a "$t/." "$r/"
  (cd "$r" && "$fasplice" ${main_args[$x]}) 2>"$work/notes-$x" || problems+=("a clean run failed")
  # What a successful run may print (in scenario h, why no chain is written).
  clean_notes[$x]=$(cat "$work/notes-$x")
  cmp -s <(fasta_text "$r/${output_of[$x]}") "$expected" ||
    problems+=("a clean run does not write the edited file")
  mapfile -t -O ${#problems[@]} problems < <(side_output_problems "$x" "$r")
  read_snapshot "$(snapshot "$r")" hashes
  for name in ${outputs_of[$x]}; do
    new_output[$x.$name]=${hashes[$name]:-absent}
    [ "${new_output[$x.$name]}" != "${old_output[$x.$name]}" ] ||
      problems+=("a clean run leaves '$name' as it was")
  done
  (cd "$r" && "$fasplice" ${follow_args[$x]}) || problems+=("a clean run afterwards failed")
  cmp -s "$r/follow.fa" "$expected_after_edit" ||
    problems+=("a clean run afterwards does not read the edited file right")
  reference_new[$x]=$(snapshot "$r")
  if [ ${#problems[@]} -eq 0 ]; then pass; else
    fail "scenario $x (${description[$x]}), without faults: ${problems[*]}"
  fi
done

# Names that differ between two snapshots.
snapshot_difference() {
  local -A left right
  read_snapshot "$1" left
  read_snapshot "$2" right
  local name differing=()
  for name in "${!left[@]}"; do
    [ "${left[$name]}" = "${right[$name]:-}" ] || differing+=("$name")
  done
  for name in "${!right[@]}"; do [ -n "${left[$name]:-}" ] || differing+=("$name (missing)"); done
  echo "${differing[*]}"
}

# Counts per scenario, call and error, for the summary; each worker below keeps its own.
declare -A tried violated
index_left_wrong=0
pairs_tried=0
pairs_violated=0
signals_tried=0
signals_violated=0
looks_tried=0
looks_violated=0
declare -A verdict_of_state  # what a clean run afterwards made of a folder seen before
case_number=0
scratch=$work  # the files of one worker: its cases, traces and captured output

# The paths that a run of scenario X writes or removes: its outputs, and the indexes beside the
# FASTA output.
output_paths() {
  echo "${outputs_of[$1]} ${output_of[$1]}.fai ${output_of[$1]}.gzi" | tr ' ' '\n' | sort -u
}

# Whether the hidden file NAME is one of the names under which a run of scenario X writes or
# removes one of its output paths (".PATH.XXXXXX").
is_hidden_output_name() {
  local x=$1 name=$2
  [[ $name == .*.?????? ]] && output_paths "$x" | grep -qxF -- "${name:1:-7}"
}

# Checks the standard error of a run of scenario X that ended with status 0, in the LINES of the
# caller: notes of a clean run (one whose write to standard error was made to fail is missing), and
# notes on the file LEFT behind, which must be named where it held one of the outputs. Prints the
# problem, or nothing.
notes_problem() {
  local x=$1 left=$2 line named=0 others=()
  for line in "${lines[@]}"; do
    if [ -n "$left" ] && [[ $line == "fasplice: note: "*"/$left'"* ]]; then
      named=1
    elif ! grep -qxF -- "$line" <<<"${clean_notes[$x]}"; then
      others+=("$line")
    fi
  done
  if [ ${#others[@]} -gt 0 ]; then
    echo "status 0 with a message: ${others[*]:0:2}"
  elif [ -n "$left" ] && [ $named = 0 ] && is_hidden_output_name "$x" "$left"; then
    echo "status 0, but the file left behind ($left) is not named"
  fi
}

# Runs the tool of scenario X in a fresh copy of its folder under strace with the tampering
# options in the remaining arguments, and checks the properties above. Sets REMOVALS to the
# removals that the run made ("CALL NUMBER KIND" each), each a place for a second fault.
#   LABEL   names the case in messages;
#   EXPECT  "status": 0, or 1 with a message; "retried": 0 (an interrupted call is made again);
#           "failure": 1 with a message; "signal:N": killed by signal N;
#   LEFTOVER  a glob of one hidden file that may stay (a removal that was made to fail), "" for none,
#           or "@injected" for the hidden file whose removal the trace shows made to fail;
#   TRACED  the calls that strace must trace (those tampered with, and the removals).
run_case() {
  local x=$1 label=$2 expect=$3 leftover=$4 traced=$5
  shift 5
  case_number=$((case_number + 1))
  local folder=$scratch/cases/$case_number
  mkdir -p "$scratch/cases"
  cp -a "$work/templates/$x" "$folder"
  # In a subshell that outlives it, so that a death by a signal is not reported on the terminal.
  ( (cd "$folder" && exec strace -f -o "$scratch/trace" -e trace="$traced" "$@" \
    "$fasplice" ${main_args[$x]}) >"$scratch/stdout" 2>"$scratch/stderr"
  exit $?) 2>/dev/null
  local status=$?
  local problems=()

  [ -s "$scratch/stdout" ] && problems+=("wrote to standard output")
  # The hidden file that may stay, where it did.
  if [ "$leftover" = @injected ]; then
    leftover=$(sed -n 's/.*unlink.*"\([^"]*\)".*INJECTED.*/\1/p' "$scratch/trace" | head -n 1)
    leftover=${leftover##*/}
    [[ $leftover == .* ]] || leftover=""
  fi
  local entry name left=""
  for entry in "$folder"/.*; do
    name=${entry##*/}
    # shellcheck disable=SC2053  # $leftover is a glob
    [ -n "$leftover" ] && [[ $name == $leftover ]] && left=$name
  done
  local lines=() problem
  # strace's own line for -P, which names the path it resolved.
  mapfile -t lines < <(grep -v '^strace: Requested path ' "$scratch/stderr")
  case $expect in
    status | failure)
      if [ $status -eq 0 ] && [ $expect = status ]; then
        problem=$(notes_problem "$x" "$left")
        [ -n "$problem" ] && problems+=("$problem")
      elif [ $status -eq 1 ]; then
        if [ ${#lines[@]} -ne 1 ] || [[ ${lines[0]} != "fasplice: "?* ]]; then
          problems+=("status 1 without a one-line 'fasplice: ' message: ${lines[*]:0:2}")
        fi
      else
        problems+=("status $status (${lines[*]:0:2})")
      fi
      ;;
    retried)
      problem=""
      [ $status -eq 0 ] && problem=$(notes_problem "$x" "$left")
      [ $status -eq 0 ] && [ -z "$problem" ] ||
        problems+=("status $status after an interrupted call (${problem:-${lines[*]:0:2}})")
      ;;
    signal:*)
      [ $status -eq $((128 + ${expect#signal:})) ] ||
        problems+=("status $status, not killed by signal ${expect#signal:} (${lines[*]:0:2})")
      ;;
  esac

  local -A now before
  local snapshot_now
  snapshot_now=$(snapshot "$folder")
  read_snapshot "$snapshot_now" now
  read_snapshot "${template_hashes[$x]}" before
  # All outputs old, or all new: anything else mixes outputs that do not belong together.
  local state name new_ones=() old_ones=() damaged_ones=()
  for name in ${outputs_of[$x]}; do
    case ${now[$name]:-absent} in
      "${new_output[$x.$name]}") new_ones+=("$name") ;;
      "${old_output[$x.$name]}") old_ones+=("$name") ;;
      *) damaged_ones+=("$name") ;;
    esac
  done
  if [ ${#damaged_ones[@]} -gt 0 ]; then
    state=damaged
    problems+=("${damaged_ones[*]} holds neither its old content nor the new one")
  elif [ ${#new_ones[@]} -gt 0 ] && [ ${#old_ones[@]} -gt 0 ]; then
    state=damaged
    problems+=("outputs mixed: ${new_ones[*]} new, ${old_ones[*]} old")
  elif [ ${#new_ones[@]} -gt 0 ]; then
    state=new
  else
    state=old
  fi
  case $state in
    new) [[ $expect != signal:* ]] && [ $status -ne 0 ] &&
      problems+=("status $status, but the outputs were replaced by the new content") ;;
    old) [[ $expect != signal:* ]] && [ $status -eq 0 ] &&
      problems+=("status 0, but the outputs were not replaced") ;;
  esac
  for name in ${inputs_of[$x]}; do
    [[ " ${outputs_of[$x]} " == *" $name "* ]] && continue
    [ "${now[$name]:-absent}" = "${before[$name]}" ] || problems+=("'$name' was changed")
  done
  # A later run that writes the same outputs names a file of theirs left behind, and leaves it.
  if [ -n "$left" ] && [ $state != damaged ] && is_hidden_output_name "$x" "$left"; then
    local later=$folder-later later_status hash
    cp -a "$folder" "$later"
    hash=$(md5sum <"$later/$left")
    (cd "$later" && "$fasplice" ${main_args[$x]}) >/dev/null 2>"$scratch/stderr"
    later_status=$?
    if [ $later_status -ne 0 ]; then
      problems+=("a later run writing the same outputs: status $later_status, $(head -n 1 "$scratch/stderr")")
    elif ! grep -q "^fasplice: note: .*/$left'" "$scratch/stderr"; then
      problems+=("a later run writing the same outputs does not name $left")
    elif [ "$(md5sum <"$later/$left" 2>/dev/null)" != "$hash" ]; then
      problems+=("a later run writing the same outputs changed or removed $left")
    fi
  fi
  local left_behind=()
  for entry in "$folder"/.*; do
    name=${entry##*/}
    if [ "$name" = "$left" ]; then
      rm -f -- "$entry"  # not compared below
      snapshot_now=$(snapshot "$folder")
    else
      left_behind+=("$name")
    fi
  done
  [ ${#left_behind[@]} -gt 0 ] && problems+=("left behind: ${left_behind[*]}")

  # A clean run afterwards reads what the faulty run left and must end as a clean run does.
  local reference=${reference_old[$x]}
  [ $state = new ] && reference=${reference_new[$x]}
  local -A final_hashes
  read_snapshot "$reference" final_hashes
  local wrong_indexes=()
  for name in "${!now[@]}"; do
    case $name in
      *.fai | *.gzi)
        [ "${now[$name]}" = "${final_hashes[$name]:-}" ] || wrong_indexes+=("$name")
        ;;
    esac
  done
  index_left_wrong=$((index_left_wrong + ${#wrong_indexes[@]}))
  # A folder whose indexes are all right behaves as one seen before with the same content. A wrong
  # index must be rejected for its content, not only for being older than its file: it is tried
  # again in a copy where it is the newer one.
  local state_key="$x $state $snapshot_now" verdict="" copy
  if [ $state != damaged ] && [ -n "${verdict_of_state[$state_key]+set}" ]; then
    verdict=${verdict_of_state[$state_key]}
  elif [ $state != damaged ]; then
    local copies=("$folder") follow_status after where
    if [ ${#wrong_indexes[@]} -gt 0 ]; then
      cp -a "$folder" "$folder-newer-index"
      (cd "$folder-newer-index" && touch -d "now + 1 hour" -- "${wrong_indexes[@]}")
      copies+=("$folder-newer-index")
    fi
    for copy in "${copies[@]}"; do
      where=""
      [ "$copy" = "$folder" ] || where="in a copy where ${wrong_indexes[*]} is the newer file, "
      (cd "$copy" && "$fasplice" ${follow_args[$x]}) >/dev/null 2>"$scratch/stderr"
      follow_status=$?
      if [ $follow_status -ne 0 ] || [ -n "$(unexpected_messages "$scratch/stderr")" ]; then
        verdict+="${where}a clean run afterwards: status $follow_status, "
        verdict+="$(unexpected_messages "$scratch/stderr" | head -n 1); "
        continue
      fi
      after=$(snapshot "$copy")
      [ "$after" = "$reference" ] || verdict+="${where}after a clean run afterwards these differ \
from a run without the fault: $(snapshot_difference "$after" "$reference"); "
    done
    verdict=${verdict%; }
    [ ${#wrong_indexes[@]} -eq 0 ] && verdict_of_state[$state_key]=$verdict
  fi
  [ -n "$verdict" ] && problems+=("$verdict")

  REMOVALS=()
  local -A removal_number=()
  local line call path kind
  while IFS= read -r line; do
    [[ $line =~ ^[0-9]+\ +(unlink|unlinkat)\((AT_FDCWD, |[0-9]+, )?\"([^\"]*)\" ]] || continue
    [[ $line == *INJECTED* ]] && continue
    call=${BASH_REMATCH[1]}
    path=${BASH_REMATCH[3]}
    removal_number[$call]=$((${removal_number[$call]:-0} + 1))
    kind=${path##*/}
    [[ $kind == .* ]] && kind="${kind%.??????}.??????"
    REMOVALS+=("$call ${removal_number[$call]} $kind")
  done <"$scratch/trace"

  if [ ${#problems[@]} -eq 0 ]; then
    pass
    return 0
  fi
  fail "[$x] $label: $(printf '%s; ' "${problems[@]}")
      reproduce: in a folder set up as in scenario $x (${description[$x]}):
      strace -f -o /dev/null $* fasplice ${main_args[$x]}"
  return 1
}

# Occurrences to try out of COUNT: all of the first 30, then every tenth and the last.
occurrences() {
  local count=$1 i
  for ((i = 1; i <= count; i++)); do
    if [ $i -le 30 ] || [ $((i % 10)) -eq 0 ] || [ $i -eq "$count" ]; then echo $i; fi
  done
}

# Counts each call of CALLS in a clean run of scenario X, before the program opens its input
# (the dynamic loader and the C library starting) and after: "CALL BEFORE AFTER" lines. Those of
# the main thread alone: strace numbers the occurrences in each thread on its own, so an
# injection at one lands in the main thread, and in a second thread where that has as many.
count_calls() {
  local x=$1 calls=$2 folder=$work/count-$1
  cp -a "$work/templates/$x" "$folder"
  (cd "$folder" &&
    strace -f -o "$work/count-trace" -e trace="$all_calls" "$fasplice" ${main_args[$x]} 2>/dev/null)
  awk -v input="${input_of[$x]}" -v calls="$calls" '
    BEGIN {
      n = split(calls, list, ",")
      for (i = 1; i <= n; i++) { before[list[i]] = 0; after[list[i]] = 0 }
    }
    main == "" { main = $1 }
    $1 != main { next }
    !started && index($0, "openat(AT_FDCWD, \"" input "\"") { started = 1 }
    match($0, /^[0-9]+ +[a-z0-9_]+\(/) {
      name = substr($0, RSTART, RLENGTH - 1); sub(/^[0-9]+ +/, "", name)
      if (name in before) { if (started) after[name]++; else before[name]++ }
    }
    END {
      for (i = 1; i <= n; i++) print list[i], before[list[i]], after[list[i]]
    }' "$work/count-trace"
}

echo "Occurrences in a clean run, after the program starts (call: count):"
declare -A offset_of count_of
for x in $scenarios; do
  counts_line=""
  while read -r call before after; do
    offset_of[$x.$call]=$before
    count_of[$x.$call]=$after
    counts_line+=" $call:$after"
  done < <(count_calls "$x" "${calls_of[$x]}")
  echo "  [$x]$counts_line"
done

signal_names=(INT TERM HUP)
signal_numbers=(2 15 1)

# All the injections of scenario X.
inject_scenario() {
  local x=$1 call error k when calls=() removal number kind item expect leftover
  local pair_queue=()
  local -A pair_keys=()

  # One fault at a time.
  IFS=, read -r -a calls <<<"${calls_of[$x]}"
  for call in "${calls[@]}"; do
    for error in $(errors_for "$x" "$call"); do
      for k in $(occurrences "${count_of[$x.$call]}"); do
        when=$((${offset_of[$x.$call]} + k))
        expect=status
        [ $error = EINTR ] && expect=retried
        # A failed removal of a replaced file's old content, once the outputs are in place.
        leftover=""
        [[ $call == unlink* ]] && leftover=@injected
        run_case "$x" "$call $error at occurrence $k" $expect "$leftover" "$call,unlink,unlinkat" \
          -e inject="$call:error=$error:when=$when" ||
          violated[$x.$call.$error]=$((${violated[$x.$call.$error]:-0} + 1))
        tried[$x.$call.$error]=$((${tried[$x.$call.$error]:-0} + 1))
        # A removal in this run may fail as well: one of each kind is tried below.
        [[ $call == unlink* ]] && continue
        for item in "${REMOVALS[@]}"; do
          read -r removal number kind <<<"$item"
          [ -n "${pair_keys[$call $removal $kind]:-}" ] && continue
          pair_keys[$call $removal $kind]=1
          pair_queue+=("$call|$error|$when|$k|$removal|$number|$kind")
        done
      done
    done
  done

  # A fault, then a failing removal: a temporary file whose removal failed may stay.
  for item in "${pair_queue[@]}"; do
    IFS='|' read -r call error when k removal number kind <<<"$item"
    # The injected removal's file: with a second thread, which removal comes second may change.
    leftover=""
    [[ $kind == .* ]] && leftover=@injected
    expect=status
    [ $error = EINTR ] && expect=retried
    run_case "$x" \
      "$call $error at occurrence $k, then $removal EIO at its occurrence $number ($kind)" \
      $expect "$leftover" "$call,unlink,unlinkat" \
      -e inject="$call:error=$error:when=$when" -e inject="$removal:error=EIO:when=$number" ||
      pairs_violated=$((pairs_violated + 1))
    pairs_tried=$((pairs_tried + 1))
  done

  # Every look at one output path fails: whether a file stands there cannot be told, so the run
  # must fail and change nothing.
  local path looks=%%stat,faccessat,faccessat2
  for path in $(output_paths "$x"); do
    run_case "$x" "EIO on every stat and access of $path" failure "" "$looks,unlink,unlinkat" \
      -P "$path" -e inject="$looks:error=EIO" ||
      looks_violated=$((looks_violated + 1))
    looks_tried=$((looks_tried + 1))
  done

  # Signals at the calls that write or replace an existing file.
  [[ $x == [bcfi] ]] || return 0
  local turn=0 s
  for call in write fsync close renameat renameat2; do
    for k in $(occurrences "${count_of[$x.$call]:-0}"); do
      s=$((turn % 3))
      turn=$((turn + 1))
      run_case "$x" "SIG${signal_names[$s]} at $call occurrence $k" \
        "signal:${signal_numbers[$s]}" "" \
        "$call,unlink,unlinkat" \
        -e inject="$call:signal=SIG${signal_names[$s]}:when=$((${offset_of[$x.$call]} + k))" ||
        signals_violated=$((signals_violated + 1))
      signals_tried=$((signals_tried + 1))
    done
  done
}

# Two workers, one per core, each with its own scenarios and counts.
worker_scenarios=("b a f h" "c e g i")
[ $have_bgzip = 1 ] && worker_scenarios[1]+=" d"
for worker in 0 1; do
  (
    scratch=$work/worker-$worker
    mkdir "$scratch"
    passed=0
    failed=0
    for x in ${worker_scenarios[$worker]}; do inject_scenario "$x"; done
    echo "worker $worker (scenarios ${worker_scenarios[$worker]}):" \
      "$case_number runs in $((SECONDS - started)) s"
    rm -rf "$scratch/cases"
    declare -p passed failed tried violated index_left_wrong pairs_tried pairs_violated \
      signals_tried signals_violated looks_tried looks_violated >"$scratch/counts"
  ) >"$work/worker-$worker.log" 2>&1 &
  worker_pid[worker]=$!
done
declare -A total_tried=() total_violated=() total=()
totals=(passed failed index_left_wrong pairs_tried pairs_violated signals_tried signals_violated
  looks_tried looks_violated)

# Adds the counts that a worker wrote in FILE to the totals.
add_worker_counts() {
  local "${totals[@]}" key name
  local -A tried violated
  # shellcheck source=/dev/null
  source "$1"  # declares its variables local to this function
  for key in "${!tried[@]}"; do total_tried[$key]=${tried[$key]}; done
  for key in "${!violated[@]}"; do total_violated[$key]=${violated[$key]}; done
  for name in "${totals[@]}"; do total[$name]=$((${total[$name]:-0} + ${!name})); done
}

for worker in 0 1; do
  wait "${worker_pid[worker]}"
  cat "$work/worker-$worker.log"
  if [ -f "$work/worker-$worker/counts" ]; then
    add_worker_counts "$work/worker-$worker/counts"
  else
    fail "worker $worker ended early"
  fi
done
passed=$((passed + ${total[passed]:-0}))
failed=$((failed + ${total[failed]:-0}))

echo "Injected faults (tried/violated), by scenario and call:"
for x in $scenarios; do
  line=""
  IFS=, read -r -a calls <<<"${calls_of[$x]}"
  for call in "${calls[@]}"; do
    for error in $(errors_for "$x" "$call"); do
      n=${total_tried[$x.$call.$error]:-0}
      [ "$n" -eq 0 ] && continue
      line+=" $call/$error:$n/${total_violated[$x.$call.$error]:-0}"
    done
  done
  echo "  [$x]$line"
done
echo "  a fault, then a failing removal: ${total[pairs_tried]:-0}/${total[pairs_violated]:-0}"
echo "  signals: ${total[signals_tried]:-0}/${total[signals_violated]:-0}"
echo "  EIO on every look at an output path: ${total[looks_tried]:-0}/${total[looks_violated]:-0}"
echo "  indexes left wrong by a faulty run (each rejected by the next run unless reported" \
  "above): ${total[index_left_wrong]:-0}"
echo "Fault injection took $((SECONDS - started)) s"

# ---- Cases without injection ----

# Checks a finished run: STATUS is 0, or 1 with one line "fasplice: ..." in ERR_FILE.
# Prints the problem, or nothing.
status_problem() {
  local status=$1 err_file=$2 allow_failure=$3 lines=()
  mapfile -t lines <"$err_file"
  if [ "$status" -eq 0 ]; then
    [ -n "$(unexpected_messages "$err_file")" ] &&
      echo "status 0 with a message: $(unexpected_messages "$err_file" | head -n 1)"
  elif [ "$status" -eq 1 ] && [ "$allow_failure" = yes ]; then
    if [ ${#lines[@]} -ne 1 ] || [[ ${lines[0]} != "fasplice: "?* ]]; then
      echo "status 1 without a one-line 'fasplice: ' message: ${lines[*]:0:2}"
    fi
  else
    echo "status $status: ${lines[*]:0:2}"
  fi
}

# Passes or fails the case described by the arguments on the PROBLEMS of the caller.
conclude() {
  if [ ${#problems[@]} -eq 0 ]; then
    pass
    echo "ok: $*"
  else
    fail "$*: $(printf '%s; ' "${problems[@]}")"
  fi
}

# The first line of standard error of the last run, for the record.
message() { head -n 1 "$work/stderr"; }

# Adds to the PROBLEMS of the caller the hidden files left in FOLDER, after PREFIX.
check_nothing_left() {
  local entry names=()
  for entry in "$1"/.*; do names+=("${entry##*/}"); done
  [ ${#names[@]} -eq 0 ] || problems+=("${2:-}left behind: ${names[*]}")
}

# An edit in place under a file-size limit below the output's size: refused, the file unchanged.
check_size_limit() {
  local x=$1 folder=$work/limit-$1 problems=()
  cp -a "$work/templates/$x" "$folder"
  local output_bytes
  output_bytes=$(wc -c <"$data/expected.fa")
  local limit_blocks=$((output_bytes / 1024 / 2))
  (cd "$folder" && ulimit -f $limit_blocks && exec "$fasplice" ${main_args[$x]}) 2>"$work/stderr"
  local status=$?
  [ $status -eq 1 ] || problems+=("status $status")
  local problem
  problem=$(status_problem $status "$work/stderr" yes)
  [ -n "$problem" ] && problems+=("$problem")
  local after
  after=$(snapshot "$folder")
  [ "$after" = "${template_hashes[$x]}" ] ||
    problems+=("the folder changed: $(snapshot_difference "$after" "${template_hashes[$x]}")")
  conclude "[$x] under 'ulimit -f $limit_blocks' (an output of $output_bytes bytes):" \
    "status $status, $(message)"
}
check_size_limit b
check_size_limit a

# A full disk.
check_full_disk() {
  local folder=$work/full problems=()
  cp -a "$work/templates/a" "$folder"
  (cd "$folder" && "$fasplice" -in in.fa $edit -out /dev/full) 2>"$work/stderr"
  local status=$?
  [ $status -eq 1 ] || problems+=("status $status")
  local problem
  problem=$(status_problem $status "$work/stderr" yes)
  [ -n "$problem" ] && problems+=("$problem")
  grep -q "/dev/full" "$work/stderr" || problems+=("the message does not name /dev/full")
  local leftovers=(/dev/.full.*)
  [ ${#leftovers[@]} -eq 0 ] || problems+=("left behind: ${leftovers[*]}")
  conclude "-out /dev/full: status $status, $(message)"
}
check_full_disk

# A read-only folder for the input: no index can be written beside it, the run succeeds; an edit
# in place there fails and changes nothing.
check_read_only_folder() {
  local as_nobody
  if [ "$(id -u)" -ne 0 ]; then
    echo "skipped: the read-only folder case runs as user nobody and needs root"
    return
  elif command -v setpriv >/dev/null; then
    as_nobody=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  elif command -v runuser >/dev/null; then
    as_nobody=(runuser -u nobody --)
  else
    echo "skipped: the read-only folder case needs setpriv or runuser"
    return
  fi
  local readonly=$work/readonly writable=$work/writable problems=()
  mkdir "$readonly" "$writable"
  cp "$fasplice" "$work/fasplice-copy"
  chmod 755 "$readonly" "$work/fasplice-copy"
  chmod 777 "$writable"
  cp "$data/in.fa" "$data/ins.fa" "$readonly/"
  chmod 644 "$readonly"/*
  local before
  before=$(snapshot "$readonly")
  "${as_nobody[@]}" "$work/fasplice-copy" -in "$readonly/in.fa" -is "$readonly/ins.fa" \
    -start $start -end $end -out "$writable/out.fa" 2>"$work/stderr"
  local status=$? problem
  problem=$(status_problem $status "$work/stderr" no)
  [ -n "$problem" ] && problems+=("$problem")
  cmp -s "$writable/out.fa" "$data/expected.fa" || problems+=("the output is not the edited file")
  [ "$(snapshot "$readonly")" = "$before" ] || problems+=("the read-only folder changed")
  check_nothing_left "$writable"
  conclude "input in a read-only folder, run as nobody: status $status, no index written"

  problems=()
  "${as_nobody[@]}" "$work/fasplice-copy" -in "$readonly/in.fa" -is "$readonly/ins.fa" \
    -start $start -end $end -out "$readonly/in.fa" 2>"$work/stderr"
  status=$?
  [ $status -eq 1 ] || problems+=("status $status")
  problem=$(status_problem $status "$work/stderr" yes)
  [ -n "$problem" ] && problems+=("$problem")
  [ "$(snapshot "$readonly")" = "$before" ] || problems+=("the read-only folder changed")
  conclude "edit in place in a read-only folder, run as nobody: status $status, $(message)"
}

# Two runs at once in FOLDER on large.fa, writing OUT1 and OUT2 (errors to err1 and err2); sets
# status_1 and status_2.
run_two_at_once() {
  local folder=$1
  (cd "$folder" && "$fasplice" -in large.fa $edit -out "$2" 2>err1) &
  local first=$!
  (cd "$folder" && "$fasplice" -in large.fa $edit -out "$3" 2>err2) &
  local second=$!
  wait $first
  status_1=$?
  wait $second
  status_2=$?
}
check_read_only_folder

# Standard error of two runs at once in FOLDER (err1, err2): nothing, or the one note of the run
# that waited for the other (both write into the folder). Prints the problem, or nothing.
two_runs_message_problem() {
  local lines=()
  mapfile -t lines < <(unexpected_messages <(cat "$1/err1" "$1/err2"))
  [ ${#lines[@]} -eq 0 ] && return
  if [ ${#lines[@]} -gt 1 ] ||
    [[ ${lines[0]} != "fasplice: note: waiting for another run that writes into '"*"'" ]]; then
    echo "standard error: ${lines[*]}"
  fi
}

# Two runs at once on one input without an index: both right, the index left right.
check_two_runs_at_once() {
  local round problems=() folder status_1 status_2
  local index_hash
  index_hash=$(cd "$work/indexed" && md5sum <large.fa.fai)
  for round in 1 2 3 4 5; do
    folder=$work/together-$round
    mkdir "$folder"
    cp -p "$data/large.fa" "$data/ins.fa" "$folder/"
    run_two_at_once "$folder" out1.fa out2.fa
    [ $status_1 -eq 0 ] && [ $status_2 -eq 0 ] && [ -z "$(two_runs_message_problem "$folder")" ] ||
      problems+=("round $round: statuses $status_1 and $status_2: $(cat "$folder"/err[12])")
    cmp -s "$folder/out1.fa" "$data/expected_large.fa" &&
      cmp -s "$folder/out2.fa" "$data/expected_large.fa" ||
      problems+=("round $round: an output is not the edited file")
    [ "$(md5sum <"$folder/large.fa.fai")" = "$index_hash" ] ||
      problems+=("round $round: the index is not the one a single run writes")
    check_nothing_left "$folder" "round $round: "
  done
  conclude "two runs at once on one input without an index, 5 rounds"

  # Two edits in place at once: the second waits for the first, so the file is edited twice, and
  # its index (kept beside it) never misleads a later run.
  problems=()
  local once twice edited_twice=0
  once=$(md5sum <"$data/expected_large.fa")
  expected_splice "$data/expected_large.fa" "$data/ins.fa" $start $end >"$work/twice.fa"
  twice=$(md5sum <"$work/twice.fa")
  for round in 1 2 3 4 5; do
    folder=$work/in-place-together-$round
    mkdir "$folder"
    cp -p "$work/indexed/large.fa" "$work/indexed/large.fa.fai" "$data/ins.fa" "$folder/"
    run_two_at_once "$folder" large.fa large.fa
    [ $status_1 -eq 0 ] && [ $status_2 -eq 0 ] && [ -z "$(two_runs_message_problem "$folder")" ] ||
      problems+=("round $round: statuses $status_1 and $status_2: $(cat "$folder"/err[12])")
    local now
    now=$(md5sum <"$folder/large.fa")
    local expected_next
    if [ "$now" = "$once" ]; then
      problems+=("round $round: the file is edited once: one run's edit is lost")
      expected_next=$work/twice.fa
    elif [ "$now" = "$twice" ]; then
      edited_twice=$((edited_twice + 1))
      expected_next=$work/thrice.fa
      [ -f "$expected_next" ] ||
        expected_splice "$work/twice.fa" "$data/ins.fa" $start $end >"$expected_next"
    else
      problems+=("round $round: the file is neither edited once nor twice")
      continue
    fi
    (cd "$folder" && "$fasplice" -in large.fa $edit -out next.fa 2>err3) ||
      problems+=("round $round: a run afterwards failed: $(cat "$folder/err3")")
    cmp -s "$folder/next.fa" "$expected_next" ||
      problems+=("round $round: a run afterwards read the file wrong")
    check_nothing_left "$folder" "round $round: "
  done
  conclude "two edits in place at once, 5 rounds (edited twice in $edited_twice)"
}
check_two_runs_at_once

# A directory as the input, the insert or the output: status 1 with a message, nothing written.
check_directories() {
  local folder=$work/directories what arguments
  mkdir "$folder" "$folder/dir"
  cp -p "$data/in.fa" "$data/ins.fa" "$folder/"
  for what in "-in dir -is ins.fa -out out.fa" "-in dir/ -is ins.fa -out out.fa" \
    "-in in.fa -is dir -out out.fa" "-in in.fa -is ins.fa -out dir" \
    "-in in.fa -is ins.fa -out dir/"; do
    local problems=()
    (cd "$folder" && "$fasplice" $what -start $start -end $end) 2>"$work/stderr"
    local status=$?
    [ $status -eq 1 ] || problems+=("status $status")
    local problem
    problem=$(status_problem $status "$work/stderr" yes)
    [ -n "$problem" ] && problems+=("$problem")
    [ -e "$folder/out.fa" ] && problems+=("out.fa was written")
    local inside=("$folder/dir"/*)
    [ ${#inside[@]} -eq 0 ] || problems+=("written into the directory: ${inside[*]##*/}")
    check_nothing_left "$folder"
    conclude "a directory ($what): status $status, $(message)"
  done
}
check_directories

# Fixed pseudo-random bytes, all 256 values.
garbage_bytes() {
  local count=$1 x=$2 i text=""
  for ((i = 0; i < count; i++)); do
    x=$(((x * 69069 + 1) % 4294967296))
    printf -v octal '\\%03o' $((x >> 24))
    text+=$octal
  done
  printf '%b' "$text"
}

# Binary garbage and NUL bytes as input or insert: read or refused (status 0 or 1), never a crash;
# a second run, which may read the index written by the first, agrees with it.
check_binary_input() {
  local folder=$work/binary
  mkdir "$folder"
  cp -p "$data/in.fa" "$data/ins.fa" "$folder/"
  garbage_bytes 4096 3 >"$folder/garbage"
  { printf '>x\n'; garbage_bytes 4096 5; printf '\n'; } >"$folder/header-then-garbage"
  head -c 65536 /dev/zero >"$folder/nul-bytes"
  { printf '>nul\n'; head -c 1000 /dev/zero; printf '\n'; } >"$folder/header-then-nul-bytes"
  printf '>x\nACGT\0ACGT\nAC\0\n>y\n\0\n' >"$folder/nul-bytes-in-residues"
  { printf '\037\213'; garbage_bytes 2048 9; } >"$folder/gzip-magic-then-garbage"
  gzip -c "$data/in.fa" >"$work/in.fa.gzip"
  head -c $(($(wc -c <"$work/in.fa.gzip") / 2)) "$work/in.fa.gzip" >"$folder/truncated-gzip"
  if [ $have_bgzip = 1 ]; then
    head -c $(($(wc -c <"$data/in.fa.gz") / 2)) "$data/in.fa.gz" >"$folder/truncated-bgzf"
    { head -c 40 "$data/in.fa.gz"; garbage_bytes 2000 21; } >"$folder/bgzf-header-then-garbage"
  fi
  local file role
  for file in garbage header-then-garbage nul-bytes header-then-nul-bytes nul-bytes-in-residues \
    gzip-magic-then-garbage truncated-gzip truncated-bgzf bgzf-header-then-garbage; do
    [ -e "$folder/$file" ] || continue
    for role in input insert; do
      local arguments="-in $file -is ins.fa" problems=() status problem first=""
      [ $role = insert ] && arguments="-in in.fa -is $file"
      local run
      for run in 1 2; do
        rm -f "$folder/out.fa"
        (cd "$folder" && "$fasplice" $arguments -start 2 -end 3 -out out.fa) \
          >/dev/null 2>"$work/stderr"
        status=$?
        problem=$(status_problem $status "$work/stderr" yes)
        [ -n "$problem" ] && problems+=("run $run: $problem")
        [ $status -eq 0 ] && [ ! -f "$folder/out.fa" ] &&
          problems+=("run $run: status 0 without an output")
        [ $status -ne 0 ] && [ -e "$folder/out.fa" ] &&
          problems+=("run $run: status $status with an output")
        local result="status $status"
        [ -f "$folder/out.fa" ] && result+=" $(md5sum <"$folder/out.fa")"
        [ $run = 1 ] && first=$result
        [ $run = 2 ] && [ "$result" != "$first" ] &&
          problems+=("a second run differs from the first")
      done
      check_nothing_left "$folder"
      local outcome="status $status"
      [ "$status" -ne 0 ] && outcome+=", $(message)"
      conclude "'$file' as the $role: $outcome"
      rm -f "$folder/$file.fai" "$folder/$file.gzi"
    done
  done
}
check_binary_input

# Milliseconds since the epoch.
now_ms() { echo $(($(date +%s%N) / 1000000)); }

# A header line of 100 MB.
check_long_header() {
  local folder=$work/long-header problems=() header_bytes=$((100 * 1024 * 1024))
  mkdir "$folder"
  cp -p "$data/ins.fa" "$folder/"
  {
    printf '>'
    head -c $header_bytes /dev/zero | tr '\0' h
    printf '\n'
    residues 100 23
  } >"$folder/long.fa"
  {
    printf '>h\n'
    residues 100 23
  } >"$work/short-header.fa"
  {
    printf '>'
    head -c $header_bytes /dev/zero | tr '\0' h
    printf '\n'
    expected_splice "$work/short-header.fa" "$data/ins.fa" $start $end | tail -n +2
  } >"$work/long-expected.fa"
  local begin run status problem
  begin=$(now_ms)
  for run in 1 2; do  # the second run reads the index written by the first
    rm -f "$folder/out.fa"
    (cd "$folder" && timeout 120 "$fasplice" -in long.fa $edit -out out.fa) 2>"$work/stderr"
    status=$?
    problem=$(status_problem $status "$work/stderr" no)
    [ -n "$problem" ] && problems+=("run $run: $problem")
    cmp -s "$folder/out.fa" "$work/long-expected.fa" ||
      problems+=("run $run: the output is not the edited file")
  done
  conclude "a header line of 100 MB: two runs in $(($(now_ms) - begin)) ms"
  rm -rf "$folder" "$work/long-expected.fa"
}
check_long_header

# A million empty records: finishes in reasonable time, each record carries the insert.
check_million_empty_records() {
  local folder=$work/empty-records problems=() records=1000000
  mkdir "$folder"
  cp -p "$data/ins.fa" "$folder/"
  yes '>' | head -n $records >"$folder/empty.fa"
  local insert
  insert=$(tail -n +2 "$data/ins.fa")
  yes ">
$insert" | head -n $((2 * records)) >"$work/empty-expected.fa"
  local begin
  begin=$(now_ms)
  (cd "$folder" && timeout 60 "$fasplice" -in empty.fa $edit -out out.fa) 2>"$work/stderr"
  local status=$? elapsed
  elapsed=$(($(now_ms) - begin))
  [ $status -eq 124 ] && problems+=("did not finish in 60 s")
  local problem
  problem=$(status_problem $status "$work/stderr" no)
  [ -n "$problem" ] && problems+=("$problem")
  cmp -s "$folder/out.fa" "$work/empty-expected.fa" ||
    problems+=("the output is not the edited file")
  conclude "a million empty records: $elapsed ms"
  rm -rf "$folder" "$work/empty-expected.fa"
}
check_million_empty_records

echo "Took $((SECONDS - started)) s"
echo "$passed passed, $failed failed"
[ $failed -eq 0 ]
