# Sourced by the window's test scripts. All but close_window work on the
# caller's $pid (the program under test), $window and $tmp, and report
# through fail, which counts the failures.
convert=/usr/bin/convert  # ImageMagick's; /usr/local/bin/convert is another program
import=/usr/bin/import

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# finish NAME: says how the test went and exits with it; where parts failed,
# keeps $tmp's pictures for a look (the caller's EXIT trap would remove them).
finish() {
  if [ "$failures" -eq 0 ]; then
    echo "$1: all checks passed"
  else
    trap - EXIT
    echo "$1: $failures part(s) failed (pictures kept in $tmp)"
  fi
  exit $((failures > 0))
}

# close_window WINDOW_ID: WM_DELETE_WINDOW, as a window manager's close
# button sends it.
close_window() {
  python3 - "$1" <<'EOF'
import ctypes, sys
x = ctypes.CDLL("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("l", ctypes.c_long * 5)]
class Event(ctypes.Union):
    _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]
x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.POINTER(Event)]
x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
d = x.XOpenDisplay(None)
e = Event()
e.xclient.type = 33  # ClientMessage
e.xclient.window = int(sys.argv[1])
e.xclient.message_type = x.XInternAtom(d, b"WM_PROTOCOLS", 0)
e.xclient.format = 32
e.xclient.l[0] = x.XInternAtom(d, b"WM_DELETE_WINDOW", 0)
x.XSendEvent(d, e.xclient.window, 0, 0, ctypes.byref(e))
x.XSync(d, 0)
EOF
}

# find_window NAME LABEL: waits up to 10 s for a visible window titled NAME,
# while the program runs, into $window, and points at it (with no window
# manager, focus follows the pointer).
find_window() {
  window=
  for _ in $(seq 100); do
    window=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1)
    [ -n "$window" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if [ -z "$window" ]; then
    fail "$2: no visible window titled '$1'"
    return 1
  fi
  xdotool mousemove --window "$window" 20 20
}

geometry() { eval "$(xdotool getwindowgeometry --shell "$window")"; }
titled() { [ "$(xdotool getwindowname "$window")" = "$1" ]; }

# ended_well LABEL: waits up to 3 s for the program to end; fails unless it
# ended with exit code 0 and nothing in $tmp/LABEL.err.
ended_well() {
  for _ in $(seq 30); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$pid" 2>/dev/null; then
    fail "$1: the program is still running"
    kill "$pid"
    wait "$pid"
    pid=
    return 1
  fi
  wait "$pid"
  local code=$?
  pid=
  [ "$code" -eq 0 ] || fail "$1: exit code $code"
  [ -s "$tmp/$1.err" ] && fail "$1: the window run printed to stderr: $(head -3 "$tmp/$1.err")"
  return 0
}

# A window manager, to carry out fullscreen, minimising and the least size as
# a desktop does; its pid in $wm.
start_window_manager() {
  openbox >/dev/null 2>&1 &
  wm=$!
  sleep 1
}
