#!/usr/bin/env bash
# Tries the README's two commands the way a newcomer would: builds a minimal Debian 12 root that has
# git and nothing else (debootstrap, as root), clones this repository's committed HEAD into it, runs
# the test command and a small headless capture through the run command, then builds the Debian
# package there (scripts/package.sh) and tries it on an untouched copy of the minimal root: apt
# installs it from bookworm-backports with every dependency, the installed squelm captures a frame
# and answers --version, and `apt-get purge` leaves nothing named squelm under /usr. The roots are
# removed at the end. --package FILE.deb tries only a package already built, on the minimal root.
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
package=
if [ "${1:-}" = --package ]; then
  package=$(realpath "${2:?--package needs a .deb file}")
  [ -f "$package" ] || { say "no such package: $2"; exit 1; }
elif [ $# -gt 0 ]; then
  say "unknown argument: $1 (the only option is --package FILE.deb)"
  exit 2
fi

if ! command -v debootstrap >/dev/null; then
  say "installing debootstrap"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends debootstrap >/dev/null
fi

root=$(mktemp -d /var/tmp/squelm-fresh.XXXXXX)
# A root's top folder is / inside it: apt's unprivileged download user must be able to enter it.
chmod 0755 "$root"
# The untouched copy the package is tried on (the same root with --package).
clean=$root
cleanup() {
  for r in "$root" "$clean"; do
    # Unmount deepest first; a lazy unmount covers a process that still holds a mount.
    for m in $(awk -v r="$r" 'index($2, r) == 1 {print $2}' /proc/mounts | sort -r); do
      umount -l "$m" 2>/dev/null || true
    done
    rm -rf --one-file-system "$r"
  done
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

if [ -z "$package" ]; then
  clean=$(mktemp -d /var/tmp/squelm-fresh-clean.XXXXXX)
  cp -a "$root/." "$clean/"
  chmod 0755 "$clean"
fi
for r in $(printf '%s\n' "$root" "$clean" | sort -u); do
  mount -t proc proc "$r/proc"
  mount -t sysfs sysfs "$r/sys"
  mount --rbind /dev "$r/dev"
  mount --make-rslave "$r/dev"
done

# Runs a command in a root (first argument) from the folder given second, as a login would.
in_chroot() {
  chroot "$1" /usr/bin/env -i HOME=/root TERM=dumb LANG=C.UTF-8 \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    ${NODE_EXTRA_CA_CERTS:+NODE_EXTRA_CA_CERTS=$NODE_EXTRA_CA_CERTS} \
    bash -c "cd $2 && $3" </dev/null
}
in_root() { in_chroot "$root" /root/squelm "$1"; }
in_clean() { in_chroot "$clean" /tmp "$1"; }

# Width and height of a PNG file, from its header.
png_size() {
  python3 - "$1" <<'PY'
import struct, sys
head = open(sys.argv[1], "rb").read(24)
ok = head[:8] == b"\x89PNG\r\n\x1a\n" and head[12:16] == b"IHDR"
print("%dx%d" % struct.unpack(">II", head[16:24]) if ok else "no PNG")
PY
}

summary=()
if [ -z "$package" ]; then
  git clone -q "$repo" "$root/root/squelm"
  say "root ready after $((SECONDS - start)) s; running the test command"

  t0=$SECONDS
  in_root 'scripts/test.sh'
  summary+=("test command $((SECONDS - t0)) s")

  t0=$SECONDS
  in_root 'scripts/run.sh --capture out/fresh.png --size 160x100 --scale 1 --at 0.1'
  summary+=("run command $((SECONDS - t0)) s")
  if [ ! -s "$root/root/squelm/out/fresh.png" ]; then
    say "the run command printed no error but saved no capture"
    exit 1
  fi

  t0=$SECONDS
  in_root 'scripts/package.sh'
  summary+=("package $((SECONDS - t0)) s")
  package=$(ls "$root"/root/squelm/build/squelm_*.deb)
fi

# The package on a root that has nothing of the build: the same steps as deploy/container/Containerfile.
say "installing $(basename "$package") with apt from bookworm-backports"
cp "$package" "$clean/tmp/"
t0=$SECONDS
in_clean "printf 'Types: deb\nURIs: http://deb.debian.org/debian\nSuites: bookworm-backports\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
            >/etc/apt/sources.list.d/bookworm-backports.sources"
in_clean 'apt-get update -qq'
in_clean 'DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends -t bookworm-backports /tmp/squelm_*.deb >/dev/null'
summary+=("package install $((SECONDS - t0)) s")
in_clean 'squelm --version'
in_clean 'squelm --capture /tmp/installed.png --size 160x100 --scale 1 --at 0.05'
size=$(png_size "$clean/tmp/installed.png" 2>/dev/null || echo none)
if [ "$size" != 160x100 ]; then
  say "the installed squelm saved no 160x100 PNG (found: $size)"
  exit 1
fi
in_clean 'DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq squelm >/dev/null'
left=$(in_clean "find /usr -name '*squelm*'")
if [ -n "$left" ]; then
  say "apt-get purge squelm left: $left"
  exit 1
fi

summary+=("installed squelm captured, answered --version, purged without a trace")
say "passed: $(printf '%s; ' "${summary[@]}")${SECONDS} s in all"
