#!/usr/bin/env bash
# Only platform/ may know the host: the graphics library, the vector core and
# the programs include none of SDL, libpng or the POSIX headers, and their
# build targets link none of them directly.
set -u
root=$1
status=0
hits=$(grep -rnE '#include *[<"](SDL|png|unistd|fcntl|termios|poll|signal|spawn|sys/|dlfcn|pthread)' \
  "$root/vga" "$root/vector" "$root/programs" 2>/dev/null)
if [ -n "$hits" ]; then
  echo "host headers outside platform/:"
  echo "$hits"
  status=1
fi
hits=$(grep -rnE 'SDL2|PNG::|mode13_window' "$root/vga/CMakeLists.txt" "$root/vector/CMakeLists.txt" \
  "$root/programs/CMakeLists.txt" 2>/dev/null)
if [ -n "$hits" ]; then
  echo "host libraries linked outside platform/:"
  echo "$hits"
  status=1
fi
[ $status -eq 0 ] && echo "layering: platform/ alone knows the host"
exit $status
