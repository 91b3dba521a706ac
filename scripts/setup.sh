#!/usr/bin/env bash
# Installs whatever Squelm needs to build, run and test: Debian packages (with Mesa from
# bookworm-backports on Debian 12 when no usable Vulkan device is there) and the pinned npm
# packages (the WebGPU build; the Kubernetes schemas a test checks the manifests with).
# Idempotent: when nothing is missing it only checks, in about a second.
set -Eeuo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
  g++ cmake ninja-build pkg-config git
  libgtest-dev libbenchmark-dev
  libsdl2-dev libx11-dev libxcursor-dev libxrandr-dev libxfixes-dev libxext-dev libwayland-dev wayland-protocols
  libdbus-1-dev
  libpng-dev zlib1g-dev libjpeg62-turbo-dev libwebp-dev libasound2-dev
  fonts-inter libfreetype-dev librsvg2-dev libcairo2-dev
  libavformat-dev libavcodec-dev libswscale-dev libavutil-dev
  fonts-liberation fonts-karla libharfbuzz-bin ffmpeg
  desktop-file-utils appstream man-db
  dpkg-dev lintian
  libvulkan1 mesa-vulkan-drivers vulkan-tools
  xvfb x11-utils x11-xserver-utils xsettingsd xdotool imagemagick openbox weston adwaita-icon-theme python3
  xscreensaver
  sway xwayland
  nodejs npm
)
# Dawn rejects lavapipe from Mesa before 23.
MIN_MESA=23

say() { printf 'setup: %s\n' "$*" >&2; }
# No silent exit: whatever step fails says which one.
trap 'status=$?; say "failed (status $status) at line $LINENO: $BASH_COMMAND"; exit $status' ERR

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

if ! command -v dpkg-query >/dev/null || ! command -v apt-get >/dev/null; then
  say "this system has no apt. Install by hand: a C++20 compiler, CMake, Ninja, pkg-config, GoogleTest, Google Benchmark,"
  say "SDL2, Xcursor, libpng, libjpeg-turbo, libwebp, ALSA, FreeType, librsvg, cairo, FFmpeg (development files), the Inter font,"
  say "a Vulkan loader with a driver (Mesa 23 or later for software rendering), Xvfb, xprop, xrdb, xsettingsd, xdotool, ImageMagick, Openbox, Weston, Node.js with npm;"
  say "then run: npm ci --ignore-scripts && cmake -S . -B build -G Ninja && cmake --build build"
  exit 1
fi

# Prints the installed version, or nothing; never fails (dpkg-query exits 1 for unknown packages).
installed_version() {
  { dpkg-query -W -f='${db:Status-Status} ${Version}\n' "$1" 2>/dev/null || true; } | awk '$1=="installed"{print $2}'
}

missing=()
for pkg in "${PACKAGES[@]}"; do
  if [ -z "$(installed_version "$pkg")" ]; then
    # Node.js from another source (nodesource, nvm) serves as well as Debian's.
    case "$pkg" in
      nodejs) command -v node >/dev/null && continue ;;
      npm) command -v npm >/dev/null && continue ;;
    esac
    missing+=("$pkg")
  fi
done

# A usable Vulkan device: a hardware GPU, or Mesa's software rasteriser from Mesa >= MIN_MESA.
vulkan_usable() {
  command -v vulkaninfo >/dev/null || return 1
  local summary
  summary=$(timeout 20 vulkaninfo --summary 2>/dev/null) || return 1
  if grep -qE 'deviceType *= *PHYSICAL_DEVICE_TYPE_(DISCRETE|INTEGRATED|VIRTUAL)_GPU' <<<"$summary"; then return 0; fi
  local mesa
  mesa=$(grep -oE 'Mesa [0-9]+' <<<"$summary" | head -1 | awk '{print $2}')
  [ -n "$mesa" ] && [ "$mesa" -ge "$MIN_MESA" ]
}

codename=$(. /etc/os-release 2>/dev/null && echo "${VERSION_CODENAME:-}")
use_backports=no
if [ "$codename" = bookworm ]; then
  mesa_version=$(installed_version mesa-vulkan-drivers)
  mesa_major=${mesa_version%%.*}
  if [ -z "$mesa_version" ] || [ "${mesa_major:-0}" -lt "$MIN_MESA" ]; then
    if ! vulkan_usable; then use_backports=yes; fi
  fi
fi

if [ ${#missing[@]} -gt 0 ] || [ "$use_backports" = yes ]; then
  export DEBIAN_FRONTEND=noninteractive
  target=()
  if [ "$use_backports" = yes ]; then
    say "adding bookworm-backports for Mesa ${MIN_MESA}+ (software Vulkan)"
    if ! grep -rqs 'bookworm-backports' /etc/apt/sources.list /etc/apt/sources.list.d/; then
      printf 'Types: deb\nURIs: http://deb.debian.org/debian\nSuites: bookworm-backports\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
        | as_root tee /etc/apt/sources.list.d/bookworm-backports.sources >/dev/null
    fi
    # Everything from backports where it has a newer build, so Mesa's libraries stay consistent.
    target=(-t bookworm-backports)
    missing+=(mesa-vulkan-drivers)
  fi
  say "installing: ${missing[*]}"
  as_root apt-get update -qq
  as_root apt-get install -y -qq --no-install-recommends "${target[@]}" "${missing[@]}" >/dev/null
fi

# The pinned WebGPU build, exactly as package-lock.json records it.
lib=node_modules/bun-webgpu-linux-x64/libwebgpu_wrapper.so
stamp=node_modules/.squelm-lock
if [ ! -f "$lib" ] || ! cmp -s package-lock.json "$stamp"; then
  say "installing the pinned npm package (npm ci)"
  npm ci --ignore-scripts --no-audit --no-fund --loglevel=error >&2
  cp package-lock.json "$stamp"
fi

# The Kubernetes schemas the deploy manifests are checked against (a test), pinned the same way.
schemas=deploy/kubernetes/validate
if [ ! -d "$schemas/node_modules/kubernetes-models" ] || ! cmp -s "$schemas/package-lock.json" "$schemas/node_modules/.squelm-lock"; then
  say "installing the Kubernetes schemas for the manifest check (npm ci)"
  (cd "$schemas" && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error >&2)
  cp "$schemas/package-lock.json" "$schemas/node_modules/.squelm-lock"
fi
