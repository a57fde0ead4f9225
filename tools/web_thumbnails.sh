#!/usr/bin/env bash
# The gallery's moving thumbnails: two seconds of each program, recorded
# headless by the program itself as a lossless WebP, then every second picture
# kept by web_thumbnail (pathsolid, whose colours all change every refresh,
# every seventh, and coded with loss), so that the six stay under 300 KB.
# Each loop begins on what the program shows: pathsolid's leaves out its
# first tenth of a second, the octahedron on black before its picture, and
# wiresync's its corners before the key, which would blink at each turn.
#   tools/web_thumbnails.sh BUILD_DIR OUT_DIR
set -euo pipefail
build=$1 out=$2
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "${BASH_SOURCE[0]}")/../programs/list.sh"
for program in "${mode13_programs[@]}"; do
  events="140:x" every=2 quality=lossless skip=0
  # wiresync's first character switches it from corners to lines, which
  # show from its third picture.
  [ "$program" = wiresync ] && events="1:x 140:esc-down" skip=2
  [ "$program" = pathsolid ] && every=7 quality=50 skip=7
  (cd "$work" && MODE13_DISPLAY=headless MODE13_SPEED=max MODE13_SEED=1 MODE13_DOS_DIR="$build/pathsolid-data" \
    MODE13_SCRIPT="$events" MODE13_RECORD="$program.webp" "$build/programs/$program" >/dev/null)
  "$build/tools/web_thumbnail" "$work/$program.webp" "$work/$program-small.webp" "$every" "$quality" "$skip"
  mv "$work/$program-small.webp" "$out/$program.webp"
done
