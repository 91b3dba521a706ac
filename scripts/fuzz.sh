#!/usr/bin/env bash
# Fuzzes the parsers of untrusted input with libFuzzer: installs clang and its fuzzer runtime when
# missing (everything else through scripts/setup.sh), builds the targets with clang in
# build-fuzz-clang, and runs each in turn on a corpus kept in fuzz-corpus/TARGET, seeded from the
# committed seeds, until it has used SECONDS of CPU time (not wall time: on a shared machine a niced
# run gets what is left). Prints CPU time, executions and findings per target, then a table; a
# crash, timeout, leak or out-of-memory in any target ends with a non-zero status.
#
#   scripts/fuzz.sh all|TARGET[,TARGET...] SECONDS [more libFuzzer options]
#   (run it under `nice -n 19` on a machine others build on)
set -Eeuo pipefail
cd "$(dirname "$0")/.."

ALL_TARGETS=(wgsl decode args font glyph xresources xsettings window_id film_tags cache_header)

say() { printf 'fuzz: %s\n' "$*" >&2; }
trap 'status=$?; say "failed (status $status) at line $LINENO: $BASH_COMMAND"; exit $status' ERR
usage() {
  say "usage: scripts/fuzz.sh all|TARGET[,TARGET...] SECONDS [more libFuzzer options]"
  say "targets: ${ALL_TARGETS[*]}"
  exit 2
}

[ $# -ge 2 ] || usage
if [ "$1" = all ]; then
  targets=("${ALL_TARGETS[@]}")
else
  IFS=, read -r -a targets <<<"$1"
fi
seconds=$2
shift 2
[[ "$seconds" =~ ^[0-9]+$ ]] && [ "$seconds" -gt 0 ] || usage

# Seeds and the largest single allocation an input may make: the decoder's cap on pixels is
# 256 MiB, a font copies no table larger than itself, the rest parse short texts.
seeds_of() {
  case "$1" in
    wgsl) echo "tests/fuzz/seeds/wgsl shaders" ;;
    decode) echo "tests/fuzz/seeds/decode tests/references" ;;
    *) echo "tests/fuzz/seeds/$1" ;;
  esac
}
malloc_mb_of() {
  case "$1" in
    wgsl | font) echo 256 ;;
    decode) echo 320 ;;
    *) echo 64 ;;
  esac
}
for target in "${targets[@]}"; do
  [[ " ${ALL_TARGETS[*]} " == *" $target "* ]] || { say "no target named '$target'"; usage; }
done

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
cmake --build "$build" -j2 --target "${targets[@]/%/_fuzz}" >/dev/null

# ---- run ------------------------------------------------------------------------------------------

ticks=$(getconf CLK_TCK)
# CPU seconds a process has used so far (user and system), from /proc.
cpu_seconds_of() {
  local stat
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
  # Fields after the command's closing parenthesis; utime and stime are the 14th and 15th overall.
  read -r -a fields <<<"${stat##*) }"
  echo $(((fields[11] + fields[12]) / ticks))
}

export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
table=()
failed=0
for target in "${targets[@]}"; do
  corpus=fuzz-corpus/$target
  findings=fuzz-corpus/$target-findings
  log=fuzz-corpus/$target.log
  marker=fuzz-corpus/$target.started
  mkdir -p "$corpus" "$findings"
  touch "$marker"
  dict=()
  [ -f "tests/fuzz/$target.dict" ] && dict=(-dict="tests/fuzz/$target.dict")
  read -r -a seeds <<<"$(seeds_of "$target")"

  say "running ${target}_fuzz for $seconds CPU seconds (corpus $corpus, log $log)"
  # New inputs go to the first folder; the seed folders are only read. The limits on the whole run
  # and on one input are wall clock, so they are generous: a niced run on a busy machine gets a
  # small share of a core, and an input of half a second of CPU time can take half a minute.
  "$build/${target}_fuzz" -max_total_time=$((seconds * 20)) -malloc_limit_mb="$(malloc_mb_of "$target")" \
    -timeout=120 "${dict[@]}" -artifact_prefix="$findings/" -print_final_stats=1 "$@" \
    "$corpus" "${seeds[@]}" >"$log" 2>&1 &
  pid=$!
  used=0
  while kill -0 "$pid" 2>/dev/null; do
    # A run that ended on its own between the two looks keeps the last reading.
    now=$(cpu_seconds_of "$pid") || break
    used=$now
    if [ "$used" -ge "$seconds" ]; then
      # libFuzzer stops on SIGINT and still prints its final statistics.
      kill -INT "$pid" 2>/dev/null || true
      break
    fi
    sleep 2
  done
  status=0
  wait "$pid" || status=$?
  # libFuzzer ends an interrupted run with status 72; any other but 0 is a finding.
  [ "$status" -eq 72 ] && status=0

  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  [ -n "$runs" ] || runs=$(sed -n 's/^#\([0-9]*\).*/\1/p' "$log" | tail -1)
  # A slow unit is timed by the wall clock, so a run starved of CPU makes them of ordinary inputs:
  # they are listed apart and not counted as findings.
  new=$(find "$findings" -type f -newer "$marker" ! -name 'slow-unit-*' | sort)
  slow=$(find "$findings" -type f -newer "$marker" -name 'slow-unit-*' | wc -l)
  count=$(grep -c . <<<"$new" || true)
  echo "[fuzz] $target: ${runs:-0} executions in $used CPU s, corpus $(find "$corpus" -type f | wc -l) inputs in $corpus"
  if [ -n "$new" ]; then
    echo "[fuzz] $target: findings (reproduce with $build/${target}_fuzz FILE):"
    sed 's/^/  /' <<<"$new"
    grep -E '^(==[0-9]+==ERROR|SUMMARY|[a-z_]+_fuzz: |.*runtime error)' "$log" | sed 's/^/  /' || true
  else
    echo "[fuzz] $target: no findings"
  fi
  [ "$slow" -eq 0 ] || echo "[fuzz] $target: $slow slow units (over 10 s of wall clock) in $findings"
  if [ "$status" -ne 0 ]; then
    echo "[fuzz] $target: the fuzzer ended with status $status; see $log"
    failed=1
  fi
  table+=("$(printf '%-13s %9s %14s %9s' "$target" "$used" "${runs:-0}" "$count")")
done

echo "[fuzz] target        CPU-secs     executions  findings"
for row in "${table[@]}"; do echo "[fuzz] $row"; done
exit "$failed"
