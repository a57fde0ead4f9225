#!/usr/bin/env bash
# ./demo test in a new minimal Debian 12 root, as on a fresh machine: the
# root has only git and ca-certificates, made with mmdebstrap from Debian's
# own archive; everything else the build and the tests need, set-up must
# install. Pinned to two cores, as the smallest machine we support.
#
#   tools/fresh_root_test.sh [--repo PATH] [--rev COMMIT|BRANCH] [--cores LIST] [--dir DIR] [--keep]
#
#   --repo   the repository to clone (default: the one this script is in)
#   --rev    what to check out there (default: its HEAD; what is not
#            committed is not tested)
#   --cores  the cores to run on, as taskset takes them (default: the first
#            two this script may run on)
#   --dir    where to make the root (default: a new folder in /var/tmp);
#            about 5 GB
#   --keep   leave the root there afterwards (it is removed otherwise)
#
# Needs root (for mmdebstrap, the mounts and chroot) and the network to
# Debian's archive and the npm registry. Prints the time of each stage and
# the summary line; the whole output of ./demo test goes to a log beside the
# root (ROOT.log), which stays. Exits with the status of ./demo test.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
repo=$here rev=HEAD cores="" dir="" keep=no
usage() { sed -n '7,17s/^# \{0,1\}//p' "${BASH_SOURCE[0]}"; }
while [ $# -gt 0 ]; do
  case "$1" in
    --repo) repo=$2; shift 2 ;;
    --rev) rev=$2; shift 2 ;;
    --cores) cores=$2; shift 2 ;;
    --dir) dir=$2; shift 2 ;;
    --keep) keep=yes; shift ;;
    -h | --help) usage; exit 0 ;;
    *) echo "fresh_root_test: unknown option '$1'" >&2; usage >&2; exit 2 ;;
  esac
done

say() { echo "fresh root: $*"; }
fail() { echo "fresh_root_test: $*" >&2; exit 1; }
duration() {
  if [ "$1" -ge 60 ]; then printf '%d min %d s' $(($1 / 60)) $(($1 % 60)); else printf '%d s' "$1"; fi
}

[ "$(id -u)" -eq 0 ] || fail "needs root: mmdebstrap, the mounts and chroot do"
commit=$(git -C "$repo" rev-parse --verify --quiet "$rev^{commit}") || fail "no commit '$rev' in $repo"
if [ -z "$cores" ]; then
  # The first two of the cores this may run on.
  cores=$(python3 -c 'import os; print(",".join(map(str, sorted(os.sched_getaffinity(0))[:2])))')
fi
if ! command -v mmdebstrap >/dev/null 2>&1; then
  say "installing mmdebstrap"
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends mmdebstrap >/dev/null
fi

if [ -n "$dir" ]; then
  [ ! -e "$dir" ] || [ -z "$(ls -A "$dir")" ] || fail "'$dir' is there and not empty"
  mkdir -p "$dir"
  root=$(cd "$dir" && pwd)
else
  root=$(mktemp -d /var/tmp/mode13-fresh-root.XXXXXX)
fi
log="$root.log"

# Whatever happens: the processes left in the root ended, everything mounted
# there unmounted (innermost first), and the root removed unless kept.
mounted=()
cleanup() {
  local status=$? p i
  trap - EXIT INT TERM HUP
  for p in /proc/[0-9]*; do
    [ "$(readlink "$p/root" 2>/dev/null)" = "$root" ] && kill -KILL "${p#/proc/}" 2>/dev/null
  done
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
    umount "${mounted[i]}" 2>/dev/null || umount --lazy "${mounted[i]}" || echo "fresh_root_test: cannot unmount ${mounted[i]}" >&2
  done
  if grep -qF " $root/" /proc/self/mounts; then
    echo "fresh_root_test: still mounted under $root; left there" >&2
  elif [ $keep = no ]; then
    rm -rf --one-file-system "$root"
  else
    say "the root is kept in $root"
  fi
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP
mount_in() {  # mount_in TARGET MOUNT-ARGS...
  mkdir -p "$root$1"
  mount "${@:2}" "$root$1"
  mounted+=("$root$1")
}

say "$root, on cores $cores; the log of ./demo test in $log"
start=$SECONDS
taskset -c "$cores" mmdebstrap --quiet --variant=minbase --include=git,ca-certificates bookworm "$root" \
  "deb http://deb.debian.org/debian bookworm main" \
  "deb http://deb.debian.org/debian bookworm-updates main" \
  "deb http://deb.debian.org/debian-security bookworm-security main"
say "the root: $(chroot "$root" dpkg-query -W | wc -l) packages, made in $(duration $((SECONDS - start)))"

mount_in /proc -t proc proc
mount_in /sys --bind /sys
mount_in /dev --bind /dev
mount_in /dev/pts --bind /dev/pts
mount_in /dev/shm -t tmpfs -o mode=1777,nosuid,nodev tmpfs
# Package clients in the root trust what the host trusts: its own
# certificates go into the root's store, and node (npm) reads that store too.
if compgen -G '/usr/local/share/ca-certificates/*.crt' >/dev/null; then
  cp /usr/local/share/ca-certificates/*.crt "$root/usr/local/share/ca-certificates/"
  chroot "$root" update-ca-certificates >/dev/null 2>&1 || fail "update-ca-certificates failed in the root"
fi

start=$SECONDS
git clone --quiet --no-checkout "$repo" "$root/root/mode13"
git -C "$root/root/mode13" -c advice.detachedHead=false checkout --quiet --detach "$commit"
say "cloned $repo at $(git -C "$repo" log -1 --format='%h' "$commit") in $(duration $((SECONDS - start))): $(git -C "$repo" log -1 --format='%s' "$commit" | cut -c1-60)"

start=$SECONDS
status=0
# As a new user's shell on a fresh machine: no locale, no display, no
# settings of ours; ./demo sets what it needs.
taskset -c "$cores" chroot "$root" /usr/bin/env -i HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin TERM=xterm \
  bash -c 'cd /root/mode13 && ./demo test' >"$log" 2>&1 </dev/null || status=$?
grep -E "^demo: apt: ([0-9]+ upgraded|Need to get|After this)|^demo: set-up took|^demo: the stage|^demo test:" "$log" || true
say "./demo test: $(duration $((SECONDS - start))), exit status $status; du of the root: $(du -sh --one-file-system "$root" | cut -f1)"
[ $status -eq 0 ] || tail -n 60 "$log" >&2
exit $status
