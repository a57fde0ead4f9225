#!/usr/bin/env bash
# The front door's answers that need no build: help, and a name it does not know.
#   demo_test.sh ROOT
set -u
demo=$1/demo
failures=0 checks=0
check() {
  checks=$((checks + 1))
  if ! eval "$2"; then
    echo "FAIL: $1"
    failures=$((failures + 1))
  fi
}
out=$("$demo" --help 2>/dev/null); code=$?
check "--help exits 0" '[ $code -eq 0 ]'
check "--help prints the usage" '[[ $out == usage:* ]]'
check "--help names the programs" '[[ $out == *"litcube paircube pathsolid gridspin starvector wiresync"* ]]'
err=$("$demo" litcub 2>&1 >/dev/null); code=$?
check "an unknown program exits 2" '[ $code -eq 2 ]'
check "an unknown program is named" '[[ $err == *"unknown program '"'"'litcub'"'"'"* ]]'
check "the programs are listed" '[[ $err == *"litcube paircube pathsolid gridspin starvector wiresync"* ]]'
err=$("$demo" 2>&1 >/dev/null); code=$?
check "no argument exits 2 with the usage" '[ $code -eq 2 ] && [[ $err == usage:* ]]'
echo "$((checks - failures)) passed, $failures failed"
[ $failures -eq 0 ]
