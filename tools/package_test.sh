#!/usr/bin/env bash
# The Debian package, end to end: ./demo package builds it; lintian finds no
# error and no warning but those docs/install.md lists; its fields are
# right; ./demo site writes a site that runs from a plain static server; and
# on a fresh minimal Debian 12 root (mmdebstrap) it installs with apt-get,
# after which `man litcube`, `mode13`, `litcube` headless from any
# folder, `mode13 pathsolid` and each menu entry's Exec line (in a window,
# under xvfb-run) work for a plain user. Too slow for ./demo test: about
# five minutes, most of it the builds and the root.
#   tools/package_test.sh [DEB]     (DEB given: test that one, build nothing)
# Needs root (mmdebstrap, chroot) and the network to Debian's mirror; installs
# lintian, mmdebstrap, chromium and python3 where they are missing.
set -uo pipefail
programs=(litcube paircube pathsolid gridspin starvector wiresync)
# Inside the root this script and check.sh sit side by side in /tmp.
checker=$(dirname "${BASH_SOURCE[0]}")/check.sh
[ -f "$checker" ] || checker=$(dirname "${BASH_SOURCE[0]}")/../tests/check.sh
source "$checker"

# ---------------------------------------------------------------------------
# Inside the fresh root, as root: install, then check as a plain user.
if [ "${1:-}" = --inside ]; then
  deb=$2
  export DEBIAN_FRONTEND=noninteractive
  (cd "$(dirname "$deb")" && apt-get install -y -qq "./$(basename "$deb")") >/tmp/apt.log 2>&1; code=$?
  check "apt-get install ./$(basename "$deb") (exit $code): $(tail -3 /tmp/apt.log)" '[ $code -eq 0 ]'
  [ $code -eq 0 ] || { tally "(in the fresh root)"; exit; }
  useradd -m player
  as_player() { runuser -l player -c "$1"; }
  out=$(as_player 'MANPAGER=cat MANWIDTH=80 man litcube 2>&1'); code=$?
  check "man litcube (exit $code)" '[ $code -eq 0 ] && [[ $out == *"Vector cube with simple lightsource."* ]]'
  out=$(as_player 'MANPAGER=cat man 6 mode13 2>&1'); code=$?
  check "man 6 mode13 (exit $code)" '[ $code -eq 0 ] && [[ $out == *MODE13_DOS_DIR* ]]'
  out=$(as_player 'mode13'); code=$?
  listed=$(printf '%s\n' "$out" | grep -cE '^  (litcube|paircube|pathsolid|gridspin|starvector|wiresync) ')
  check "mode13 lists the six (exit $code, $listed listed)" '[ $code -eq 0 ] && [ "$listed" -eq 6 ]'
  out=$(as_player 'mkdir -p elsewhere && cd elsewhere && MODE13_DISPLAY=headless MODE13_SCRIPT="30:dump=l.png 31:x" litcube && test -s l.png' 2>&1); code=$?
  check "litcube headless from another folder (exit $code: $out)" '[ $code -eq 0 ] && [[ $out == "Vector cube"* ]]'
  out=$(as_player 'cd /tmp && MODE13_DISPLAY=headless MODE13_SCRIPT=30:x mode13 pathsolid' 2>&1); code=$?
  check "mode13 pathsolid (exit $code: $out)" '[ $code -eq 0 ] && [[ $out == *"Enjoy, Plenk 95"* ]]'
  out=$(as_player 'cd /tmp && MODE13_DISPLAY=headless pathsolid' 2>&1); code=$?
  check "pathsolid by hand says where its files are (exit $code: $out)" \
    '[ $code -eq 2 ] && [[ $out == *"(the installed copy is in /usr/share/mode13: '"'"'mode13 pathsolid'"'"' reads it from there)" ]]'
  for p in "${programs[@]}"; do
    entry=/usr/share/applications/$p.desktop end=3:x
    [ $p = wiresync ] && end=3:esc-down
    exec_line=$(sed -n 's/^Exec=//p' "$entry" 2>/dev/null)
    out=$(as_player "cd /tmp && MODE13_SCRIPT=$end xvfb-run -a $exec_line" 2>&1); code=$?
    check "$p's menu entry runs '$exec_line' in a window (exit $code: $out)" '[ $code -eq 0 ] && [ -n "$exec_line" ]'
  done
  check "the site is installed" '[ -s /usr/share/mode13/site/index.html ] && [ -s /usr/share/mode13/site/play.html ]'
  { tally "(in the fresh root)"; exit; }
fi

# ---------------------------------------------------------------------------
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
[ "$(id -u)" -eq 0 ] || { echo "package_test: needs root: mmdebstrap and chroot do" >&2; exit 1; }
# What this test uses beyond ./demo package's own set-up.
needed=()
for p in lintian mmdebstrap chromium python3; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || needed+=("$p")
done
if [ ${#needed[@]} -gt 0 ]; then
  echo "package_test: installing ${needed[*]}" >&2
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${needed[@]}" >/dev/null ||
    { echo "package_test: cannot install ${needed[*]}" >&2; exit 1; }
fi
if [ $# -ge 1 ]; then
  deb=$(readlink -f "$1")
else
  deb=$("$here/demo" package) || { echo "FAIL: ./demo package"; exit 1; }
fi
check "./demo package gives one mode13_VERSION_amd64.deb (got '$deb')" '[ -f "$deb" ] && [[ $(basename "$deb") == mode13_*_amd64.deb ]]'
[ -f "$deb" ] || { tally; exit; }

version=$(dpkg-deb -f "$deb" Version)
unpacked=$(mktemp -d)
dpkg-deb -x "$deb" "$unpacked"
said=$("$unpacked/usr/games/mode13" --version)
rm -rf "$unpacked"
check "the package's version is the launcher's (package $version, launcher '$said')" '[ "$said" = "mode13 $version" ]'
check "the file name carries the version" '[ "$(basename "$deb")" = "mode13_${version}_amd64.deb" ]'
depends=$(dpkg-deb -f "$deb" Depends)
check "its dependencies are the libraries the programs use (Depends: $depends)" \
  '[[ $depends == *libc6* && $depends == *libsdl2* && $depends == *libpng16* ]]'
check "it is a game" '[ "$(dpkg-deb -f "$deb" Section)" = games ]'

# lintian: no error, and no warning or note but those the docs list and explain.
allowed=$(sed -n 's/^- `\([a-z0-9-]*\)`.*/\1/p' "$here/docs/install.md" | sed -n '/./p')
lintian -I --tag-display-limit 0 "$deb" >"${deb%.deb}.lintian" 2>&1
echo "lintian: $(grep -c '^E:' "${deb%.deb}.lintian") errors, $(grep -c '^W:' "${deb%.deb}.lintian") warnings, $(grep -c '^I:' "${deb%.deb}.lintian") notes" >&2
errors=$(grep '^E:' "${deb%.deb}.lintian")
check "lintian reports no error: $errors" '[ -z "$errors" ]'
warnings=$(grep '^[WI]:' "${deb%.deb}.lintian" | while read -r _ _ tag _; do grep -qx -- "$tag" <<<"$allowed" || echo "$tag"; done)
check "lintian reports no warning or note the docs do not list: $warnings" '[ -z "$warnings" ]'

# The site, written by ./demo site and served by a plain static server
# (Python's), runs in headless Chromium: litcube to its end, and pathsolid,
# which loads its files too.
site=$(mktemp -d)/site
"$here/demo" site "$site" 2>"$site.err"
check "./demo site writes the site with its pages and programs: $(tail -3 "$site.err")" \
  '[ -s "$site/index.html" ] && [ -s "$site/play.html" ] && [ -s "$site/litcube.wasm" ] && [ -s "$site/pathsolid.data" ]'
if [ -s "$site/index.html" ]; then
  port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  python3 -m http.server -b 127.0.0.1 -d "$site" "$port" >/dev/null 2>&1 &
  server=$!
  sleep 1
  type=$(python3 -c "import urllib.request, sys; print(urllib.request.urlopen(sys.argv[1]).headers['Content-Type'])" \
    "http://127.0.0.1:$port/litcube.wasm" 2>&1 | tail -1)
  check "the static server gives .wasm as application/wasm (got '$type')" '[ "$type" = application/wasm ]'
  for demo in litcube:"Enjoy -Plenk 95" pathsolid:"Enjoy, Plenk 95"; do
    page=$(timeout 120 chromium --headless=new --no-sandbox --disable-gpu --virtual-time-budget=20000 --dump-dom \
      "http://127.0.0.1:$port/play.html?demo=${demo%%:*}&pace=virtual&script=30:x" 2>/dev/null)
    check "${demo%%:*} runs to its closing lines from the static server" '[[ $page == *"${demo#*:}"* ]]'
  done
  kill "$server"
fi
rm -rf "$(dirname "$site")"

# The fresh root: Debian 12 minbase, with man-db and an X server for the
# menu entries, made and thrown away by mmdebstrap around the checks.
echo "demo: checking the package in a fresh Debian 12 root" >&2
mmdebstrap --quiet --variant=minbase --include=man-db,xvfb,xauth \
  --customize-hook="copy-in $deb /tmp" \
  --customize-hook="copy-in ${BASH_SOURCE[0]} $here/tests/check.sh /tmp" \
  --customize-hook="chroot \"\$1\" bash /tmp/$(basename "${BASH_SOURCE[0]}") --inside /tmp/$(basename "$deb")" \
  bookworm /dev/null 2>&1 | tee "${deb%.deb}.root.log" | grep -E '^(FAIL|[0-9]+ passed)'
code=${PIPESTATUS[0]}
check "every check in the fresh root passed (mmdebstrap exit $code; its log: ${deb%.deb}.root.log)" '[ $code -eq 0 ]'
tally
