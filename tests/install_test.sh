#!/usr/bin/env bash
# The install, as a user gets it: everything under a DESTDIR where
# docs/install.md says, and nothing else; the launcher lists the six, runs one
# with pathsolid's files found, and answers --help, --version and a name it
# does not know as ./demo does; an installed program runs headless from
# another folder and draws what the build's own does; pathsolid run by hand
# from a folder without its files says where the installed ones are; every
# manual page renders without a warning and `man` finds it; every menu entry
# passes desktop-file-validate and its Exec line runs, in a window through the
# installed window plugin; an installed program records MP4 and WebP through
# the installed plugins; and the same from a prefix with spaces, quotes and a
# letter past ASCII, whose menu entries quote it as menus read it.
#   install_test.sh SOURCE_DIR BUILD_DIR VERSION PREFIX (the configured one) PLUGINDIR (under it)
# Needs desktop-file-validate, man, ImageMagick's identify and xvfb-run.
source "$(dirname "${BASH_SOURCE[0]}")/poll.sh"
set -u
source=$1 build=$2 version=$3 prefix=$4 plugins=$5
source "$(dirname "${BASH_SOURCE[0]}")/../programs/list.sh"
programs=("${mode13_programs[@]}")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
root=$tmp/root
source "$(dirname "${BASH_SOURCE[0]}")/check.sh"

if ! DESTDIR=$root cmake --install "$build" >"$tmp/install.log" 2>&1; then
  cat "$tmp/install.log"
  echo "FAIL: cmake --install"
  exit 1
fi
games=$root$prefix/games share=$root$prefix/share

# Every file, and only these.
expected=("$prefix/games/mode13" "$prefix/share/mode13/route.dat" "$prefix/share/mode13/vectbkgn.pcx"
  "$prefix/share/doc/mode13/LICENSE" "$prefix/share/doc/mode13/README.md" "$prefix/share/man/man6/mode13.6.gz"
  "$prefix/$plugins/mode13-mp4.so" "$prefix/$plugins/mode13-webp.so" "$prefix/$plugins/mode13-window.so")
for p in "${programs[@]}"; do
  expected+=("$prefix/games/$p" "$prefix/share/man/man6/$p.6.gz" "$prefix/share/applications/$p.desktop"
    "$prefix/share/icons/hicolor/48x48/apps/$p.png" "$prefix/share/icons/hicolor/256x256/apps/$p.png")
done
(cd "$root" && find . -type f -o -type l) | sed 's/^\.//' | sort >"$tmp/installed"
printf '%s\n' "${expected[@]}" | sort >"$tmp/expected"
check "the installed files are those listed (< missing, > unexpected): $(diff "$tmp/expected" "$tmp/installed" | grep '^[<>]' | tr '\n' ' ')" \
  'cmp -s "$tmp/expected" "$tmp/installed"'
for p in "${programs[@]}" mode13; do
  check "$p is executable" '[ -x "$games/$p" ]'
done

# A build that has not made everything (./demo NAME builds one program; this
# one is only configured, and without optimisation, to be quick) makes the
# rest before it installs: the same files, whole.
cmake -S "$source" -B "$tmp/partial" -DCMAKE_BUILD_TYPE=Debug >/dev/null 2>&1
err=$(cmake --install "$tmp/partial" --prefix "$tmp/partial-prefix" 2>&1 >"$tmp/partial.log"); code=$?
check "an install from a build not made first builds what it needs (exit $code: $err)" \
  '[ $code -eq 0 ] && [ "$err" = "mode13: building what the install needs first" ]'
(cd "$tmp/partial-prefix" && find . -type f -o -type l) | sed 's/^\.//' | sort >"$tmp/partial-installed"
sed "s|^$prefix||" "$tmp/expected" >"$tmp/partial-expected"
check "and installs every file (< missing, > unexpected): $(diff "$tmp/partial-expected" "$tmp/partial-installed" | grep '^[<>]' | tr '\n' ' ')" \
  'cmp -s "$tmp/partial-expected" "$tmp/partial-installed"'
rm -rf "$tmp/partial" "$tmp/partial-prefix"

# The launcher.
out=$("$games/mode13" 2>"$tmp/err"); code=$?
check "mode13 alone exits 0, quietly on standard error" '[ $code -eq 0 ] && [ ! -s "$tmp/err" ]'
listed=$(printf '%s\n' "$out" | grep -cE '^  [a-z]+ +[^ ].{20,}$')
check "mode13 alone lists the ${#programs[@]} programs with a description each (got $listed)" '[ "$listed" -eq ${#programs[@]} ]'
for p in "${programs[@]}"; do
  check "mode13 alone lists $p" '[[ $out == *"  $p "* ]]'
done
out=$("$games/mode13" --version); code=$?
check "--version prints 'mode13 $version' (got '$out')" '[ $code -eq 0 ] && [ "$out" = "mode13 $version" ]'
out=$("$games/mode13" --help); code=$?
check "--help prints the usage and the six" '[ $code -eq 0 ] && [[ $out == usage:* ]] && [[ $out == *wiresync* ]]'
err=$("$games/mode13" litcub 2>&1 >/dev/null); code=$?
check "an unknown name exits 2 with ./demo's line (got '$err')" \
  '[ $code -eq 2 ] && [[ $err == "mode13: unknown program '"'"'litcub'"'"'; the programs are: ${programs[*]}"$'"'"'\n'"'"'usage:* ]]'
err=$("$games/mode13" litcube extra 2>&1 >/dev/null); code=$?
check "an argument after the name is refused (got '$err')" '[ $code -eq 2 ] && [[ $err == "mode13: litcube takes no arguments"* ]]'

# Runs from another folder, headless: the same pictures as the build's own.
run_dir=$tmp/elsewhere
mkdir -p "$run_dir"
for p in litcube pathsolid; do
  (cd "$build" && MODE13_DISPLAY=headless MODE13_DOS_DIR="$build/pathsolid-data" \
    MODE13_SCRIPT="30:dump=$tmp/$p-build.png 31:x" "programs/$p" >/dev/null)
done
out=$(cd "$run_dir" && MODE13_DISPLAY=headless MODE13_SCRIPT="30:dump=litcube.png 31:x" "$games/litcube" 2>&1); code=$?
check "installed litcube runs from another folder (exit $code: $out)" \
  '[ $code -eq 0 ] && [[ $out == "Vector cube with simple lightsource."* ]]'
check "installed litcube draws the build's picture" 'cmp -s "$run_dir/litcube.png" "$tmp/litcube-build.png"'
out=$(cd "$run_dir" && MODE13_DISPLAY=headless MODE13_SCRIPT="30:dump=pathsolid.png 31:x" "$games/mode13" pathsolid 2>&1); code=$?
check "mode13 pathsolid finds its files (exit $code: $out)" '[ $code -eq 0 ] && [[ $out == *"Enjoy, Plenk 95"* ]]'
check "mode13 pathsolid draws the build's picture" 'cmp -s "$run_dir/pathsolid.png" "$tmp/pathsolid-build.png"'

for clip in clip.mp4 clip.webp; do
  err=$(cd "$run_dir" && MODE13_DISPLAY=headless MODE13_SCRIPT="5:x" MODE13_RECORD=$clip "$games/litcube" 2>&1 >/dev/null); code=$?
  check "installed litcube records $clip through the installed plugin (exit $code: $err)" \
    '[ $code -eq 0 ] && [ -z "$err" ] && [ -s "$run_dir/$clip" ]'
done

# pathsolid by hand without its files: run-time error 2, and where they are.
part="pathsolid: run-time error 2: cannot open 'vectbkgn.pcx': No such file or directory"
err=$(cd "$run_dir" && MODE13_DISPLAY=headless "$games/pathsolid" 2>&1 >/dev/null); code=$?
check "installed pathsolid without its files: exit 2, the line and the installed folder (got '$err')" \
  '[ $code -eq 2 ] && [ "$err" = "$part (the installed copy is in '"'"'$share/mode13'"'"': '"'"'mode13 pathsolid'"'"' reads it from there)" ]'
err=$(cd "$run_dir" && MODE13_DISPLAY=headless MODE13_DOS_DIR="$run_dir" "$games/mode13" pathsolid 2>&1 >/dev/null); code=$?
check "the launcher keeps a MODE13_DOS_DIR that is set (got '$err')" '[ $code -eq 2 ] && [[ $err == "$part"* ]]'
err=$(cd "$run_dir" && MODE13_DISPLAY=headless "$build/programs/pathsolid" 2>&1 >/dev/null); code=$?
check "the build's pathsolid, with nothing installed beside it, gives the line alone (got '$err')" \
  '[ $code -eq 2 ] && [ "$err" = "$part" ]'

# The manual pages: plain ASCII, so that each renders without a warning in
# any locale (with none, man renders for an ASCII terminal); and man finds
# each. en_US.UTF-8 is compiled into a folder of the test's own, since a
# fresh machine has no locale but C.UTF-8.
mkdir "$tmp/locales"
localedef -i en_US -f UTF-8 "$tmp/locales/en_US.UTF-8" 2>"$tmp/localedef.err"
check "en_US.UTF-8 is made for the test: $(cat "$tmp/localedef.err")" '[ -f "$tmp/locales/en_US.UTF-8/LC_CTYPE" ]'
for p in mode13 "${programs[@]}"; do
  page=$share/man/man6/$p.6.gz
  check "$p(6) is plain ASCII" '! zcat "$page" | LC_ALL=C grep -q "[^ -~	]"'
  for locale in unset C C.UTF-8 en_US.UTF-8; do
    setting=(LANG="$locale")
    [ "$locale" = unset ] && setting=()
    err=$(env -u LANG -u LANGUAGE $(env | sed -n 's/^\(LC_[A-Z_]*\)=.*/-u \1/p') LOCPATH="$tmp/locales" "${setting[@]}" \
      MANWIDTH=80 man --warnings -l "$page" 2>&1 >"$tmp/$p-$locale.txt"); code=$?
    check "man renders $p(6) with no warning, LANG $locale: $err" \
      '[ $code -eq 0 ] && [ -z "$err" ] && [ -s "$tmp/$p-$locale.txt" ]'
  done
  cp "$tmp/$p-C.UTF-8.txt" "$tmp/$p.txt"
  found=$(man -M "$share/man" -w "$p" 2>&1)
  check "man -M finds $p(6) (got '$found')" '[ "$found" = "$page" ]'
done
check "litcube(6) gives its closing line" 'grep -q "Vector cube with simple lightsource.        Enjoy -Plenk 95" "$tmp/litcube.txt"'
check "starvector(6) gives its last closing line" 'grep -q "^ *\.\.\. Enjoy$" "$tmp/starvector.txt"'
check "wiresync(6) says it prints nothing" 'grep -q "prints nothing" "$tmp/wiresync.txt"'
check "wiresync(6) gives its own keys" 'grep -q "Esc, held down, ends it" "$tmp/wiresync.txt"'
check "mode13(6) names the half block, in any locale" 'grep -q "upper-half block (U+2580)" "$tmp/mode13-unset.txt" && grep -q "upper-half block (U+2580)" "$tmp/mode13-C.UTF-8.txt"'
check "pathsolid(6) says where the installed files are" 'tr -s " \n" "  " <"$tmp/pathsolid.txt" | grep -q "installed copies are in $prefix/share/mode13"'
# Every setting the machine reads, and every exit code the docs list, is in mode13(6).
settings=$(grep -rhoE '"MODE13_[A-Z_]+"' "$source/platform" --include='*.cpp' --include='*.hpp' | tr -d '"' | sort -u)
check "the machine's settings are found in its source (got $(echo $settings))" '[ "$(wc -w <<<"$settings")" -ge 9 ]'
for setting in $settings; do
  check "mode13(6) gives $setting" 'grep -q "$setting" "$tmp/mode13.txt"'
done
for code in 2 21 100 203; do
  check "mode13(6) gives run-time error $code" 'tr -s " \n" "  " <"$tmp/mode13.txt" | grep -q "run-time error $code"'
done

# The words of a menu entry's Exec line, a line each, as the Desktop Entry
# specification reads them: the file's escapes first (\\ \s \n \t \r),
# then words split at spaces, a word in double quotes taking \" \` \$ \\
# for those characters, and %% for %. A reserved character outside quotes,
# or a field code, is an error.
exec_words() {
  python3 - "$1" <<'PY'
import sys
line = [l[5:].rstrip('\n') for l in open(sys.argv[1], encoding='utf-8') if l.startswith('Exec=')][0]
value, i = '', 0
while i < len(line):
    if line[i] == '\\':
        value += {'s': ' ', 'n': '\n', 't': '\t', 'r': '\r', '\\': '\\'}[line[i + 1]]
        i += 2
    else:
        value += line[i]
        i += 1
words, word, i = [], None, 0
while i < len(value):
    c = value[i]
    if c == ' ':
        if word is not None:
            words.append(word)
        word, i = None, i + 1
    elif c == '"':
        word, i = word or '', i + 1
        while value[i] != '"':
            if value[i] == '\\':
                assert value[i + 1] in '"`$\\', 'a backslash before ' + value[i + 1]
                i += 1
            word, i = word + value[i], i + 1
        i += 1
    elif c == '%':
        assert value[i + 1] == '%', 'a field code'
        word, i = (word or '') + '%', i + 2
    else:
        assert c not in '\t\n\'\\><~|&;$*?#()`', 'a reserved character outside quotes: ' + c
        word, i = (word or '') + c, i + 1
if word is not None:
    words.append(word)
print('\n'.join(words))
PY
}

# The menu entries: valid, and each Exec line opens the program's window.
for p in "${programs[@]}"; do
  entry=$share/applications/$p.desktop
  out=$(desktop-file-validate "$entry" 2>&1); code=$?
  check "desktop-file-validate $p.desktop: $out" '[ $code -eq 0 ] && [ -z "$out" ]'
  check "$p.desktop is a game with its icon" 'grep -qx "Categories=Game;" "$entry" && grep -qx "Icon=$p" "$entry"'
  exec_line=$(exec_words "$entry" 2>&1)
  check "$p.desktop runs '$prefix/games/mode13 $p' (got '$exec_line')" '[ "$exec_line" = "$prefix/games/mode13"$'"'"'\n'"'"'"$p" ]'
  for size in 48 256; do
    got=$(identify -format '%m %wx%h' "$share/icons/hicolor/${size}x$size/apps/$p.png" 2>&1)
    check "$p's $size-pixel icon is a PNG of that size (got '$got')" '[ "$got" = "PNG ${size}x$size" ]'
  done
done
# Each icon is its program's own picture: none blank, no two alike.
sums=$(for p in "${programs[@]}"; do md5sum <"$share/icons/hicolor/256x256/apps/$p.png"; done | sort -u | wc -l)
check "the six 256-pixel icons are six different pictures (got $sums)" '[ "$sums" -eq 6 ]'
for p in "${programs[@]}"; do
  lit=$(identify -format '%[fx:maxima > 0.2]' "$share/icons/hicolor/48x48/apps/$p.png" 2>&1)
  check "$p's 48-pixel icon shows something (got '$lit')" '[ "$lit" = 1 ]'
done
# In an X server with no MODE13_DISPLAY, a run ends well only in a window:
# without one there is no terminal to fall back on here.
for p in "${programs[@]}"; do
  mapfile -t words < <(exec_words "$share/applications/$p.desktop")
  printf '%s\n' "$root${words[0]}" "${words[@]:1}" >"$tmp/$p.command"
done
xvfb-run -a -s "-screen 0 800x600x24" bash -c '
  for entry in "$1"/*.desktop; do
    name=$(basename "$entry" .desktop) end=3:x
    mapfile -t command <"$2/$name.command"
    [ "$name" = wiresync ] && end=3:esc-down
    (cd "$3" && env -u MODE13_DISPLAY MODE13_SCRIPT=$end "${command[@]}" >/dev/null 2>&1) && echo "$name"
  done' _ "$share/applications" "$tmp" "$run_dir" >"$tmp/windowed" 2>"$tmp/xvfb.err"
for p in "${programs[@]}"; do
  check "$p.desktop's Exec line runs it in a window" 'grep -qx "$p" "$tmp/windowed"'
done

# Installed under a prefix with a space, quotes, a dollar, a backquote and a
# letter past ASCII: the launcher runs each program, pathsolid finds its
# files, a plugin is found, and each menu entry is valid and runs its
# program through the launcher there.
odd=$tmp/"my games 'n\"x\" \$HOME \`id\` é"/usr
if ! cmake --install "$build" --prefix "$odd" >"$tmp/install-odd.log" 2>&1; then
  cat "$tmp/install-odd.log"
  echo "FAIL: cmake --install --prefix $odd"
  exit 1
fi
out=$(cd "$run_dir" && MODE13_DISPLAY=headless MODE13_SCRIPT="30:x" "$odd/games/mode13" pathsolid 2>&1); code=$?
check "from the odd prefix, mode13 pathsolid finds its files (exit $code: $out)" '[ $code -eq 0 ] && [[ $out == *"Enjoy, Plenk 95"* ]]'
err=$(cd "$run_dir" && MODE13_DISPLAY=headless MODE13_SCRIPT="5:x" MODE13_RECORD=odd.webp "$odd/games/litcube" 2>&1 >/dev/null); code=$?
check "from the odd prefix, litcube records WebP through its plugin (exit $code: $err)" \
  '[ $code -eq 0 ] && [ -z "$err" ] && [ -s "$run_dir/odd.webp" ]'
for p in "${programs[@]}"; do
  entry=$odd/share/applications/$p.desktop
  out=$(desktop-file-validate "$entry" 2>&1); code=$?
  check "from the odd prefix, desktop-file-validate $p.desktop: $out" '[ $code -eq 0 ] && [ -z "$out" ]'
  words=$(exec_words "$entry" 2>&1)
  check "from the odd prefix, $p.desktop runs '$odd/games/mode13' $p (got '$words')" \
    '[ "$words" = "$odd/games/mode13"$'"'"'\n'"'"'"$p" ]'
  mapfile -t command < <(exec_words "$entry")
  end=3:x
  [ "$p" = wiresync ] && end=3:esc-down
  out=$(cd "$run_dir" && MODE13_DISPLAY=headless MODE13_SCRIPT=$end "${command[@]}" 2>&1); code=$?
  check "from the odd prefix, $p.desktop's Exec line runs it (${#command[@]} words, exit $code: $out)" \
    '[ ${#command[@]} -eq 2 ] && [ $code -eq 0 ]'
done

tally
