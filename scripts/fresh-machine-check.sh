#!/usr/bin/env bash
# Tries the README's two commands the way a newcomer would: builds a minimal Debian 12 root that has
# git and nothing else (debootstrap, as root), clones this repository's committed HEAD into it, runs
# the test command and a small headless capture through the run command, then removes the root.
# Only the machine's own package-client settings (apt sources and configuration, npm configuration,
# extra CA certificates) are copied in, as a user's machine has its own. Takes a while; not run by CI.
set -Eeuo pipefail
trap 'echo "fresh-machine-check: failed (status $?) at line $LINENO: $BASH_COMMAND" >&2' ERR

say() { printf 'fresh-machine-check: %s\n' "$*" >&2; }

if [ "$(id -u)" -ne 0 ]; then
  say "run this as root: debootstrap and chroot need it"
  exit 1
fi
repo=$(cd "$(dirname "$0")/.." && pwd)
mirror=${DEBIAN_MIRROR:-http://deb.debian.org/debian}

if ! command -v debootstrap >/dev/null; then
  say "installing debootstrap"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends debootstrap >/dev/null
fi

root=$(mktemp -d /var/tmp/squelm-fresh.XXXXXX)
cleanup() {
  # Unmount deepest first; a lazy unmount covers a process that still holds a mount.
  for m in $(awk -v r="$root" 'index($2, r) == 1 {print $2}' /proc/mounts | sort -r); do
    umount -l "$m" 2>/dev/null || true
  done
  rm -rf --one-file-system "$root"
}
trap cleanup EXIT

start=$SECONDS
say "building a minimal bookworm root in $root"
debootstrap --variant=minbase --include=git bookworm "$root" "$mirror" >"$root.debootstrap.log" 2>&1 \
  || { tail -20 "$root.debootstrap.log" >&2; exit 1; }
rm -f "$root.debootstrap.log"

# The machine's own client settings: apt sources (not the backports list set-up may have added here)
# and configuration, npm configuration, extra CA certificates.
rm -f "$root/etc/apt/sources.list"
[ -f /etc/apt/sources.list ] && cp /etc/apt/sources.list "$root/etc/apt/"
for f in /etc/apt/sources.list.d/*.sources /etc/apt/sources.list.d/*.list; do
  [ -f "$f" ] || continue
  grep -q -- '-backports' "$f" && continue
  cp "$f" "$root/etc/apt/sources.list.d/"
done
cp -r /etc/apt/apt.conf.d/. "$root/etc/apt/apt.conf.d/"
if [ -d /usr/local/share/ca-certificates ]; then
  mkdir -p "$root/usr/local/share/ca-certificates"
  cp -r /usr/local/share/ca-certificates/. "$root/usr/local/share/ca-certificates/"
fi
if [ -f /etc/ssl/certs/ca-certificates.crt ]; then
  mkdir -p "$root/etc/ssl/certs"
  cp /etc/ssl/certs/ca-certificates.crt "$root/etc/ssl/certs/"
fi
for f in /etc/npmrc /usr/etc/npmrc /root/.npmrc; do
  [ -f "$f" ] && { mkdir -p "$root$(dirname "$f")"; cp "$f" "$root$f"; }
done
cp /etc/resolv.conf "$root/etc/resolv.conf"

mount -t proc proc "$root/proc"
mount -t sysfs sysfs "$root/sys"
mount --rbind /dev "$root/dev"
mount --make-rslave "$root/dev"

git clone -q "$repo" "$root/root/squelm"
say "root ready after $((SECONDS - start)) s; running the test command"

in_root() {
  chroot "$root" /usr/bin/env -i HOME=/root TERM=dumb LANG=C.UTF-8 \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    ${NODE_EXTRA_CA_CERTS:+NODE_EXTRA_CA_CERTS=$NODE_EXTRA_CA_CERTS} \
    bash -c "cd /root/squelm && $1" </dev/null
}

t0=$SECONDS
in_root 'scripts/test.sh'
test_seconds=$((SECONDS - t0))

t0=$SECONDS
in_root 'scripts/run.sh --capture out/fresh.png --size 160x100 --scale 1 --at 0.1'
run_seconds=$((SECONDS - t0))
if [ ! -s "$root/root/squelm/out/fresh.png" ]; then
  say "the run command printed no error but saved no capture"
  exit 1
fi

say "passed: test command ${test_seconds} s, run command ${run_seconds} s, ${SECONDS} s in all"
