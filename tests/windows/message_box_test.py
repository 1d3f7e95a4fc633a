#!/usr/bin/env python3
"""Message boxes under Wine on Xvfb. A missing stupid.it: the box "zhomba"
with ".music not found." and the error icon appears, the text also goes to
standard error, and OK (Enter) ends the program with exit 0. Started as
from Explorer, without standard handles: --version and the errors of the
command line come in a box "tamblin" instead, and no temporary file of
that stays. Usage: see wine_show.py."""
import glob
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
    t.wait_drawn(box, 200)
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

# The text is caught in files of Windows' folder for temporary files.
temp_files = os.path.join(os.environ.get("TAMBLIN_WINEPREFIX", "/nonexistent"), "drive_c", "users", "*", "Temp",
                          "tbl*.tmp")
for args, expected_status in ((["--version"], 0), (["--mode", "9"], 2)):
    print("-- without standard handles:", " ".join(args))
    p = t.start(args, content, name="boxed", as_from_explorer=True)
    box = t.find_window("tamblin", 60)
    if t.check(box is not None, "a box \"tamblin\" shows the text"):
        t.wait_drawn(box, 100)
        t.check(t.wait(p, 2) is None, "the program waits for the box")
        t.press(box, "Return")
    status = t.wait(p, 30)
    t.check(status == expected_status, "exit %d (got %s)" % (expected_status, status))
    t.check(glob.glob(temp_files) == [], "no temporary file left: %s" % glob.glob(temp_files))
t.finish()
