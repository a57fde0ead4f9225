#!/usr/bin/env bash
# Which room may use which. Every #include of ours names its file from the
# project's root, so the directions can be read off the include lines:
#   vector/            nothing of ours
#   vga/               the platform's face (platform/NAME.hpp) alone
#   programs/          the face, vga/, vector/ and programs/
#   platform/          never vga/, vector/ or programs/
#   the face           never a display or capture (boot.cpp alone chooses the display)
#   platform/hardware/ nothing but itself: the bottom room
#   platform/host/     nothing but itself
#   platform/machine/  the Display interface, never a display, never the face
#   the displays       never the face or the machine; each never another display
#   picture/           the hardware's facts alone
#   capture/           never a display
# and, over all of these, no cycle: the rooms' graph, an edge from a room to
# each room it includes, must sort from top to bottom. The display/ folder
# and the displays in it are one room there; the face is platform/'s top.
# and host headers and libraries only in their rooms: SDL and X11 in the window's,
# termios in the terminal's, libpng, giflib, libwebp and FFmpeg in capture's, emscripten in the
# page's and in the files made for the browser (NAME_web.cpp); none at all in
# vga/, vector/ or programs/.
#   layering_test.sh ROOT [--graph]
# With --graph it also prints the rooms' graph, top first: each room and the
# rooms it includes.
set -u
root=$1
status=0

# ours FILES...: the include lines of ours, as FILE:LINE:PATH.
ours() {
  grep -HnoE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"]+"' "$@" 2>/dev/null |
    sed -E 's/#[[:space:]]*include[[:space:]]*"([^"]+)"/\1/; s/:[[:space:]]*/:/2'
}
sources() { find "$@" -type f \( -name '*.cpp' -o -name '*.hpp' \) 2>/dev/null; }

# rule NAME ALLOWED-REGEX FILES...: every include of ours in FILES matches ALLOWED.
rule() {
  local name=$1 allowed=$2
  shift 2
  [ $# -gt 0 ] || return 0
  local hits
  hits=$(ours "$@" | awk -F: -v ok="$allowed" '$3 !~ ok')
  if [ -n "$hits" ]; then
    echo "$name:"
    echo "$hits"
    status=1
  fi
}

# host NAME REGEX FILES...: none of FILES includes a header matching REGEX.
host() {
  local name=$1 pattern=$2
  shift 2
  [ $# -gt 0 ] || return 0
  local hits
  hits=$(grep -HnE "^[[:space:]]*#[[:space:]]*include[[:space:]]*[<\"]($pattern)" "$@" 2>/dev/null)
  if [ -n "$hits" ]; then
    echo "$name:"
    echo "$hits"
    status=1
  fi
}

p=$root/platform
mapfile -t vector_files < <(sources "$root/vector")
mapfile -t vga_files < <(sources "$root/vga")
mapfile -t program_files < <(sources "$root/programs")
mapfile -t platform_files < <(sources "$p")
mapfile -t face_files < <(find "$p" -maxdepth 1 -type f \( -name '*.cpp' -o -name '*.hpp' \) ! -name boot.cpp)
mapfile -t hardware_files < <(sources "$p/hardware")
mapfile -t host_files < <(sources "$p/host")
mapfile -t machine_files < <(sources "$p/machine")
mapfile -t picture_files < <(sources "$p/picture")
mapfile -t capture_files < <(sources "$p/capture")
mapfile -t display_files < <(sources "$p/display")
mapfile -t not_window < <(printf '%s\n' "${platform_files[@]}" | grep -v "^$p/display/window/")
mapfile -t not_terminal < <(printf '%s\n' "${platform_files[@]}" | grep -v "^$p/display/terminal/")
mapfile -t not_capture < <(printf '%s\n' "${platform_files[@]}" | grep -v "^$p/capture/")
mapfile -t not_web < <(printf '%s\n' "${platform_files[@]}" | grep -v -e "^$p/display/web/" -e '_web\.cpp$')

rule "vector/ includes something of ours" '^vector/' "${vector_files[@]}"
rule "vga/ includes more than the platform's face" '^(vga/|platform/[^/]+$)' "${vga_files[@]}"
rule "programs/ include more than the face, vga/ and vector/" '^(programs/|vga/|vector/|platform/[^/]+$)' \
  "${program_files[@]}"
rule "platform/ includes vga/, vector/ or programs/" '^platform/' "${platform_files[@]}"
rule "the platform's face includes a display or capture" '^platform/([^/]+|machine/.*|hardware/.*|host/.*)$' \
  "${face_files[@]}"
rule "hardware/ includes another room" '^platform/hardware/' "${hardware_files[@]}"
rule "host/ includes another room" '^platform/host/' "${host_files[@]}"
rule "the machine includes the face or a display" \
  '^platform/((machine|capture|picture|hardware|host)/.*|display/display\.hpp)$' "${machine_files[@]}"
rule "picture/ includes more than the hardware's facts" '^platform/(picture|hardware)/' "${picture_files[@]}"
rule "capture/ includes a display" '^platform/(capture|picture|hardware|host|machine)/' "${capture_files[@]}"
rule "a display includes the face or the machine" '^platform/(display|hardware|host|picture|capture)/' \
  "${display_files[@]}"
for room in "$p"/display/*/; do
  name=$(basename "$room")
  mapfile -t room_files < <(sources "$room")
  rule "the $name display includes another display" \
    "^platform/(display/$name/.*|display/display\\.hpp|hardware/.*|host/.*|picture/.*|capture/.*)\$" "${room_files[@]}"
done

# The rooms' graph. room PATH: the room a file of ours is in.
room() {
  case $1 in
    platform/*/*) local rest=${1#platform/}; echo "platform/${rest%%/*}" ;;
    platform/*) echo "the face" ;;
    programs/*) echo programs ;;
    *) echo "${1%%/*}" ;;
  esac
}
edges=$(
  cd "$root" &&
    ours $(sources vector vga programs platform) |
    while IFS=: read -r file line included; do
      from=$(room "$file") to=$(room "$included")
      [ "$from" != "$to" ] && printf '%s|%s|%s:%s\n' "$from" "$to" "$file" "$line"
    done
)
if ! loop=$(printf '%s\n' "$edges" | awk -F'|' 'NF == 3 { gsub(/ /, "_"); print $1, $2 }' | tsort 2>&1 >/dev/null); then
  # tsort names the rooms of each loop it breaks; the first loop's edges are shown.
  mapfile -t members < <(printf '%s\n' "$loop" |
    awk '/input contains a loop/ { n++; next } n == 1 { sub(/^tsort: /, ""); gsub(/_/, " "); print }')
  echo "the rooms' includes form a cycle through ${members[*]}:"
  printf '%s\n' "$edges" | awk -F'|' -v list="$(printf '%s|' "${members[@]}")" '
    BEGIN { n = split(list, m, "|"); for (i = 1; i <= n; i++) if (m[i] != "") in_loop[m[i]] = 1 }
    ($1 in in_loop) && ($2 in in_loop) { print "  " $1 " -> " $2 ": " $3 }'
  status=1
elif [ "${2:-}" = --graph ]; then
  printf '%s\n' "$edges" | awk -F'|' 'NF == 3 { gsub(/ /, "_"); print $1, $2 }' | tsort | tr _ ' ' |
    while read -r from; do
      uses=$(printf '%s\n' "$edges" | awk -F'|' -v from="$from" '$1 == from { print $2 }' | sort -u | paste -sd, - |
        sed 's/,/, /g')
      echo "$from -> ${uses:-nothing of ours}"
    done
fi

host "host headers outside platform/" 'SDL|X11/|emscripten|png|gif_lib|webp/|libav|unistd|fcntl|termios|pty|poll|signal|spawn|sys/|dlfcn|pthread' \
  "${vector_files[@]}" "${vga_files[@]}" "${program_files[@]}"
host "SDL or X11 outside the window's room" 'SDL|X11/' "${not_window[@]}"
host "termios outside the terminal's room" 'termios|pty\.h|sys/ioctl' "${not_terminal[@]}"
host "libpng, giflib, libwebp or FFmpeg outside capture/" 'png\.h|gif_lib|webp/|libav' "${not_capture[@]}"
host "emscripten outside the page's room and the browser's own files" 'emscripten' "${not_web[@]}"

# Link lines: host libraries only in their rooms, and vga/ and vector/ on
# nothing but what they may use.
hits=$(grep -rnE 'SDL2::|X11::|PNG::|GIF::|PkgConfig::(WEBP|AV)' "$root/vga" "$root/vector" "$root/programs" "$p/CMakeLists.txt" \
  "$p/hardware" "$p/host" "$p/machine" "$p/picture" --include=CMakeLists.txt 2>/dev/null)
hits+=$(grep -nE 'SDL2::|X11::' "$p/display/CMakeLists.txt" | grep -v 'mode13_window ')
hits+=$(grep -nE 'PNG::|GIF::|PkgConfig::(WEBP|AV)' "$p/display/CMakeLists.txt")
if [ -n "$hits" ]; then
  echo "host libraries linked outside their rooms:"
  echo "$hits"
  status=1
fi
hits=$(grep -nE 'target_link_libraries' "$root/vector/CMakeLists.txt" 2>/dev/null)
hits+=$(grep -nE 'target_link_libraries\(mode13_vga' "$root/vga/CMakeLists.txt" | grep -vE 'mode13_vga PUBLIC mode13_platform\)$')
if [ -n "$hits" ]; then
  echo "vector/ or vga/ linked to more than they may use:"
  echo "$hits"
  status=1
fi

[ $status -eq 0 ] && echo "layering: every room uses only what it may"
exit $status
