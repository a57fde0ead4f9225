#!/usr/bin/env bash
# Makes the front page's clips: each program recorded headless (MODE13_RECORD)
# for a few seconds into docs/NAME.gif. pathsolid's clip is shorter: its
# palette cycling changes every pixel's colour in every picture.
#   tools/readme_clips.sh [BUILD_DIR]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$here/build}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$build/pathsolid-data/vectbkgn.pcx" "$build/pathsolid-data/route.dat" "$work/"
for clip in litcube:210 paircube:210 pathsolid:105 gridspin:210 starvector:210 wiresync:210; do
  name=${clip%:*} frames=${clip#*:}
  script="$frames:x"
  # wiresync: a key first, for lines rather than end points; Esc held ends it.
  [ "$name" = wiresync ] && script="1:x $frames:esc-down"
  (cd "$work" && MODE13_DISPLAY=headless MODE13_SEED=1995 MODE13_RECORD="$here/docs/$name.gif" \
    MODE13_SCRIPT="$script" "$build/programs/$name" >/dev/null)
done
