#!/usr/bin/env bash
# A build's suite, or any test command, run again and again on two cores
# that two busy loops share with it: the tests that depend on timing must
# hold on the smallest, busiest machine we support.
#
#   tools/busy_cores_test.sh [--runs N] [--cores LIST] [--jobs N] BUILD_DIR [CTEST_ARGS...]
#   tools/busy_cores_test.sh [--runs N] [--cores LIST] --command 'COMMAND'
#
#   --runs     how many times to run it (default 5)
#   --cores    the two cores, as taskset takes them (default: the first two
#              this script may run on)
#   --jobs     ctest's -j (default 2)
#   --command  a shell command to run in place of a build's ctest
#
# BUILD_DIR is a configured and built tree, such as build/ or
# build-sanitize/. Prints a line a run, with the failed tests' names, and a
# summary naming the folder that keeps each run's whole output (N.log).
# Exits 0 only if every run passed.
set -euo pipefail

runs=5 cores="" jobs=2 command=""
usage() { sed -n '6,14s/^# \{0,1\}//p' "${BASH_SOURCE[0]}"; }
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs=$2; shift 2 ;;
    --cores) cores=$2; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    --command) command=$2; shift 2 ;;
    -h | --help) usage; exit 0 ;;
    -*) echo "busy_cores_test: unknown option '$1'" >&2; usage >&2; exit 2 ;;
    *) break ;;
  esac
done
if [ -z "$command" ]; then
  [ $# -ge 1 ] || { usage >&2; exit 2; }
  build=$(cd "$1" && pwd) || exit 2
  shift
  [ -f "$build/CTestTestfile.cmake" ] || { echo "busy_cores_test: '$build' is no configured build" >&2; exit 2; }
  command="cd '$build' && ctest -j $jobs --output-on-failure ${*@Q}"
fi
if [ -z "$cores" ]; then
  cores=$(python3 -c 'import os; print(",".join(map(str, sorted(os.sched_getaffinity(0))[:2])))')
fi
logs=$(mktemp -d "${TMPDIR:-/tmp}/busy-cores.XXXXXX")

busy=()
stop_busy() { [ ${#busy[@]} -eq 0 ] || kill "${busy[@]}" 2>/dev/null || true; }
trap stop_busy EXIT
for _ in 1 2; do
  taskset -c "$cores" bash -c 'while :; do :; done' &
  busy+=($!)
done

passed=0
for run in $(seq "$runs"); do
  log=$logs/$run.log
  start=$SECONDS
  if taskset -c "$cores" bash -c "$command" >"$log" 2>&1; then
    passed=$((passed + 1))
    echo "busy cores: run $run passed in $((SECONDS - start)) s"
  else
    # ctest's list of failures, or node's.
    failed=$(sed -n -e 's/^[[:space:]]*[0-9]* - \(.*\) (.*)$/\1/p' -e 's/^[[:space:]]*not ok [0-9]* - //p' "$log" | sort -u | tr '\n' ';')
    echo "busy cores: run $run FAILED in $((SECONDS - start)) s: ${failed:-see $log}"
  fi
done
echo "busy cores: $passed of $runs runs passed on cores $cores with two busy loops; the output of each in $logs"
[ "$passed" -eq "$runs" ]
