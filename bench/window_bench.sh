#!/usr/bin/env bash
# The window's cost: a program's processor time (user + system) over 10 s,
# 700 refreshes, in its 1280x960 window under Xvfb 1920x1080 with openbox,
# in each scaling, and paused; then pathsolid, whose picture changes whole
# every refresh, full screen on screens up to 3840x2880, sharp and crt:
# its share of a core and the refreshes it sent a second over 1000; then
# each program's start-up to its first picture in the window (mode13_bench
# --window-start). Needs xvfb-run and openbox. Run it under taskset to
# time it on a given number of cores.
#   window_bench.sh BUILD_DIR
set -euo pipefail
build=$1
if [ "${2:-}" != --inside ]; then
  bash "$0" "$build" --inside 1920x1080 window
  echo
  echo "pathsolid full screen under Xvfb with openbox, 1000 refreshes: % of one core, refreshes sent a second"
  printf '%-10s %-10s %7s %10s %7s %10s %10s\n' screen picture sharp 'sharp /s' crt 'crt /s' 'crt/sharp'
  for screen in 1280x960 3840x2160 3840x2880; do bash "$0" "$build" --inside "$screen" full; done
  echo
  bash "$0" "$build" --inside 1920x1080 start
  exit
fi
screen=$3 part=$4
if [ -z "${XVFB_RUN_INSIDE:-}" ]; then
  XVFB_RUN_INSIDE=1 exec xvfb-run -a -s "-screen 0 ${screen}x24" bash "$0" "$build" --inside "$screen" "$part"
fi
work=$(mktemp -d /tmp/mode13-window-bench-XXXXXX)
# For the full-screen rows, openbox makes every window full screen as it maps.
cat >"$work/rc.xml" <<'XML'
<?xml version="1.0"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <applications><application class="*"><fullscreen>yes</fullscreen></application></applications>
</openbox_config>
XML
if [ "$part" = full ]; then openbox --config-file "$work/rc.xml" >/dev/null 2>&1 & else openbox >/dev/null 2>&1 & fi
wm=$!
trap 'kill "$wm"; rm -rf "$work"' EXIT
sleep 1

run() {  # PROGRAM SCALE EVENTS: user, system and elapsed seconds into $work/time
  /usr/bin/time -f '%U %S %e' -o "$work/time" env MODE13_DISPLAY=window MODE13_SCALE="$2" MODE13_SEED=1 \
    MODE13_DOS_DIR="$build/pathsolid-data" MODE13_SCRIPT="$3" "$build/programs/$1" >/dev/null
}
cost() {  # PROGRAM SCALE EVENTS: percent of one core over the run
  run "$@"
  awk '{ printf "%.1f", ($1 + $2) * 100 / $3 }' "$work/time"
}

if [ "$part" = start ]; then
  "$build/bench/mode13_bench" --window-start
  exit
fi
if [ "$part" = window ]; then
  echo "the window at 1280x960 under Xvfb 1920x1080 with openbox: % of one core over 10 s"
  printf '%-11s %7s %8s %8s %6s %14s\n' program sharp nearest integer crt 'paused, sharp'
  for program in litcube pathsolid; do
    printf '%-11s %7s %8s %8s %6s %14s\n' "$program" "$(cost "$program" sharp 700:x)" "$(cost "$program" nearest 700:x)" \
      "$(cost "$program" integer 700:x)" "$(cost "$program" crt 700:x)" "$(cost "$program" sharp '1:pause 700:resume 701:x')"
  done
  # A real-time MP4 keeps up where every refresh is still sent: 1000 in
  # 1000 / 70.086 s and the start-up.
  echo
  echo "each program recording an MP4 in the window, sharp, 1000 refreshes: % of one core, refreshes sent a second"
  printf '%-11s %7s %12s\n' program '% core' 'refreshes /s'
  for program in litcube paircube pathsolid gridspin starvector wiresync; do
    end=1000:x
    [ "$program" = wiresync ] && end=1000:esc-down
    MODE13_RECORD="$work/$program.mp4" run "$program" sharp "$end"
    read -r user system elapsed <"$work/time"
    awk -v p="$program" -v u="$user" -v s="$system" -v e="$elapsed" 'BEGIN { printf "%-11s %7.1f %12.1f\n", p, (u + s) * 100 / e, 1000 / e }'
  done
  exit
fi

# The picture is the largest 4:3 in the screen.
w=${screen%x*} h=${screen#*x}
picture=$((w * 3 <= h * 4 ? w : h * 4 / 3))x$((w * 3 <= h * 4 ? w * 3 / 4 : h))
row="$screen $picture"
shares=()
for scale in sharp crt; do
  run pathsolid "$scale" 1000:x
  read -r user system elapsed <"$work/time"
  share=$(awk -v u="$user" -v s="$system" -v e="$elapsed" 'BEGIN { printf "%.1f", (u + s) * 100 / e }')
  shares+=("$share")
  row+=" $share $(awk -v e="$elapsed" 'BEGIN { printf "%.1f", 1000 / e }')"
done
# shellcheck disable=SC2086
printf '%-10s %-10s %7s %10s %7s %10s %10s\n' $row "$(awk -v a="${shares[0]}" -v b="${shares[1]}" 'BEGIN { printf "%.2f", b / a }')"
