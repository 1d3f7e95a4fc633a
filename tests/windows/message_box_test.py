#!/usr/bin/env python3
"""A missing stupid.it under Wine on Xvfb: the message box "zhomba" with
".music not found." and the error icon appears, the text also goes to standard error, and OK
(Enter) ends the program with exit 0. Usage: see wine_show.py."""
import os

from wine_show import Run

t = Run()
t.need_display()
content = t.content(t.path("content"), module=False)
p = t.start(["--mode", "3", "--no-music"], content, name="missing")
box = t.find_window("zhomba", 60)
if t.check(box is not None, "the message box \"zhomba\" appears"):
    x, y, w, h = t.window_geometry(box)
    t.check(w > 100 and h > 60, "it has the size of a box with a text and a button (%dx%d)" % (w, h))
    _, _, rows = t.screen()
    red = sum(1 for yy in range(y, y + h) for xx in range(x, x + w)
              if (rows[yy][xx] >> 16) > 180 and (rows[yy][xx] >> 8 & 0xFF) < 80 and (rows[yy][xx] & 0xFF) < 80)
    t.check(red > 100, "it shows the error icon (%d red pixels)" % red)
    if os.environ.get("TAMBLIN_TEST_SCREENS"):
        t.save_screen(os.path.join(os.environ["TAMBLIN_TEST_SCREENS"], "message-box.png"))
    t.check(t.wait(p, 2) is None, "the program waits for the box")
    t.press(box, "Return")
status = t.wait(p, 30)
t.check(status == 0, "OK ends the program with exit 0 (got %s)" % status)
t.check(t.text("missing.err") == "tamblin: .music not found.\n", "the text on standard error: %r" % t.text("missing.err"))
t.check(not t.window_exists("[quorvex] - tamblin"), "no show window")
t.finish()
