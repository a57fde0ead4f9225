#!/usr/bin/env bash
# The window's cost: a program's processor time (user + system) over 10 s,
# 700 refreshes, in its 1280x960 window under Xvfb 1920x1080 with openbox,
# in each scaling, and paused; then each program's start-up to its first
# picture in the window (mode13_bench --window-start). Needs xvfb-run and
# openbox.
#   window_bench.sh BUILD_DIR
set -euo pipefail
build=$1
if [ "${2:-}" != --inside ]; then
  exec xvfb-run -a -s "-screen 0 1920x1080x24" bash "$0" "$build" --inside
fi
work=$(mktemp -d /tmp/mode13-window-bench-XXXXXX)
openbox >/dev/null 2>&1 &
wm=$!
trap 'kill "$wm"; rm -rf "$work"' EXIT
sleep 1

cost() {  # PROGRAM SCALE EVENTS: percent of one core over the run
  /usr/bin/time -f '%U %S %e' -o "$work/time" env MODE13_DISPLAY=window MODE13_SCALE="$2" MODE13_SEED=1 \
    MODE13_DOS_DIR="$build/pathsolid-data" MODE13_SCRIPT="$3" "$build/programs/$1" >/dev/null
  awk '{ printf "%.1f", ($1 + $2) * 100 / $3 }' "$work/time"
}

echo "the window at 1280x960 under Xvfb 1920x1080 with openbox: % of one core over 10 s"
printf '%-11s %7s %8s %8s %6s %14s\n' program sharp nearest integer crt 'paused, sharp'
for program in litcube pathsolid; do
  printf '%-11s %7s %8s %8s %6s %14s\n' "$program" "$(cost "$program" sharp 700:x)" "$(cost "$program" nearest 700:x)" \
    "$(cost "$program" integer 700:x)" "$(cost "$program" crt 700:x)" "$(cost "$program" sharp '1:pause 700:resume 701:x')"
done
echo
"$build/bench/mode13_bench" --window-start
