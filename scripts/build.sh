#!/usr/bin/env bash
# Configures (once) and builds everything into build/. Arguments are cache settings for the
# configure step (scripts/test.sh passes -DSQUELM_WARNINGS_AS_ERRORS); one the cache already holds
# with the same value leaves every compile command as it was, so nothing is rebuilt for it.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ ! -f build/build.ninja ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
elif [ "$#" -gt 0 ]; then
  cmake -S . -B build "$@" >/dev/null
fi
if [ "$#" -gt 0 ] || ! grep -qiE '^SQUELM_WARNINGS_AS_ERRORS:[A-Z]*=(ON|TRUE|YES|1)$' build/CMakeCache.txt; then
  exec cmake --build build
fi
# Without arguments (scripts/run.sh) in a build scripts/test.sh left with warnings as errors: a
# compiler that warns where ours does not must not stop the program from running, so a build that
# fails on a warning is made again with warnings left as warnings.
log=$(mktemp)
trap 'rm -f "$log"' EXIT
cmake --build build 2>&1 | tee "$log" && exit 0
grep -qE '\[-Werror([=,]|\])' "$log" || exit 1
echo "build/ stopped on a warning treated as an error; building it again with warnings as warnings" >&2
cmake -S . -B build -DSQUELM_WARNINGS_AS_ERRORS=OFF >/dev/null
cmake --build build
