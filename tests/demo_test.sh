#!/usr/bin/env bash
# The front door's answers that need no real build: help, a name it does not
# know, and a build that fails (through a stand-in cmake); and the launcher
# as the build configures it, for the names it does not know.
#   demo_test.sh ROOT LAUNCHER
set -u
demo=$1/demo launcher=$2
source "$(dirname "${BASH_SOURCE[0]}")/check.sh"
source "$(dirname "${BASH_SOURCE[0]}")/../programs/list.sh"
list="${mode13_programs[*]}"
out=$("$demo" --help 2>/dev/null); code=$?
check "--help exits 0" '[ $code -eq 0 ]'
check "--help prints the usage" '[[ $out == usage:* ]]'
check "--help names the programs" '[[ $out == *"programs: $list"* ]]'
err=$("$demo" litcub 2>&1 >/dev/null); code=$?
check "an unknown program exits 2" '[ $code -eq 2 ]'
check "an unknown program is named" '[[ $err == *"unknown program '"'"'litcub'"'"'"* ]]'
check "the programs are listed" '[[ $err == *"the programs are: $list"* ]]'
# The name is a name, not a pattern; and it is written so that it cannot
# drive the terminal or reorder the line: control characters, C1 controls,
# bidirectional controls and bytes that are not UTF-8 escaped, byte by byte.
# ./demo and the launcher alike (packaging/quoted.sh).
names=(
  '.*' "'.*'"
  l.tcube "'l.tcube'"
  'litcube.*' "'litcube.*'"
  '^litcube$' "'^litcube\$'"
  'litcube ' "'litcube '"
  ' litcube' "' litcube'"
  'litcube|zz' "'litcube|zz'"
  LITCUBE "'LITCUBE'"
  '' "''"
  $'zz\nlitcube' "'zz\\nlitcube'"
  $'litcube\npaircube' "'litcube\\npaircube'"
  $'\e]0;pwned\a' "'\\x1b]0;pwned\\x07'"
  $'a\tb\rc\x7f' "'a\\tb\\rc\\x7f'"
  $'\xc2\x9b2J' "'\\u009b2J'"
  $'\xc2\x85\xc2\x80' "'\\u0085\\u0080'"
  $'\xff' "'\\xff'"
  $'\xc2' "'\\xc2'"
  $'\xe0\x80\xaf' "'\\xe0\\x80\\xaf'"
  $'\xed\xa0\x80' "'\\xed\\xa0\\x80'"
  $'\xf4\x90\x80\x80' "'\\xf4\\x90\\x80\\x80'"
  $'ab\xe2\x80\xaecd' "'ab\\u202ecd'"
  $'\xe2\x81\xa6\xe2\x81\xa9\xe2\x80\x8e\xe2\x80\x8f\xd8\x9c' "'\\u2066\\u2069\\u200e\\u200f\\u061c'"
  $'\xe2\x80\x8d\xe2\x80\xaf\xe2\x81\xa5' $'\'\xe2\x80\x8d\xe2\x80\xaf\xe2\x81\xa5\''
  'é ß ✓ 😀' "'é ß ✓ 😀'"
)
for ((i = 0; i < ${#names[@]}; i += 2)); do
  name=${names[i]} written=${names[i + 1]}
  err=$("$demo" "$name" 2>&1 >/dev/null); code=$?
  first=${err%%$'\n'*}
  check "./demo $written: exit 2 and the name written $written (exit $code: $first)" \
    '[ $code -eq 2 ] && [ "$first" = "demo: unknown program $written; the programs are: $list" ]'
  err=$(sh "$launcher" "$name" 2>&1 >/dev/null); code=$?
  first=${err%%$'\n'*}
  check "mode13 $written: exit 2 and the name written $written (exit $code: $first)" \
    '[ $code -eq 2 ] && [ "$first" = "mode13: unknown program $written; the programs are: $list" ]'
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
# --version is the launcher's line, from the project's one version.
version=$(sed -n 's/^project(mode13 VERSION \([^ )]*\).*/\1/p' "$1/CMakeLists.txt")
out=$("$demo" --version 2>&1); code=$?
check "--version prints 'mode13 $version' (got '$out')" '[ $code -eq 0 ] && [ -n "$version" ] && [ "$out" = "mode13 $version" ]'
# A word after the name is refused, as the launcher refuses it, before any build.
for extra in x --help ''; do
  out=$(PATH="$fake:$PATH" "$demo" litcube "$extra" 2>"$fake/extra.err"); code=$?
  check "'litcube $extra' exits 2 with the usage, building nothing (got $code: $(head -1 "$fake/extra.err"))" \
    '[ $code -eq 2 ] && [ -z "$out" ] && [ "$(head -1 "$fake/extra.err")" = "demo: litcube takes no arguments; its settings are environment variables (docs/settings.md)" ] && grep -q "^usage:" "$fake/extra.err" && ! grep -q "building" "$fake/extra.err"'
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
# A number of seconds that is not one, and an option where the folder goes,
# are refused before anything is built.
for seconds in abc -5 0 1e3 $'6\e[2J0'; do
  err=$(PATH="$fake:$PATH" "$demo" fuzz "$seconds" 2>&1 >/dev/null); code=$?
  check "fuzz $(printf %q "$seconds") is refused before a build (exit $code: $err)" \
    '[ $code -eq 2 ] && [[ $err == "demo: fuzz takes a number of seconds from 1 to 999999, not "* ]] && [[ $err != *$'"'"'\e'"'"'* ]]'
done
for option in --help -v -; do
  err=$(cd "$tmp" && PATH="$fake:$PATH" "$demo" site "$option" 2>&1 >/dev/null); code=$?
  check "site $option is refused before a build (exit $code: $err)" \
    '[ $code -eq 2 ] && [[ $err == "demo: site takes a folder, not the option '"'"'$option'"'"'"* ]] && [ -z "$(ls "$tmp" | grep -v "^f")" ]'
done
# Its address must be one: refused before anything is built.
for url in example.org/mode13 'ftp://example.org/' 'https://example.org/?a=1' $'https://example.org/\e[2J' ''; do
  err=$("$demo" site "$tmp/new" "$url" 2>&1 >/dev/null); code=$?
  check "site with the address '$url' is refused (exit $code: $err)" \
    '[ $code -eq 2 ] && [[ $err == *"is not the http:// or https:// address"* ]] && [ ! -e "$tmp/new" ]'
done
tally
