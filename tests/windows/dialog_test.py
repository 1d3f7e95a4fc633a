#!/usr/bin/env python3
"""The setup dialog under Wine on Xvfb: it appears with its controls;
Escape ends the program with exit 0 before anything of the show is
unpacked or played; Enter starts the show in the default mode (400x300x32
full screen, music on: silent where Wine has no sound device), which a key
ends with exit 0; the keyboard goes through the controls in the template's
order (Tab from button to button, the arrow keys on to the radio buttons,
which they check), so that three Tabs, three Downs and Enter start the
show in a 400x300 window. Usage: see wine_show.py."""
import os

from wine_show import Run

t = Run()
t.need_display()
content = t.content(t.path("content"))
screens = os.environ.get("TAMBLIN_TEST_SCREENS")


def open_dialog(name):
    tmp = t.path("tmp-" + name)
    os.makedirs(tmp)
    trace = t.path(name + ".tsv")
    p = t.start(["--trace", t.windows_path(trace)], content, {"TMPDIR": tmp}, name=name)
    window = t.find_window("choose", 60)
    t.check(window is not None, "the dialog \"choose\" appears")
    return p, window, tmp, trace


print("-- Escape")
p, window, tmp, trace = open_dialog("escape")
if window:
    x, y, w, h = t.window_geometry(window)
    # 347 by 202 dialog units of an 8-point font: well over 400 by 250 pixels.
    t.check(w > 400 and h > 250, "the dialog has its size (%dx%d)" % (w, h))
    # The buttons, radio buttons, check box and field draw text and frames:
    # a fair share of the dialog is not its plain face colour.
    marked = t.wait_drawn(window, w * h // 50)
    t.check(marked >= w * h // 50, "the dialog shows its controls (%d pixels marked)" % marked)
    if screens:
        t.save_screen(os.path.join(screens, "dialog.png"))
    t.press(window, "Escape")
status = t.wait(p, 30)
t.check(status == 0, "Escape ends the program with exit 0 (got %s)" % status)
t.check(t.frames(trace) == [], "no frame was shown")
t.check(not t.window_exists("[quorvex] - tamblin"), "no show window")
t.check(t.temporary_files(tmp) == [], "nothing unpacked: %s" % t.temporary_files(tmp))



def show_from_dialog(name, keys, size, scale):
    """Keys in the dialog start the show in a window of that size, the
    picture scale times enlarged in its middle; a key ends it."""
    p, window, tmp, trace = open_dialog(name)
    if window:
        x, y, w, h = t.window_geometry(window)
        t.wait_drawn(window, w * h // 50)
        t.press(window, keys)
        show = t.find_window("[quorvex] - tamblin", 60)
        if t.check(show is not None, "the show starts"):
            t.check(t.wait_for_frames(trace, 20, 60), "the show runs (20 frames)")
            x, y, w, h = t.window_geometry(show)
            t.check((w, h) == size, "in a window of %dx%d (%dx%d at %d,%d)" % (size + (w, h, x, y)))
            lit = t.lit_in(x + (w - 400 * scale) // 2, y + (h - 300 * scale) // 2, 400 * scale, 300 * scale)
            t.check(lit > 0.5, "the picture fills its middle (%.0f%% lit)" % (lit * 100))
            if screens:
                t.save_screen(os.path.join(screens, "dialog-%s.png" % name))
            t.press(show, "space")
    status = t.wait(p, 30)
    t.check(status == 0, "a key ends the show with exit 0 (got %s)" % status)
    t.check_pacing(trace)
    t.check(t.temporary_files(tmp) == [], "no temporary file left behind: %s" % t.temporary_files(tmp))


print("-- Enter: the default, full screen (no window manager: the whole screen), the picture twice its size")
show_from_dialog("enter", "Return", (1024, 768), 2)
print("-- Tab, Tab, Tab, Down, Down, Down, Enter: 400x300 windowed")
show_from_dialog("keys", "Tab Tab Tab Down Down Down Return", (400, 300), 1)
t.finish()
