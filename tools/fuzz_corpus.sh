#!/usr/bin/env bash
# Makes the fuzzers' seed corpora from files of our own: the tool's picture
# and path, and small edge cases of each format.
#   tools/fuzz_corpus.sh TOOL OUTDIR     (TOOL: the make_pathsolid_data program)
set -euo pipefail
tool=$1
out=$2
mkdir -p "$out/pcx" "$out/route" "$out/data"
"$tool" "$out/data"
# The decoder sees what follows the 128-byte header.
tail -c +129 "$out/data/vectbkgn.pcx" > "$out/pcx/ours"
printf '\xc0\x07\xff\x01\xc3\x09\x0c' > "$out/pcx/runs"
head -c 64000 /dev/zero | tr '\0' '\001' > "$out/pcx/singles"
: > "$out/pcx/empty"
cp "$out/data/route.dat" "$out/route/ours"
printf '  -15\r\n-15 \r\nabc\r\n\r\n$7FFF\r\n70000\r\n99999999999\r\n1\x1a2\r\n' > "$out/route/edges"
printf '1\n2\r3' > "$out/route/bare-line-feeds"
