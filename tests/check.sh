# Sourced by the shell tests that keep a tally of named checks.
# check NAME EXPRESSION: evaluates EXPRESSION; says "FAIL: NAME" if it is false.
# tally [NOTE]: how many passed and failed; false if any failed.
failures=0 checks=0
check() {
  checks=$((checks + 1))
  if ! eval "$2"; then
    echo "FAIL: $1"
    failures=$((failures + 1))
  fi
}
tally() {
  echo "$((checks - failures)) passed, $failures failed${1:+ $1}"
  [ $failures -eq 0 ]
}
