#!/usr/bin/env bash
# The picture in real terminals that show images, under Xvfb: Debian's kitty
# (its graphics protocol) and xterm as a VT340 (sixel). Each of the six
# programs runs in the terminal display with a script that dumps a frame and
# pauses there; a screenshot of the terminal's window must show that dump
# (tests/support/terminal_shot.cpp): in kitty every pixel the dump scaled by
# the sharp rule, in xterm every pixel the dump at the whole multiple, each
# channel within the sixel registers' rounding. Where a terminal cannot run
# here (not installed, no GL for kitty) the test says why and exits 77, which
# CTest counts as skipped, after comparing in the other.
#   terminal_images_test.sh BUILD_DIR [SHOTS_DIR]
# With SHOTS_DIR, pathsolid's screenshots are kept there as
# terminal-kitty.png and terminal-xterm.png (docs/terminal.md shows them).
source "$(dirname "${BASH_SOURCE[0]}")/poll.sh"
source "$(dirname "${BASH_SOURCE[0]}")/x11.sh"
set -u
skipped=77
source "$(dirname "${BASH_SOURCE[0]}")/../programs/list.sh"
programs=("${mode13_programs[@]}")
font="DejaVu Sans Mono"

# ---------------------------------------------------------------------------
# Inside the X server: $2 the build folder, $3 the scratch folder, $4 SHOTS_DIR.
if [ "${1:-}" = --inside ]; then
  build=$2 tmp=$3 shots=${4:-}
  shot=$build/tests/terminal_shot
  pid=
  trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null' EXIT

  # What runs in the terminal: its size (rows, columns and pixels), the
  # program paused at frame 70 for 30 seconds, and then the terminal kept open.
  cat >"$tmp/run.sh" <<'EOF'
out=$1 build=$2 program=$3
cd "$out" || exit 1
python3 -c 'import fcntl, struct, termios; print(*struct.unpack("HHHH", fcntl.ioctl(0, termios.TIOCGWINSZ, bytes(8))))' >"$out/size.part"
mv "$out/size.part" "$out/size"
env -u TMUX -u STY -u MODE13_SPEED -u MODE13_SEED -u MODE13_HEAP -u MODE13_COLOURS -u MODE13_TERMINAL_PICTURE \
  -u MODE13_RECORD MODE13_DISPLAY=terminal MODE13_DOS_DIR="$build/pathsolid-data" \
  MODE13_SCRIPT="70:dump=$out/frame.png 70:pause 2170:resume 2171:esc" "$build/programs/$program" 2>"$out/err"
echo $? >"$out/code"
exec sleep 600
EOF

  # terminal NAME TITLE COMMAND...: the terminal running COMMAND, in the background as $pid.
  terminal() {
    local name=$1 title=$2
    shift 2
    case $name in
      kitty)
        kitty --config NONE -o "font_family=$font" -o font_size=11 -o remember_window_size=no \
          -o initial_window_width=800 -o initial_window_height=520 -o window_padding_width=0 \
          -o update_check_interval=0 --title "$title" "$@" ;;
      xterm)
        xterm -ti vt340 -fa "$font" -fs 14 -geometry 80x24 -T "$title" -e "$@" ;;
    esac >"$tmp/$title.log" 2>&1 &
    pid=$!
  }

  # can_run NAME: whether the terminal opens and runs a command here; if not,
  # the reason in $why.
  can_run() {
    terminal "$1" "probe-$1" sh -c "echo ran >$tmp/probe-$1"
    wait_for 20 test -s "$tmp/probe-$1"
    local ran=$?
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    pid=
    [ $ran -eq 0 ] && return 0
    why="$1 does not run here: $(grep -v '^$' "$tmp/probe-$1.log" | tail -1)"
    return 1
  }

  # compare NAME PROGRAM: the screenshot shows the dumped frame.
  compare() {
    local name=$1 program=$2 protocol=kitty
    [ "$name" = xterm ] && protocol=sixel
    local label=$name-$program out=$tmp/$name-$program
    mkdir -p "$out"
    terminal "$name" "$label" bash "$tmp/run.sh" "$out" "$build" "$program"
    if ! wait_for 30 test -s "$out/frame.png" -a -s "$out/size"; then
      fail "$label: no frame dumped: $(cat "$out/err" 2>/dev/null)"
    elif ! window=$(xdotool search --name "^$label\$" | head -1) || [ -z "$window" ]; then
      fail "$label: no window"
    else
      local rows columns xpixels ypixels verdict=""
      read -r rows columns xpixels ypixels <"$out/size"
      # The terminal draws the picture soon after the dump; until then the
      # screenshot shows an earlier one.
      for _ in $(seq 40); do
        if timeout 10 "$import" -window "$window" -depth 8 "ppm:$out/shot.ppm" 2>/dev/null &&
          verdict=$("$shot" "$protocol" "$out/frame.png" "$out/shot.ppm" $((xpixels / columns * columns)) \
            $((ypixels / rows * rows)) $((ypixels / rows))); then
          break
        fi
        sleep 0.5
      done
      if [[ $verdict == ok* ]]; then
        echo "$label: $verdict"
        [ -n "$shots" ] && [ "$program" = pathsolid ] && "$convert" "$out/shot.ppm" "$shots/terminal-$name.png"
      else
        "$convert" "$out/shot.ppm" "$out/shot.png" 2>/dev/null
        fail "$label: ${verdict:-no screenshot} (terminal ${columns}x$rows cells, ${xpixels}x$ypixels pixels)"
      fi
    fi
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    pid=
  }

  cannot=()
  for name in kitty xterm; do
    if ! command -v "$name" >/dev/null; then
      cannot+=("$name is not installed")
    elif ! can_run "$name"; then
      cannot+=("$why")
    else
      for program in "${programs[@]}"; do compare "$name" "$program"; done
    fi
  done
  [ $failures -gt 0 ] && exit 1
  if [ ${#cannot[@]} -gt 0 ]; then
    printf 'skipped: %s\n' "${cannot[@]}"
    exit $skipped
  fi
  echo "terminal images: all checks passed"
  exit 0
fi

# ---------------------------------------------------------------------------
build=$(realpath "${1:?usage: terminal_images_test.sh BUILD_DIR [SHOTS_DIR]}")
shots=${2:+$(realpath "$2")}
for tool in xvfb-run xdotool python3 "$import" "$convert"; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit $skipped; }
done
fc-list 2>/dev/null | grep -q "$font" || { echo "skipped: no font $font (fonts-dejavu-core)"; exit $skipped; }
tmp=$(mktemp -d /tmp/mode13-images-XXXXXX)
trap 'rm -rf "$tmp"' EXIT
# A fresh root has no locale but C; kitty wants to know the terminal speaks UTF-8.
locale -a 2>/dev/null | grep -qix 'C.utf-\?8' && export LC_ALL=C.UTF-8
xvfb-run -a -s "-noreset -screen 0 1280x1024x24" bash "$0" --inside "$build" "$tmp" "$shots"
code=$?
# Kept for a look where something failed.
[ $code -eq 1 ] && trap - EXIT && echo "screenshots kept in $tmp"
exit $code
