# The docs' Markdown made ready for go-md2man, for a manual page: pictures
# dropped, links kept as their text, each table a list of its first column's
# terms (further columns after the second in brackets, under their headings,
# but for those that only link to another page),
# headings moved up so that the first one taken is a section, sections in
# capitals. With -v section=NAME only that heading and what lies under it are
# taken.
#   awk [-v section=NAME] -f man_markdown.awk PAGE.md
function trim(s) { sub(/^[ \t]+/, "", s); sub(/[ \t]+$/, "", s); return s }
function cells(line, out,    n, i) {
  gsub(/\\\|/, "\001", line)
  sub(/^[ \t]*\|/, "", line); sub(/\|[ \t]*$/, "", line)
  n = split(line, out, "|")
  for (i = 1; i <= n; i++) { out[i] = trim(out[i]); gsub("\001", "|", out[i]) }
  return n
}
function unlinked(s,    link) {
  while (match(s, /!\[[^]]*\]\([^)]*\)/)) s = substr(s, 1, RSTART - 1) substr(s, RSTART + RLENGTH)
  while (match(s, /\[[^]]*\]\([^)]*\)/)) {
    link = substr(s, RSTART, RLENGTH); sub(/\]\(.*/, "", link)
    s = substr(s, 1, RSTART - 1) substr(link, 2) substr(s, RSTART + RLENGTH)
  }
  return s
}
BEGIN { taking = (section == ""); shift = -1; fence = 0 }
/^```/ { fence = !fence }
!fence && /^#+ / {
  level = index($0, " ") - 1
  name = substr($0, level + 2)
  if (section != "") {
    if (name == section) { taking = 1; top = level }
    else if (taking && level <= top) taking = 0
  }
  if (!taking) next
  if (shift < 0) shift = level - 1
  level -= shift
  if (level == 1) name = toupper(name)
  $0 = substr("######", 1, level) " " name
}
!taking { next }
!fence && /^!\[[^]]*\]\([^)]*\)$/ { next }
!fence && /^[ \t]*\|/ {
  if (!table) { table = 1; columns = cells($0, heading); next }
  if ($0 ~ /^[ \t|:-]+$/) next
  n = cells($0, cell)
  text = unlinked(cell[2])
  for (i = 3; i <= n; i++) {
    if (cell[i] != "" && cell[i] !~ /^\[[^]]*\]\([^)]*\)$/) text = text " (" heading[i] ": " unlinked(cell[i]) ")"
  }
  print unlinked(cell[1]); print ": " text; print ""
  next
}
!fence { $0 = unlinked($0) }
{ table = 0; print }
