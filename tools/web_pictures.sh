#!/usr/bin/env bash
# The site's pictures, headless, from a native build: frame 40 of each
# program at 320x200, and for link previews a telling frame of each at twice
# that (640x400, each pixel 2x2), as web/pictures/NAME-preview.png.
#   tools/web_pictures.sh [BUILD_DIR]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$here/build}
# The preview's frame, and what comes first: wiresync's lines need a key.
declare -A preview=([litcube]=60 [paircube]=60 [pathsolid]=150 [gridspin]=60 [starvector]=400 [wiresync]="2:x 60")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
source "$here/programs/list.sh"
for program in "${mode13_programs[@]}"; do
  run() {
    MODE13_DISPLAY=headless MODE13_SEED=1 MODE13_DOS_DIR="$build/pathsolid-data" MODE13_SCRIPT="$1" \
      "$build/programs/$program" >/dev/null
  }
  run "40:dump=$here/web/pictures/$program.png 41:esc-down"
  frames=${preview[$program]}
  last=${frames##* }
  first=${frames% *}
  [ "$first" = "$frames" ] && first="" || first="$first "
  run "${first}$last:dump=$tmp/$program.png $((last + 1)):esc-down"
  convert "$tmp/$program.png" -filter point -resize 200% -define png:compression-level=9 \
    "$here/web/pictures/$program-preview.png"
done
