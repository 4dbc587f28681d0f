#!/usr/bin/env bash
# The files built with -mavx2 (*_avx2.cc) must define no symbol that another file may define too:
# an inline function or template instantiation of theirs (a weak symbol, the standard library's
# included) is one copy among others, and the linker may keep it for the callers built without
# AVX2, which then fault on a processor that lacks it. Each such file defines its entry points
# only; what it shares with the build without AVX2 has internal linkage.
#
# Usage: tests/avx2_objects_define_no_shared_code.sh NM BUILD_DIR
set -euo pipefail
nm=$1
build_dir=$2

mapfile -t objects < <(find "$build_dir" -name '*_avx2.cc.o' | sort)
if ((${#objects[@]} == 0)); then
  echo "no *_avx2.cc.o under $build_dir" >&2
  exit 1
fi
status=0
for object in "${objects[@]}"; do
  # Weak (W, V), unique (u) and indirect (i) definitions: the kinds that are shared at link time.
  # DW.ref.__gxx_personality_v0 (which sanitizer builds add) is a pointer to the exception
  # personality routine, the same data in every object: no code.
  shared=$("$nm" -C --defined-only "$object" |
    awk '$2 ~ /^[WwVvui]$/ && $3 != "DW.ref.__gxx_personality_v0"' || true)
  if [[ -n $shared ]]; then
    echo "$object defines symbols that other files may define too:" >&2
    echo "$shared" >&2
    status=1
  fi
  echo "$object: $("$nm" --defined-only "$object" | awk '$2 ~ /^[TD]$/' | wc -l) entry points"
done
exit $status
