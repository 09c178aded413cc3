#!/usr/bin/env python3
"""How long Esc and closing the control window take to act, as a user meets it.

  latency.py BIN FOLDER EFFECT [SECONDS...]

For each SECONDS (default 4 8 12 16), starts BIN --folder FOLDER --effect EFFECT,
waits that long, presses Esc (through the X server, as a keyboard would) and
times until the effect window is gone; then asks the control window to close
(as a window manager does) and times until the process has ended. Prints one
line per run and the largest of each. Run under Xvfb; LD_PRELOAD and the like
pass through the environment.
"""
import subprocess
import sys
import time

from Xlib import X, display, protocol
from Xlib.ext import xtest


def windows_named(d, name, prefix=False):
    found = []
    def walk(w):
        try:
            title = w.get_wm_name() or ""
            if (title.startswith(name) if prefix else title == name) and w.get_attributes().map_state == X.IsViewable:
                found.append(w)
            for c in w.query_tree().children:
                walk(c)
        except Exception:
            pass
    walk(d.screen().root)
    return found


def wait_until(predicate, limit):
    start = time.monotonic()
    while not predicate():
        if time.monotonic() - start > limit:
            return None
        time.sleep(0.005)
    return time.monotonic() - start


def main():
    binary, folder, effect = sys.argv[1:4]
    delays = [float(s) for s in sys.argv[4:]] or [4, 8, 12, 16]
    d = display.Display()
    esc_worst = close_worst = 0.0
    for delay in delays:
        app = subprocess.Popen([binary, "--folder", folder, "--effect", effect],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(delay)
        effect_windows = lambda: windows_named(d, "Form%d" % {"spiral": 5, "top": 6, "wall": 9, "close": 10}[effect])
        wait_until(effect_windows, 30)
        keycode = d.keysym_to_keycode(0xff1b)  # Escape
        xtest.fake_input(d, X.KeyPress, keycode)
        xtest.fake_input(d, X.KeyRelease, keycode)
        d.sync()
        esc = wait_until(lambda: not effect_windows(), 120)
        control = windows_named(d, "Orbelin", prefix=True)
        start = time.monotonic()
        for w in control:
            wm_protocols = d.intern_atom("WM_PROTOCOLS")
            delete = d.intern_atom("WM_DELETE_WINDOW")
            w.send_event(protocol.event.ClientMessage(window=w, client_type=wm_protocols,
                                                      data=(32, [delete, X.CurrentTime, 0, 0, 0])))
        d.sync()
        try:
            app.wait(timeout=120)
            close = time.monotonic() - start
        except subprocess.TimeoutExpired:
            app.kill()
            close = None
        print(f"Esc at {delay:4.1f} s: effect gone after {esc if esc is not None else float('inf'):6.2f} s; "
              f"control window closed: process ended after {close if close is not None else float('inf'):6.2f} s",
              flush=True)
        esc_worst = max(esc_worst, esc if esc is not None else float("inf"))
        close_worst = max(close_worst, close if close is not None else float("inf"))
    print(f"worst: Esc {esc_worst:.2f} s, exit after closing {close_worst:.2f} s")


if __name__ == "__main__":
    main()
