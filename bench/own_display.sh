# Sourced by the memory benchmarks that watch one app process on a display of
# their own (Xvfb, 1920 x 1080), so that the app's process id is theirs.
#   bench_setup NAME FOLDER COUNT MEGAPIXELS
# makes a work folder ($work) removed at exit with the app ($app) and Xvfb,
# sets PHOTOS to FOLDER or, when it is empty, to COUNT photos of MEGAPIXELS
# made by orbelin-samples, and starts Xvfb on a free display ($display).
work=""
xvfb=""
app=""
bench_cleanup() {
  [ -n "$app" ] && kill "$app" 2>/dev/null && wait "$app" 2>/dev/null || true
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null || true
  [ -z "$work" ] || rm -rf "$work"
}
bench_setup() {
  local name="$1" folder="$2" count="$3" megapixels="$4" n
  work="$(mktemp -d)"
  trap bench_cleanup EXIT
  PHOTOS="$folder"
  if [ -z "$PHOTOS" ]; then
    PHOTOS="$work/photos"
    build/bin/orbelin-samples --out "$PHOTOS" --count "$count" --megapixels "$megapixels" --seed 7 >/dev/null 2>&1
  fi
  display=""
  for n in $(seq 90 140); do
    if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then
      display=":$n"
      break
    fi
  done
  [ -n "$display" ] || { echo "$name: no free display number" >&2; exit 1; }
  Xvfb "$display" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done
}
# Clicks and keys through XTest (libXtst), as a user's would arrive:
#   xtest click X Y | xtest key KEYSYM
xtest() {
  [ -e "$work/xtest.py" ] || cat >"$work/xtest.py" <<'PY'
import ctypes, sys
x11 = ctypes.CDLL("libX11.so.6")
xt = ctypes.CDLL("libXtst.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
d = ctypes.c_void_p(x11.XOpenDisplay(None))
if sys.argv[1] == "click":
    xt.XTestFakeMotionEvent(d, -1, int(sys.argv[2]), int(sys.argv[3]), 0)
    xt.XTestFakeButtonEvent(d, 1, 1, 0)
    xt.XTestFakeButtonEvent(d, 1, 0, 0)
else:
    code = x11.XKeysymToKeycode(d, x11.XStringToKeysym(sys.argv[2].encode()))
    xt.XTestFakeKeyEvent(d, code, 1, 0)
    xt.XTestFakeKeyEvent(d, code, 0, 0)
x11.XFlush(d)
PY
  python3 "$work/xtest.py" "$@"
}
# The effects in the order of their buttons on the Effects tab, and the
# buttons' heights in the control window's default layout (x = 60); the tab
# itself is at (180, 13).
effect_names=(logo pages sheet top close side spiral space wall folding books wheel)
effect_ys=(84 137 176 215 254 293 332 371 410 449 488 527)
# The app's resident memory in MB.
rss_mb() { awk '/^VmRSS:/ { printf "%.0f", $2 / 1024 }' "/proc/$app/status" 2>/dev/null; }
