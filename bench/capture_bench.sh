#!/usr/bin/env bash
# Picture files against the tools people would otherwise use, on the same
# pictures: each program's 3-second recording in each format, its GIF beside
# what gifsicle -O3 makes of it, and a dump beside optipng -o2 of it (keeping
# the 256 DAC entries, which a dump must hold). Recording's cost is the run's
# time with the recording less the same run without.
#   capture_bench.sh BUILD_DIR
set -euo pipefail
build=$1
work=$(mktemp -d /tmp/mode13-capture-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"

run() {  # PROGRAM EVENTS [RECORD]: the run's user+system seconds
  local program=$1 events=$2 record=${3:-}
  /usr/bin/time -f '%U %S' -o time env MODE13_DISPLAY=headless MODE13_SEED=1 \
    MODE13_DOS_DIR="$build/pathsolid-data" MODE13_SCRIPT="$events" MODE13_RECORD="$record" \
    "$build/programs/$program" >/dev/null
  awk '{ print $1 + $2 }' time
}
size() { stat -c %s "$1"; }

echo "3 s of each program (210 refreshes), bytes; recording's cost in processor time"
printf '%-11s %10s %12s %7s %10s %10s %10s %9s %9s\n' program GIF 'gifsicle -O3' ratio WebP MP4 'dump PNG' optipng ratio
for program in litcube paircube pathsolid gridspin starvector wiresync; do
  end=210:x
  [ "$program" = wiresync ] && end=210:esc-down
  plain=$(run "$program" "$end")
  costs=()
  for format in gif webp mp4; do
    t=$(run "$program" "$end" "$program.$format")
    # GIF holds every second refresh: its cost is a picture's, 105 of them.
    per=210
    [ "$format" = gif ] && per=105
    costs+=("$(awk -v a="$t" -v b="$plain" -v n="$per" 'BEGIN { printf "%.2f", (a - b) * 1000 / n }')")
  done
  gifsicle -O3 "$program.gif" -o "$program.o3.gif"
  run "$program" "100:dump=$program.png ${end%%:*}:${end#*:}" >/dev/null
  cp "$program.png" "$program.o.png"
  optipng -quiet -o2 -nb -nc -np "$program.o.png"
  printf '%-11s %10s %12s %7.4f %10s %10s %10s %9s %9.3f\n' "$program" "$(size "$program.gif")" \
    "$(size "$program.o3.gif")" "$(awk -v a="$(size "$program.gif")" -v b="$(size "$program.o3.gif")" 'BEGIN { print a / b }')" \
    "$(size "$program.webp")" "$(size "$program.mp4")" "$(size "$program.png")" "$(size "$program.o.png")" \
    "$(awk -v a="$(size "$program.png")" -v b="$(size "$program.o.png")" 'BEGIN { print a / b }')"
  printf '%-11s   cost, ms: GIF %s a picture, WebP %s a refresh, MP4 %s a refresh\n' "" "${costs[@]}"
done
