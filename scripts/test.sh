#!/usr/bin/env bash
# Installs what is missing, builds, then runs every test on the real GPU device (software Vulkan
# where there is no GPU) and, for window tests, a private X server.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh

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

cd build
ctest --output-on-failure --timeout 900 "$@"
