#!/usr/bin/env bash
# The layering check catches each kind of wrong include: one planted at a
# time in a copy of the tree must fail it, and the copy as it is must pass.
#   layering_plant_test.sh ROOT
set -u
root=$1
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
work=$(mktemp -d /tmp/mode13-layering-XXXXXX)
trap 'rm -rf "$work"' EXIT
failures=0

# FILE (relative to the root), the line planted at its top, and what the
# check must say of it, where that matters.
plants=(
  'vector/rotation.cpp|#include "platform/dos.hpp"'
  'vga/line.cpp|#include "platform/display/display.hpp"'
  'vga/line.cpp|#include "platform/machine/machine.hpp"'
  'programs/litcube/main.cpp|#include "platform/display/terminal/terminal_display.hpp"'
  'platform/timer.cpp|#include "vga/screen.hpp"'
  'platform/machine/dac.cpp|#include "vector/vertex.hpp"'
  'platform/ports.cpp|#include "platform/display/headless_display.hpp"'
  'platform/machine/machine.cpp|#include "platform/display/window/window_display.hpp"'
  'platform/capture/png_file.cpp|#include "platform/display/display.hpp"'
  'platform/picture/sampling.cpp|#include "platform/capture/png_file.hpp"'
  'platform/machine/script.cpp|#include <SDL.h>'
  'platform/display/terminal/terminal_display.cpp|#include <X11/Xlib.h>'
  'platform/capture/screenshot.cpp|#include <termios.h>'
  'platform/display/terminal/terminal_io.cpp|#include <png.h>'
  'vga/fill.cpp|#include <unistd.h>'
  'platform/machine/machine.cpp|#include <emscripten.h>'
  'platform/display/web/web_display.cpp|#include "platform/display/window/window_display.hpp"'
  'platform/hardware/key_buffer.cpp|#include "platform/picture/colour.hpp"'
  'platform/host/run_end.cpp|#include "platform/machine/machine.hpp"'
  'platform/machine/machine.cpp|#include "platform/bios.hpp"'
  'platform/display/window/window_display.cpp|#include "platform/machine/settings.hpp"'
  # Allowed edge by edge (capture may use the machine), yet a cycle: the
  # machine includes capture.
  'platform/capture/png_file.cpp|#include "platform/machine/machine.hpp"|platform/capture -> platform/machine: platform/capture/png_file.cpp:1'
)

copy() {
  rm -rf "$work/tree"
  mkdir -p "$work/tree"
  cp -r "$root/vector" "$root/vga" "$root/programs" "$root/platform" "$work/tree/"
}

copy
if ! bash "$here/layering_test.sh" "$work/tree" >/dev/null; then
  echo "FAIL: the unplanted copy does not pass"
  failures=$((failures + 1))
fi
for plant in "${plants[@]}"; do
  IFS='|' read -r file line expect <<<"$plant"
  copy
  if [ ! -f "$work/tree/$file" ]; then
    echo "FAIL: $file is not there to plant in"
    failures=$((failures + 1))
    continue
  fi
  sed -i "1i $line" "$work/tree/$file"
  if said=$(bash "$here/layering_test.sh" "$work/tree"); then
    echo "FAIL: $line in $file passed the layering check"
    failures=$((failures + 1))
  elif [ -n "$expect" ] && ! grep -qF -- "$expect" <<<"$said"; then
    echo "FAIL: $line in $file failed the check without saying '$expect':"
    echo "$said"
    failures=$((failures + 1))
  fi
done
# And a host library linked outside its room.
copy
echo 'target_link_libraries(mode13_vga PRIVATE SDL2::SDL2)' >>"$work/tree/vga/CMakeLists.txt"
if bash "$here/layering_test.sh" "$work/tree" >/dev/null; then
  echo "FAIL: SDL linked into vga/ passed the layering check"
  failures=$((failures + 1))
fi
echo "$((${#plants[@]} + 2 - failures)) passed, $failures failed"
[ $failures -eq 0 ]
