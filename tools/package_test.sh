#!/usr/bin/env bash
# The Debian packages, end to end: ./demo package builds them (mode13, and
# its plugins' mode13-window and mode13-video); lintian finds no error and no
# warning but those docs/install.md lists; their fields are right; ./demo
# site writes a site that runs from a plain static server; and on a fresh
# minimal Debian 12 root (mmdebstrap) mode13 installs alone with apt-get
# --no-install-recommends, as on a server, bringing at most 40 packages,
# after which `man litcube`, `mode13`, `litcube` headless from any folder and
# in a terminal, a GIF recording and `mode13 pathsolid` work for a plain
# user, and the window and MP4 name their packages; then with the plugins'
# packages, MP4 and WebP recordings and each menu entry's Exec line (in a
# window, under xvfb-run). Too slow for ./demo test: about five minutes,
# most of it the builds and the root.
#   tools/package_test.sh [DEB]     (DEB given: test that one and the plugins'
#                                    packages beside it, build nothing)
# Needs root (mmdebstrap, chroot) and the network to Debian's mirror; installs
# lintian, mmdebstrap, chromium and python3 where they are missing.
set -uo pipefail
programs=(litcube paircube pathsolid gridspin starvector wiresync)
# Inside the root this script and check.sh sit side by side in /tmp.
checker=$(dirname "${BASH_SOURCE[0]}")/check.sh
[ -f "$checker" ] || checker=$(dirname "${BASH_SOURCE[0]}")/../tests/check.sh
source "$checker"

# ---------------------------------------------------------------------------
# Inside the fresh root, as root: the programs alone, as a server installs
# them (no recommended packages), then the window's and the encoders'
# packages; each checked as a plain user.
if [ "${1:-}" = --inside ]; then
  debs=$2 version=$3
  export DEBIAN_FRONTEND=noninteractive
  (cd "$debs" && apt-get install -y --no-install-recommends "./mode13_${version}_amd64.deb") >/tmp/apt.log 2>&1; code=$?
  check "apt-get install --no-install-recommends ./mode13_${version}_amd64.deb (exit $code): $(tail -3 /tmp/apt.log)" '[ $code -eq 0 ]'
  [ $code -eq 0 ] || { tally "(in the fresh root)"; exit; }
  count=$(sed -n 's/^[0-9]* upgraded, \([0-9]*\) newly installed.*/\1/p' /tmp/apt.log)
  unpacked=$(sed -n 's/^Unpacking \([^ :]*\).*/\1/p' /tmp/apt.log | tr '\n' ' ')
  download=$(sed -n 's/^Need to get \([^ ]* [^ ]*\)\/\([^ ]* [^ ]*\) of archives.*/\1 to download, \2 with the package/p' /tmp/apt.log)
  disk=$(sed -n 's/^After this operation, \([^ ]* [^ ]*\).*/\1 on disk/p' /tmp/apt.log)
  echo "package_test: the programs alone: $count packages (${unpacked% }): $download, $disk"
  check "the programs alone bring at most 40 packages (got $count)" '[ -n "$count" ] && [ "$count" -le 40 ]'
  check "and neither SDL, X nor FFmpeg" '! dpkg-query -W libsdl2-2.0-0 libx11-6 libavcodec59 >/dev/null 2>&1'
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
  out=$(as_player 'cd elsewhere && MODE13_DISPLAY=headless MODE13_SCRIPT=70:x MODE13_RECORD=g.gif gridspin && test -s g.gif' 2>&1); code=$?
  check "a GIF recording (exit $code: $out)" '[ $code -eq 0 ]'
  out=$(as_player 'cd elsewhere && TERM=xterm-256color script -qec "MODE13_DISPLAY=terminal MODE13_SCRIPT=30:x litcube" /dev/null' 2>&1); code=$?
  check "litcube in the terminal (exit $code: $(tail -2 <<<"$out" | tr -d '\033'))" '[ $code -eq 0 ] && [[ $out == *"Vector cube with simple lightsource."* ]]'
  out=$(as_player 'cd /tmp && MODE13_DISPLAY=headless MODE13_SCRIPT=30:x mode13 pathsolid' 2>&1); code=$?
  check "mode13 pathsolid (exit $code: $out)" '[ $code -eq 0 ] && [[ $out == *"Enjoy, Plenk 95"* ]]'
  out=$(as_player 'cd /tmp && MODE13_DISPLAY=headless pathsolid' 2>&1); code=$?
  check "pathsolid by hand says where its files are (exit $code: $out)" \
    '[ $code -eq 2 ] && [[ $out == *"(the installed copy is in '"'"'/usr/share/mode13'"'"': '"'"'mode13 pathsolid'"'"' reads it from there)" ]]'
  # What is not installed is named by its package.
  out=$(as_player 'cd elsewhere && DISPLAY=:9 MODE13_DISPLAY=window litcube' 2>&1); code=$?
  check "a window without its package names mode13-window (exit $code: $out)" '[ $code -eq 1 ] && [[ $out == *"(the package mode13-window)"* ]]'
  out=$(as_player 'cd elsewhere && MODE13_DISPLAY=headless MODE13_SCRIPT=5:x MODE13_RECORD=r.mp4 litcube' 2>&1); code=$?
  check "an MP4 without its package names mode13-video (exit $code: $out)" '[ $code -eq 1 ] && [[ $out == *"(the package mode13-video)"* ]]'

  (cd "$debs" && apt-get install -y --no-install-recommends xvfb xauth "./mode13-window_${version}_amd64.deb" \
    "./mode13-video_${version}_amd64.deb") >/tmp/apt.log 2>&1; code=$?
  check "apt-get install the window's and the encoders' packages (exit $code): $(tail -3 /tmp/apt.log)" '[ $code -eq 0 ]'
  for clip in r.mp4 r.webp; do
    out=$(as_player "cd elsewhere && MODE13_DISPLAY=headless MODE13_SCRIPT=5:x MODE13_RECORD=$clip litcube && test -s $clip" 2>&1); code=$?
    check "a recording to $clip (exit $code: $out)" '[ $code -eq 0 ]'
  done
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
  deb=$("$here/demo" package | head -1) || { echo "FAIL: ./demo package"; exit 1; }
fi
check "./demo package gives mode13_VERSION_amd64.deb first (got '$deb')" '[ -f "$deb" ] && [[ $(basename "$deb") == mode13_*_amd64.deb ]]'
[ -f "$deb" ] || { tally; exit; }

version=$(dpkg-deb -f "$deb" Version)
debs=$(dirname "$deb")
window=$debs/mode13-window_${version}_amd64.deb video=$debs/mode13-video_${version}_amd64.deb
check "the plugins' packages are beside it" '[ -f "$window" ] && [ -f "$video" ]'
unpacked=$(mktemp -d)
dpkg-deb -x "$deb" "$unpacked"
said=$("$unpacked/usr/games/mode13" --version)
rm -rf "$unpacked"
check "the package's version is the launcher's (package $version, launcher '$said')" '[ "$said" = "mode13 $version" ]'
check "the file name carries the version" '[ "$(basename "$deb")" = "mode13_${version}_amd64.deb" ]'
depends=$(dpkg-deb -f "$deb" Depends)
check "the programs depend on the libraries they link, and on no window or encoder's (Depends: $depends)" \
  '[[ $depends == *libc6* && $depends == *libpng16* && $depends != *libsdl2* && $depends != *libav* && $depends != *libwebp* ]]'
recommends=$(dpkg-deb -f "$deb" Recommends)
check "they recommend the window and the encoders (Recommends: $recommends)" '[ "$recommends" = "mode13-window, mode13-video" ]'
for plugin in "$window" "$video"; do
  [ -f "$plugin" ] || continue
  depends=$(dpkg-deb -f "$plugin" Depends)
  check "$(basename "$plugin") depends on this version of mode13 (Depends: $depends)" '[[ $depends == "mode13 (= $version), "* ]]'
done
[ -f "$window" ] && check "the window's package depends on SDL and X" '[[ $(dpkg-deb -f "$window" Depends) == *libsdl2* && $(dpkg-deb -f "$window" Depends) == *libx11* ]]'
[ -f "$video" ] && check "the encoders' package depends on FFmpeg and libwebp" '[[ $(dpkg-deb -f "$video" Depends) == *libavcodec* && $(dpkg-deb -f "$video" Depends) == *libwebp* ]]'
for package in "$deb" "$window" "$video"; do
  [ -f "$package" ] && check "$(basename "$package") is a game" '[ "$(dpkg-deb -f "$package" Section)" = games ]'
done

# lintian: no error, and no warning or note but those the docs list and explain.
allowed=$(sed -n 's/^- `\([a-z0-9-]*\)`.*/\1/p' "$here/docs/install.md" | sed -n '/./p')
for package in "$deb" "$window" "$video"; do
  [ -f "$package" ] || continue
  report=${package%.deb}.lintian
  lintian -I --tag-display-limit 0 "$package" >"$report" 2>&1
  echo "lintian $(basename "$package"): $(grep -c '^E:' "$report") errors, $(grep -c '^W:' "$report") warnings, $(grep -c '^I:' "$report") notes" >&2
  errors=$(grep '^E:' "$report")
  check "lintian reports no error in $(basename "$package"): $errors" '[ -z "$errors" ]'
  warnings=$(grep '^[WI]:' "$report" | while read -r _ _ tag _; do grep -qx -- "$tag" <<<"$allowed" || echo "$tag"; done)
  check "lintian reports no warning or note the docs do not list in $(basename "$package"): $warnings" '[ -z "$warnings" ]'
done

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

# The fresh root: Debian 12 minbase with man-db, made and thrown away by
# mmdebstrap around the checks (which install the X server for the menu
# entries after the programs alone).
echo "demo: checking the package in a fresh Debian 12 root" >&2
mmdebstrap --quiet --variant=minbase --include=man-db \
  --customize-hook="copy-in $deb $window $video /tmp" \
  --customize-hook="copy-in ${BASH_SOURCE[0]} $here/tests/check.sh /tmp" \
  --customize-hook="chroot \"\$1\" bash /tmp/$(basename "${BASH_SOURCE[0]}") --inside /tmp $version" \
  bookworm /dev/null 2>&1 | tee "${deb%.deb}.root.log" | grep -E '^(FAIL|package_test:|[0-9]+ passed)'
code=${PIPESTATUS[0]}
check "every check in the fresh root passed (mmdebstrap exit $code; its log: ${deb%.deb}.root.log)" '[ $code -eq 0 ]'
tally
