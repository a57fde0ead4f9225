#!/bin/sh
# A program's menu icons from its own picture: frame FRAME, headless, cut to
# the middle 240x200 pixels (square on a 4:3 monitor) and scaled to 256 and
# 48 pixels a side. A picture that is mostly black (lines and points) has its
# strokes thickened before it is shrunk to 48, or they would fade to nothing.
#   make_icon.sh PROGRAM FRAME [EARLIER_EVENTS] OUT_DIR CONVERT DOS_DIR
set -eu
program=$1 frame=$2 events=$3 out=$4 convert=$5 dos=$6
name=$(basename "$program")
mkdir -p "$out"
MODE13_DISPLAY=headless MODE13_SEED=1 MODE13_DOS_DIR="$dos" \
  MODE13_SCRIPT="$events $frame:dump=$out/$name-frame.png $((frame + 1)):esc-down" "$program" >/dev/null
"$convert" "$out/$name-frame.png" -crop 240x200+40+0 +repage -resize '256x256!' -strip "PNG24:$out/$name-256.png"
thicken=
[ "$("$convert" "$out/$name-frame.png" -format '%[fx:mean < 0.05]' info:)" = 1 ] && thicken="-morphology Dilate Disk:2"
# shellcheck disable=SC2086
"$convert" "$out/$name-256.png" $thicken -resize 48x48 -strip "PNG24:$out/$name-48.png"
