#!/usr/bin/env bash
# The gallery's pictures: frame 40 of each program, headless, from a native build.
#   tools/web_pictures.sh [BUILD_DIR]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$here/build}
for program in litcube paircube pathsolid gridspin starvector wiresync; do
  MODE13_DISPLAY=headless MODE13_SEED=1 MODE13_DOS_DIR="$build/pathsolid-data" \
    MODE13_SCRIPT="40:dump=$here/web/pictures/$program.png 41:esc-down" "$build/programs/$program" >/dev/null
done
