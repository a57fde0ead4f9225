#!/usr/bin/env bash
# Picture files against the tools people would otherwise use, on the same
# pictures: each program's 3-second recording in each format; its GIF beside
# what gifsicle -O3 makes of it; its WebP beside FFmpeg's animation encoder
# (libwebp_anim, lossless, compression level 6) given the same 210 pictures;
# its MP4 in real time and at MODE13_SPEED=max, which take different x264
# presets; and a dump beside optipng -o2 of it (keeping the 256 DAC entries,
# which a dump must hold). A recording's cost is the processor time of the
# run with it less the same run without; the GIF's is measured over 30
# seconds at full speed (1050 pictures), as a 3-second run is too short to tell.
# Then what libwebp's lossless settings cost on pathsolid's pictures, and the
# goals beside the figures that meet them or not.
#   capture_bench.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)  # the bench works in a folder of its own
work=$(mktemp -d /tmp/mode13-capture-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"

run() {  # PROGRAM EVENTS [RECORD [SPEED]]: the run's user+system seconds
  local program=$1 events=$2 record=${3:-} speed=${4:-}
  /usr/bin/time -f '%U %S %M' -o time env MODE13_DISPLAY=headless MODE13_SEED=1 MODE13_SPEED="$speed" \
    MODE13_DOS_DIR="$build/pathsolid-data" MODE13_SCRIPT="$events" MODE13_RECORD="$record" \
    "$build/programs/$program" >/dev/null
  awk '{ print $1 + $2 }' time
}
size() { stat -c %s "$1"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.4f", a / b }'; }
per() { awk -v a="$1" -v b="$2" -v n="$3" 'BEGIN { printf "%.2f", (a - b) * 1000 / n }'; }  # ms each of n
source "$(dirname "${BASH_SOURCE[0]}")/../programs/list.sh"
programs=("${mode13_programs[@]}")
# The GIF's cost a picture with a plainer encoder, without its own LZW coder,
# measured as below (on ten cores shared with other work), each the least of
# three runs: the bound is half of it.
declare -A gifBefore=([litcube]=0.81 [paircube]=0.74 [pathsolid]=1.25 [gridspin]=0.56 [starvector]=1.43 [wiresync]=0.39)
declare -A gifRatio gifCost webpRatio webpCost mp4Ratio mp4Psnr mp4Memory
mb() { awk '{ printf "%.0f", $3 / 1024 }' time; }  # the last run's peak resident MB

echo "3 s of each program (210 refreshes), bytes; the costs in ms of processor time"
printf '%-11s %9s %9s %7s %9s %9s %7s %9s %9s %8s %8s %6s\n' program GIF gifsicle ratio WebP ffmpeg ratio \
  'MP4 real' 'MP4 max' 'dump' optipng ratio
for program in "${programs[@]}"; do
  end=210:x long=2100:x
  [ "$program" = wiresync ] && end=210:esc-down long=2100:esc-down
  plain=$(run "$program" "$end")
  webp=$(run "$program" "$end" "$program.webp")
  mp4=$(run "$program" "$end" "$program.mp4")
  mp4Mb=$(mb)
  plainMax=$(run "$program" "$end" "" max)
  mp4Max=$(run "$program" "$end" "$program.max.mp4" max)
  mp4MaxMb=$(mb)
  run "$program" "$end" "$program.gif" >/dev/null
  # The least of three runs each: a busy moment makes a run only longer.
  longPlain=$(for i in 1 2 3; do run "$program" "$long" "" max; done | sort -g | head -1)
  longGif=$(for i in 1 2 3; do run "$program" "$long" "$program.long.gif" max; done | sort -g | head -1)
  gifsicle -O3 "$program.gif" -o "$program.o3.gif"
  "$build/bench/webp_frames" "$program.webp" 210 >"$program.rgba"
  /usr/bin/time -f '%U %S' -o time ffmpeg -v error -y -f rawvideo -pix_fmt rgba -s 320x200 -framerate 70.086 \
    -i "$program.rgba" -c:v libwebp_anim -lossless 1 -compression_level 6 -loop 0 "$program.ff.webp"
  ffmpeg=$(awk '{ print $1 + $2 }' time)
  run "$program" "100:dump=$program.png ${end%%:*}:${end#*:}" >/dev/null
  cp "$program.png" "$program.o.png"
  optipng -quiet -o2 -nb -nc -np "$program.o.png"
  printf '%-11s %9s %9s %7s %9s %9s %7s %9s %9s %8s %8s %6s\n' "$program" \
    "$(size "$program.gif")" "$(size "$program.o3.gif")" "$(ratio "$(size "$program.gif")" "$(size "$program.o3.gif")")" \
    "$(size "$program.webp")" "$(size "$program.ff.webp")" "$(ratio "$(size "$program.webp")" "$(size "$program.ff.webp")")" \
    "$(size "$program.mp4")" "$(size "$program.max.mp4")" \
    "$(size "$program.png")" "$(size "$program.o.png")" "$(ratio "$(size "$program.png")" "$(size "$program.o.png")")"
  gifRatio[$program]=$(ratio "$(size "$program.gif")" "$(size "$program.o3.gif")")
  webpRatio[$program]=$(ratio "$(size "$program.webp")" "$(size "$program.ff.webp")")
  mp4Memory[$program]=$((mp4Mb > mp4MaxMb ? mp4Mb : mp4MaxMb))
  gifCost[$program]=$(per "$longGif" "$longPlain" 1050)
  webpCost[$program]=$(per "$webp" "$plain" 210)
  printf '%-11s cost: GIF %s a picture; WebP %s a refresh, ffmpeg %s; MP4 %s a refresh in real time, %s at max\n' "" \
    "${gifCost[$program]}" "${webpCost[$program]}" "$(per "$ffmpeg" 0 210)" \
    "$(per "$mp4" "$plain" 210)" "$(per "$mp4Max" "$plainMax" 210)"
done

# The MP4s against x264's own medium preset at crf 18 given the same
# pictures (the recorder's, scaled from the WebP's): each decoded to RGB and
# compared with those pictures frame by frame, the n-th with the n-th (the
# psnr filter, given the videos' time stamps, would pair frames apart).
echo
echo "the MP4s against x264 medium crf 18 on the same 1280x960 pictures: bytes, and PSNR in RGB against the pictures, all frames' error together"
printf '%-11s %9s %6s %9s %6s %7s %9s %6s %8s\n' program 'MP4 real' PSNR medium PSNR ratio 'MP4 max' PSNR 'peak MB'
psnr() {  # VIDEO PICTURES: PSNR of the video's frames against the pictures
  ffmpeg -v error -y -i "$1" -fps_mode passthrough -f rawvideo -pix_fmt rgb24 decoded.rgb
  "$build/bench/frame_psnr" decoded.rgb "$2" $((1280 * 960 * 3)) | awk '{ print $1 }'
  rm -f decoded.rgb
}
for program in "${programs[@]}"; do
  "$build/bench/scaled_frames" <"$program.rgba" >pictures.rgb
  ffmpeg -v error -y -f rawvideo -pix_fmt rgb24 -s 1280x960 -framerate 125875/1796 -i pictures.rgb \
    -pix_fmt yuv420p -c:v libx264 -preset medium -crf 18 "$program.medium.mp4"
  real=$(psnr "$program.mp4" pictures.rgb) medium=$(psnr "$program.medium.mp4" pictures.rgb)
  mp4Ratio[$program]=$(ratio "$(size "$program.mp4")" "$(size "$program.medium.mp4")")
  mp4Psnr[$program]=$(awk -v a="$real" -v b="$medium" 'BEGIN { printf "%.2f", b - a }')
  printf '%-11s %9s %6s %9s %6s %7s %9s %6s %8s\n' "$program" "$(size "$program.mp4")" "$real" \
    "$(size "$program.medium.mp4")" "$medium" "${mp4Ratio[$program]}" "$(size "$program.max.mp4")" \
    "$(psnr "$program.max.mp4" pictures.rgb)" "${mp4Memory[$program]}"
  rm -f pictures.rgb
done

echo
echo "libwebp's lossless settings on pathsolid's 210 refreshes, each new picture's changed rectangle (bench/webp_settings)"
"$build/bench/webp_settings" pathsolid.rgba 210 0:0 0:50 0:100 1:0 1:25 1:50 1:75 1:100 2:75 3:75 4:75 5:75 6:75
echo "ffmpeg's file: $(size pathsolid.ff.webp) bytes"

# Each goal: the figure for each program above the bound it must not pass,
# and where it does.
goal() {  # TITLE FIGURES BOUNDS [BOUNDS_TITLE] (FIGURES and BOUNDS name arrays by program)
  local title=$1 boundsTitle=${4:-"  at most"} p missed=""
  local -n figure=$2 bound=$3
  printf '%-26s' "$title"
  for p in "${programs[@]}"; do
    printf ' %10s' "${figure[$p]}"
    awk -v v="${figure[$p]}" -v b="${bound[$p]}" 'BEGIN { exit !(v <= b) }' || missed+=" $p"
  done
  echo "   ${missed:+not met:}${missed:-met}"
  printf '%-26s' "$boundsTitle"
  for p in "${programs[@]}"; do printf ' %10s' "${bound[$p]}"; done
  echo
}
declare -A gifRatioBound gifCostBound webpRatioBound webpCostBound mp4RatioBound mp4PsnrBound mp4MemoryBound
for p in "${programs[@]}"; do
  gifRatioBound[$p]=1.01 webpRatioBound[$p]=1 webpCostBound[$p]=2
  mp4RatioBound[$p]=1.2 mp4PsnrBound[$p]=0 mp4MemoryBound[$p]=150
  gifCostBound[$p]=$(awk -v b="${gifBefore[$p]}" 'BEGIN { printf "%.2f", b / 2 }')
done
gifRatioBound[pathsolid]=1
# pathsolid's every pixel changes every refresh: its WebP may take what
# that costs, as long as it keeps the monitor's pace on one core.
webpCostBound[pathsolid]=14.27
echo
printf '%-26s' goals
printf ' %10s' "${programs[@]}"
echo
goal "GIF / gifsicle -O3" gifRatio gifRatioBound
goal "GIF ms a picture" gifCost gifCostBound "  half the plain encoder's"
goal "WebP / ffmpeg" webpRatio webpRatioBound
goal "WebP ms a refresh" webpCost webpCostBound
goal "MP4 real / x264 medium" mp4Ratio mp4RatioBound
goal "  medium's PSNR less ours" mp4Psnr mp4PsnrBound
goal "MP4 peak MB" mp4Memory mp4MemoryBound
