#!/usr/bin/env bash
# Every link and picture in the README and docs/ (and its folders) that points
# into the tree names a file that is there, and every #anchor a heading of
# that page (as GitHub makes anchors: lower case, spaces to hyphens, other
# punctuation dropped). Links to other sites are not followed. A small tree
# with one good link, one to a missing page and one to a missing heading
# shows first that the check finds the two bad ones.
#   docs_links_test.sh ROOT
set -u
root=$1

check() {  # TREE: prints each bad link; fails if there is one
  python3 - "$1" <<'EOF'
import os, re, sys
root = sys.argv[1]
pages = [os.path.join(root, 'README.md')] + sorted(
    os.path.join(folder, f) for folder, _, files in os.walk(os.path.join(root, 'docs')) for f in files
    if f.endswith('.md'))

def anchors(path):
    found = set()
    in_code = False
    for line in open(path, encoding='utf-8'):
        if line.startswith('```'):
            in_code = not in_code
        elif not in_code and re.match(r'#{1,6} ', line):
            text = line.lstrip('#').strip().lower()
            found.add(re.sub(r'[^\w\- ]', '', text).replace(' ', '-'))
    return found

failures = 0
for page in pages:
    text = open(page, encoding='utf-8').read()
    text = re.sub(r'```.*?```', '', text, flags=re.S)  # code blocks hold no links
    for target in re.findall(r'\]\(([^)\s]+)\)', text):
        if re.match(r'[a-z]+:', target):
            continue
        path, _, anchor = target.partition('#')
        file = os.path.normpath(os.path.join(os.path.dirname(page), path)) if path else page
        where = os.path.relpath(page, root)
        if not os.path.isfile(file):
            print(f'{where}: link to {target}: no such file')
            failures += 1
        elif anchor and file.endswith('.md') and anchor not in anchors(file):
            print(f'{where}: link to {target}: no such heading')
            failures += 1
sys.exit(1 if failures else 0)
EOF
}

status=0
plant=$(mktemp -d)
trap 'rm -rf "$plant"' EXIT
mkdir "$plant/docs"
printf '# Front\n\n[good](docs/a.md#its-heading), [gone](docs/gone.md)\n' >"$plant/README.md"
printf "# A\n\n## Its heading\n\n[nowhere](a.md#no-such-heading)\n\n\`\`\`\n[in code](not/checked.md)\n\`\`\`\n" >"$plant/docs/a.md"
found=$(check "$plant")
if [ "$(wc -l <<<"$found")" -ne 2 ] || ! grep -q 'docs/gone.md: no such file' <<<"$found" ||
  ! grep -q 'a.md#no-such-heading: no such heading' <<<"$found"; then
  echo "the check did not find just the two planted bad links:"
  echo "$found"
  status=1
fi
check "$root" || status=1
exit $status
