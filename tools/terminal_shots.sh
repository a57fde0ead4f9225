#!/usr/bin/env bash
# Makes docs/terminal.md's picture of the six programs in an 80x24 terminal: each
# run in tmux (24-bit colour) for two seconds, its screen captured with the
# colours and drawn as a person sees it, a cell 8x16 pixels, the upper half
# block's two colours one above the other; the six side by side into
# docs/terminal-80x24.png. Needs tmux, python3 and ImageMagick.
#   tools/terminal_shots.sh [BUILD_DIR]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$here/build}
work=$(mktemp -d)
session=mode13-shots-$$
trap 'tmux kill-session -t "$session" 2>/dev/null || true; rm -rf "$work"' EXIT
cat >"$work/draw.py" <<'PY'
# A tmux capture (capture-pane -e) of half blocks in 24-bit colour as a PPM.
import re, sys
columns, rows, cw, ch = 80, 24, 8, 16
lines = open(sys.argv[1], encoding='utf-8').read().split('\n')
picture = [[(0, 0, 0)] * (columns * cw) for _ in range(rows * ch)]
for r, line in enumerate(lines[:rows]):
    fg, bg, c, i = (192, 192, 192), (0, 0, 0), 0, 0
    while i < len(line) and c < columns:
        m = re.match(r'\x1b\[([0-9;]*)m', line[i:])
        if m:
            p = [int(x) if x else 0 for x in m.group(1).split(';')]
            j = 0
            while j < len(p):
                if p[j] == 0: fg, bg = (192, 192, 192), (0, 0, 0)
                elif p[j] in (38, 48) and j + 4 < len(p) and p[j + 1] == 2:
                    if p[j] == 38: fg = tuple(p[j + 2:j + 5])
                    else: bg = tuple(p[j + 2:j + 5])
                    j += 4
                j += 1
            i += len(m.group(0))
            continue
        top = fg if line[i] == '\u2580' else bg
        i += 1
        for y in range(ch):
            picture[r * ch + y][c * cw:(c + 1) * cw] = [top if y < ch // 2 else bg] * cw
        c += 1
with open(sys.argv[2], 'wb') as out:
    out.write(b'P6 %d %d 255\n' % (columns * cw, rows * ch))
    for row in picture: out.write(bytes(v for p in row for v in p))
PY
shots=()
source "$here/programs/list.sh"
for name in "${mode13_programs[@]}"; do
  tmux new-session -d -s "$session" -x 80 -y 24 \
    "MODE13_DISPLAY=terminal MODE13_COLOURS=truecolor MODE13_SEED=1995 MODE13_DOS_DIR='$build/pathsolid-data' '$build/programs/$name'"
  sleep 2
  tmux capture-pane -e -p -t "$session" >"$work/$name.txt"
  tmux kill-session -t "$session"
  python3 "$work/draw.py" "$work/$name.txt" "$work/$name.ppm"
  shots+=("$work/$name.ppm")
done
convert \( "${shots[@]:0:3}" +append \) \( "${shots[@]:3:3}" +append \) -append -resize 50% "$here/docs/terminal-80x24.png"
echo "docs/terminal-80x24.png"
