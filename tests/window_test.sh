#!/usr/bin/env bash
# The window display under Xvfb. A window run pictures the same frames as a
# headless one; the window shows them at 4:3, letterboxed in black at any
# window size: by default sharp (whole blocks, only the edges between pixels
# blended), with MODE13_SCALE=nearest each source pixel a block, with
# MODE13_SCALE=integer in whole multiples, with MODE13_SCALE=crt in lines
# where the window has the rows for them; typed keys and the close button
# reach the program, the fullscreen keys and F12 do not, and F12 saves the
# picture; the window shrinks no smaller than 320x240, and one too large to
# draw survives until it is smaller; minimised it costs a fraction of what it
# costs shown; with no display the program says why in one line. $1 is
# litcube, which turns a cube until a key is typed.
# Needs xvfb-run, xdotool, ImageMagick and python3.
source "$(dirname "${BASH_SOURCE[0]}")/poll.sh"
source "$(dirname "${BASH_SOURCE[0]}")/x11.sh"
set -u
mogrify=/usr/bin/mogrify
screen="-screen 0 1920x1080x24"

# ---------------------------------------------------------------------------
# Run inside an X server by the outer part below: $2 what to check, $3 the
# program, $4 the scratch folder.
if [ "${1:-}" = --inside ]; then
  what=$2 program=$3 tmp=$4
  name=$(basename "$program")
  pid=
  scale=  # MODE13_SCALE: empty for the default
  trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null' EXIT

  start() {
    MODE13_DISPLAY=window MODE13_SCALE="$scale" "$program" >"$tmp/$1.out" 2>"$tmp/$1.err" &
    pid=$!
    find_window "$name" "$1"
  }

  # The file a dump of some frame of the headless run writes, byte for byte.
  dumped() { [ -f "$1" ] && grep -qx "$(md5sum <"$1" | cut -d' ' -f1)" "$tmp/frames-png.md5"; }


  # One picture of the window with the program stopped, so that it is one
  # frame, at an expected 4:3 rectangle PW x PH at PX,PY inside the window,
  # black around it; sampled at each source pixel's centre it is a frame of
  # the headless run.
  look() {
    local label=$1 pw=$2 ph=$3 px=$4 py=$5
    # The window itself: under a window manager xdotool places it wrongly by
    # the frame's size. A window gone would keep import waiting.
    kill -STOP "$pid"
    timeout 10 "$import" -window "$window" "$tmp/$label.png"
    kill -CONT "$pid"
    "$convert" "$tmp/$label.png" -crop "${pw}x${ph}+$px+$py" +repage "$tmp/$label-picture.png"
    # Everything outside the rectangle is black.
    local outside
    outside=$("$convert" "$tmp/$label.png" -fill black -draw "rectangle $px,$py $((px + pw - 1)),$((py + ph - 1))" \
      -format "%[fx:maxima]" info:)
    [ "$outside" = 0 ] || fail "$label: the border around the picture is not black"
    # ImageMagick's -sample takes the pixel each sample's centre falls in.
    "$convert" "$tmp/$label-picture.png" -sample "320x200!" "$tmp/$label-320.png"
    local sum
    sum=$("$convert" "$tmp/$label-320.png" -depth 8 rgb:- | md5sum | cut -d' ' -f1)
    grep -qx "$sum" "$tmp/frames.md5" || fail "$label: the window shows no frame of the headless run (see $tmp/$label.png)"
  }
  # Whether the frame look() found, scaled up by -sample to W x H, is the
  # window's picture exactly.
  blocks() {
    cmp -s <("$convert" "$tmp/$1-320.png" -sample "${2}x${3}!" -depth 8 rgb:-) \
      <("$convert" "$tmp/$1-picture.png" -depth 8 rgb:-)
  }
  # Each window pixel shows the source pixel its centre falls in, so the frame
  # scaled up again is the picture exactly: no blur, no seams.
  check_picture() {
    look "$@"
    blocks "$1" "$2" "$3" || fail "$1: the picture is not made of whole nearest-neighbour blocks"
  }
  # Sharp: the picture in blocks along an axis where the window has a whole
  # multiple of the source (the picture sampled to the source's size on that
  # axis and back is itself), and yet not all blocks: edges between pixels
  # blend.
  check_sharp() {
    local label=$1 pw=$2 ph=$3 across=$6
    look "$@"
    local size=${pw}x200
    [ "$across" = columns ] && size=320x$ph
    cmp -s <("$convert" "$tmp/$label-picture.png" -sample "$size!" -sample "${pw}x${ph}!" -depth 8 rgb:-) \
      <("$convert" "$tmp/$label-picture.png" -depth 8 rgb:-) ||
      fail "$label: the $across are not whole blocks"
    blocks "$label" "$pw" "$ph" && fail "$label: nothing blends, as if scaled by nearest neighbour"
  }

  # Whether the window's picture, W x H at 0,0, shows the 400 lines: the
  # mean light of each row, its spectrum's strongest frequency from 100
  # cycles up, at 400 cycles and a per cent of the mean or more; or, with
  # "no", nothing from 300 cycles up above a fraction of a per cent.
  lines() {
    local label=$1 w=$2 h=$3 want=$4
    kill -STOP "$pid"
    timeout 10 "$import" -window "$window" "$tmp/$label.png"
    kill -CONT "$pid"
    "$convert" "$tmp/$label.png" -crop "${w}x${h}+0+0" +repage -depth 8 rgb:"$tmp/$label.rgb"
    local verdict
    verdict=$(python3 - "$tmp/$label.rgb" "$w" "$h" "$want" <<'PY'
import cmath, math, sys
path, w, h, want = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
data = open(path, "rb").read()
def light(v):
    v /= 255
    return v / 12.92 if v <= 0.04045 else ((v + 0.055) / 1.055) ** 2.4
table = [light(v) for v in range(256)]
rows = [sum(table[b] for b in data[y * w * 3:(y + 1) * w * 3]) / (w * 3) for y in range(h)]
hann = [r * (0.5 - 0.5 * math.cos(2 * math.pi * (y + 0.5) / h)) for y, r in enumerate(rows)]
mean = sum(hann)
def strength(f):
    return 2 * abs(sum(v * cmath.exp(-2j * math.pi * f * y / h) for y, v in enumerate(hann))) / mean
# The picture itself has 200 rows: little of it lies past 300 cycles, where
# the lines are (400) or their alias with the rows would be (h - 400).
spectrum = {f: strength(f) for f in range(100 if want == "yes" else 300, h // 2 + 1)}
peak = max(spectrum, key=spectrum.get)
if want == "yes":
    print("ok" if peak == 400 and spectrum[peak] > 0.01 else "the strongest frequency is %d, %.4f of the mean" % (peak, spectrum[peak]))
else:
    print("ok" if spectrum[peak] < 0.004 else "frequency %d is %.4f of the mean" % (peak, spectrum[peak]))
PY
)
    [ "$verdict" = ok ] || fail "$label: $verdict (see $tmp/$label.png)"
  }

  failures=0
  case $what in
    pictures)
      scale=nearest
      start pictures || exit 1
      geometry
      [ "${WIDTH}x$HEIGHT" = 1280x960 ] || fail "the window opens at ${WIDTH}x$HEIGHT on a 1920x1080 screen, not 1280x960"
      sleep 1
      check_picture default 1280 960 0 0
      # The cube turns: a later look shows another frame.
      sleep 0.3
      check_picture later 1280 960 0 0
      cmp -s <("$convert" "$tmp/default-320.png" -depth 8 rgb:-) <("$convert" "$tmp/later-320.png" -depth 8 rgb:-) &&
        fail "the window shows the same frame 0.3 s later"
      # Wider than 4:3: black bars left and right; 2.5 window pixels a column.
      xdotool windowsize "$window" 1000 600
      sleep 0.5
      check_picture wide 800 600 100 0
      # Taller: bars above and below; 2.4 window pixels a row.
      xdotool windowsize "$window" 640 720
      sleep 0.5
      check_picture tall 640 480 0 120
      xdotool key x
      ended_well pictures
      ;;
    sharp)
      # The default. At 1280x960 each column is 4 window columns; each row
      # 4.8 window rows, of which about one blends.
      start sharp || exit 1
      sleep 1
      check_sharp sharp 1280 960 0 0 columns
      # 2.5 columns and 3 rows a pixel.
      xdotool windowsize "$window" 1000 600
      sleep 0.5
      check_sharp sharp-wide 800 600 100 0 rows
      # 5 by 6: a whole multiple both ways, so no pixel blends. All on the
      # screen, to be seen.
      xdotool windowmove "$window" 0 0
      xdotool windowsize "$window" 1600 1200
      sleep 0.5
      check_picture sharp-whole 1600 1200 0 0
      xdotool key x
      ended_well sharp
      ;;
    integer)
      # At 1280x960 3 columns and 4 rows a pixel, the nearest to 4:3 that
      # fits; at 1000x750 3 by 3, as 4 rows do not fit.
      scale=integer
      start integer || exit 1
      sleep 1
      check_picture integer 960 800 160 80
      xdotool windowsize "$window" 1000 750
      sleep 0.5
      check_picture integer-small 960 600 20 75
      xdotool key x
      ended_well integer
      ;;
    crt)
      # MODE13_SCALE=crt: 400 lines in a window of 960 rows or more, none
      # (and no moire) in fewer, as lines(1) says of each window's picture.
      scale=crt
      start crt || exit 1
      sleep 1
      lines crt-lined 1280 960 yes
      xdotool windowsize "$window" 960 720
      sleep 0.5
      lines crt-soft 960 720 no
      xdotool key x
      ended_well crt
      ;;
    keys)
      # Alt+Enter and F11 are the window's; any character, Enter among them,
      # ends litcube.
      start fullscreen-keys || exit 1
      sleep 0.3
      xdotool key alt+Return
      sleep 0.3
      xdotool key F11
      sleep 0.5
      kill -0 "$pid" 2>/dev/null || fail "Alt+Enter or F11 reached the program as a character"
      xdotool key x
      ended_well fullscreen-keys
      # Esc types no text: it is a key of its own.
      start esc || exit 1
      sleep 0.3
      xdotool key Escape
      ended_well esc
      start close || exit 1
      sleep 0.3
      close_window "$window"
      ended_well close
      grep -q . "$tmp/close.out" || fail "close: the program did not get to its closing text"
      ;;
    save)
      # F12 saves the picture on the display as litcube-N.png in the current
      # directory, N the first number with no file, and the title says so for
      # about two seconds. The program sees no key: litcube goes on.
      mkdir -p "$tmp/save/gone" && cd "$tmp/save" || exit 1
      start save || exit 1
      sleep 0.5
      xdotool key F12
      wait_for 5 titled "$name - saved $name-1.png" ||
        fail "after F12 the title is '$(xdotool getwindowname "$window")'"
      dumped "$name-1.png" || fail "$name-1.png is not what a dump of a frame writes"
      cp "$name-1.png" "$tmp/first-save.png" 2>/dev/null
      xdotool key F12
      wait_for 5 titled "$name - saved $name-2.png" ||
        fail "after a second F12 the title is '$(xdotool getwindowname "$window")'"
      dumped "$name-2.png" || fail "$name-2.png is not what a dump of a frame writes"
      [ -f "$tmp/first-save.png" ] && ! cmp -s "$name-1.png" "$tmp/first-save.png" &&
        fail "the second F12 changed $name-1.png"
      cmp -s "$name-1.png" "$name-2.png" && fail "both show the same frame: the cube turned in between"
      wait_for 5 titled "$name" || fail "the title stays '$(xdotool getwindowname "$window")'"
      kill -0 "$pid" 2>/dev/null || fail "F12 reached the program as a key"
      xdotool key x
      ended_well save
      [ "$(ls)" = "$(printf 'gone\n%s\n%s' "$name-1.png" "$name-2.png")" ] || fail "files written: $(ls | tr '\n' ' ')"
      # Where the picture cannot be written the title says why; the program
      # goes on, and says nothing on stderr (ended_well checks).
      cd gone || exit 1
      start unwritable || exit 1
      rmdir "$tmp/save/gone"
      sleep 0.3
      xdotool key F12
      wait_for 5 titled "$name - cannot save $name-1.png: No such file or directory" ||
        fail "with no directory to write in, the title is '$(xdotool getwindowname "$window")'"
      kill -0 "$pid" 2>/dev/null || fail "a picture that cannot be written ended the program"
      xdotool key x
      ended_well unwritable
      ;;
    size)
      start size || exit 1
      geometry
      [ "${WIDTH}x$HEIGHT" = "$5" ] || fail "the window opens at ${WIDTH}x$HEIGHT, not $5"
      xdotool key x
      ended_well size
      ;;
    fullscreen)
      start_window_manager
      scale=nearest
      start fullscreen || exit 1
      sleep 0.3
      xdotool key F11
      sleep 1
      geometry
      [ "${WIDTH}x$HEIGHT" = 1920x1080 ] || fail "F11 leaves the window at ${WIDTH}x$HEIGHT, not the screen's 1920x1080"
      check_picture fullscreen 1440 1080 240 0
      xdotool key alt+Return
      sleep 1
      geometry
      [ "${WIDTH}x$HEIGHT" = 1280x960 ] || fail "Alt+Enter leaves the window at ${WIDTH}x$HEIGHT, not back at 1280x960"
      xdotool windowsize "$window" 100 60
      sleep 0.5
      geometry
      [ "${WIDTH}x$HEIGHT" = 320x240 ] || fail "asked for 100x60 the window is ${WIDTH}x$HEIGHT, not its least, 320x240"
      check_picture least 320 240 0 0
      xdotool key x
      ended_well fullscreen
      kill "$wm"
      ;;
    huge)
      # Larger than a surface may be (X makes 100000 34464): the program
      # lives on in bounded memory, and the picture comes back with a size
      # that can be drawn.
      scale=nearest
      start huge || exit 1
      for size in "100000 100000" "20000 20000"; do
        xdotool windowsize "$window" $size
        sleep 1
        kill -0 "$pid" 2>/dev/null || { fail "at $size the program ended"; break; }
        rss=$(awk '/^VmRSS/ {print $2}' "/proc/$pid/status")
        [ "$rss" -lt 300000 ] || fail "at $size the program holds ${rss} kB"
      done
      if kill -0 "$pid" 2>/dev/null; then
        xdotool windowsize "$window" 1000 600
        sleep 0.5
        check_picture huge-back 800 600 100 0
        xdotool key x
      fi
      ended_well huge
      ;;
    hidden)
      # Minimised, the window neither scales nor sends: with the X server's
      # work for it, it costs less than half what it costs shown (CPU time,
      # not wall time, so other load on the cores matters little; what is
      # left is the machine's own refreshes, which under the sanitizers come
      # to a third of the shown cost). The
      # machine runs on meanwhile: shown again, the window shows a later
      # frame.
      start_window_manager
      scale=nearest
      start hidden || exit 1
      sleep 0.5
      server=$(pgrep -f "^Xvfb $DISPLAY " | head -1)
      [ -n "$server" ] || fail "no Xvfb found for display $DISPLAY"
      # Nanoseconds on a core, of the program and the X server.
      cpu() { echo $(($(cut -d' ' -f1 "/proc/$pid/schedstat") + $(cut -d' ' -f1 "/proc/${server:-$pid}/schedstat"))); }
      check_picture before-hiding 1280 960 0 0
      a=$(cpu) && sleep 3 && b=$(cpu)
      shown=$(((b - a) / 1000000))
      xdotool windowminimize --sync "$window"
      sleep 0.3
      a=$(cpu) && sleep 3 && b=$(cpu)
      hidden=$(((b - a) / 1000000))
      echo "hidden: ${shown} ms of CPU in 3 s shown, ${hidden} ms minimised, with the X server's"
      [ $((hidden * 2)) -lt "$shown" ] || fail "minimised the window costs ${hidden} ms in 3 s, shown ${shown} ms"
      xdotool windowactivate --sync "$window" 2>/dev/null
      xdotool mousemove --window "$window" 20 20
      sleep 0.5
      check_picture after-hiding 1280 960 0 0
      cmp -s <("$convert" "$tmp/before-hiding-320.png" -depth 8 rgb:-) \
        <("$convert" "$tmp/after-hiding-320.png" -depth 8 rgb:-) &&
        fail "shown again, the window shows the frame from before it was minimised"
      xdotool key x
      ended_well hidden
      kill "$wm"
      ;;
  esac
  exit $((failures > 0))
fi

# ---------------------------------------------------------------------------
program=$(realpath "${1:?usage: window_test.sh PROGRAM}")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# (a) and (b): the same script in a window and headless dumps the same picture.
MODE13_DISPLAY=window MODE13_SCRIPT="1:dump=$tmp/win1.png 3:x" \
  xvfb-run -a -s "$screen" "$program" >"$tmp/a.out" 2>"$tmp/a.err"
code=$?
[ $code -eq 0 ] || fail "window run: exit code $code: $(head -3 "$tmp/a.err")"
MODE13_DISPLAY=headless MODE13_SCRIPT="1:dump=$tmp/head1.png 3:x" "$program" >"$tmp/b.out" 2>"$tmp/b.err"
code=$?
[ $code -eq 0 ] || fail "headless run: exit code $code: $(head -3 "$tmp/b.err")"
if [ -f "$tmp/win1.png" ] && [ -f "$tmp/head1.png" ]; then
  cmp -s <("$convert" "$tmp/win1.png" -depth 8 rgb:-) <("$convert" "$tmp/head1.png" -depth 8 rgb:-) ||
    fail "the window run's picture of frame 1 differs from the headless run's"
else
  fail "a run wrote no picture"
fi

# Every frame the window may show in its first seconds: at 70 a second,
# 600 frames are more than eight seconds.
mkdir -p "$tmp/frames" "$tmp/raw"
events=""
for k in $(seq 600); do events+=" $k:dump=$k.png"; done
(cd "$tmp/frames" && MODE13_DISPLAY=headless MODE13_SCRIPT="$events 601:x" "$program" >/dev/null) ||
  fail "the headless run of 600 frames failed"
"$mogrify" -path "$tmp/raw" -depth 8 -format rgb "$tmp"/frames/*.png
md5sum "$tmp"/raw/*.rgb | cut -d' ' -f1 | sort -u >"$tmp/frames.md5"
md5sum "$tmp"/frames/*.png | cut -d' ' -f1 | sort -u >"$tmp/frames-png.md5"

# -noreset: Xvfb would otherwise reset as each run's window closes, and a
# window opened at that moment finds no display.
inside() { xvfb-run -a -s "-noreset $1" bash "$0" --inside "$2" "$program" "$tmp" "${3:-}"; }
inside "$screen" pictures || failures=$((failures + 1))
inside "-screen 0 1700x1300x24" sharp || failures=$((failures + 1))
inside "$screen" integer || failures=$((failures + 1))
inside "$screen" crt || failures=$((failures + 1))
inside "$screen" keys || failures=$((failures + 1))
inside "$screen" save || failures=$((failures + 1))
inside "-screen 0 1024x768x24" size 960x720 || failures=$((failures + 1))
inside "$screen" huge || failures=$((failures + 1))
if command -v openbox >/dev/null; then
  inside "$screen" fullscreen || failures=$((failures + 1))
  inside "$screen" hidden || failures=$((failures + 1))
else
  echo "skipped: fullscreen and hidden (no openbox to carry them out under Xvfb)"
fi

# No display: one line saying why, and nothing from the libraries probing.
env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR MODE13_DISPLAY=window \
  timeout 10 "$program" >"$tmp/none.out" 2>"$tmp/none.err"
code=$?
[ $code -eq 1 ] || fail "with no display: exit code $code, not 1 (124: it ran in a window nobody sees)"
[ "$(wc -l <"$tmp/none.err")" -eq 1 ] && grep -q "^$(basename "$program"): cannot open a window: ." "$tmp/none.err" ||
  fail "with no display the program says: $(cat "$tmp/none.err")"

finish window
