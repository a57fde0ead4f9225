#!/usr/bin/env bash
# Pause in the window under Xvfb: the Pause key stops the program and holds
# its picture, through resizes, fullscreen and being hidden; the title says
# so; F12 saves the held picture and F11 and Alt+Enter still work. The next
# key resumes and goes no further; closing the window while paused ends the
# run. A script's pause is held the same way. $1 is litcube, which ends on any character it reads; wiresync, built
# beside it, ends when port 0x60 shows Esc pressed.
# Needs xvfb-run, xdotool, openbox, ImageMagick and python3.
source "$(dirname "${BASH_SOURCE[0]}")/poll.sh"
source "$(dirname "${BASH_SOURCE[0]}")/x11.sh"
set -u

# ---------------------------------------------------------------------------
# Run inside an X server by the outer part below: $2 what to check, $3 the
# folder of the programs, $4 the scratch folder.
if [ "${1:-}" = --inside ]; then
  what=$2 programs=$3 tmp=$4
  pid= wm=
  trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; [ -n "$wm" ] && kill "$wm" 2>/dev/null' EXIT
  start_window_manager

  # start NAME LABEL [SCRIPT]. Nearest neighbour, so that a saved picture
  # scaled up by ImageMagick is the window's exactly.
  start() {
    name=$1 label=$2
    MODE13_DISPLAY=window MODE13_SCALE=nearest MODE13_SCRIPT="${3:-}" "$programs/$name" \
      >"$tmp/$label.out" 2>"$tmp/$label.err" &
    pid=$!
    find_window "$name" "$label"
  }

  title_is() {
    wait_for 3 titled "$1" || fail "$2: the title is '$(xdotool getwindowname "$window")', not '$1'"
  }
  running() { kill -0 "$pid" 2>/dev/null || fail "$1: the program ended"; }

  # The window's pixels, without stopping the program: it is paused.
  # A window gone would keep import waiting.
  shot() { timeout 10 "$import" -window "$window" "$tmp/$1.png"; }
  same() { cmp -s <("$convert" "$tmp/$1.png" -depth 8 rgb:-) <("$convert" "$tmp/$2.png" -depth 8 rgb:-); }
  # Whether the picture in shot LABEL, PW x PH at PX,PY, is the picture file
  # SAVED scaled up by nearest neighbour.
  shows() {
    local label=$1 saved=$2 pw=$3 ph=$4 px=$5 py=$6
    cmp -s <("$convert" "$tmp/$label.png" -crop "${pw}x${ph}+$px+$py" +repage -depth 8 rgb:-) \
      <("$convert" "$saved" -sample "${pw}x${ph}!" -depth 8 rgb:-)
  }

  case $what in
    held)
      mkdir -p "$tmp/save" && cd "$tmp/save" || exit 1
      start litcube held || exit 1
      sleep 0.5
      xdotool key Pause
      title_is "litcube - paused" "after Pause"
      sleep 0.2
      shot paused
      sleep 1
      shot paused-later
      same paused paused-later || fail "the picture changes while paused"
      # F12 saves the picture held, the one on the screen.
      xdotool key F12
      title_is "litcube - paused - saved litcube-1.png" "after F12 while paused"
      shows paused litcube-1.png 1280 960 0 0 || fail "the picture saved while paused is not the one shown"
      xdotool key F12
      title_is "litcube - paused - saved litcube-2.png" "after a second F12"
      cmp -s litcube-1.png litcube-2.png || fail "two pictures saved while paused differ"
      title_is "litcube - paused" "once the note is over"
      # A new size, fullscreen and back, and hidden and shown: drawn again
      # each time, though the picture has not changed.
      xdotool windowsize "$window" 1000 600
      sleep 0.7
      shot smaller
      shows smaller litcube-1.png 800 600 100 0 || fail "resized while paused, the window does not show the picture"
      xdotool windowsize "$window" 1280 960
      sleep 0.7
      xdotool key F11
      sleep 1
      geometry
      [ "${WIDTH}x$HEIGHT" = 1920x1080 ] || fail "F11 while paused leaves the window at ${WIDTH}x$HEIGHT"
      shot fullscreen
      shows fullscreen litcube-1.png 1440 1080 240 0 || fail "fullscreen while paused, the window does not show the picture"
      # Alt is a modifier: it waits for Enter instead of resuming.
      xdotool key alt+Return
      sleep 1
      geometry
      [ "${WIDTH}x$HEIGHT" = 1280x960 ] || fail "Alt+Enter while paused leaves the window at ${WIDTH}x$HEIGHT"
      xdotool windowminimize --sync "$window"
      sleep 0.3
      xdotool windowactivate "$window" 2>/dev/null
      xdotool mousemove --window "$window" 20 20
      sleep 0.5
      shot shown
      same paused shown || fail "hidden and shown while paused, the window does not show the picture"
      xdotool key shift
      sleep 0.3
      title_is "litcube - paused" "after F12, F11, Alt+Enter and Shift"
      running "the window's keys while paused"
      # The next key resumes and goes no further: litcube, which ends on any
      # character, goes on.
      xdotool key x
      title_is litcube "after a key to resume"
      sleep 0.5
      running "the key that resumed reached the program:"
      shot resumed
      same paused resumed && fail "after resuming the picture stays the same"
      xdotool key y
      ended_well held
      [ "$(ls)" = "$(printf '%s\n%s' litcube-1.png litcube-2.png)" ] || fail "files written: $(ls | tr '\n' ' ')"
      ;;
    port)
      # Esc resumes and goes no further, not even to port 0x60.
      start wiresync port || exit 1
      sleep 0.5
      xdotool key Pause
      title_is "wiresync - paused" "wiresync after Pause"
      xdotool key Escape
      title_is wiresync "after Esc to resume"
      sleep 0.5
      running "the Esc that resumed reached the program:"
      # Held, so that the port still shows it pressed when wiresync looks.
      xdotool keydown Escape
      sleep 0.3
      xdotool keyup Escape
      ended_well port
      ;;
    close)
      # Closed while paused, the run resumes to take the close as Esc.
      start litcube close || exit 1
      sleep 0.5
      xdotool key Pause
      title_is "litcube - paused" "after Pause"
      close_window "$window"
      ended_well close
      grep -q . "$tmp/close.out" || fail "close: the program did not get to its closing text"
      ;;
    script)
      # A script's pause is the Pause key's: the title says so, the picture
      # holds, and the next key resumes and goes no further.
      start litcube script-key 30:pause || exit 1
      title_is "litcube - paused" "after the script's pause"
      shot script-paused
      sleep 0.7
      shot script-later
      same script-paused script-later || fail "the picture changes during the script's pause"
      xdotool key x
      title_is litcube "after a key to end the script's pause"
      sleep 0.3
      running "the key that ended the script's pause reached the program:"
      xdotool key y
      ended_well script-key
      # The script's resume ends it as well, in frames counted while paused.
      start litcube script-resume "30:pause 100:resume" || exit 1
      title_is "litcube - paused" "after the script's pause"
      title_is litcube "after the script's resume"
      running "after the script's resume"
      xdotool key y
      ended_well script-resume
      # Closed during the script's pause, the run ends at once.
      start litcube script-close 30:pause || exit 1
      title_is "litcube - paused" "after the script's pause"
      close_window "$window"
      ended_well script-close
      grep -q . "$tmp/script-close.out" || fail "script-close: the program did not get to its closing text"
      ;;
  esac
  exit $((failures > 0))
fi

# ---------------------------------------------------------------------------
program=$(realpath "${1:?usage: window_pause_test.sh LITCUBE}")
programs=$(dirname "$program")
[ -x "$programs/wiresync" ] || fail "no wiresync beside $program"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

inside() { xvfb-run -a -s "-noreset -screen 0 1920x1080x24" bash "$0" --inside "$1" "$programs" "$tmp"; }
for what in held port close script; do
  inside "$what" || failures=$((failures + 1))
done

finish window_pause
