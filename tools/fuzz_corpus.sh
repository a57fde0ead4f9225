#!/usr/bin/env bash
# Makes the fuzzers' seed corpora from files of our own: the tool's picture
# and path, terminfo entries compiled here by ncurses' tic, what terminals
# send, and small edge cases of each format.
#   tools/fuzz_corpus.sh TOOL OUTDIR     (TOOL: the make_pathsolid_data program)
set -euo pipefail
tool=$1
out=$2
mkdir -p "$out/pcx" "$out/route" "$out/terminfo" "$out/terminal_input" "$out/data"
"$tool" "$out/data"
# The decoder sees what follows the 128-byte header.
tail -c +129 "$out/data/vectbkgn.pcx" > "$out/pcx/ours"
printf '\xc0\x07\xff\x01\xc3\x09\x0c' > "$out/pcx/runs"
head -c 64000 /dev/zero | tr '\0' '\001' > "$out/pcx/singles"
: > "$out/pcx/empty"
cp "$out/data/route.dat" "$out/route/ours"
printf '  -15\r\n-15 \r\nabc\r\n\r\n$7FFF\r\n70000\r\n99999999999\r\n1\x1a2\r\n' > "$out/route/edges"
printf '1\n2\r3' > "$out/route/bare-line-feeds"

# Entries with 16-bit and 32-bit numbers, RGB and Tc of each type, among
# others and without any extended part.
entry() {
  printf 'mode13-%s|mode13 fuzz seed,\n\t%s\n' "$1" "$2" >"$out/data/$1.src"
  tic -x -o "$out/data/terminfo" "$out/data/$1.src" && cp "$out/data/terminfo/m/mode13-$1" "$out/terminfo/$1"
}
if command -v tic >/dev/null; then
  entry rgb 'colors#256, RGB,'
  entry tc 'colors#256, AX, XT, Tc, U8#1, Ss=\E[%p1%d q, Se=\E[2 q,'
  entry rgb-string 'colors#256, AX, U8#1, Ss=\E[%p1%d q, RGB=8/8/8,'
  entry rgb-number-32 'colors#0x1000000, pairs#0x10000, RGB#8,'
  entry cancelled 'colors#256, RGB@, XT,'
  entry plain 'colors#8, cols#80,'
else
  echo "fuzz_corpus: no tic (ncurses-bin): the terminfo corpus is only its edge cases" >&2
fi
printf '\032\001' > "$out/terminfo/magic-only"
printf '\036\002\377\377\377\377\377\377\377\377\377\377' > "$out/terminfo/negative-sizes"

# Keys in each form, the kitty protocol's events, and the terminal's answers.
seed() { printf "$2" > "$out/terminal_input/$1"; }
seed plain 'x\r\t\177\003'
seed cursor '\033[A\033OB\033[1;2C\033[[A\033OP'
seed function '\033[11~\033[24~\033[24;1:3~\033[21~'
seed kitty '\033[120u\033[120;1:3u\033[99;5u\033[57399;1:2u\033[27u'
seed answers '\033[?0u\033[?62;22c\033P1+r524742=382f382f38\033\\\033P0+r5463\033\\\033P>|tmux 3.3a\033\\'
seed escapes '\033\033\033[\033P1+r\033O\033'
seed broken '\033[12\001x\033P1+r52\n\033[?'
