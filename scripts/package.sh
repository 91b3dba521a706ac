#!/usr/bin/env bash
# Builds the Debian package build/squelm_VERSION_ARCH.deb from `cmake --install` of build/ (with
# dpkg-deb, no debian/ source tree), then checks it with lintian, which must report no error and no
# warning. Options:
#   --build-dir DIR  the configured build tree to install from (default build/)
#   --output DIR     where the .deb goes (default: the build tree)
#   --no-build       use the build tree as it is: no set-up, no configure, no build (the CTest test)
#   --no-lintian     skip the lintian check
# The version is the project's, with the commit's date and hash for builds between releases:
# 0.1.0 at a tag v0.1.0; 0.1.0+git20261214.232025.bb3aaa6 after it; 0.1.0~git… before the tag exists.
set -Eeuo pipefail
trap 'echo "package: failed (status $?) at line $LINENO: $BASH_COMMAND" >&2' ERR
cd "$(dirname "$0")/.."

say() { printf 'package: %s\n' "$*" >&2; }

build_dir=build
out_dir=
build=1
run_lintian=1
while [ $# -gt 0 ]; do
  case "$1" in
    --build-dir) build_dir=${2:?--build-dir needs a folder}; shift 2 ;;
    --output) out_dir=${2:?--output needs a folder}; shift 2 ;;
    --no-build) build=0; shift ;;
    --no-lintian) run_lintian=0; shift ;;
    *) say "unknown argument: $1 (see the comment at the top of scripts/package.sh)"; exit 2 ;;
  esac
done
out_dir=${out_dir:-$build_dir}

if [ "$build" = 1 ]; then
  scripts/setup.sh
  if [ ! -f "$build_dir/build.ninja" ]; then
    cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  fi
  cmake --build "$build_dir" --target squelm squelm_icons
elif [ ! -x "$build_dir/squelm" ]; then
  say "$build_dir/squelm is not built; run scripts/build.sh first"
  exit 1
fi

# ---- version ----------------------------------------------------------------------
base=$(sed -nE 's/^project\(squelm VERSION ([0-9][0-9.]*).*/\1/p' CMakeLists.txt)
[ -n "$base" ] || { say "no project(squelm VERSION …) line in CMakeLists.txt"; exit 1; }
version=$base
commit=
date_rfc=$(date -u -R)
epoch=$(date +%s)
if git rev-parse --git-dir >/dev/null 2>&1; then
  export GIT_OPTIONAL_LOCKS=0
  commit=$(git rev-parse --short=7 HEAD)
  date_rfc=$(git log -1 --format=%cD HEAD)
  epoch=$(git log -1 --format=%ct HEAD)
  release_tag=
  for tag in "v$base" "$base"; do
    if git rev-parse -q --verify "refs/tags/$tag^{commit}" >/dev/null; then release_tag=$tag; break; fi
  done
  if [ -z "$release_tag" ] || [ "$(git rev-parse "$release_tag^{commit}")" != "$(git rev-parse HEAD)" ]; then
    stamp=$(TZ=UTC0 git log -1 --format=%cd --date=format-local:%Y%m%d.%H%M%S HEAD)
    # '~' sorts before the release itself, '+' after it: a snapshot taken once the release is
    # tagged upgrades the release, one taken before it is upgraded by it.
    if [ -n "$release_tag" ] && git merge-base --is-ancestor "$release_tag" HEAD; then sep=+; else sep='~'; fi
    version="$base${sep}git$stamp.$commit"
  fi
  if [ -n "$(git status --porcelain --untracked-files=no 2>/dev/null)" ]; then
    say "note: the work tree has uncommitted changes; the package carries them under $commit's version"
  fi
fi
arch=$(dpkg --print-architecture)
deb="$out_dir/squelm_${version}_${arch}.deb"

# ---- staged tree ------------------------------------------------------------------
# dpkg-shlibdeps takes what lies under debian/<package>/ as the package's own files, so the private
# WebGPU library resolves to this package rather than to a dependency.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root="$work/debian/squelm"
umask 022
DESTDIR="$root" cmake --install "$build_dir" --prefix /usr >/dev/null

binary="$root/usr/bin/squelm"
libdir=$(dirname "$(find "$root/usr/lib" -name libwebgpu_wrapper.so -print -quit)")
library="$libdir/libwebgpu_wrapper.so"
[ -f "$binary" ] && [ -f "$library" ] || { say "the install tree lacks the binary or its WebGPU library"; exit 1; }
# As dh_strip does: symbols and the sections nothing reads at run time go.
strip --remove-section=.comment --remove-section=.note "$binary"
strip --remove-section=.comment --remove-section=.note --strip-unneeded "$library"

doc="$root/usr/share/doc/squelm"
# One machine-readable copyright file replaces the separate licence texts a plain install carries;
# the Apache licence's text is the system's own copy in /usr/share/common-licenses.
rm -f "$doc/webgpu-LICENSE" "$doc/Inter-copyright"
mkdir -p "$doc"
install -m 0644 deploy/debian/copyright "$doc/copyright"
if [ -n "$commit" ] && [ "$version" != "$base" ]; then
  entry="Snapshot of the development tree at commit $commit."
else
  entry="Release $base."
fi
printf 'squelm (%s) unstable; urgency=medium\n\n  * %s\n\n -- Zindle <hello@zindle.example>  %s\n' \
  "$version" "$entry" "$date_rfc" | gzip -9n >"$doc/changelog.gz"
find "$root/usr/share/man" -type f ! -name '*.gz' -exec gzip -9n {} +

# Everything root's, files 0644 and programs 0755, whatever the umask of the build was.
find "$root" -type d -exec chmod 0755 {} +
find "$root" -type f -exec chmod 0644 {} +
chmod 0755 "$binary"
# Every file dated as the commit, so the same commit makes the same package.
find "$root" -exec touch -h -d "@$epoch" {} +

# ---- control ----------------------------------------------------------------------
mkdir -p "$work/debian" "$root/DEBIAN"
printf 'Source: squelm\n\nPackage: squelm\nArchitecture: any\n' >"$work/debian/control"
# Warnings only for symbols found in no library: the prebuilt WebGPU library's needless links
# (libdl, libpthread) are not ours to mend.
shlibs=$(cd "$work" && dpkg-shlibdeps -O --warnings=1 -l"${libdir#"$work/"}" "${binary#"$work/"}" "${library#"$work/"}" \
  | sed -n 's/^shlibs:Depends=//p')
[ -n "$shlibs" ] || { say "dpkg-shlibdeps found no dependencies"; exit 1; }
# FFmpeg's libraries are opened when a film starts rather than linked, so dpkg-shlibdeps can't see
# them: the packages holding the sonames the build's headers name are found the way it would, from
# their shlibs files.
for module in libavformat libavcodec libswscale libavutil; do
  libdir_of=$(pkg-config --variable=libdir "$module")
  soname=$(objdump -p "$libdir_of/$module.so" | awk '/SONAME/ { print $2 }')
  owner=$(dpkg -S "$(readlink -f "$libdir_of/$soname")" | sed 's/: .*//')
  shlibs_file=$(dpkg-query --control-path "$owner" shlibs)
  major=${soname##*.so.}
  dependency=$(awk -v name="$module" -v major="$major" '$1 == name && $2 == major { $1 = $2 = ""; sub(/^ +/, ""); print; exit }' "$shlibs_file")
  [ -n "$dependency" ] || { say "no shlibs entry names $soname"; exit 1; }
  shlibs="$shlibs, $dependency"
done
# dpkg-gencontrol's measure: each file rounded up to a KiB, each folder one.
installed_size=$(find "$root" -path "$root/DEBIAN" -prune -o \( -type f -printf '%s\n' -o -printf '1024\n' \) \
  | awk '{ kib += int(($1 + 1023) / 1024) } END { print kib }')
# The WebGPU library loads the Vulkan loader at run time, which needs a driver: Mesa's, or a GPU
# maker's. xdg-open opens the brand card's links; gsettings reads the desktop's reduced-motion
# setting; XScreenSaver runs the screen-saver mode with the settings page installed here.
cat >"$root/DEBIAN/control" <<EOF
Package: squelm
Version: $version
Architecture: $arch
Maintainer: Zindle <hello@zindle.example>
Installed-Size: $installed_size
Depends: $shlibs, libvulkan1, mesa-vulkan-drivers | vulkan-icd
Recommends: xdg-utils
Suggests: libglib2.0-bin, xscreensaver
Section: graphics
Priority: optional
Homepage: https://zindle.example
Description: interactive visual of a churning blob of jelly, ray-marched on the GPU
 Squelm shows one translucent, slowly churning blob of jelly in a dark scene,
 full screen. Nine palettes sit on a scroll ring that the wheel, the arrow keys
 or a drag turns, with a wipe from one scene to the next. Pressing on the blob
 and dragging pulls out a glowing strand that springs back with a wobble.
 .
 It runs under X11 and Wayland with any Vulkan GPU, or on Mesa's software
 Vulkan driver (Mesa 23 or later) where there is none; headless, it saves
 frames as PNG and records films. It also serves as a screen saver.
EOF
(cd "$root" && find . -path ./DEBIAN -prune -o -type f -printf '%P\0' | sort -z | xargs -0 md5sum) \
  >"$root/DEBIAN/md5sums"
chmod 0644 "$root/DEBIAN/control" "$root/DEBIAN/md5sums"

# ---- the package ------------------------------------------------------------------
mkdir -p "$out_dir"
# Only the newest package stays beside the build, so the container recipe's copy takes exactly one.
find "$out_dir" -maxdepth 1 -name "squelm_*_${arch}.deb" ! -name "$(basename "$deb")" -delete
SOURCE_DATE_EPOCH=$epoch dpkg-deb --build --root-owner-group -Zxz "$root" "$deb" >/dev/null
# A container build with this folder as its context sends the package and nothing else.
printf '*\n!squelm_*.deb\n' >"$out_dir/.dockerignore"
say "built $deb"

if [ "$run_lintian" = 1 ]; then
  # Errors and warnings fail; informational notes are shown but pass.
  lintian --fail-on error,warning --display-info "$deb"
  say "lintian: no error and no warning"
fi
