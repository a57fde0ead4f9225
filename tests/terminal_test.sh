#!/usr/bin/env bash
# The six programs in a real terminal: tmux, on a server of this test's own.
# Each one draws in half blocks, ends on a key with its closing text on the
# shell's screen, and leaves the terminal's settings as it found them; the
# same after a signal and after a run-time error.
#   terminal_test.sh BUILD_DIR
set -u
build=$1
export LC_ALL=C.UTF-8
command -v tmux >/dev/null || { echo "tmux is not installed"; exit 1; }

work=$(mktemp -d /tmp/mode13-terminal-XXXXXX)
# A server of our own, its socket in our own directory: tests running at the
# same time do not meet, and nothing is left behind.
tm() { tmux -S "$work/tmux" -f /dev/null "$@"; }
trap 'tm kill-server 2>/dev/null; rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL $case: $*"
  failures=$((failures + 1))
}

# Runs inside the pane: the settings before and after, the exit code, and the
# key that ended the program if it is still waiting for whoever reads next.
cat >"$work/pane.sh" <<'EOF'
out=$1 dir=$2 program=$3
cd "$dir" || exit 1
trap : INT  # Ctrl+C ends the program, not this script
stty -g >"$out/before"
"$program"
code=$?
stty -g >"$out/after"
IFS= read -r -s -n 1 -t 0.5 key
printf '%s' "$key" >"$out/left"
echo "$code" >"$out/code"
exec sleep 600
EOF

source "$(dirname "${BASH_SOURCE[0]}")/poll.sh"

capture() { tm capture-pane -p -t "$case" "$@"; }
blocks() { capture | grep -o '▀' | wc -l; }
pane() { tm display-message -p -t "$case" "$1"; }

# start CASE DIRECTORY PROGRAM [COLORTERM [VARIABLE=VALUE...]]: 80x30 cells
# (SIZE=COLUMNSxROWS for others), which show the picture as 80x60 samples,
# every cell a half block.
start() {
  case=$1
  mkdir -p "$work/$case"
  local size=${SIZE:-80x30} more="" v
  for v in "${@:5}"; do more+=" $(printf '%q' "$v")"; done
  tm new-session -d -s "$case" -x "${size%x*}" -y "${size#*x}" \
    "env -u MODE13_SCRIPT -u MODE13_SPEED -u MODE13_SEED -u MODE13_HEAP -u MODE13_COLOURS -u NO_COLOR -u STY \
       MODE13_DISPLAY=terminal COLORTERM=${4:-}$more bash $work/pane.sh $work/$case $2 $build/programs/$3"
}

drawn() { [ "$(blocks)" -eq 2400 ]; }
ended() { [ -s "$work/$case/code" ]; }

# colours_at ROW COLUMN: the colours of that cell (0-based) of the pane as
# FOREGROUND/BACKGROUND, each "#RRGGBB", "xterm N" or "default".
colours_at() {
  "$build/tests/tmux_pane" colours <(capture -e) "$(pane '#{pane_width}')" "$(pane '#{pane_height}')" "$2" "$1"
}

# Blue: red and green low, blue clearly there; as RGB or as an xterm index
# (the pure blues of the colour cube, 17 to 21).
is_blue() {
  case $1 in
    "xterm 1"[7-9] | "xterm 2"[01]) return 0 ;;
    \#??????) ;;
    *) return 1 ;;
  esac
  local v=$((16#${1#\#}))
  [ $((v >> 16)) -lt 40 ] && [ $((v >> 8 & 255)) -lt 40 ] && [ $((v & 255)) -ge 60 ]
}

blue_at_centre() {
  local c
  c=$(colours_at 15 "$(($(pane '#{pane_width}') / 2))")
  is_blue "${c%/*}" || is_blue "${c#*/}"
}

# finish CODE KEY_LEFT: the program has ended with CODE, the key is (or, if
# empty, no key is) still waiting, and the terminal is as it was.
finish() {
  if ! wait_for 10 ended; then
    fail "did not end; the pane shows:"
    capture | sed 's/^/  | /' | head -40
    return
  fi
  local code left
  code=$(cat "$work/$case/code")
  left=$(cat "$work/$case/left")
  [ "$code" = "$1" ] || fail "exit code $code, not $1"
  [ "$left" = "$2" ] || fail "left waiting: '$left', not '$2'"
  cmp -s "$work/$case/before" "$work/$case/after" ||
    fail "stty -g before: $(cat "$work/$case/before") after: $(cat "$work/$case/after")"
  [ "$(pane '#{alternate_on}')" = 0 ] || fail "still on the alternate screen"
  [ "$(pane '#{cursor_flag}')" = 1 ] || fail "cursor still hidden"
  [ "$(blocks)" -eq 0 ] || fail "half blocks left on the shell's screen"
}

# expect_line TEXT: on the pane, in cyan (trailing spaces are not captured;
# a colour is captured where it changes, so the last one before the text is
# the text's).
expect_line() {
  local text=$1 all sgr
  text=${text%"${text##*[! ]}"}
  capture | grep -qF -- "$text" || fail "no line '$text' on the screen"
  all=$(capture -e)
  sgr=$(grep -o $'\e\\[[0-9;]*m' <<<"${all%%"$text"*}" | tail -1)
  [ "$sgr" = $'\e[36m' ] || fail "line '$text' not in cyan but in '${sgr#?}'"
}

# run_program NAME KEY LEFT COLORTERM [DIRECTORY]: drawn, then ended by KEY,
# with LEFT still waiting afterwards.
mkdir -p "$work/empty"
run_program() {
  local name=$1 key=$2 left=$3 colourterm=$4 dir=${5:-$work/empty}
  start "$name-${colourterm:-256}" "$dir" "$name" "$colourterm"
  if ! wait_for 10 drawn; then
    fail "not drawn in 2400 half blocks: $(blocks) after 10 s"
    return 1
  fi
  tm send-keys -t "$case" "$key"
  finish 0 "$left"
}

# Narrower: 60x30 cells fit 60x45 samples, 23 rows of 60 half blocks.
fits_60() { [ "$(blocks)" -eq 1380 ]; }

start litcube-truecolour "$work/empty" litcube truecolor
if wait_for 10 drawn; then
  wait_for 5 blue_at_centre || fail "no blue at the centre: $(colours_at 15 40)"
  tm resize-window -t "$case" -x 60 -y 30
  wait_for 10 fits_60 || fail "after resizing to 60x30: $(blocks) half blocks, not 1380"
  wait_for 5 blue_at_centre || fail "no blue at the centre after resizing: $(colours_at 15 30)"
  tm send-keys -t "$case" q
  finish 0 q
  expect_line "Vector cube with simple lightsource.        Enjoy -Plenk 95"
else
  fail "not drawn in 2400 half blocks: $(blocks) after 10 s"
fi

# is_indexed / is_rgb COLOURS: both colours of a cell (fg/bg, from colours_at)
# as xterm indices, or as 24-bit colours.
is_indexed() { [[ $1 == "xterm "*/"xterm "* ]]; }
is_rgb() { [[ $1 =~ ^#[0-9A-F]{6}/#[0-9A-F]{6}$ ]]; }

start litcube-256colours "$work/empty" litcube "" MODE13_COLOURS=256
if wait_for 10 drawn; then
  wait_for 5 blue_at_centre || fail "no blue at the centre: $(colours_at 15 40)"
  is_indexed "$(colours_at 15 40)" || fail "MODE13_COLOURS=256, yet the centre shows $(colours_at 15 40)"
  tm send-keys -t "$case" Enter
  finish 0 $'\r'  # typed as CR while the terminal was raw, and still waiting
  expect_line "Vector cube with simple lightsource.        Enjoy -Plenk 95"
else
  fail "not drawn in 2400 half blocks: $(blocks) after 10 s"
fi

# Without COLORTERM, tmux's own answer at start (XTVERSION: tmux takes 24-bit
# colour from its programs) gives 24-bit colour, where its terminfo entry
# (tmux-256color, no RGB) does not.
start litcube-tmux-answers "$work/empty" litcube ""
if wait_for 10 drawn; then
  wait_for 5 blue_at_centre || fail "no blue at the centre: $(colours_at 15 40)"
  is_rgb "$(colours_at 15 40)" || fail "no 24-bit colour inside tmux: the centre shows $(colours_at 15 40)"
  tm send-keys -t "$case" x
  finish 0 x
else
  fail "not drawn in 2400 half blocks: $(blocks) after 10 s"
fi

# Every cell of a picture held still (by a script's pause) against that
# picture's dump, averaged on its own by tmux_pane: each sample the mean
# of the pixels it covers, each weighed by its area inside it, rounded to
# nearest; in 256 colours an xterm colour as near as any to that mean.
# held NAME COLUMNSxROWS PROGRAM DIRECTORY [VARIABLE=VALUE...]: paused from
# frame 40 on, its picture dumped at frame 50 while held, resumed at 300
# (frames go on counting at each refresh while held: some 3.5 s later).
held() {
  local name=$1 size=$2 program=$3 dir=$4 result
  shift 4
  SIZE=$size start "$name" "$dir" "$program" "" "$@" "MODE13_SCRIPT=40:pause 50:dump=$work/$name.png 300:resume"
  if ! wait_for 10 test -s "$work/$name.png"; then
    fail "no picture dumped while held"
    return
  fi
  sleep 0.5  # the held picture drawn, at the pace of every second refresh
  capture -e >"$work/$name.txt"
  result=$("$build/tests/tmux_pane" shows "$work/$name.png" "$work/$name.txt" "${size%x*}" "${size#*x}") ||
    fail "the cells are not the averages of the picture's pixels: $result"
  tm send-keys -t "$case" x
  finish 0 x
}
held held-litcube 80x30 litcube "$work/empty" MODE13_COLOURS=truecolor
held held-litcube-256 80x30 litcube "$work/empty" MODE13_COLOURS=256
held held-pathsolid 80x24 pathsolid "$build/pathsolid-data" MODE13_COLOURS=truecolor
held held-pathsolid-256 100x24 pathsolid "$build/pathsolid-data" MODE13_COLOURS=256

# F12 saves the picture on the display as litcube-N.png in the program's
# directory, byte for byte the dump of a frame of a headless run, N the first
# number with no file, and says so on the bottom line for a while. It is no
# key of the program's: litcube goes on turning, and the key that ends it
# still reaches the shell.
case=save-picture
mkdir -p "$work/frames" "$work/shots"
events=""
for k in $(seq 3000); do events+=" $k:dump=$k.png"; done
(cd "$work/frames" && MODE13_DISPLAY=headless MODE13_SCRIPT="$events 3001:x" "$build/programs/litcube" >/dev/null) ||
  fail "the headless run of 3000 frames failed"
md5sum "$work"/frames/*.png | cut -d' ' -f1 | sort -u >"$work/frames.md5"
rm -rf "$work/frames"
is_frame() { [ -f "$1" ] && grep -qx "$(md5sum <"$1" | cut -d' ' -f1)" "$work/frames.md5"; }
bottom_says() { capture | tail -1 | grep -qF "$1"; }
redrawn() { drawn && ! capture | grep -q saved; }
start save-picture "$work/shots" litcube truecolor
if wait_for 10 drawn; then
  tm send-keys -t "$case" F12
  wait_for 5 bottom_says " saved litcube-1.png " || fail "no note of litcube-1.png on the bottom line: $(capture | tail -1)"
  shot=$work/shots/litcube-1.png
  [ "$(file -b "$shot")" = "PNG image data, 320 x 200, 8-bit colormap, non-interlaced" ] ||
    fail "litcube-1.png: $(file -b "$shot")"
  is_frame "$shot" || fail "litcube-1.png is not what a dump of a frame writes"
  cp "$shot" "$work/first.png" 2>/dev/null
  tm send-keys -t "$case" F12
  wait_for 5 bottom_says " saved litcube-2.png " || fail "no note of litcube-2.png on the bottom line: $(capture | tail -1)"
  is_frame "$work/shots/litcube-2.png" || fail "litcube-2.png is not what a dump of a frame writes"
  [ -f "$work/first.png" ] && ! cmp -s "$shot" "$work/first.png" && fail "the second F12 changed litcube-1.png"
  cmp -s "$shot" "$work/shots/litcube-2.png" && fail "both show the same frame: the cube turned in between"
  wait_for 5 redrawn || fail "the note stays, or the picture is not whole again: $(capture | tail -1)"
  ended && fail "F12 ended the program"
  tm send-keys -t "$case" x
  finish 0 x
  [ "$(ls "$work/shots")" = "$(printf 'litcube-1.png\nlitcube-2.png')" ] || fail "files written: $(ls "$work/shots")"
else
  fail "not drawn in 2400 half blocks: $(blocks) after 10 s"
fi

# Two keys in one go: the display reads the first to see whether F12 begins
# there, and gives it back in front of the second for the shell. Where the
# kernel refuses to take bytes back (TIOCSTI) the first is lost.
if [ "$(cat /proc/sys/dev/tty/legacy_tiocsti 2>/dev/null || echo 1)" = 1 ] || [ "$(id -u)" = 0 ]; then
  run_program litcube xy x truecolor
else
  echo "skipped: a key read to look at it and given back (TIOCSTI refused here)"
fi

run_program paircube x x truecolor
run_program gridspin x x truecolor
run_program starvector x x ""
expect_line "(This thing uses real math, and i haven't really)"
expect_line "(optimized it, so it's pretty slow.)"
expect_line "This simple starfield and vector by Plenk -95"
expect_line "                                    ... Enjoy"
# Without key releases a lone Esc counts as held: wiresync ends on it, and
# has read it itself.
run_program wiresync Escape "" truecolor
run_program pathsolid x x truecolor "$build/pathsolid-data"
expect_line "Vector cube with simple lightsource and background."
expect_line "A bit jerky... eh?"
expect_line "                                    Enjoy, Plenk 95"

# Another user's terminal, as after `su` or `sudo -u`: the device is not
# the program's to open by name (here its mode is 000, and root loses the
# right to pass over that), so the display opens the controlling terminal
# as terminal programs do; and with no controlling terminal either (after
# `su -c`, which starts a new session), it draws through standard output
# itself, whose flags it gives back as they were.
cat >"$work/other-user.sh" <<SCRIPT
chmod 000 "\$(tty)"
drop=()
[ "\$(id -u)" = 0 ] && drop=(setpriv --bounding-set=-dac_override,-dac_read_search)
\${SESSION:+setsid -w} "\${drop[@]}" "$build/programs/litcube"
code=\$?
sed -n 's/^flags:[[:space:]]*//p' /proc/self/fdinfo/1 >"\$OUT/flags"
exit \$code
SCRIPT
chmod +x "$work/other-user.sh"
for session in controlling none; do
  case=other-user-$session
  mkdir -p "$work/$case"
  tm new-session -d -s "$case" -x 80 -y 30 "env -u MODE13_SCRIPT -u MODE13_COLOURS -u NO_COLOR -u STY MODE13_DISPLAY=terminal \
    COLORTERM=truecolor OUT=$work/$case $([ $session = none ] && echo SESSION=1) bash $work/pane.sh $work/$case $work/empty $work/other-user.sh"
  if ! wait_for 10 drawn; then
    fail "not drawn in 2400 half blocks: $(blocks) after 10 s; the pane shows: $(capture | grep -v '^$' | head -3)"
    continue
  fi
  tm send-keys -t "$case" x
  wait_for 10 ended || { fail "did not end"; continue; }
  [ "$(cat "$work/$case/code")" = 0 ] || fail "exit code $(cat "$work/$case/code")"
  cmp -s "$work/$case/before" "$work/$case/after" || fail "the terminal's settings changed"
  [ "$(pane '#{alternate_on}')" = 0 ] || fail "still on the alternate screen"
  flags=$(cat "$work/$case/flags")
  { [ -n "$flags" ] && [ $((0$flags & 04000)) -eq 0 ]; } || fail "standard output left non-blocking (flags $flags)"
  expect_line "Vector cube with simple lightsource.        Enjoy -Plenk 95"
done

# Signals: the terminal given back, then the signal's own end.
for signal in TERM HUP INT; do
  start "signal-$signal" "$work/empty" litcube truecolor
  if ! wait_for 10 drawn; then
    fail "not drawn"
    continue
  fi
  if [ $signal = INT ]; then
    tm send-keys -t "$case" C-c
  else
    pid=$(pgrep -P "$(pane '#{pane_pid}')" -x litcube)
    kill -$signal "$pid"
  fi
  finish $((128 + $(kill -l $signal))) ""
done

# A run-time error: pathsolid finds no picture to load in an empty directory.
case=runtime-error
start "$case" "$work/empty" pathsolid truecolor
finish 2 ""
capture | grep -q "pathsolid: run-time error 2: cannot open 'vectbkgn.pcx'" ||
  fail "no error message on the screen: $(capture | grep -v '^$')"

# A terminal that cannot move its cursor is refused, saying what to choose instead.
case=dumb-terminal
start "$case" "$work/empty" litcube "" TERM=dumb
finish 1 ""
capture -J | grep -q "litcube: cannot show the picture in the terminal: TERM is 'dumb', a terminal that cannot move its cursor; choose another with MODE13_DISPLAY" ||
  fail "no refusal on the screen: $(capture | grep -v '^$')"

if [ $failures -gt 0 ]; then
  echo "$failures failures"
  exit 1
fi
echo "terminal: every program drew, ended and gave the terminal back"
