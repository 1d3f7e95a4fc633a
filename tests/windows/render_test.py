#!/usr/bin/env python3
"""tamblin.exe without a window, beside the native program: --render null
with --trace and --snapshot gives the native trace byte for byte and the
same picture; a .y4m rendering gives the native video and sound; the
content is found in the program's own folder; an .mp4 goes through
ffmpeg.exe on the PATH (a stand-in here: the frames go down its pipe, its
failure fails the rendering and leaves nothing), and without ffmpeg.exe
fails with a reason; names outside the ANSI code page and paths over 260
characters work; --help, --version and the errors reach the pipes.
Usage: see wine_show.py."""
import glob
import os
import subprocess

from wine_show import Run

t = Run()
native = os.path.join(t.native, "tamblin")
if not os.access(native, os.X_OK):
    t.skip(native + " is missing: build the native program first")
content = t.content(t.path("content"))


def windows(args, cwd=content, exe=None, env=None):
    r = subprocess.run(t.emulator + [exe or t.exe] + args, cwd=cwd, capture_output=True, timeout=600,
                       env=dict(os.environ, **(env or {})))
    return r.returncode, r.stdout.decode("utf-8", "replace"), r.stderr.decode("utf-8", "replace")


def same_files(a, b):
    with open(a, "rb") as fa, open(b, "rb") as fb:
        return fa.read() == fb.read()


print("-- the whole show, traced, with two pictures")
subprocess.run([native, "-C", content, "--render", "null", "--trace", t.path("native.tsv"), "--snapshot",
                "600:" + t.path("native-600.png"), "--snapshot", "1500:" + t.path("native-1500.png")], check=True)
# A name in Greek: outside every ANSI code page that also holds the others.
status, out, err = windows(["--render", "null", "--trace", t.windows_path(t.path("τρίγωνο.tsv")), "--snapshot",
                            "600:" + t.windows_path(t.path("win-600.png")), "--snapshot",
                            "1500:" + t.windows_path(t.path("win-1500.png"))])
t.check(status == 0, "it ends with exit 0 (got %d): %s" % (status, err))
t.check(os.path.exists(t.path("τρίγωνο.tsv")), "the trace has its UTF-8 name")
t.check(os.path.exists(t.path("τρίγωνο.tsv")) and same_files(t.path("τρίγωνο.tsv"), t.path("native.tsv")),
        "the trace is the native one, byte for byte")
for position in ("600", "1500"):
    t.check(os.path.exists(t.path("win-%s.png" % position)) and
            same_files(t.path("win-%s.png" % position), t.path("native-%s.png" % position)),
            "the snapshot at %s is the native one" % position)

print("-- a picture at the end of a path over 260 characters")
deep = t.path(*(["folder-of-forty-characters-for-a-long-path"] * 6))
os.makedirs(deep)
picture = os.path.join(deep, "picture.png")
status, out, err = windows(["--render", "null", "--until", "700", "--snapshot", "600:" + t.windows_path(picture)])
t.check(len(t.windows_path(picture)) > 260, "the path is %d characters long" % len(t.windows_path(picture)))
t.check(status == 0 and os.path.exists(picture) and same_files(picture, t.path("native-600.png")),
        "the picture is there and the native one (exit %d): %s" % (status, err))

print("-- a video as YUV4MPEG2 and WAV, the content beside the program")
apart = t.path("apart")
os.makedirs(apart)
for name in ("stupid.it", "kwelm"):
    os.rename(os.path.join(content, name), os.path.join(apart, name))
exe = os.path.join(apart, "tamblin.exe")
with open(t.exe, "rb") as f, open(exe, "wb") as g:
    g.write(f.read())
subprocess.run([native, "-C", apart, "--render", t.path("native.y4m"), "--until", "96"], check=True)
status, out, err = windows(["--render", "win.y4m", "--until", "96"], cwd=t.dir, exe=exe)
t.check(status == 0, "it ends with exit 0 (got %d): %s" % (status, err))
for name in ("y4m", "wav"):
    t.check(os.path.exists(t.path("win." + name)) and same_files(t.path("win." + name), t.path("native." + name)),
            "the .%s is the native one" % name)

print("-- through ffmpeg.exe")
fake = os.path.join(os.path.dirname(os.path.abspath(t.exe)), "tests", "fake-ffmpeg")
windows_temp = os.path.join(os.environ.get("TAMBLIN_WINEPREFIX", "/nonexistent"), "drive_c", "users", "*", "Temp",
                            "tamblin-render.*")
for wanted, expected_status in ((0, 0), (3, 1)):
    log = t.path("ffmpeg-%d.log" % wanted)
    video = t.path("out-%d.mp4" % wanted)
    status, out, err = windows(["-C", apart, "--render", t.windows_path(video), "--until", "64"],
                               env={"WINEPATH": t.windows_path(fake), "FAKE_FFMPEG_STATUS": str(wanted),
                                    "FAKE_FFMPEG_LOG": t.windows_path(log)})
    counts = [int(n) for n in t.text(os.path.basename(log)).split()]
    if wanted == 0:
        t.check(status == 0, "exit 0 (got %d): %s" % (status, err))
        t.check(len(counts) == 2 and counts[0] > 0 and counts[0] % (400 * 300 * 4) == 0 and counts[1] == 0,
                "the encoder took whole frames down its pipe, then the muxer ran: %s" % counts)
        t.check(os.path.exists(video), "the video has its name")
    else:
        t.check(status == 1, "a failing ffmpeg.exe: exit 1 (got %d)" % status)
        t.check("ffmpeg failed with status 3" in err, "the reason: %r" % err)
        t.check(not os.path.exists(video), "no video file")
    t.check([n for n in os.listdir(t.dir) if n.startswith(os.path.basename(video) + ".")] == [],
            "no temporary file beside it")
    t.check(glob.glob(windows_temp) == [], "no work folder left: %s" % glob.glob(windows_temp))

print("-- no ffmpeg.exe")
status, out, err = windows(["-C", apart, "--render", t.windows_path(t.path("out.mp4")), "--until", "64"],
                           env={"WINEPATH": ""})
t.check(status == 1, "exit 1 (got %d)" % status)
t.check("ffmpeg.exe" in err and "PATH" in err, "the reason names ffmpeg.exe and the PATH: %r" % err)
t.check(not os.path.exists(t.path("out.mp4")), "no video file")
t.check([n for n in os.listdir(t.dir) if n.startswith("out.mp4")] == [], "no temporary file beside it")

print("-- the text on the pipes")
status, out, err = windows(["--help"])
t.check(status == 0 and out.startswith("usage: tamblin") and err == "", "--help on standard output")
status, out, err = windows(["--version"])
t.check(status == 0 and out.replace("\r\n", "\n") == "tamblin 1.0\n", "--version on standard output: %r" % out)
status, out, err = windows(["--mode", "9"])
t.check(status == 2 and err.startswith("tamblin: --mode needs a number from 1 to 5") and out == "",
        "a bad option: exit 2 with the reason on standard error (got %d: %r)" % (status, err[:60]))
t.finish()
