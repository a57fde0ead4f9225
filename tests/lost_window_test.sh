#!/usr/bin/env bash
# A window whose host goes away under it. With the X server killed, or its
# connection broken during a write, the run ends at once: exit code 1, one
# line naming the display, nothing more. With the window destroyed by another
# client it is closed as by its close button: Esc held, the program's closing
# text, exit code 0. Each program, each way, several times over: the hang
# this guards against came in about half the runs.
#   lost_window_test.sh BUILD FAILING_SOCKET_WRITE_LIBRARY
# Needs Xvfb, xauth and xdotool.
set -u
usage="usage: lost_window_test.sh BUILD FAILING_SOCKET_WRITE_LIBRARY"
build=$(realpath "${1:?$usage}")
failing_write=$(realpath "${2:?$usage}")
broken_at=(40 150 300)  # the socket write that fails first, one per try
source "$(dirname "${BASH_SOURCE[0]}")/../programs/list.sh"
programs=("${mode13_programs[@]}")
delays=(0.1 0.4 0.9)  # from the window showing to the loss, one per try
together=6            # runs at once, each with its own server
limit_ms=2000         # how soon after the loss the program must be gone, at least
# A machine so busy that a program starts slowly ends it slowly too: the
# bound is then three times what the start took. A hang never ends.

# How the host goes | exit code | standard output | standard error, where
# NAME and DISPLAY stand for the program's name and the server's display.
table=(
  "kill-server|1|nothing|NAME: lost the connection to the X display ':DISPLAY'"
  "broken-write|1|nothing|NAME: lost the connection to the X display ':DISPLAY'"
  "destroy-window|0|closing|"
)

tmp=$(mktemp -d)
# Every server and program a run started, ended here if the test is cut short.
cleanup() {
  local pid
  for pid in $(jobs -p); do kill -KILL "$pid" 2>/dev/null; done
  while read -r pid; do
    grep -qF "$tmp" "/proc/$pid/cmdline" 2>/dev/null ||
      [[ "$(readlink "/proc/$pid/cwd" 2>/dev/null)" == "$tmp"/* ]] && kill -KILL "$pid" 2>/dev/null
  done < <(cat "$tmp/pids" 2>/dev/null)
  rm -rf "$tmp"
}
trap cleanup EXIT

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# gone_within MS PID: polls until PID has ended; fails after MS milliseconds.
gone_within() {
  local end=$(($(now_ms) + $1))
  while kill -0 "$2" 2>/dev/null; do
    [ "$(now_ms)" -ge "$end" ] && return 1
    sleep 0.02
  done
}

# The share of a core PID used over half a second, in per cent.
cpu_share() {
  local a b
  a=$(awk '{print $14 + $15}' "/proc/$1/stat" 2>/dev/null) || return
  sleep 0.5
  b=$(awk '{print $14 + $15}' "/proc/$1/stat" 2>/dev/null) || return
  echo $(((b - a) * 200 / $(getconf CLK_TCK)))
}

# What each program writes when Esc is typed and held, as a window's close gives it.
mkdir -p "$tmp/headless"
cp "$build/pathsolid-data/vectbkgn.pcx" "$build/pathsolid-data/route.dat" "$tmp/headless/" || exit 1
for name in "${programs[@]}"; do
  (cd "$tmp/headless" && MODE13_DISPLAY=headless MODE13_SCRIPT="5:esc 5:esc-down" \
    timeout 20 "$build/programs/$name" >"$name.out" 2>"$name.err") ||
    { echo "FAIL: the headless run of $name failed: $(head -3 "$tmp/headless/$name.err")"; exit 1; }
done

# run HOW CODE STDOUT STDERR NAME TRY: one program on a server of its own,
# whose host goes HOW; prints "pass" or "FAIL: why" lines.
run() {
  local how=$1 want_code=$2 want_out=$3 want_err=$4 name=$5 try=$6
  local dir="$tmp/$how-$name-$try" label="$how $name #$try"
  mkdir -p "$dir/cwd"
  cp "$tmp/headless/vectbkgn.pcx" "$tmp/headless/route.dat" "$dir/cwd/"
  local failed=0
  fail() {
    echo "FAIL: $label: $*"
    failed=1
  }

  # A cookie for any display number: the server picks a free one itself.
  local cookie
  cookie=$(od -An -tx1 -N16 /dev/urandom | tr -d ' \n')
  echo "ffff 0000  0000  0012 4d49542d4d414749432d434f4f4b49452d31 0010 $cookie" |
    xauth -q -f "$dir/auth" nmerge - 2>/dev/null || { fail "xauth"; return; }
  # No socket file and, with -displayfd, no lock file: a killed server leaves
  # nothing behind in /tmp.
  Xvfb -displayfd 3 -auth "$dir/auth" -nolisten tcp -nolisten unix -noreset -screen 0 640x480x24 \
    3>"$dir/display" >"$dir/xvfb.log" 2>&1 &
  local server=$!
  echo "$server" >>"$tmp/pids"
  local end=$((SECONDS + 10)) display=
  until display=$(grep -Eo '^[0-9]+' "$dir/display" 2>/dev/null); do
    if [ $SECONDS -ge $end ] || ! kill -0 "$server" 2>/dev/null; then
      fail "Xvfb did not start: $(tail -2 "$dir/xvfb.log")"
      kill -KILL "$server" 2>/dev/null
      return
    fi
    sleep 0.05
  done
  export DISPLAY=":$display" XAUTHORITY="$dir/auth"

  local started
  started=$(now_ms)
  local broken=()
  [ "$how" = broken-write ] && broken=(LD_PRELOAD="$failing_write" FAIL_SOCKET_WRITE="${broken_at[$((try - 1))]}"
    ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0")
  (cd "$dir/cwd" && exec env -u MODE13_SCRIPT MODE13_DISPLAY=window "${broken[@]}" "$build/programs/$name" \
    >"$dir/out" 2>"$dir/err") &
  local pid=$!
  echo "$pid" >>"$tmp/pids"
  local window=
  end=$((SECONDS + 10))
  while [ -z "$window" ] && [ $SECONDS -lt $end ] && kill -0 "$pid" 2>/dev/null; do
    window=$(xdotool search --onlyvisible --name "^$name\$" 2>/dev/null | head -1)
    [ -n "$window" ] || sleep 0.05
  done
  local limit=$((3 * ($(now_ms) - started)))
  [ "$limit" -ge "$limit_ms" ] || limit=$limit_ms
  [ -n "$window" ] && sleep "${delays[$((try - 1))]}"
  # A broken write ends the run by itself, at a moment of its own.
  if [ "$how" != broken-write ] && { [ -z "$window" ] || ! kill -0 "$pid" 2>/dev/null; }; then
    fail "no window, or the program ended first: $(head -3 "$dir/err")"
    kill -KILL "$pid" "$server" 2>/dev/null
    wait "$pid" "$server" 2>/dev/null
    return
  fi

  case $how in
    kill-server)
      kill -KILL "$server"
      wait "$server" 2>/dev/null
      ;;
    destroy-window) xdotool windowclose "$window" || fail "xdotool could not destroy the window" ;;
    broken-write) limit=$((limit + 10000)) ;;
  esac
  if ! gone_within "$limit" "$pid"; then
    local share
    share=$(cpu_share "$pid")
    fail "still running $limit ms after the loss (a start took a third of that), using ${share:-?} % of a core"
    kill -KILL "$pid"
  fi
  wait "$pid" 2>/dev/null
  local code=$?
  if [ "$how" != kill-server ]; then
    kill "$server"
    gone_within 5000 "$server" || kill -KILL "$server"
    wait "$server" 2>/dev/null
  fi

  [ "$code" -eq "$want_code" ] || fail "exit code $code, not $want_code"
  case $want_out in
    nothing) [ -s "$dir/out" ] && fail "wrote to stdout: $(head -3 "$dir/out")" ;;
    closing) cmp -s "$dir/out" "$tmp/headless/$name.out" ||
      fail "stdout is not the closing text of the headless run: $(head -3 "$dir/out")" ;;
  esac
  local line=${want_err//NAME/$name}
  line=${line//DISPLAY/$display}
  if [ -z "$line" ]; then
    [ -s "$dir/err" ] && fail "wrote to stderr: $(head -5 "$dir/err")"
  else
    { [ "$(cat "$dir/err")" = "$line" ] && [ "$(wc -l <"$dir/err")" -eq 1 ]; } ||
      fail "stderr is not the one line '$line' but: $(head -5 "$dir/err")"
  fi
  [ $failed -eq 0 ] && echo "pass: $label"
}

mkdir -p "$tmp/results"
for try in $(seq ${#delays[@]}); do
  for row in "${table[@]}"; do
    IFS='|' read -r how code out err <<<"$row"
    for name in "${programs[@]}"; do
      while [ "$(jobs -rp | wc -l)" -ge $together ]; do wait -n; done
      run "$how" "$code" "$out" "$err" "$name" "$try" >"$tmp/results/$how-$name-$try" 2>&1 &
    done
  done
done
wait

cat "$tmp"/results/*
passed=$(cat "$tmp"/results/* | grep -c '^pass: ')
failed=$(cat "$tmp"/results/* | grep '^FAIL: ' | cut -d: -f2 | sort -u | wc -l)
runs=$((${#delays[@]} * ${#table[@]} * ${#programs[@]}))
[ $((passed + failed)) -eq $runs ] || { echo "FAIL: $((runs - passed - failed)) run(s) gave no verdict"; failed=$((runs - passed)); }
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
