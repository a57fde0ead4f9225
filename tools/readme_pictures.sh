#!/usr/bin/env bash
# Makes the README's pictures from headless runs of the built programs:
# frame 40 of each, scaled to 4:3 as a VGA monitor showed it.
#   tools/readme_pictures.sh [BUILD_DIR]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$here/build}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for name in litcube; do
  (cd "$work" && MODE13_DISPLAY=headless MODE13_SCRIPT="40:dump=$name.png 40:x" "$build/programs/$name" >/dev/null)
  /usr/bin/convert "$work/$name.png" -filter point -resize 640x480\! "$here/docs/$name.png"
done
