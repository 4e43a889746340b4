#!/usr/bin/env python3
"""The window host under Xvfb: real key events from xdotool, the window's pixels from the X
server, compared with the headless snapshots of the same keys.

Usage: window_test.py DRAVENOK XWIN [unittest arguments]. XWIN is the helper that reads a
window's pixels, sends it the close request and maps keys. Each test starts an Xvfb of its
own on a free display and stops it. Exits 77 (skipped) where Xvfb or xdotool is missing.
"""
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from pngfile import read_palette_png  # noqa: E402

BINARY = os.path.abspath(sys.argv[1]) if len(sys.argv) > 2 else ""
XWIN = os.path.abspath(sys.argv[2]) if len(sys.argv) > 2 else ""
GIFFRAMES = os.path.join(os.path.dirname(XWIN), "gifframes")  # built beside xwin
SHOW_COLOURS = os.path.join(os.path.dirname(BINARY), "show_colours")  # built beside the program
HERE = os.path.dirname(os.path.abspath(__file__))
TIMEOUT = 20  # seconds for a picture to appear; the sanitizer build is slow


class Image:
    """RGB pixels, 3 bytes each, row by row."""

    def __init__(self, width, height, rgb):
        self.width, self.height, self.rgb = width, height, rgb

    def row(self, y):
        return self.rgb[y * self.width * 3:(y + 1) * self.width * 3]

    def scaled(self, factor, width, height):
        """This image enlarged by a whole factor, centred on black in width x height."""
        left, top = (width - self.width * factor) // 2, (height - self.height * factor) // 2
        black = bytes(width * 3)
        rows = [black] * top
        for y in range(self.height):
            src = self.row(y)
            wide = b"".join(src[i:i + 3] * factor for i in range(0, len(src), 3))
            line = black[:left * 3] + wide + black[:(width - left - self.width * factor) * 3]
            rows += [line] * factor
        rows += [black] * (height - len(rows))
        return Image(width, height, b"".join(rows))

    def save(self, path):
        with open(path, "wb") as f:
            f.write(b"P6\n%d %d\n255\n" % (self.width, self.height) + self.rgb)


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    _, size, _, rgb = data.split(b"\n", 3)
    width, height = map(int, size.split())
    return Image(width, height, rgb)


def read_png(path):
    """A palette PNG as the program writes them: the image and the pHYs chunk (or None)."""
    width, height, palette, rows, phys = read_palette_png(path)
    return Image(width, height, b"".join(palette[v] for row in rows for v in row)), phys


class Snapshots:
    """The numbered snapshots of a headless run, read when asked for."""

    def __init__(self, directory):
        self.paths = [os.path.join(directory, n) for n in sorted(os.listdir(directory)) if n.endswith(".png")]

    def __len__(self):
        return len(self.paths)

    def __getitem__(self, index):
        if isinstance(index, slice):
            return [read_png(p)[0] for p in self.paths[index]]
        return read_png(self.paths[index])[0]


def missing_tools():
    return [t for t in ("Xvfb", "xdotool") if not shutil.which(t)]


class Display:
    """An Xvfb of the test's own, on the first free display number it finds itself."""

    def __init__(self, size="1600x1200", resets=False, auth=None):
        read, write = os.pipe()
        # No reset when the last client leaves, unless asked: the program connects, leaves and
        # connects again. `auth`: an authority file whose cookies the server takes.
        self.server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", size + "x24", "-nolisten", "tcp"]
            + ([] if resets else ["-noreset"]) + (["-auth", auth] if auth else []),
            pass_fds=[write], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as f:
            number = f.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not start")
        self.name = ":" + number

    def stop(self):
        self.server.terminate()
        self.server.wait()


class Relay:
    """An X display over TCP (DISPLAY=127.0.0.1:N) that passes its first `answered` connections
    on to `display` and takes every later one without a word: a server that answers at first
    and then stops."""

    def __init__(self, display, answered):
        self.listener = socket.socket()
        for number in range(100, 200):
            try:
                self.listener.bind(("127.0.0.1", 6000 + number))
                break
            except OSError:
                continue
        self.listener.listen(8)
        self.name = f"127.0.0.1:{number}"
        self.path, self.answered, self.clients, self.held = f"/tmp/.X11-unix/X{display.name[1:]}", answered, 0, []
        threading.Thread(target=self.serve, daemon=True).start()

    def serve(self):
        while True:
            try:
                client, _ = self.listener.accept()
            except OSError:
                return
            self.held.append(client)
            self.clients += 1
            if self.clients <= self.answered:
                server = socket.socket(socket.AF_UNIX)
                server.connect(self.path)
                self.held.append(server)
                for a, b in ((client, server), (server, client)):
                    threading.Thread(target=self.pump, args=(a, b), daemon=True).start()

    @staticmethod
    def pump(source, sink):
        try:
            while data := source.recv(65536):
                sink.sendall(data)
        except OSError:
            pass

    def close(self):
        self.listener.close()
        for s in self.held:
            s.close()


class WindowTest(unittest.TestCase):
    def setUp(self):
        self.display = Display()
        self.addCleanup(self.display.stop)
        self.dir = tempfile.mkdtemp(prefix="dravenok-window-")
        self.addCleanup(shutil.rmtree, self.dir, True)
        # A home of the test's own, so that no screenshot lands in the user's pictures.
        self.env = dict(os.environ, DISPLAY=self.display.name, HOME=self.dir,
                        LSAN_OPTIONS="print_suppressions=0:suppressions=" + os.path.join(HERE, "lsan.supp"))
        for name in ("DRAVENOK_HOST", "DRAVENOK_SCALE", "DRAVENOK_ADAPTER", "DRAVENOK_SNAPSHOTS", "WAYLAND_DISPLAY",
                     "DRAVENOK_SCREENSHOTS", "XDG_PICTURES_DIR", "XDG_CONFIG_HOME"):
            self.env.pop(name, None)
        self.program = None

    def tearDown(self):
        if self.program:
            if self.program.poll() is None:
                self.program.kill()
            self.program.communicate()

    # The program and its reference.

    def start(self, title="^dravenok( |$)", **settings):
        """Starts the program in a window and waits until it is on the screen with this title."""
        self.tearDown()  # a program left running by a failed part of the test
        env = dict(self.env, DRAVENOK_HOST="window", DRAVENOK_TRACE=os.path.join(self.dir, "trace"), **settings)
        self.program = subprocess.Popen([BINARY], cwd=self.dir, env=env, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE)
        found = self.xdotool("search", "--sync", "--onlyvisible", "--name", title, timeout=TIMEOUT)
        self.window = found.split()[0]
        self.xdotool("windowfocus", "--sync", self.window)

    def finish(self):
        """The program's exit status, once it has ended by itself."""
        try:
            self.program.wait(TIMEOUT)
        except subprocess.TimeoutExpired:
            self.fail("the program did not end")
        _, err = self.program.communicate()
        self.err = err.decode(errors="replace")
        self.assertNotIn(b"Sanitizer", err)
        if self.program.returncode != 0:
            print(f"the program ended with {self.program.returncode}: {err.decode(errors='replace')}")
        return self.program.returncode

    def messages(self):
        """The program's own lines on standard error (the sanitizers may add their notes)."""
        return [line for line in self.err.splitlines() if line.startswith("dravenok")]

    def headless(self, keys, **settings):
        """The snapshots of the headless program after these keys, in order."""
        shots = os.path.join(self.dir, "headless")
        shutil.rmtree(shots, True)
        env = dict(self.env, DRAVENOK_HOST="headless", DRAVENOK_SNAPSHOTS=shots, **settings)
        subprocess.run([BINARY], cwd=self.dir, env=env, input=keys, capture_output=True, timeout=60)
        return Snapshots(shots)

    def getch_values(self):
        with open(os.path.join(self.dir, "trace")) as f:
            return [int(line.split(" -> ")[1]) for line in f if line.startswith("getch ")]

    def wait_for_keys(self, count):
        """Until the program has read `count` keys and shown what followed the last of them (the
        trace is written out when it waits again)."""
        deadline = time.monotonic() + TIMEOUT
        while len(self.getch_values()) < count:
            self.assertLess(time.monotonic(), deadline, f"the program has read {len(self.getch_values())} keys")
            time.sleep(0.02)

    # The X server.

    def use_screen(self, size, work_area=None):
        """A display of this size instead, its usable area (_NET_WORKAREA, as a desktop with a
        panel sets it: x, y, width, height) smaller where given."""
        self.display.stop()
        self.display = Display(size)
        self.addCleanup(self.display.stop)
        self.env["DISPLAY"] = self.display.name
        if work_area:
            subprocess.run(["xprop", "-root", "-f", "_NET_WORKAREA", "32c", "-set", "_NET_WORKAREA",
                            ",".join(map(str, work_area))], env=self.env, check=True, timeout=10)

    def xdotool(self, *args, timeout=10):
        done = subprocess.run(["xdotool", *args], env=self.env, capture_output=True, text=True, timeout=timeout)
        self.assertEqual(done.returncode, 0, f"xdotool {' '.join(args)}: {done.stderr}")
        return done.stdout

    def keys(self, *names):
        self.xdotool("key", *names)

    def geometry(self):
        """The window's place on the screen and its size: x, y, width, height."""
        found = self.xdotool("getwindowgeometry", self.window)
        place = re.search(r"Position: (-?\d+),(-?\d+)", found).groups()
        return tuple(map(int, place + re.search(r"Geometry: (\d+)x(\d+)", found).groups()))

    def grab(self):
        path = os.path.join(self.dir, "grab.ppm")
        if subprocess.run([XWIN, "grab", self.window, path], env=self.env, timeout=10).returncode:
            ended = self.program.poll()
            self.fail(f"the window is gone; the program {'runs' if ended is None else f'ended with {ended}'}")
        return read_ppm(path)

    def wait_for(self, what, matches):
        """Grabs the window until `matches(image)` is empty; otherwise fails with its last word,
        keeping the last picture beside the test's other files."""
        deadline = time.monotonic() + TIMEOUT
        while True:
            image = self.grab()
            problem = matches(image)
            if not problem:
                return image
            if time.monotonic() > deadline:
                kept = os.path.join(tempfile.gettempdir(), f"dravenok-window-{self.id().split('.')[-1]}.ppm")
                image.save(kept)
                self.fail(f"{what}: {problem} (the window's picture is in {kept})")
            time.sleep(0.05)

    def wait_for_scaled(self, what, expected):
        """The window shows `expected` enlarged by the largest whole factor it fits."""

        def matches(image):
            factor = min(image.width // expected.width, image.height // expected.height)
            want = expected.scaled(factor, image.width, image.height)
            if image.rgb == want.rgb:
                return None
            rows = [y for y in range(image.height) if image.row(y) != want.row(y)]
            return f"{len(rows)} rows from row {rows[0]} differ from the picture enlarged {factor} times"

        return self.wait_for(what, matches)


class Pictures(WindowTest):
    """Pixel for pixel what the headless host would have snapshotted, at whole factors."""

    def test_key_stream(self):
        stream = [("Return", b"\r"), ("z", b"z"), ("w", b"w"), ("v", b"v")]
        expected = self.headless(b"".join(k for _, k in stream) + b"\x1b")
        self.assertEqual(len(expected), len(stream) + 1)
        self.start(DRAVENOK_SCALE="integer")
        self.wait_for_scaled("the help screen", expected[0])
        for (name, _), picture in zip(stream, expected[1:]):
            self.keys(name)
            self.wait_for_scaled(f"after {name}", picture)
        self.keys("Escape")
        self.assertEqual(self.finish(), 0)

    def test_held_key_shows_the_last_picture(self):
        # 200 key presses as fast as xdotool sends them: what stays on the screen is the
        # picture after the last of them.
        moves = ["z", "x", "y", "w", "s", "h", "n", "q", "a", "v"] * 20
        expected = self.headless(b"\r" + "".join(moves).encode() + b"\x1b")
        self.start(DRAVENOK_SCALE="integer")
        self.keys("Return")
        self.wait_for_scaled("the picture", expected[1])
        self.keys("--delay", "0", *moves)
        self.wait_for_scaled("after 200 keys", expected[-1])
        self.keys("Escape")
        self.assertEqual(self.finish(), 0)


class Scaling(WindowTest):
    """The 4:3 area of the monitor: whole columns, rows of one height with sharp edges."""

    def check_rows(self, image, screen):
        """`image` shows `screen` filling the window, each column doubled. Every window row is
        one screen row, or a mix of two neighbouring ones, and the edges between rows lie where
        the rows' equal heights put them. Returns what is wrong, or None."""
        if (image.width, image.height) != (screen.width * 2, screen.width * 3 // 2):
            return f"the window is {image.width}x{image.height}"
        # Bands of equal screen rows: the content and the screen row that ends the band.
        bands = []
        for y in range(screen.height):
            row = b"".join(screen.row(y)[i:i + 3] * 2 for i in range(0, screen.width * 3, 3))
            if bands and bands[-1][0] == row:
                bands[-1][1] = y
            else:
                bands.append([row, y])
        height = image.height / screen.height
        band, mixed = 0, False
        for y in range(image.height):
            line = image.row(y)
            if line == bands[band][0]:
                mixed = False
                continue
            if band + 1 == len(bands):
                return f"row {y} is not the last screen rows"
            a, b = bands[band][0], bands[band + 1][0]
            if line == b:
                edge = y
            elif mixed or any(not min(p, q) <= v <= max(p, q) for v, p, q in zip(line, a, b)):
                return f"row {y} is neither screen row {bands[band][1]} nor {bands[band][1] + 1} nor a mix of both"
            else:
                # How much of the lower row is in the mix tells where the edge lies.
                i = next(i for i in range(len(a)) if a[i] != b[i])
                edge = y + 1 - (line[i] - a[i]) / (b[i] - a[i])
            want = (bands[band][1] + 1) * height
            if abs(edge - want) > 0.25:
                return f"the edge below screen row {bands[band][1]} is at {edge:.2f}, not {want:.2f}"
            band, mixed = band + 1, line != b
        return None if band == len(bands) - 1 else f"the window ends at screen row {bands[band][1]}"

    def test_text_and_ega_screens_keep_the_monitor_proportions(self):
        for adapter in ("vga", "ega"):
            with self.subTest(adapter=adapter):
                expected = self.headless(b"\rz\x1b", DRAVENOK_ADAPTER=adapter)
                self.start(DRAVENOK_ADAPTER=adapter)
                for key, picture in zip([None, "Return", "z"], expected):
                    if key:
                        self.keys(key)
                    self.wait_for(f"{adapter} after {key}", lambda image: self.check_rows(image, picture))
                self.keys("Escape")
                self.assertEqual(self.finish(), 0)


# The standard 16-colour palette, written out here rather than taken from the program.
PALETTE = [0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
           0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF]


class Colours(WindowTest):
    """Every one of the 16 colours read back from the X server as the standard palette: on the
    VGA and EGA pictures, and as the text screen's backgrounds and foregrounds (show_colours)."""

    # Each colour's part of the screen in its pixels (x0, y0, x1, y1), by the screen's kind:
    # the picture's stripes of 40 columns; the text screen's blocks of 5 cells, backgrounds in
    # rows 0-11 and full blocks of the foregrounds in rows 12-24.
    PARTS = {
        "vga": [(40 * v, 0, 40 * v + 40, 480) for v in range(16)],
        "ega": [(40 * v, 0, 40 * v + 40, 350) for v in range(16)],
        "text": [(40 * v, 0, 40 * v + 40, 192) for v in range(16)] + [(40 * v, 192, 40 * v + 40, 400) for v in range(16)],
    }

    @staticmethod
    def area(width, height, view_w, view_h, integer):
        """The picture's place in a window: the largest whole factor of the screen, or the 4:3
        area, centred."""
        factor = min(width // view_w, height // view_h)
        if integer and factor >= 1:
            w, h = view_w * factor, view_h * factor
        else:
            across, down = (view_w, view_h) if integer else (4, 3)
            w, h = max(1, min(width, height * across // down)), max(1, min(height, width * down // across))
        return (width - w) // 2, (height - h) // 2, w, h

    def colours_wrong(self, image, kind, integer):
        view_w, view_h = 640, max(part[3] for part in self.PARTS[kind])
        x, y, w, h = self.area(image.width, image.height, view_w, view_h, integer)
        for n, (x0, y0, x1, y1) in enumerate(self.PARTS[kind]):
            want = PALETTE[n % 16]
            # The window's pixels wholly inside the part, less the one at each edge that may mix.
            left, right = x + -(-x0 * w // view_w) + 1, x + x1 * w // view_w - 1
            top, bottom = y + -(-y0 * h // view_h) + 1, y + y1 * h // view_h - 1
            pixel = bytes([want >> 16, want >> 8 & 255, want & 255])
            for row in range(top, bottom):
                line = image.row(row)[left * 3:right * 3]
                if line != pixel * (right - left):
                    i = next(i for i in range(0, right - left, 3) if line[i:i + 3] != pixel)
                    return (f"colour {n % 16} at {left + i // 3},{row} is {line[i:i + 3].hex().upper()}, "
                            f"not {want:06X}")
        return None

    def test_every_colour_on_the_pictures_and_the_text_screen(self):
        # Whole factors, the 4:3 area from the first window, and at 1000x750 with mixed edges.
        for kind, scale, size in [("vga", "integer", None), ("vga", "aspect", (1000, 750)), ("ega", "aspect", None),
                                  ("text", "integer", None), ("text", "aspect", (1000, 750))]:
            with self.subTest(screen=kind, scale=scale, size=size):
                self.tearDown()
                self.program = subprocess.Popen([SHOW_COLOURS, "window", kind, scale], cwd=self.dir, env=self.env,
                                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                found = self.xdotool("search", "--sync", "--onlyvisible", "--name", "^dravenok", timeout=TIMEOUT)
                self.window = found.split()[0]
                if size:
                    self.xdotool("windowsize", "--sync", self.window, *map(str, size))
                self.xdotool("windowfocus", "--sync", self.window)
                image = self.wait_for(f"the colours of {kind}", lambda i: self.colours_wrong(i, kind, scale == "integer"))
                self.assertEqual((image.width, image.height), size or (1280, 960))
                self.keys("Escape")
                self.assertEqual(self.finish(), 0)


class Screens(WindowTest):
    """The window on the screens machines have, without a window manager."""

    # A desktop's panel of 68 pixels at the top of a 1366x768 screen leaves it 1366x700.
    PANEL_AT_THE_TOP = (0, 68, 1366, 700)

    def wait_for_inside(self, area, size, what):
        """Until the window has this size (width, height) inside the usable area."""
        deadline = time.monotonic() + TIMEOUT
        while True:
            x, y, w, h = self.geometry()
            ax, ay, aw, ah = area
            if (w, h) == size and ax <= x and ay <= y and x + w <= ax + aw and y + h <= ay + ah:
                return
            self.assertLess(time.monotonic(), deadline, f"{what}: the window is {w}x{h} at {x},{y}, not {size[0]}x"
                                                        f"{size[1]} inside the usable area {aw}x{ah} at {ax},{ay}")
            time.sleep(0.02)

    @staticmethod
    def whole_screen(screen):
        return (0, 0, *map(int, screen.split("x")))

    def test_the_first_window_fits_the_screen(self):
        # The largest 4:3 size within the usable area less a sixteenth, or a whole multiple of
        # 640x480 where that is at least 4/5 as tall, inside that area.
        for screen, work_area, size in [("1366x768", None, (960, 720)), ("1920x1080", None, (1280, 960)),
                                        ("3840x2160", None, (2560, 1920)),
                                        ("1366x768", self.PANEL_AT_THE_TOP, (876, 657))]:
            with self.subTest(screen=screen, work_area=work_area):
                self.use_screen(screen, work_area)
                self.start()
                self.wait_for_inside(work_area or self.whole_screen(screen), size, "the first window")
                self.keys("Escape")
                self.assertEqual(self.finish(), 0)

    def test_f2_and_full_screen_keep_the_window_inside_the_usable_area(self):
        # Nothing else keeps it there without a window manager. F2 widens the window by the
        # panel (at the largest whole factor that fits), moved left as far as it must; full
        # screen and back leaves it so; F2 again puts it back as it was.
        for screen, work_area, widened in [("1366x768", None, 1344), ("1920x1080", None, 1664),
                                           ("3840x2160", None, 3712), ("1366x768", self.PANEL_AT_THE_TOP, 1260)]:
            with self.subTest(screen=screen, work_area=work_area):
                area = work_area or self.whole_screen(screen)
                self.use_screen(screen, work_area)
                self.start()
                first = self.geometry()
                self.keys("Return", "F2")
                self.wait_for_inside(area, (widened, first[3]), "after F2")
                self.keys("alt+Return", "z", "alt+Return", "z")
                self.wait_for_keys(3)
                self.wait_for_inside(area, (widened, first[3]), "after full screen and back")
                self.keys("F2", "z")
                self.wait_for_keys(4)
                self.assertEqual(self.geometry(), first, "after F2 again")
                self.keys("Escape")
                self.assertEqual(self.finish(), 0)

    def test_full_screen_without_a_window_manager_shows_the_whole_picture(self):
        # Nothing carries the full screen out: the window keeps its size and shows all of it.
        # A key after each Alt+Enter, so that what is looked at was drawn after it.
        expected = self.headless(b"\rzz\x1b")
        self.use_screen("1920x1080")
        self.start()
        self.keys("Return")
        self.wait_for_scaled("the picture", expected[1])
        for toggle in (1, 2):
            self.keys("alt+Return", "z")
            image = self.wait_for_scaled(f"after Alt+Enter {toggle} times and z", expected[1 + toggle])
            self.assertEqual((image.width, image.height), (1280, 960))
        self.keys("Escape")
        self.assertEqual(self.finish(), 0)
        self.assertEqual(self.getch_values(), [13, 122, 122, 27])


class Keys(WindowTest):
    """Keys reach the program as the PC's keyboard read delivered them."""

    def test_two_value_keys_drive_the_picture(self):
        expected = self.headless(b"\r\0\x51\0\x50\x1b")  # Enter, Page Down (81, "Q"), down (80, "P")
        self.start(DRAVENOK_SCALE="integer")
        self.keys("Return")
        self.wait_for_scaled("the picture", expected[1])
        self.keys("Next")
        self.wait_for_scaled("after Page Down: the model moved along z", expected[3])
        self.keys("Down")
        self.wait_for_scaled("after cursor down: the help screen", expected[5])
        self.keys("Escape")
        self.assertEqual(self.finish(), 0)

    def test_values_of_keys(self):
        table = [
            ("Left", [0, 75]), ("ctrl+Left", [0, 115]), ("ctrl+Home", [0, 119]), ("Delete", [0, 83]),
            ("F10", [0, 68]), ("shift+F3", [0, 86]), ("ctrl+F4", [0, 97]), ("alt+F9", [0, 112]),
            ("KP_Up", [0, 72]), ("alt+x", [0, 45]), ("alt+3", [0, 122]), ("ctrl+a", [1]),
            ("shift+a", [65]), ("space", [32]), ("BackSpace", [8]), ("Tab", [9]), ("KP_Enter", [13]),
        ]
        # Keys of their own for two characters beyond ASCII (code page 437: 130, 171).
        subprocess.run([XWIN, "map", "eacute", "onehalf"], env=self.env, check=True, timeout=10)
        self.start()
        self.keys("Return")
        names = [name for name, _ in table]
        # Alt+F9 is the help key; Enter after it draws the picture again.
        self.keys(*names[:names.index("alt+F9") + 1], "Return", *names[names.index("alt+F9") + 1:])
        self.keys("eacute", "onehalf", "Escape")
        self.assertEqual(self.finish(), 0)
        expected = [13]
        for name, values in table:
            expected += values + ([13] if name == "alt+F9" else [])
        self.assertEqual(self.getch_values(), expected + [130, 171, 27])


class Limits(WindowTest):
    """What another program can do to the window without a window manager: make it as large
    as X allows, or as small."""

    # Narrower and lower than the panel (384x720 here), than the picture's smallest window, and
    # one pixel.
    SIZES = [(1, 1), (1, 100), (100, 1), (50, 50), (100, 100), (120, 120), (383, 200), (385, 100), (639, 479),
             (700, 30), (1366, 768)]

    def test_every_size_down_to_1x1_with_the_panel_open_or_closed(self):
        self.use_screen("1366x768")
        self.start()
        self.keys("Return", "F2")
        whole = self.wait_for("the panel", lambda i: None if i.width == 1344 and any(
            any(i.row(y)[960 * 3:]) for y in range(16)) else "no panel")
        # Narrower than the panel, the window shows the panel's left part from its left edge.
        for w, h in [(383, 200), (100, 100), (50, 50), (1, 100), (1, 1)]:
            part = b"".join(whole.row(y)[960 * 3:(960 + w) * 3] for y in range(h))
            self.xdotool("windowsize", "--sync", self.window, str(w), str(h))
            self.wait_for(f"the panel at {w}x{h}", lambda i: None if (i.width, i.height, i.rgb) == (w, h, part)
                          else f"the window at {i.width}x{i.height} is not the panel's left part")
        # A picture after a key at each size: with the panel; without it, in full screen (the
        # window keeps its size) while recording, with its mark beside the picture.
        keys = 1
        for keys_before, state in [([], "the panel open"), (["F2", "alt+Return", "F11"], "the recording's mark")]:
            if keys_before:
                self.keys(*keys_before)
            for w, h in self.SIZES:
                with self.subTest(state=state, size=(w, h)):
                    self.xdotool("windowsize", "--sync", self.window, str(w), str(h))
                    self.keys("z")
                    keys += 1
                    self.wait_for_keys(keys)
        self.keys("F11", "Escape")
        self.assertEqual(self.finish(), 0)

    def test_no_key_is_lost_in_the_largest_window_and_memory_stays_bounded(self):
        self.start()
        self.xdotool("windowsize", "--sync", self.window, "32767", "32767")
        typed = ["x", "y", "z"] * 1667  # 5001 keys, each one more pass of the help screen
        self.keys("--delay", "0", *typed)
        trace = os.path.join(self.dir, "trace")
        deadline = time.monotonic() + 60
        # The trace is written out when the program waits for the user again: after the last key.
        while sum(1 for line in open(trace) if line.startswith("getch ")) < len(typed):
            self.assertLess(time.monotonic(), deadline, "not every key arrived")
            time.sleep(0.1)
        with open(f"/proc/{self.program.pid}/status") as f:
            peak_kb = int(next(line for line in f if line.startswith("VmHWM:")).split()[1])
        geometry = self.xdotool("getwindowgeometry", self.window)
        self.keys("Escape")
        self.assertEqual(self.finish(), 0)
        self.assertEqual(self.getch_values(), [ord(k) for k in typed] + [27])
        self.assertIn("Geometry: 1600x1200", geometry, "held to the screen's size")
        self.assertLess(peak_kb, 200 * 1024, "peak memory")


class WindowManager(WindowTest):
    """Full screen, minimising and resizing, under a window manager that carries them out:
    the picture comes back whole, and the program never sees the keys of either."""

    def setUp(self):
        super().setUp()
        if not shutil.which("openbox"):
            self.skipTest("openbox is not installed: full screen and minimising need a window manager")
        manager = subprocess.Popen(["openbox", "--sm-disable"], env=self.env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        self.addCleanup(manager.wait)
        self.addCleanup(manager.terminate)
        deadline = time.monotonic() + TIMEOUT
        while b"window id" not in subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=self.env,
                                                 capture_output=True).stdout:
            self.assertLess(time.monotonic(), deadline, "openbox did not start")
            time.sleep(0.05)

    def test_full_screen_minimise_and_resize(self):
        expected = self.headless(b"\r\x1b")
        self.start(DRAVENOK_SCALE="integer")
        self.keys("Return")
        self.wait_for_scaled("the picture", expected[1])
        for toggle in range(6):
            self.keys("alt+Return")
            self.wait_for_scaled(f"after Alt+Enter {toggle + 1} times", expected[1])
            self.assertEqual(self.grab().width, 1600 if toggle % 2 == 0 else 1280)
        # Asked for less than 640x480, the window stays at its minimum, the picture at 1:1.
        for width, height in [(1, 1), (300, 200)]:
            self.xdotool("windowsize", self.window, str(width), str(height))
            self.wait_for("the smallest window", lambda image: None if (image.width, image.height) == (640, 480)
                          else f"the window is {image.width}x{image.height}")
        self.wait_for_scaled("at the smallest window", expected[1])
        self.xdotool("windowsize", "--sync", self.window, "1280", "960")
        self.wait_for_scaled("after a resize to the minimum and back", expected[1])
        self.xdotool("windowminimize", "--sync", self.window)
        self.xdotool("windowactivate", "--sync", self.window)
        self.wait_for_scaled("after minimising", expected[1])
        self.keys("Escape")
        self.assertEqual(self.finish(), 0)
        self.assertEqual(self.getch_values(), [13, 27])


class Controls(WindowTest):
    """Screenshots and the ways out of the window."""

    def title(self):
        return self.xdotool("getwindowname", self.window).strip()

    def wait_for_title(self, title):
        deadline = time.monotonic() + TIMEOUT
        while self.title() != title:
            self.assertLess(time.monotonic(), deadline, f"the title is {self.title()!r}, not {title!r}")
            time.sleep(0.05)

    def test_screenshots_are_numbered_and_the_program_never_sees_them(self):
        expected = self.headless(b"\r\x1b")
        shots = os.path.join(self.dir, "shots")
        self.start(DRAVENOK_SCALE="integer", DRAVENOK_SCREENSHOTS=shots)
        # The window's own keys, told until the first key press.
        self.wait_for_title("dravenok - help - F2 numbers, F12 screenshot, F11 record, Alt+Enter full screen")
        self.keys("Return")
        self.wait_for_scaled("the picture", expected[1])
        self.wait_for_title("dravenok - picture")
        self.keys("F12", "F12")
        second = os.path.join(shots, "dravenok-0002.png")
        # The path in the title for two seconds, then the screen's state again.
        self.wait_for_title("dravenok - screenshot " + second)
        self.wait_for_title("dravenok - picture")
        self.keys("Escape")
        self.assertEqual(self.finish(), 0)
        self.assertEqual(self.getch_values(), [13, 27])
        self.assertEqual(self.err, "".join(f"dravenok: screenshot {shots}/dravenok-000{n}.png\n" for n in (1, 2)))
        for name in ("dravenok-0001.png", "dravenok-0002.png"):
            image, phys = read_png(os.path.join(shots, name))
            self.assertEqual(image.rgb, expected[1].rgb, name)
            self.assertIsNone(phys, "square pixels need no pHYs")

    def test_a_message_leaves_the_title_at_the_next_key_for_the_program(self):
        # "p" goes back to the help screen, and the title with it, before the message's two
        # seconds are up (where the run was too slow to see that, its last line still holds).
        recording = os.path.join(self.dir, "dravenok-0001.gif")
        self.start(DRAVENOK_SCREENSHOTS=self.dir)
        self.keys("Return", "F11", "F11")
        self.wait_for_title(f"dravenok - recorded the screen to {recording}")
        shown = time.monotonic()
        self.keys("p")
        self.wait_for_keys(2)
        if time.monotonic() - shown < 1.5:
            self.assertEqual(self.title(), "dravenok - help")
        self.wait_for_title("dravenok - help")
        self.keys("Escape")
        self.assertEqual(self.finish(), 0)

    def test_screenshot_of_the_text_screen_in_the_monitors_shape(self):
        expected = self.headless(b"\x1b")[0]
        shots = os.path.join(self.dir, "new")  # created for the screenshot
        self.start(DRAVENOK_SCREENSHOTS=shots)
        self.keys("F12", "Escape")
        self.assertEqual(self.finish(), 0)
        path = os.path.join(shots, "dravenok-0001.png")
        self.assertEqual(self.err, f"dravenok: screenshot {path}\n")
        image, phys = read_png(path)
        self.assertEqual((image.width, image.height), (640, 480))
        self.assertIsNone(phys)
        # Whole rows of the 640x400 screen: every fifth one twice, nothing blended.
        self.assertEqual([image.row(y) for y in range(480)], [expected.row(y * 5 // 6) for y in range(480)])

    def test_screenshots_go_to_the_pictures_folder_past_a_dangling_link(self):
        pictures = os.path.join(self.dir, "Pictures")
        os.mkdir(pictures)
        target = os.path.join(self.dir, "elsewhere.png")
        os.symlink(target, os.path.join(pictures, "dravenok-0001.png"))
        self.start()
        self.keys("F12", "Escape")
        self.assertEqual(self.finish(), 0)
        self.assertFalse(os.path.lexists(target), "the link was followed")
        self.assertEqual(self.err, f"dravenok: screenshot {pictures}/dravenok-0002.png\n")
        self.assertEqual(read_png(os.path.join(pictures, "dravenok-0002.png"))[0].height, 480)

    def test_a_screenshot_or_recording_that_cannot_be_written_says_why_in_the_title_too(self):
        shots = os.path.join(self.dir, "plain")
        self.start(DRAVENOK_SCREENSHOTS=shots)  # made and checked at the start...
        os.rmdir(shots)
        open(shots, "w").close()  # ...then a file where the folder should be
        self.keys("F12")
        self.wait_for_title(f"dravenok - cannot write the screenshot {shots}/dravenok-0001.png: Not a directory")
        self.keys("F11")
        self.wait_for_title(f"dravenok - cannot record to {shots}/dravenok-0001.gif: Not a directory")
        self.keys("Escape")
        self.assertEqual(self.finish(), 5)  # Esc after a failed output
        self.assertEqual(self.err, f"dravenok: cannot write the screenshot {shots}/dravenok-0001.png: Not a directory\n"
                                   f"dravenok: cannot record to {shots}/dravenok-0001.gif: Not a directory\n")

    def test_a_screenshots_folder_that_cannot_be_had_ends_the_run_before_the_window_opens(self):
        plain = os.path.join(self.dir, "plain")
        open(plain, "w").close()
        for shots, reason in ((plain, "Not a directory"), (os.path.join(self.dir, "no", "such"), "No such file or directory")):
            env = dict(self.env, DRAVENOK_HOST="window", DRAVENOK_SCREENSHOTS=shots)
            run = subprocess.run([BINARY], cwd=self.dir, env=env, stdin=subprocess.PIPE, capture_output=True,
                                 timeout=TIMEOUT)
            self.assertEqual(run.returncode, 5, run.stderr)
            self.assertEqual(run.stderr.decode(), f"dravenok: cannot save screenshots to {shots}: {reason}\n")

    def test_without_a_pictures_folder_screenshots_go_home_whatever_the_current_directory(self):
        # Started from a desktop entry the current directory is / for most; here it is one that
        # cannot be written. Both go into $HOME, each message naming one absolute path.
        here = os.path.join(self.dir, "here")
        os.mkdir(here, 0o555)
        self.addCleanup(os.chmod, here, 0o755)
        self.tearDown()
        env = dict(self.env, DRAVENOK_HOST="window")
        self.program = subprocess.Popen([BINARY], cwd=here, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.window = self.xdotool("search", "--sync", "--onlyvisible", "--name", "^dravenok", timeout=TIMEOUT).split()[0]
        self.xdotool("windowfocus", "--sync", self.window)
        self.keys("F12")
        path = os.path.join(self.dir, "dravenok-0001.png")
        self.wait_for_title("dravenok - screenshot " + path)
        self.keys("F11")
        recording = os.path.join(self.dir, "dravenok-0001.gif")
        self.wait_for_title(f"dravenok - recording the screen to {recording} - REC")
        self.keys("F11", "Escape")
        self.assertEqual(self.finish(), 0)
        self.assertEqual(self.err, f"dravenok: screenshot {path}\n"
                                   f"dravenok: recording the screen to {recording}\n"
                                   f"dravenok: recorded the screen to {recording}\n")
        self.assertEqual(os.listdir(here), [])
        self.assertEqual(read_png(path)[0].height, 480)

    def test_closing_the_window_ends_the_program_with_0(self):
        self.start()
        self.keys("Return")
        subprocess.run([XWIN, "close", self.window], env=self.env, check=True, timeout=10)
        self.assertEqual(self.finish(), 0)

    def test_a_window_destroyed_by_another_program_ends_the_program_with_4(self):
        self.start()
        self.keys("Return")
        self.xdotool("windowclose", self.window)
        self.assertEqual(self.finish(), 4)
        self.assertEqual(self.messages(), ["dravenok: the window was destroyed by another program"])

    def test_losing_the_display_ends_the_program_with_4(self):
        for how in ("killed by another client", "the server ended"):
            with self.subTest(how=how):
                if how == "the server ended":
                    self.display = Display()
                    self.addCleanup(self.display.stop)
                    self.env["DISPLAY"] = self.display.name
                self.start()
                if how == "the server ended":
                    self.display.stop()
                else:
                    self.xdotool("windowkill", self.window)
                self.assertEqual(self.finish(), 4)
                self.assertEqual(self.messages(), ["dravenok: the connection to the display was lost"])

    def test_sigterm_ends_the_program_with_143(self):
        self.start()
        self.program.send_signal(signal.SIGTERM)
        self.assertEqual(self.finish(), 128 + signal.SIGTERM)


class Recording(WindowTest):
    """F11 records the screen into the pictures folder, one frame at each key wait."""

    def frames(self, path):
        """The canvas after each frame of the GIF at `path`, and the frames' delays."""
        out = os.path.join(self.dir, "frames")
        os.mkdir(out)
        done = subprocess.run([GIFFRAMES, path, out], capture_output=True, text=True, timeout=60)
        self.assertEqual(done.returncode, 0, done.stderr)
        names = sorted(os.listdir(out))
        return [read_ppm(os.path.join(out, n)) for n in names], [int(d) for d in done.stdout.split()]

    def test_f11_keys_f11_record_a_frame_per_key_wait(self):
        stream = [("Return", b"\r"), ("z", b"z"), ("w", b"w")]
        expected = self.headless(b"".join(k for _, k in stream) + b"\x1b")
        pictures = os.path.join(self.dir, "pictures")
        os.mkdir(pictures)
        self.start(DRAVENOK_SCALE="integer", DRAVENOK_SCREENSHOTS=pictures)
        self.wait_for_scaled("the help screen", expected[0])
        self.keys("F11")
        self.xdotool("search", "--sync", "--name", r"^dravenok - .* - REC$", timeout=TIMEOUT)
        for (name, _), picture in zip(stream, expected[1:]):
            self.keys(name)
            self.wait_for_scaled(f"after {name}", picture)
        self.keys("F11")
        self.xdotool("search", "--sync", "--name", r"^dravenok - (help|picture)$", timeout=TIMEOUT)
        self.keys("Escape")
        self.assertEqual(self.finish(), 0)
        self.assertEqual(self.getch_values(), [13, 122, 119, 27])
        path = os.path.join(pictures, "dravenok-0001.gif")
        self.assertEqual(os.listdir(pictures), ["dravenok-0001.gif"])
        frames, delays = self.frames(path)
        self.assertEqual(len(frames), len(expected))
        for k, (frame, picture) in enumerate(zip(frames, expected)):
            # Canvas row r shows screen row floor(r * height / 480).
            rows = [picture.row(r * picture.height // 480) for r in range(480)]
            self.assertEqual(frame.rgb, b"".join(rows), f"frame {k + 1}")
        # The real time between the waits: xdotool and the grabs take a good part of a second.
        self.assertTrue(all(2 <= d <= 500 for d in delays), delays)
        self.assertGreater(sum(delays), 2 * len(delays), delays)

    def test_in_full_screen_a_mark_beside_the_picture_tells_of_the_recording(self):
        # No title shows there. The mark, light red, goes into the picture's margin; here the
        # picture fills the window (1280x960, twice 640x480), so it is laid out smaller to
        # leave one, at one whole factor; F11 again gives it back its size.
        expected = self.headless(b"\r\x1b")[1]
        self.use_screen("1920x1080")
        self.start(DRAVENOK_SCALE="integer", DRAVENOK_SCREENSHOTS=self.dir)
        self.keys("Return")
        self.wait_for_scaled("the picture", expected)
        self.keys("alt+Return", "F11")

        def marked(image):
            want = expected.scaled(1, image.width, image.height)
            left, top = (image.width - expected.width) // 2, (image.height - expected.height) // 2
            mark = 0
            for y in range(image.height):
                row, wanted = image.row(y), want.row(y)
                for x in (x for x in range(image.width) if row[3 * x:3 * x + 3] != wanted[3 * x:3 * x + 3]):
                    if row[3 * x:3 * x + 3] != b"\xff\x55\x55":
                        return f"{x},{y} is {row[3 * x:3 * x + 3].hex()}, not the picture at one whole factor"
                    if left <= x < left + expected.width and top <= y < top + expected.height:
                        return f"the mark is over the picture at {x},{y}"
                    mark += 1
            return None if mark else "no mark"

        self.wait_for("the recording's mark", marked)
        self.keys("F11")
        self.wait_for_scaled("the recording ended", expected)
        self.keys("Escape")
        self.assertEqual(self.finish(), 0)

    def test_sigterm_leaves_the_recording_whole_with_its_last_delay(self):
        expected = self.headless(b"\r\x1b")
        self.start(r"^dravenok - .* - REC$", DRAVENOK_SCALE="integer", DRAVENOK_RECORD=os.path.join(self.dir, "run.gif"))
        self.keys("Return")
        self.wait_for_scaled("the picture", expected[1])
        time.sleep(1.5)
        self.program.send_signal(signal.SIGTERM)
        self.assertEqual(self.finish(), 128 + signal.SIGTERM)
        frames, delays = self.frames(os.path.join(self.dir, "run.gif"))
        self.assertEqual(len(frames), 2)
        # The handler gave the last frame the time until the signal, not a provisional delay.
        self.assertGreaterEqual(delays[1], 150, delays)


def authority(entries):
    """An authority file's bytes: (family, address, display number, cookie) each, MIT-MAGIC-COOKIE-1."""

    def field(data):
        return len(data).to_bytes(2, "big") + data

    return b"".join(family.to_bytes(2, "big") + field(address) + field(number) + field(b"MIT-MAGIC-COOKIE-1")
                    + field(cookie) for family, address, number, cookie in entries)


class Start(unittest.TestCase):
    """The window's connections to the X server, up to the first picture."""

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="dravenok-start-")
        self.addCleanup(shutil.rmtree, self.dir, True)
        self.env = {k: v for k, v in os.environ.items()
                    if not k.startswith(("DRAVENOK_", "SDL_")) and k not in ("WAYLAND_DISPLAY", "XAUTHORITY")}
        self.env.update(HOME=self.dir, DRAVENOK_HOST="window")

    def opens(self, display, **env):
        """Starts the program and ends it once it waits for a key in its window: None, or how the
        start failed."""
        trace = os.path.join(self.dir, "trace")
        if os.path.exists(trace):
            os.unlink(trace)
        program = subprocess.Popen([BINARY], cwd=self.dir, env=dict(self.env, DISPLAY=display.name,
                                                                    DRAVENOK_TRACE=trace, **env),
                                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        deadline = time.monotonic() + TIMEOUT
        # The trace is written out when the program first waits for a key, its window open.
        while program.poll() is None and time.monotonic() < deadline and not (
                os.path.exists(trace) and os.path.getsize(trace)):
            time.sleep(0.002)
        waiting = program.poll() is None
        program.kill()
        err = program.communicate()[1].decode(errors="replace")
        return None if waiting else f"status {program.returncode}: {err.strip()}"

    def test_every_start_opens_while_other_clients_poll_the_display(self):
        # The server resets when its last client leaves, closing every connection it is still
        # setting up. xprop asks twenty times a second, as a panel would; a bare client sets up
        # its connection and leaves a hundred times a second, each time the last to leave.
        display = Display(resets=True)
        self.addCleanup(display.stop)
        poller = subprocess.Popen(["sh", "-c", "while :; do xprop -root >/dev/null 2>&1; sleep 0.05; done"],
                                  env=dict(self.env, DISPLAY=display.name), start_new_session=True)
        self.addCleanup(poller.wait)
        self.addCleanup(os.killpg, poller.pid, signal.SIGTERM)
        stop = threading.Event()

        def poll():
            while not stop.wait(0.01):
                with socket.socket(socket.AF_UNIX) as c:
                    try:
                        c.connect(f"/tmp/.X11-unix/X{display.name[1:]}")
                        c.sendall(b"l\0\x0b\0\0\0\0\0\0\0\0\0")  # protocol 11.0, no authorisation
                        c.recv(8)
                    except OSError:
                        pass

        bare = threading.Thread(target=poll)
        bare.start()
        self.addCleanup(bare.join)
        self.addCleanup(stop.set)
        failed = [(i, why) for i in range(100) if (why := self.opens(display))]
        self.assertEqual(failed, [])

    def test_the_authorisation_is_the_cookie_the_authority_file_has_for_the_display(self):
        cookie, other = bytes(range(16)), bytes(range(1, 17))
        server_file = os.path.join(self.dir, "server-auth")
        with open(server_file, "wb") as f:
            f.write(authority([(0xFFFF, b"", b"", cookie)]))
        display = Display(auth=server_file)
        self.addCleanup(display.stop)
        here, number = socket.gethostname().encode(), display.name[1:].encode()
        refused = "status 2: dravenok: DRAVENOK_HOST=window needs a display (DISPLAY or WAYLAND_DISPLAY) that can be opened"
        for what, entries, result in [
                ("the local host's entry", [(256, here, number, cookie)], None),
                ("after another display's", [(256, here, b"9999", other), (256, here, number, cookie)], None),
                ("one for any address and display", [(0xFFFF, b"", b"", cookie)], None),
                ("a wrong cookie", [(256, here, number, other)], refused),
                ("another host's entry", [(256, b"elsewhere", number, cookie)], refused),
                ("a cut entry", [(256, here, number, cookie)], refused),
                ("none", [], refused)]:
            with self.subTest(what):
                path = os.path.join(self.dir, "auth")
                data = authority(entries)
                with open(path, "wb") as f:
                    f.write(data[:-3] if what == "a cut entry" else data)
                self.assertEqual(self.opens(display, XAUTHORITY=path), result)


class Choice(unittest.TestCase):
    """Which host the program takes, and the settings of this one."""

    def run_program(self, **env):
        base = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        base.pop("DRAVENOK_HOST", None)
        return subprocess.run([BINARY], env=dict(base, **env), input=b"\x1b", capture_output=True, timeout=60)

    def test_window_without_a_display_is_a_usage_error(self):
        for env in ({}, {"DISPLAY": ":999"}):
            with self.subTest(env=env):
                done = self.run_program(DRAVENOK_HOST="window", **env)
                self.assertEqual(done.returncode, 2)
                self.assertIn(b"DRAVENOK_HOST=window needs a display", done.stderr)

    def test_without_a_display_the_default_falls_back(self):
        done = self.run_program(DISPLAY=":999")  # standard input is no terminal: headless
        self.assertEqual(done.returncode, 0)

    def test_displays_that_do_not_answer_are_no_displays(self):
        # Each is found out within a second, without SDL: the default goes on to headless (the
        # input is no terminal), and asking for the window is the usage error.
        runtime = tempfile.mkdtemp(prefix="dravenok-runtime-")
        self.addCleanup(shutil.rmtree, runtime, True)
        silent = socket.socket(socket.AF_UNIX)  # listens, never answers
        silent.bind(os.path.join(runtime, "silent"))
        silent.listen(4)
        self.addCleanup(silent.close)
        stopped = Display()  # an X server that is stopped
        self.addCleanup(stopped.stop)
        stopped.server.send_signal(signal.SIGSTOP)
        self.addCleanup(stopped.server.send_signal, signal.SIGCONT)
        x_socket = f"/tmp/.X11-unix/X{stopped.name[1:]}"
        for name, env in [("no such socket", {"WAYLAND_DISPLAY": "nonexistent"}),
                          ("a socket nobody answers on", {"WAYLAND_DISPLAY": "silent"}),
                          ("an X server's socket", {"WAYLAND_DISPLAY": x_socket}),
                          ("a stopped X server", {"DISPLAY": stopped.name})]:
            for host, status in [(None, 0), ("window", 2)]:
                with self.subTest(display=name, host=host):
                    settings = dict(env, XDG_RUNTIME_DIR=runtime, **({"DRAVENOK_HOST": host} if host else {}))
                    start = time.monotonic()
                    done = self.run_program(**settings)
                    self.assertLess(time.monotonic() - start, 1.0)
                    self.assertEqual(done.returncode, status, done.stderr)

    def test_a_display_that_stops_answering_is_no_display(self):
        # Answered: the check only (then the window's own connection waits), or that too (then
        # SDL's first or second connection waits). Each is found out within the 2 s the
        # connections have: no display at the choice, a message and 2 once SDL has started.
        display = Display()
        self.addCleanup(display.stop)
        no_display = "dravenok: DRAVENOK_HOST=window needs a display (DISPLAY or WAYLAND_DISPLAY) that can be opened\n"
        no_answer = "dravenok: cannot open a window: the display does not answer\n"
        for answered, default, asked in [(1, (0, ""), (2, no_display)), (2, (2, no_answer), (2, no_answer)),
                                         (3, (2, no_answer), (2, no_answer))]:
            for host, (status, message) in [(None, default), ("window", asked)]:
                with self.subTest(answered=answered, host=host):
                    relay = Relay(display, answered)
                    self.addCleanup(relay.close)
                    start = time.monotonic()
                    done = self.run_program(DISPLAY=relay.name, **({"DRAVENOK_HOST": host} if host else {}))
                    self.assertLess(time.monotonic() - start, 3.5)
                    self.assertEqual((done.returncode, done.stderr.decode()), (status, message))
                    relay.close()

    def test_an_unknown_scale_is_a_usage_error(self):
        done = self.run_program(DRAVENOK_HOST="headless", DRAVENOK_SCALE="fit")
        self.assertEqual(done.returncode, 2)
        self.assertEqual(done.stderr, b"dravenok: DRAVENOK_SCALE must be one of: aspect integer\n")


class Panel(WindowTest):
    """F2's panel of numbers: the window grows by it where the desktop has room, the picture
    keeps its size and pixels, and the program never sees the key."""

    def crop(self, image, width, height):
        return Image(width, height, b"".join(image.row(y)[:width * 3] for y in range(height)))

    def wait_for_picture_beside_panel(self, what, expected, panel_width):
        def matches(image):
            if image.width != expected.width + panel_width:
                return f"the window is {image.width} wide"
            if self.crop(image, expected.width, expected.height).rgb != expected.rgb:
                return "the picture part differs from the headless snapshot"
            panel = [image.row(y)[expected.width * 3:] for y in range(image.height)]
            if all(row == bytes(len(row)) for row in panel):
                return "the panel is blank"
            return None

        return self.wait_for(what, matches)

    def test_f2_opens_the_panel_beside_the_picture(self):
        expected = self.headless(b"\rz\x1b")
        numbers = os.path.join(self.dir, "numbers.jsonl")
        self.start(DRAVENOK_SCALE="integer", DRAVENOK_NUMBERS=numbers)
        self.xdotool("windowmove", "--sync", self.window, "0", "0")
        self.xdotool("windowsize", "--sync", self.window, "640", "480")
        self.keys("Return")
        self.wait_for_scaled("the picture", expected[1])
        self.keys("F2")
        self.wait_for_picture_beside_panel("the panel opened", expected[1], 48 * 8)
        self.keys("z")
        image = self.wait_for_picture_beside_panel("after z", expected[2], 48 * 8)
        if os.environ.get("DRAVENOK_PANEL_SHOT"):
            image.save(os.environ["DRAVENOK_PANEL_SHOT"])
        self.keys("F2")
        self.wait_for("the panel closed", lambda i: None if (i.width, i.rgb) == (640, expected[2].rgb) else "not yet")
        self.keys("Escape")
        self.assertEqual(self.finish(), 0)
        self.assertEqual(self.getch_values(), [13, 122, 27])
        with open(numbers) as f:
            self.assertEqual(len(f.readlines()), 3)

    def test_the_outputs_are_the_same_with_the_panel_open_or_closed(self):
        # The same keys twice, once with F2 opening and closing the panel between them: the
        # snapshots, the trace and the recording (at a fixed frame time) are byte for byte alike.
        runs = []
        for panel in (False, True):
            out = os.path.join(self.dir, f"outputs-{int(panel)}")
            os.mkdir(out)
            self.start(DRAVENOK_SNAPSHOTS=os.path.join(out, "shots"), DRAVENOK_RECORD=os.path.join(out, "movie.gif"),
                       DRAVENOK_RECORD_DELAY="100", DRAVENOK_SCALE="integer")
            self.keys("Return")
            self.wait_for("the picture", lambda i: None if len(set(i.rgb[:3 * 64])) > 0 else "blank")
            for key in ("F2", "z", "F2", "v") if panel else ("z", "v"):
                self.keys(key)
                time.sleep(0.3)
            self.keys("Escape")
            self.assertEqual(self.finish(), 0)
            shutil.move(os.path.join(self.dir, "trace"), os.path.join(out, "trace"))
            outputs = {}
            for root, _, names in os.walk(out):
                for name in names:
                    with open(os.path.join(root, name), "rb") as f:
                        outputs[name] = f.read()
            runs.append(outputs)
        self.assertEqual(sorted(runs[0]), sorted(runs[1]))
        for name in runs[0]:
            self.assertEqual(runs[0][name], runs[1][name], f"{name} differs with the panel open")

    def test_without_room_the_picture_gives_the_panel_its_width(self):
        expected = self.headless(b"\r\x1b")
        self.start(DRAVENOK_SCALE="integer")
        self.xdotool("windowmove", "--sync", self.window, "0", "0")
        self.xdotool("windowsize", "--sync", self.window, "1600", "960")
        self.keys("Return", "F2")
        # 1600 - 384 = 1216 beside the panel: the picture at one whole factor, centred there.
        want = expected[1].scaled(1, 1216, 960)

        def matches(image):
            if image.width != 1600:
                return f"the window is {image.width} wide"
            return None if self.crop(image, 1216, 960).rgb == want.rgb else "the picture part differs"

        self.wait_for("the picture beside the panel", matches)
        self.keys("Escape")
        self.assertEqual(self.finish(), 0)
        self.assertEqual(self.getch_values(), [13, 27])


if __name__ == "__main__":
    if not BINARY:
        sys.exit("usage: window_test.py DRAVENOK XWIN [unittest arguments]")
    if missing_tools():
        print(f"{' and '.join(missing_tools())} not installed; the window host's tests are skipped")
        sys.exit(77)
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:])
