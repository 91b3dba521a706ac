#!/usr/bin/env bash
# Fuzzes one of the parsers of untrusted input for a while with libFuzzer: installs clang and its
# fuzzer runtime when missing (everything else through scripts/setup.sh), builds the target with
# clang in build-fuzz-clang, and runs it on a corpus kept in fuzz-corpus/TARGET, seeded from the
# committed seeds. Prints the number of executions and any findings; a crash, timeout, leak or
# out-of-memory ends with a non-zero status.
#
#   scripts/fuzz.sh wgsl|decode|args|font|glyph SECONDS [more libFuzzer options]
set -Eeuo pipefail
cd "$(dirname "$0")/.."

say() { printf 'fuzz: %s\n' "$*" >&2; }
trap 'status=$?; say "failed (status $status) at line $LINENO: $BASH_COMMAND"; exit $status' ERR
usage() {
  say "usage: scripts/fuzz.sh wgsl|decode|args|font|glyph SECONDS [more libFuzzer options]"
  exit 2
}

[ $# -ge 2 ] || usage
target=$1
seconds=$2
shift 2
[[ "$seconds" =~ ^[0-9]+$ ]] && [ "$seconds" -gt 0 ] || usage

# Seeds, dictionary and the largest single allocation an input may make: the decoder's cap on pixels
# is 256 MiB, wgsl and args parse text, and a font copies no table larger than itself.
case "$target" in
  wgsl) seeds=(tests/fuzz/seeds/wgsl shaders); malloc_mb=256 ;;
  decode) seeds=(tests/fuzz/seeds/decode tests/references); malloc_mb=320 ;;
  args) seeds=(tests/fuzz/seeds/args); malloc_mb=64 ;;
  font) seeds=(tests/fuzz/seeds/font); malloc_mb=256 ;;
  glyph) seeds=(tests/fuzz/seeds/glyph); malloc_mb=64 ;;
  *) usage ;;
esac
dict=tests/fuzz/$target.dict

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# ---- tools ----------------------------------------------------------------------------------------

scripts/setup.sh

# True when clang++ links a libFuzzer program, which needs the compiler-rt runtime as well.
fuzzer_links() {
  command -v clang++ >/dev/null || return 1
  local probe
  probe=$(mktemp -d)
  printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' >"$probe/probe.cpp"
  local linked=0
  clang++ -fsanitize=fuzzer,address,undefined "$probe/probe.cpp" -o "$probe/probe" >/dev/null 2>&1 || linked=1
  rm -rf "$probe"
  return $linked
}

if ! fuzzer_links; then
  export DEBIAN_FRONTEND=noninteractive
  if ! command -v clang++ >/dev/null; then
    say "installing clang"
    as_root apt-get update -qq
    as_root apt-get install -y -qq --no-install-recommends clang >/dev/null
  fi
  major=$(clang++ -dumpversion | cut -d. -f1)
  say "installing the libFuzzer runtime (libclang-rt-$major-dev)"
  as_root apt-get update -qq
  as_root apt-get install -y -qq --no-install-recommends "libclang-rt-$major-dev" >/dev/null
  fuzzer_links || { say "clang++ still can't link a libFuzzer program"; exit 1; }
fi

# ---- build ----------------------------------------------------------------------------------------

build=build-fuzz-clang
# A folder first configured with another compiler can't switch: start it afresh.
if [ -f "$build/CMakeCache.txt" ] && ! grep -q '^CMAKE_CXX_COMPILER:[A-Z]*=.*clang' "$build/CMakeCache.txt"; then
  rm -rf "$build/CMakeCache.txt" "$build/CMakeFiles"
fi
if [ ! -f "$build/CMakeCache.txt" ]; then
  CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DSQUELM_FUZZ=ON -DSQUELM_TESTS=OFF -DSQUELM_BENCH=OFF >/dev/null
fi
cmake --build "$build" -j2 --target "${target}_fuzz" >/dev/null

# ---- run ------------------------------------------------------------------------------------------

corpus=fuzz-corpus/$target
findings=fuzz-corpus/$target-findings
log=fuzz-corpus/$target.log
mkdir -p "$corpus" "$findings"
marker=$(mktemp)
trap 'rm -f "$marker"' EXIT

export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
say "running ${target}_fuzz for $seconds s (corpus $corpus, log $log)"
status=0
# New inputs go to the first folder; the seed folders are only read.
"$build/${target}_fuzz" -max_total_time="$seconds" -malloc_limit_mb="$malloc_mb" -timeout=25 \
  -dict="$dict" -artifact_prefix="$findings/" -print_final_stats=1 "$@" \
  "$corpus" "${seeds[@]}" >"$log" 2>&1 || status=$?

runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
[ -n "$runs" ] || runs=$(sed -n 's/^#\([0-9]*\).*/\1/p' "$log" | tail -1)
new=$(find "$findings" -type f -newer "$marker" | sort)
echo "[fuzz] $target: ${runs:-0} executions in $seconds s, corpus $(find "$corpus" -type f | wc -l) inputs in $corpus"
if [ -n "$new" ]; then
  echo "[fuzz] $target: findings (reproduce with $build/${target}_fuzz FILE):"
  sed 's/^/  /' <<<"$new"
  grep -E '^(==[0-9]+==ERROR|SUMMARY|[a-z_]+_fuzz: |.*runtime error)' "$log" | sed 's/^/  /' || true
else
  echo "[fuzz] $target: no findings"
fi
if [ "$status" -ne 0 ]; then
  echo "[fuzz] $target: the fuzzer ended with status $status; see $log"
  exit 1
fi
