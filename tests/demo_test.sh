#!/usr/bin/env bash
# The front door's answers that need no real build: help, a name it does not
# know, and a build that fails (through a stand-in cmake).
#   demo_test.sh ROOT
set -u
demo=$1/demo
source "$(dirname "${BASH_SOURCE[0]}")/check.sh"
out=$("$demo" --help 2>/dev/null); code=$?
check "--help exits 0" '[ $code -eq 0 ]'
check "--help prints the usage" '[[ $out == usage:* ]]'
check "--help names the programs" '[[ $out == *"litcube paircube pathsolid gridspin starvector wiresync"* ]]'
err=$("$demo" litcub 2>&1 >/dev/null); code=$?
check "an unknown program exits 2" '[ $code -eq 2 ]'
check "an unknown program is named" '[[ $err == *"unknown program '"'"'litcub'"'"'"* ]]'
check "the programs are listed" '[[ $err == *"litcube paircube pathsolid gridspin starvector wiresync"* ]]'
# The name is a name, not a pattern.
for name in '.*' l.tcube 'litcube.*' '^litcube$' 'litcube ' ' litcube' 'litcube|x' LITCUBE ''; do
  err=$("$demo" "$name" 2>&1 >/dev/null); code=$?
  check "'$name' is an unknown program" '[ $code -eq 2 ] && [[ $err == "demo: unknown program '"'"'$name'"'"'"* ]]'
done
# A failed build, as make and as ninja report it: the compiler's error and one
# line of ours, a non-zero exit, and no program run.
fake=$(mktemp -d) tmp=$(mktemp -d)
trap 'rm -rf "$fake" "$tmp"' EXIT
make_output='[ 50%] Building CXX object programs/CMakeFiles/litcube.dir/main.cpp.o
main.cpp:1:1: error: planted
gmake[2]: *** [programs/CMakeFiles/litcube.dir/build.make:76: main.cpp.o] Error 1
gmake[1]: *** [CMakeFiles/Makefile2:100: programs/CMakeFiles/litcube.dir/all] Error 2
gmake: *** [Makefile:91: all] Error 2'
ninja_output='[1/2] Building CXX object programs/CMakeFiles/litcube.dir/main.cpp.o
FAILED: programs/CMakeFiles/litcube.dir/main.cpp.o
/usr/bin/c++ -O2 -c main.cpp -o main.cpp.o
main.cpp:1:1: error: planted
ninja: build stopped: subcommand failed.'
for tool in make ninja; do
  output=${tool}_output
  printf '%s\n' "${!output}" >"$fake/output"
  printf '#!/bin/sh\n[ "$1" = --build ] || exit 0\ncat "%s"\nexit 1\n' "$fake/output" >"$fake/cmake"
  chmod +x "$fake/cmake"
  out=$(PATH="$fake:$PATH" "$demo" litcube 2>"$fake/err"); code=$?
  err=$(grep -v '^demo: building litcube' "$fake/err")
  check "a failed $tool build exits 1" '[ $code -eq 1 ]'
  check "a failed $tool build shows the error and one line" '[ "$err" = "main.cpp:1:1: error: planted
demo: the build of litcube failed" ]'
  check "a failed $tool build runs nothing" '[ -z "$out" ]'
done
err=$("$demo" 2>&1 >/dev/null); code=$?
check "no argument exits 2 with the usage" '[ $code -eq 2 ] && [[ $err == usage:* ]]'
# ./demo site DIR: a folder with something in it, or a file, is refused
# before anything is built, and left as it was.
mkdir "$tmp/full" && echo mine >"$tmp/full/index.html" && echo mine >"$tmp/file"
for target in full file; do
  err=$("$demo" site "$tmp/$target" 2>&1 >/dev/null); code=$?
  check "site into a $target that is there is refused (exit $code: $err)" \
    '[ $code -eq 1 ] && [[ $err == *"is there and is not an empty folder"* ]]'
done
check "what was there is left as it was" '[ "$(cat "$tmp/full/index.html" "$tmp/file")" = "mine"$'"'"'\n'"'"'"mine" ] && [ "$(ls "$tmp/full")" = index.html ]'
err=$("$demo" site 2>&1 >/dev/null); code=$?
check "site without a folder exits 2 with the usage" '[ $code -eq 2 ] && [[ $err == usage:* ]]'
# Its address must be one: refused before anything is built.
for url in example.org/mode13 'ftp://example.org/' 'https://example.org/?a=1' ''; do
  err=$("$demo" site "$tmp/new" "$url" 2>&1 >/dev/null); code=$?
  check "site with the address '$url' is refused (exit $code: $err)" \
    '[ $code -eq 2 ] && [[ $err == *"is not the http:// or https:// address"* ]] && [ ! -e "$tmp/new" ]'
done
tally
