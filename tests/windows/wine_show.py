"""What the Windows program's tests share: tamblin.exe run under Wine
(through the build's emulator, win32/wine-run.sh) on the session's Xvfb
(win32/wine-session.sh --display), with the show's content made by the
native build's make-content, and a way to look at the screen and the
trace.

A test script is called as
    SCRIPT.py TAMBLIN.exe NATIVE-BUILD EMULATOR [EMULATOR-ARG...]
and exits 0 when every check held, 1 when one failed, and 0 with a
"skipped:" line when something it needs is missing."""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import zlib


class Run:
    def __init__(self):
        if len(sys.argv) < 4:
            sys.exit(__doc__)
        self.exe, self.native, self.emulator = sys.argv[1], sys.argv[2], sys.argv[3:]
        self.failures = 0
        self.dir = tempfile.mkdtemp(prefix="tamblin-windows-test-")
        self.processes = []

    def skip(self, reason):
        print("skipped:", reason)
        self.finish()

    def need_display(self):
        if not os.environ.get("DISPLAY") or not os.environ.get("XVFB_FBDIR"):
            self.skip("no Xvfb of the session's (win32/wine-session.sh --display)")

    def check(self, ok, what):
        print(("ok: " if ok else "FAILED: ") + what)
        if not ok:
            self.failures += 1
        return ok

    def finish(self):
        for p in self.processes:
            if p.poll() is None:
                p.kill()
                p.wait()
        shutil.rmtree(self.dir, ignore_errors=True)
        sys.exit(1 if self.failures else 0)

    # ---- files
    def path(self, *parts):
        return os.path.join(self.dir, *parts)

    @staticmethod
    def windows_path(path):
        """The same file as Wine's programs name it (drive Z: is /)."""
        return "Z:" + path.replace("/", "\\")

    def content(self, folder, module=True):
        """folder with the show's two files (without stupid.it when module is false)."""
        make = os.path.join(self.native, "make-content")
        if not os.access(make, os.X_OK):
            self.skip(make + " is missing: build the native build's make-content first")
        os.makedirs(folder, exist_ok=True)
        subprocess.run([make, folder], check=True, stdout=subprocess.DEVNULL)
        if not module:
            os.remove(os.path.join(folder, "stupid.it"))
        return folder

    # ---- the program
    def start(self, args, cwd, env=None, name="run", as_from_explorer=False):
        """tamblin.exe args, its output in NAME.out and NAME.err; a Popen.
        as_from_explorer: through Wine's start, so that it inherits no
        standard handles at all, as when started from Explorer."""
        environment = dict(os.environ, **(env or {}))
        out = open(self.path(name + ".out"), "wb")
        err = open(self.path(name + ".err"), "wb")
        launcher = ["start", "/wait", "/unix"] if as_from_explorer else []
        p = subprocess.Popen(self.emulator + launcher + [self.exe] + args, cwd=cwd, env=environment, stdout=out,
                             stderr=err, stdin=subprocess.DEVNULL)
        p.name = name
        self.processes.append(p)
        return p

    def wait(self, p, seconds):
        """The exit status, or None when it still ran after seconds."""
        try:
            return p.wait(timeout=seconds)
        except subprocess.TimeoutExpired:
            return None

    def text(self, name):
        try:
            with open(self.path(name), "rb") as f:
                return f.read().decode("utf-8", "replace").replace("\r\n", "\n")
        except OSError:
            return ""

    # ---- the screen
    @staticmethod
    def title_pattern(title):
        return "^" + "".join(c if c.isalnum() or c == " " else "\\" + c for c in title) + "$"

    def find_window(self, title, seconds=30):
        """The X window of that exact title, or None when none came. (A
        search that meets a window going away fails: it is tried again.)"""
        deadline = time.time() + seconds
        while True:
            r = subprocess.run(["xdotool", "search", "--name", self.title_pattern(title)], capture_output=True,
                               text=True, timeout=10)
            ids = r.stdout.split()
            if ids:
                return ids[0]
            if time.time() > deadline:
                return None
            time.sleep(0.2)

    def window_exists(self, title):
        r = subprocess.run(["xdotool", "search", "--name", self.title_pattern(title)], capture_output=True,
                           text=True, timeout=10)
        return bool(r.stdout.split())

    def press(self, window, keys):
        """With no window manager, focus first, then the keys (space apart)."""
        subprocess.run(["xdotool", "windowfocus", "--sync", window], timeout=10, capture_output=True)
        subprocess.run(["xdotool", "key", "--delay", "100"] + keys.split(), timeout=30, capture_output=True)

    def window_geometry(self, window):
        r = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window], capture_output=True, text=True,
                           timeout=10)
        g = dict(line.split("=", 1) for line in r.stdout.split() if "=" in line)
        return int(g.get("X", 0)), int(g.get("Y", 0)), int(g.get("WIDTH", 0)), int(g.get("HEIGHT", 0))

    def screen(self):
        """(width, height, rows of 0xRRGGBB) of the whole Xvfb screen."""
        with open(os.path.join(os.environ["XVFB_FBDIR"], "Xvfb_screen0"), "rb") as f:
            data = f.read()
        header_size, = struct.unpack(">I", data[0:4])
        width, height = struct.unpack(">II", data[16:24])
        byte_order, = struct.unpack(">I", data[28:32])
        bits, line = struct.unpack(">II", data[44:52])
        colours, = struct.unpack(">I", data[76:80])
        start = header_size + colours * 12
        if bits != 32:
            raise RuntimeError("Xvfb screen is not 32 bits a pixel")
        rows = []
        for y in range(height):
            row = data[start + y * line:start + y * line + width * 4]
            fmt = "<%dI" % width if byte_order == 0 else ">%dI" % width
            rows.append([v & 0xFFFFFF for v in struct.unpack(fmt, row)])
        return width, height, rows

    def save_screen(self, path):
        """The screen as a PNG, for a person to look at."""
        width, height, rows = self.screen()
        raw = b"".join(b"\0" + b"".join(struct.pack(">I", v)[1:] for v in row) for row in rows)

        def chunk(kind, data):
            return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

        with open(path, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
                    chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))

    def marks_in(self, x, y, w, h):
        """The pixels of that part of the screen that differ from the colour
        at its bottom left corner (a window's face): its text and frames."""
        _, _, rows = self.screen()
        face = rows[y + h - 3][x + 3]
        return sum(rows[yy][xx] != face for yy in range(y, y + h) for xx in range(x, x + w))

    def wait_drawn(self, window, least, seconds=30):
        """Waits until the window shows at least that many marks: a window
        is mapped before it is drawn, and takes keys only once it is up.
        The marks last counted."""
        deadline = time.time() + seconds
        while True:
            x, y, w, h = self.window_geometry(window)
            marks = self.marks_in(x, y, w, h) if w > 6 and h > 6 else 0
            if marks >= least or time.time() > deadline:
                return marks
            time.sleep(0.2)

    def lit_in(self, x, y, w, h):
        """The share of pixels that are not black in that part of the screen."""
        sw, sh, rows = self.screen()
        lit = total = 0
        for yy in range(max(0, y), min(sh, y + h)):
            row = rows[yy]
            for xx in range(max(0, x), min(sw, x + w)):
                total += 1
                lit += row[xx] != 0
        return lit / total if total else 0.0

    # ---- the trace
    def frames(self, trace):
        """(mark in ms, delta) of every frame line of a --trace file."""
        out = []
        for line in self.text(trace).split("\n"):
            fields = line.split("\t")
            if fields[0] == "frame" and len(fields) > 4:
                out.append((int(fields[2]), int(fields[4])))
        return out

    def wait_for_frames(self, trace, count, seconds):
        deadline = time.time() + seconds
        while time.time() < deadline:
            if len(self.frames(trace)) >= count:
                return True
            time.sleep(0.2)
        return False

    def temporary_files(self, folder):
        """What the program left in its $TMPDIR (Wine keeps folders of its own, wine-*, there too)."""
        return [n for n in os.listdir(folder) if not n.startswith("wine-")]

    def check_pacing(self, trace):
        frames = self.frames(trace)
        gaps = [b[0] - a[0] for a, b in zip(frames, frames[1:])]
        self.check(len(frames) >= 15, "at least 15 frames in the trace (%d)" % len(frames))
        self.check(all(g >= 34 for g in gaps), "no two frame marks closer than 34 ms (closest %s ms)" %
                   (min(gaps) if gaps else "-"))
        self.check(all(d >= 1 for _, d in frames), "no frame with a zero delta")
