#!/usr/bin/env bash
# Makes the README's pictures from headless runs of the built programs: one
# frame of each, scaled to 4:3 as a VGA monitor showed it.
#   tools/readme_pictures.sh [BUILD_DIR]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$here/build}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$build/pathsolid-data/vectbkgn.pcx" "$build/pathsolid-data/route.dat" "$work/"
for shot in litcube:40 paircube:40 pathsolid:100 gridspin:50 starvector:450 wiresync:40; do
  name=${shot%:*} frame=${shot#*:}
  script="$frame:dump=$name.png $frame:x"
  # wiresync: a key first, for lines rather than end points; Esc held ends it.
  [ "$name" = wiresync ] && script="1:x $frame:dump=$name.png $frame:esc-down"
  (cd "$work" && MODE13_DISPLAY=headless MODE13_SEED=1995 MODE13_SCRIPT="$script" "$build/programs/$name" >/dev/null)
  /usr/bin/convert "$work/$name.png" -filter point -resize 640x480\! "$here/docs/$name.png"
done
