#!/usr/bin/env bash
# Installs what is missing, builds, then runs every test on the real GPU device (software Vulkan
# where there is no GPU) and, for window tests, a private X server.
# --sanitize builds into build-asan/ with AddressSanitizer and UndefinedBehaviorSanitizer instead
# and runs the same tests, where any sanitizer report fails them. Other arguments go to ctest.
set -euo pipefail
cd "$(dirname "$0")/.."
# Whether the build the tests run treats compiler warnings as errors (ON or OFF); scripts/run.sh
# keeps whatever this leaves in build/.
warnings_as_errors=ON
sanitize=0
ctest_args=()
for arg in "$@"; do
  if [ "$arg" = "--sanitize" ]; then sanitize=1; else ctest_args+=("$arg"); fi
done
scripts/setup.sh
if [ "$sanitize" = 1 ]; then
  build_dir=build-asan
  if [ ! -f "$build_dir/build.ninja" ]; then
    cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSQUELM_SANITIZE=ON \
      -DSQUELM_BENCH=OFF >/dev/null
  fi
  cmake --build "$build_dir"
  source tests/sanitizers/env.sh
else
  build_dir=build
  scripts/build.sh -DSQUELM_WARNINGS_AS_ERRORS="$warnings_as_errors"
fi

# Window tests run on a private X server with a window manager (for fullscreen and close
# requests), never on the desktop the command was started from.
for n in $(seq 90 140); do
  [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || { display=":$n"; break; }
done
Xvfb "$display" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
export DISPLAY="$display"
unset WAYLAND_DISPLAY SDL_VIDEODRIVER
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done
openbox >/dev/null 2>&1 &
wm_pid=$!
trap 'kill $wm_pid $xvfb_pid 2>/dev/null || true' EXIT

cd "$build_dir"
ctest --output-on-failure --timeout 900 "${ctest_args[@]}"
