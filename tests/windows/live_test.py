#!/usr/bin/env python3
"""The live show in a window (--mode 3) under Wine on Xvfb, without music,
with the sound on SDL's dummy device, and on the default output (WASAPI,
which finds no device on a machine without a sound card: the show then
plays silently, saying so once): the window "[quorvex] - tamblin" comes with
a picture that is not black, the frames keep the timer's pace (no two marks
closer than 34 ms, no zero delta), and a key ends the program with exit 0
and nothing left behind. Usage: see wine_show.py."""
import os

from wine_show import Run

t = Run()
t.need_display()
content = t.content(t.path("content"))
cases = [
    ("without music", ["--no-music"], {}),
    ("with sound on the dummy device", [], {"SDL_AUDIODRIVER": "dummy"}),
    ("with sound on the default output", [], {}),
]
for number, (name, extra, env) in enumerate(cases):
    print("--", name)
    tmp = t.path("tmp-%d" % number)
    os.makedirs(tmp)
    trace = t.path("trace-%d.tsv" % number)
    p = t.start(["--mode", "3", "--trace", t.windows_path(trace)] + extra, content,
                dict(env, TMPDIR=tmp), name="live")
    window = t.find_window("[quorvex] - tamblin", 60)
    if not t.check(window is not None, "the window comes"):
        print(t.text("live.err"))
        continue
    t.check(t.wait_for_frames(trace, 30, 60), "the show runs (30 frames)")
    x, y, w, h = t.window_geometry(window)
    lit = t.lit_in(x, y, w, h)
    t.check(w >= 400 and h >= 300, "the window is at least 400x300 (%dx%d)" % (w, h))
    t.check(lit > 0.5, "the picture in the window is not black (%.0f%% lit)" % (lit * 100))
    if os.environ.get("TAMBLIN_TEST_SCREENS"):
        t.save_screen(os.path.join(os.environ["TAMBLIN_TEST_SCREENS"], "live-%d.png" % number))
    t.press(window, "space")
    status = t.wait(p, 30)
    t.check(status == 0, "a key ends it with exit 0 (got %s)" % status)
    # (Wine's own sound drivers may say things of their own there.)
    said = [line for line in t.text("live.err").split("\n") if line.startswith("tamblin")]
    if env or extra:
        t.check(said == [], "nothing on standard error: %r" % said)
    else:
        t.check(said == [] or (len(said) == 1 and said[0].endswith("the music plays silently")),
                "at most the notice of a silent show: %r" % said)
    t.check(not t.window_exists("[quorvex] - tamblin"), "the window is gone")
    left = t.temporary_files(tmp)
    t.check(left == [], "no temporary file left behind: %s" % left)
    t.check_pacing(trace)
t.finish()
