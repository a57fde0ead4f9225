# The six programs' names, in the gallery's order, from their one list,
# web/demos.js, as programs/list.cmake reads it for the build:
#   source programs/list.sh   then   "${mode13_programs[@]}"
mapfile -t mode13_programs < <(sed -n 's/^ *\["\([a-z0-9]*\)", "[^"]*"\],\{0,1\}$/\1/p' \
  "$(dirname "${BASH_SOURCE[0]}")/../web/demos.js")
if [ ${#mode13_programs[@]} -ne 6 ]; then
  echo "web/demos.js: found ${#mode13_programs[@]} demos (${mode13_programs[*]}), not six" >&2
  return 1
fi
