# A manual page in plain ASCII, so that man renders it in any locale (with
# none, it renders for an ASCII terminal and drops what it cannot draw): the
# docs' typography as ASCII or as groff's own characters, which fall back to
# ASCII there, and the one glyph that is the point by its name. Any other
# character outside ASCII stops the build, naming its line.
#   LC_ALL=C awk -f man_ascii.awk PAGE.6 >ASCII.6
BEGIN {
  n = 0
  from[++n] = "…"; to[n] = "..."
  from[++n] = "×"; to[n] = "\\(mu"
  from[++n] = "–"; to[n] = "\\(en"
  from[++n] = "—"; to[n] = "\\(em"
  from[++n] = "→"; to[n] = "\\(->"
  from[++n] = "≤"; to[n] = "\\(<="
  from[++n] = "≥"; to[n] = "\\(>="
  from[++n] = "±"; to[n] = "\\(+-"
  from[++n] = "÷"; to[n] = "\\(di"
  from[++n] = "µ"; to[n] = "\\(mc"
  from[++n] = "’"; to[n] = "'"
  from[++n] = "‘"; to[n] = "`"
  from[++n] = "“"; to[n] = "\""
  from[++n] = "”"; to[n] = "\""
  from[++n] = "▀"; to[n] = "U+2580"
}
{
  for (i = 1; i <= n; i++) {
    # Each table entry as it is, not a pattern: split and join.
    if (index($0, from[i])) {
      parts = split($0, piece, from[i])
      line = piece[1]
      for (j = 2; j <= parts; j++) line = line to[i] piece[j]
      $0 = line
    }
  }
  if ($0 ~ /[\200-\377]/) {
    print FILENAME ":" NR ": a character outside ASCII with no ASCII form (add it to man_ascii.awk): " $0 > "/dev/stderr"
    failed = 1
  }
  print
}
END { exit failed }
