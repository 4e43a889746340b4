#!/usr/bin/env python3
"""The terminal host, driven in tmux: the help screen's cells and colours, the picture in
symbols, the keys as the program reads them, and the terminal given back on every way out.

Usage: terminal_test.py DRAVENOK [unittest arguments]. Each test starts a tmux server of its
own (-L, a private socket) and ends it. Exits 77 (skipped) where tmux is missing.
"""
import os
import fcntl
import re
import resource
import select
import shlex
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import threading
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from pngfile import read_palette_png  # noqa: E402

BINARY = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else ""
RUNNER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "runner.py")
SHOW_COLOURS = os.path.join(os.path.dirname(BINARY), "show_colours")  # built beside the program
TIMEOUT = 20  # seconds for anything to appear; the sanitizer build is slow to start

# The PC's colours 0-7 as the terminal numbers them.
TERMINAL_BASE = [0, 4, 2, 6, 1, 5, 3, 7]
BLUE, RED, LIGHT_GREY, YELLOW, WHITE = 1, 4, 7, 14, 15


def terminal_colour(pc):
    """The terminal's colour number for a PC colour, where the terminal has 16."""
    return TERMINAL_BASE[pc & 7] + (pc & 8)

# The pane's modes that the program must leave as it found them.
MODES = ["cursor_flag", "cursor_x", "cursor_y", "alternate_on", "keypad_cursor_flag", "keypad_flag",
         "insert_flag", "origin_flag", "wrap_flag", "mouse_any_flag"]


class Cell:
    def __init__(self, ch, fg, bg, bold):
        self.ch, self.fg, self.bg, self.bold = ch, fg, bg, bold

    def __repr__(self):
        return f"{self.ch!r} fg={self.fg} bg={self.bg}{' bold' if self.bold else ''}"


def parse_capture(text):
    """The rows of cells of `capture-pane -e -N`: colours are terminal colour numbers 0-15,
    None for the default. Attributes carry over from one row to the next, as tmux writes them."""
    fg, bg, bold = None, None, False
    rows = []
    for line in text.split("\n"):
        row = []
        pos = 0
        for m in re.finditer(r"\x1b\[([0-9;]*)m", line):
            row += [Cell(ch, fg, bg, bold) for ch in line[pos:m.start()]]
            pos = m.end()
            params = [int(p) if p else 0 for p in m.group(1).split(";")]
            i = 0
            while i < len(params):
                p = params[i]
                if p == 0:
                    fg, bg, bold = None, None, False
                elif p == 1:
                    bold = True
                elif p == 22:
                    bold = False
                elif 30 <= p <= 37:
                    fg = p - 30
                elif 90 <= p <= 97:
                    fg = p - 90 + 8
                elif 40 <= p <= 47:
                    bg = p - 40
                elif 100 <= p <= 107:
                    bg = p - 100 + 8
                elif p == 39:
                    fg = None
                elif p == 49:
                    bg = None
                elif p in (38, 48) and params[i + 1] == 5:
                    if p == 38:
                        fg = params[i + 2]
                    else:
                        bg = params[i + 2]
                    i += 2
                elif p in (38, 48) and params[i + 1] == 2:
                    i += 4
                i += 1
        row += [Cell(ch, fg, bg, bold) for ch in line[pos:]]
        rows.append(row)
    return rows


class Pane:
    """One tmux server on a private socket, with one pane of cols x rows that runs the program
    through runner.py with the given environment (or another command of the build's), or with
    `shell` an interactive shell (prompt "$ ") in the program's directory, as a user has."""

    def __init__(self, cols=100, rows=30, term="tmux-256color", env=None, trace=False, command=None, shell=False):
        self.dir = tempfile.mkdtemp(prefix="dravenok-terminal-")
        self.trace = os.path.join(self.dir, "trace")
        # The pane's own directory names its server: an object's id can come back for the next
        # pane while the last one's server is still going away.
        self.socket = f"dravenok-test-{os.path.basename(self.dir)}"
        conf = os.path.join(self.dir, "tmux.conf")
        with open(conf, "w") as f:
            f.write(f"set -g status off\nset -g default-terminal {term}\n")
        settings = {"LANG": "C.UTF-8", "DRAVENOK_HOST": "terminal", **(env or {})}
        if trace:
            settings["DRAVENOK_TRACE"] = self.trace
        unset = ["LC_ALL", "LC_CTYPE"] + [k for k, v in settings.items() if v is None]
        if shell:
            settings.update(PS1="$ ", HISTFILE="/dev/null", DISPLAY=None, WAYLAND_DISPLAY=None)
            unset += ["DISPLAY", "WAYLAND_DISPLAY"]
        command = ([] if shell else [sys.executable, RUNNER, self.dir]) + [
            "env", *[a for k in unset for a in ("-u", k)], *[f"{k}={v}" for k, v in settings.items() if v is not None],
            *(["bash", "--norc", "--noprofile", "-i"] if shell else command or [BINARY])]
        self.tmux_command = ["tmux", "-u", "-L", self.socket, "-f", conf]
        self.size = (cols, rows)
        self.tmux("new-session", "-d", "-x", str(cols), "-y", str(rows), "-c", os.path.dirname(BINARY),
                  " ".join(shlex.quote(a) for a in command))
        if shell:
            self.wait_until(lambda cells: lines(cells) == "$", "the prompt")
        else:
            self.wait_file("before.stty")
        self.before = self.modes()
        self.tty = self.tmux("display", "-p", "#{pane_tty}").strip()

    def tmux(self, *args):
        return subprocess.run(self.tmux_command + list(args), capture_output=True, text=True, check=True,
                              env={**os.environ, "LANG": "C.UTF-8"}).stdout

    def record_output(self):
        """From now on every byte the pane is sent goes to `output`."""
        self.output = os.path.join(self.dir, "output")
        self.tmux("pipe-pane", "-t", "0", f"cat >> {shlex.quote(self.output)}")

    def start(self):
        open(os.path.join(self.dir, "go"), "w").close()
        self.pid = int(self.wait_file("pid"))

    def close(self):
        subprocess.run(self.tmux_command + ["kill-server"], capture_output=True)
        shutil.rmtree(self.dir, ignore_errors=True)

    def wait_file(self, name):
        path = os.path.join(self.dir, name)
        deadline = time.monotonic() + TIMEOUT
        while not os.path.exists(path):
            if time.monotonic() > deadline:
                raise AssertionError(f"no {name} after {TIMEOUT} s; the pane shows:\n{self.text()}")
            time.sleep(0.02)
        with open(path) as f:
            return f.read()

    def keys(self, *keys):
        self.tmux("send-keys", "-t", "0", *keys)

    def modes(self):
        values = self.tmux("display", "-p", " ".join("#{%s}" % m for m in MODES)).split()
        return dict(zip(MODES, values))

    def cells(self):
        """The pane's rows of cells, blank ones included."""
        cols, rows = self.size
        cells = parse_capture(self.tmux("capture-pane", "-p", "-e", "-N"))[:rows]
        return [row + [Cell(" ", None, None, False)] * (cols - len(row)) for row in cells + [[]] * (rows - len(cells))]

    def text(self):
        return self.tmux("capture-pane", "-p")

    def wait_until(self, condition, what):
        deadline = time.monotonic() + TIMEOUT
        while True:
            cells = self.cells()
            if condition(cells):
                return cells
            if time.monotonic() > deadline:
                raise AssertionError(f"{what} did not come within {TIMEOUT} s; the pane shows:\n{self.text()}")
            time.sleep(0.05)

    def status(self):
        return int(self.wait_file("status"))

    def shell_child(self):
        """The pid of the shell's child (the program it runs in the foreground)."""
        shell = self.tmux("display", "-p", "#{pane_pid}").strip()
        deadline = time.monotonic() + TIMEOUT
        while True:
            with open(f"/proc/{shell}/task/{shell}/children") as f:
                children = f.read().split()
            if children:
                return int(children[0])
            if time.monotonic() > deadline:
                raise AssertionError("the shell runs nothing")
            time.sleep(0.02)

    def stty_now(self):
        return subprocess.run(["stty", "-g", "-F", self.tty], capture_output=True, text=True, check=True).stdout


def lines(cells):
    """The rows that hold more than blanks, one per line."""
    return "\n".join(t for t in ("".join(c.ch for c in row).strip() for row in cells) if t)


def is_braille(ch):
    return "\u2800" <= ch <= "\u28ff"


def text_at(cells, row, col, length):
    return "".join(c.ch for c in cells[row][col:col + length])


# The help screen: 1-based place and PC colour of some of its lines, on black.
HELP_LINES = [
    ("DRAVENOK", 1, 31, YELLOW),
    ("2026, vyvojari projektu dravenok", 2, 24, RED),
    ("OVLADANI :", 5, 1, YELLOW),
    ("Otoceni  v ose x = X", 7, 1, WHITE),
    ("NASTAVENI UHLU AXONOMETRIE :", 5, 40, YELLOW),
    ("Uhel ALFA pro osu x (45 stupnu):  30", 7, 40, WHITE),
    ("Stiskni ENTER pro vykresleni", 25, 25, YELLOW),
]


def help_shown(x0, y0):
    return lambda cells: all(text_at(cells, y0 + r - 1, x0 + c - 1, len(t)) == t for t, r, c, _ in HELP_LINES)


# At 100x30 the 640x480 picture takes 80x30 cells (4:3 in cells twice as high as wide), centred.
PICTURE_X0, PICTURE_COLS, PICTURE_ROWS = 10, 80, 30


def picture_cell(cells, x, y):
    return cells[y * PICTURE_ROWS // 480][PICTURE_X0 + x * PICTURE_COLS // 640]


def in_colour(cell, pc):
    return cell.ch != " " and terminal_colour(pc) in (cell.fg, cell.bg)


def picture_shown(cells):
    # The red frame's top edge, left of the z axis's letter, and the hint of the bottom row: a
    # pane caught halfway through its update (top to bottom) is not the picture yet.
    return (len(cells) >= PICTURE_ROWS and in_colour(picture_cell(cells, 160, 0), RED)
            and HINT.search(lines(cells)) is not None)


# The hint at the bottom of the picture: its blanks show the frame's line under them.
HINT = re.compile("Klavesa.'p'.=.napoveda")


def picture_shown_at(cells):
    """The hint at the bottom of a picture of any size."""
    return HINT.search(lines(cells)) is not None


# The PC's 16 colours as the snapshots hold them.
PC_RGB = [(0, 0, 0), (0, 0, 170), (0, 170, 0), (0, 170, 170), (170, 0, 0), (170, 0, 170), (170, 85, 0),
          (170, 170, 170), (85, 85, 85), (85, 85, 255), (85, 255, 85), (85, 255, 255), (255, 85, 85),
          (255, 85, 255), (255, 255, 85), (255, 255, 255)]


def picture(cells):
    return [[(c.ch, c.fg, c.bg) for c in row[PICTURE_X0:PICTURE_X0 + PICTURE_COLS]] for row in cells[:PICTURE_ROWS]]


def read_png(path):
    """The rows of (r, g, b) of a palette PNG, as the snapshots are."""
    _, _, palette, rows, _ = read_palette_png(path)
    return [[tuple(palette[v]) for v in row] for row in rows]


class TerminalTest(unittest.TestCase):
    def pane(self, **kwargs):
        pane = Pane(**kwargs)
        self.addCleanup(pane.close)
        return pane

    def assert_given_back(self, pane):
        self.assertEqual(pane.wait_file("after.stty"), pane.wait_file("before.stty"))
        self.assertEqual(pane.modes(), pane.before)

    def start_at_help(self, pane, x0=10, y0=2):
        pane.start()
        return pane.wait_until(help_shown(x0, y0), "the help screen")


class HelpScreen(TerminalTest):
    def test_lines_in_place_and_colour(self):
        # Bright colours as such where the terminal has 16, as bold where it has 8; the other
        # runs find the terminal host as the default where there is no display, or only a
        # Wayland display that does not exist.
        no_display = {"DRAVENOK_HOST": None, "DISPLAY": None, "WAYLAND_DISPLAY": None}
        stale_wayland = dict(no_display, WAYLAND_DISPLAY="nonexistent")
        for term, bright_as_bold, env in [("tmux-256color", False, {}), ("screen", True, no_display),
                                          ("tmux-256color", False, stale_wayland)]:
            with self.subTest(term=term):
                pane = self.pane(term=term, env=env)
                cells = self.start_at_help(pane)
                for text, row, col, colour in HELP_LINES:
                    cell = cells[2 + row - 1][10 + col - 1]
                    expected_fg = terminal_colour(colour & 7 if bright_as_bold else colour)
                    self.assertEqual((cell.fg, cell.bg, cell.bold), (expected_fg, 0, bright_as_bold and colour > 7),
                                     text)
                self.assertEqual(pane.modes()["cursor_flag"], "0")  # hidden while the screen waits
                pane.keys("Escape")
                self.assertEqual(pane.status(), 0)
                self.assert_given_back(pane)

    def test_cursor_while_typing_a_value(self):
        pane = self.pane()
        pane.record_output()
        self.start_at_help(pane)
        pane.keys("i")
        pane.wait_until(lambda cells: pane.modes()["cursor_flag"] == "1", "the cursor")
        # The first field is at column 73, row 7 of the screen; the cursor an underline.
        self.assertEqual((pane.modes()["cursor_x"], pane.modes()["cursor_y"]), (str(10 + 72), str(2 + 6)))
        underline, own_shape = b"\x1b[3 q", b"\x1b[2 q"  # Ss with 3, and Se, of tmux-256color
        self.assertIn(underline, open(pane.output, "rb").read())
        pane.keys("4", "5")
        pane.wait_until(lambda cells: text_at(cells, 8, 82, 2) == "45", "the typed value")
        self.assertEqual(pane.modes()["cursor_x"], str(10 + 74))
        pane.keys("Enter", "3", "Enter", "Enter", "Escape")
        self.assertEqual(pane.status(), 0)
        output = open(pane.output, "rb").read()
        self.assertGreater(output.rfind(own_shape), output.rfind(underline), "the terminal's own shape back")
        self.assert_given_back(pane)

    def test_fewer_rows_leave_blank_rows_out(self):
        # The help screen's 25 rows hold 19 that are not blank: every one of them is shown, in
        # order, down to 19 rows, with its characters where the 80x25 screen has them.
        with tempfile.TemporaryDirectory(prefix="dravenok-terminal-") as shots:
            subprocess.run([BINARY], env={"DRAVENOK_HOST": "headless", "DRAVENOK_SNAPSHOTS": shots}, input=b"\x1b",
                           capture_output=True, check=True)
            with open(os.path.join(shots, "0001.txt"), encoding="utf-8") as f:
                screen = [row.rstrip() for row in f.read().split("\n")[1:26]]
        held = [row for row in screen if row.strip()]
        self.assertEqual(len(held), 19)
        for rows in (24, 19):
            with self.subTest(rows=rows):
                pane = self.pane(cols=80, rows=rows)
                pane.start()
                cells = pane.wait_until(lambda cells: any("vykresleni" in "".join(c.ch for c in row) for row in cells),
                                        "the help screen")
                shown = ["".join(c.ch for c in row).rstrip() for row in cells]
                self.assertEqual([row for row in shown if row.strip()], held)
                # Only blank rows are left out, the lowest of the longest run first: at 24 rows
                # the three blank rows above the last line become two.
                if rows == 24:
                    self.assertEqual(shown, screen[:22] + screen[23:])
                pane.keys("Escape")
                self.assertEqual(pane.status(), 0)
                pane.close()

    def test_too_small(self):
        pane = self.pane(cols=70, rows=20, trace=True)
        pane.start()
        # The rows the help screen needs (its 19 that are not blank); the words wrap to fit,
        # all of them on the screen.
        for cols, rows in [(70, 20), (40, 10), (20, 5)]:
            pane.tmux("resize-window", "-t", "0", "-x", str(cols), "-y", str(rows))
            pane.size = (cols, rows)
            message = f"dravenok needs a terminal of at least 80x19; this one is {cols}x{rows}. Esc quits."
            cells = pane.wait_until(lambda cells: " ".join(lines(cells).split("\n")) == message, f"the message at {cols}x{rows}")
            self.assertLessEqual(max(len(t) for t in lines(cells).split("\n")), cols)
        # Keys go to the program meanwhile; Enter shows the picture at this size.
        pane.keys("C-a", "Enter")
        pane.wait_until(lambda cells: any(is_braille(c.ch) for row in cells for c in row), "the picture")
        pane.keys("Escape")
        self.assertEqual(pane.status(), 0)
        with open(pane.trace) as f:
            self.assertEqual([int(line.split()[-1]) for line in f if line.startswith("getch ")], [1, 13, 27])

    def test_esc_while_too_small(self):
        pane = self.pane(cols=40, rows=10)
        pane.start()
        pane.wait_until(lambda cells: "Esc quits." in lines(cells), "the message")
        pane.keys("Escape")
        self.assertEqual(pane.status(), 0)
        self.assert_given_back(pane)


class Picture(TerminalTest):
    def test_axes_and_changes(self):
        pane = self.pane()
        self.start_at_help(pane)
        pane.keys("Enter")
        cells = pane.wait_until(picture_shown, "the picture")
        # The axes meet at (319, 239) of the 640x480 picture: z goes up, x to the lower left and
        # y to the lower right, both 30 degrees below the horizontal.
        near_origin = [picture_cell(cells, 319 + dx, 239 + dy) for dx in (-16, 0, 16) for dy in (-16, 0, 16)]
        self.assertTrue(any(in_colour(c, BLUE) for c in near_origin), near_origin)
        for t in (0.2, 0.4, 0.6, 0.8):
            for name, x, y in [("z", 319, 239 - t * 238), ("x", 319 - t * 318, 239 + t * 183),
                               ("y", 319 + t * 320, 239 + t * 184)]:
                self.assertTrue(in_colour(picture_cell(cells, int(x), int(y)), BLUE), (name, t))
        # The grey paper and the red frame.
        self.assertEqual(picture_cell(cells, 160, 120).bg, terminal_colour(LIGHT_GREY))
        self.assertTrue(in_colour(picture_cell(cells, 0, 120), RED))
        for key in ("z", "w", "v"):
            before = picture(cells)
            pane.keys(key)
            cells = pane.wait_until(lambda cells: picture(cells) != before, f"a change after {key}")
        pane.keys("Escape")
        self.assertEqual(pane.status(), 0)
        self.assert_given_back(pane)


    def test_texts_in_characters(self):
        pane = self.pane(cols=120, rows=40)
        self.start_at_help(pane, x0=20, y0=7)
        pane.keys("Enter")
        cells = pane.wait_until(picture_shown_at, "the hint in characters")
        bottom = next(row for row in cells if HINT.search("".join(c.ch for c in row)))
        found = HINT.search("".join(c.ch for c in bottom))
        start, end = found.start(), found.end()
        for cell in bottom[start:end]:
            if cell.ch != " " and not is_braille(cell.ch):
                self.assertEqual((cell.fg, cell.bg), (terminal_colour(BLUE), terminal_colour(LIGHT_GREY)), cell)
        # The axes' letters: z at the top, x at the lower left, y at the lower right.
        text = [("".join(c.ch for c in row)) for row in cells]
        self.assertIn("z", text[0])
        self.assertLess(text[-1].index("x"), start)
        self.assertGreater(text[-1].rindex("y"), end)
        pane.keys("Escape")
        self.assertEqual(pane.status(), 0)

    def test_every_line_and_nothing_else(self):
        # The picture after a few keys, headless, beside the terminal's at three sizes: each cell
        # of the terminal's picture covers its share of the 640x480 pixels; a cell that covers a
        # pixel of a line shows a symbol in the colour of one of its lines, a cell that covers
        # none shows nothing, and a text's pixels show only as its characters, in its rows.
        keys = ["Enter", "z", "z", "y", "v", "v"]
        with tempfile.TemporaryDirectory(prefix="dravenok-terminal-") as shots:
            subprocess.run([BINARY], env={"DRAVENOK_HOST": "headless", "DRAVENOK_SNAPSHOTS": shots},
                           input=b"\rzzyvv\x1b", capture_output=True, check=True)
            pixels = read_png(os.path.join(shots, sorted(n for n in os.listdir(shots) if n.endswith(".png"))[-1]))
        background = PC_RGB.index(pixels[100][100])
        colour = [[PC_RGB.index(p) for p in row] for row in pixels]
        # The texts: the axes' letters and the hint, in blue, at the top right of the z axis and
        # along the bottom edge, where no line but the red frame runs.
        text = [[colour[y][x] == BLUE and (y >= 460 or (y < 14 and 322 <= x < 345)) for x in range(640)]
                for y in range(480)]
        for cols, rows in [(80, 25), (120, 40), (200, 60)]:
            with self.subTest(size=f"{cols}x{rows}"):
                pane = self.pane(cols=cols, rows=rows)
                start = self.start_at_help(pane, x0=(cols - 80) // 2, y0=(rows - 25) // 2)
                pane.keys(*keys)
                last = pane.wait_until(lambda cells: cells != start and picture_shown_at(cells), "the picture")
                cells = self.settled(pane, last)
                place = [(x, y) for y, row in enumerate(cells) for x, c in enumerate(row)
                         if c.bg == terminal_colour(LIGHT_GREY)]
                x0, y0 = min(x for x, _ in place), min(y for _, y in place)
                across, down = max(x for x, _ in place) - x0 + 1, max(y for _, y in place) - y0 + 1
                text_rows = set()
                for r in range(down):
                    for c in range(across):
                        ys = range(r * 480 // down, max((r + 1) * 480 // down, r * 480 // down + 1))
                        xs = range(c * 640 // across, max((c + 1) * 640 // across, c * 640 // across + 1))
                        lines_in = {colour[y][x] for y in ys for x in xs if colour[y][x] != background and not text[y][x]}
                        if any(text[y][x] for y in ys for x in xs):
                            text_rows.add(r)
                        cell = cells[y0 + r][x0 + c]
                        where = f"cell {c},{r} ({xs.start},{ys.start}) shows {cell}"
                        if lines_in:
                            self.assertNotEqual(cell.ch, " ", where)
                            if is_braille(cell.ch):
                                self.assertIn(cell.fg, {terminal_colour(v) for v in lines_in}, where)
                        elif any(colour[y][x] != background for y in ys for x in xs):
                            self.assertFalse(is_braille(cell.ch), where + ": a text's pixels as a symbol")
                        else:
                            self.assertEqual(cell.ch, " ", where)
                letters = {r for r in range(down) for c in range(across)
                           if cells[y0 + r][x0 + c].ch != " " and not is_braille(cells[y0 + r][x0 + c].ch)}
                self.assertTrue(letters and letters <= text_rows, (letters, text_rows))
                pane.keys("Escape")
                self.assertEqual(pane.status(), 0)
                pane.close()

    def settled(self, pane, cells):
        """The pane once it has stopped changing."""
        while True:
            time.sleep(0.3)
            now = pane.cells()
            if [[(c.ch, c.fg, c.bg) for c in row] for row in now] == [[(c.ch, c.fg, c.bg) for c in row] for row in cells]:
                return now
            cells = now


def ansi_rgb(n):
    """The terminal's colour n (SGR 30+n, or 90+n-8) as a terminal in the PC's palette paints
    it: red, green and blue are its bits 1, 2 and 4, each at 0xAA, bright (bit 8) adds 0x55 to
    every channel, and the dark yellow is the PC's brown, its green at 0x55. A terminal with a
    palette of its own shows its own shades of the same 16."""
    if n is None or not 0 <= n < 16:
        return None
    channel = [(0xAA if n & bit else 0) + (0x55 if n & 8 else 0) for bit in (1, 2, 4)]
    if n == 3:
        channel[1] = 0x55
    return tuple(channel)


class Colours(TerminalTest):
    """Every one of the 16 colours, as the SGR colours tmux holds for the cells, read back as
    the standard palette (PC_RGB): the picture's stripes in braille on VGA and EGA, and the
    text screen's backgrounds and foregrounds (show_colours)."""

    def show(self, kind, rows):
        """The pane and the screen's rows of cells, 80 a row: the cells in a colour of their
        own (the rest are in the terminal's)."""
        pane = self.pane(command=[SHOW_COLOURS, "terminal", kind])
        pane.start()
        cells = pane.wait_until(lambda c: sum(cell.bg is not None for row in c for cell in row) == 80 * rows, kind)
        return pane, [[cell for cell in row if cell.bg is not None] for row in cells
                      if any(cell.bg is not None for cell in row)]

    def colour_runs(self, row, colour):
        """The colours along a row of cells, each once for a run of cells in it, as RGB."""
        runs = []
        for cell in row:
            rgb = ansi_rgb(colour(cell))
            if not runs or runs[-1] != rgb:
                runs.append(rgb)
        return runs

    def test_every_colour_on_the_pictures(self):
        for kind in ("vga", "ega"):
            with self.subTest(screen=kind):
                pane, rows = self.show(kind, 30)
                for y, row in enumerate(rows):
                    # A cell of dots is in its stripe's colour; the black stripe has none.
                    self.assertEqual(self.colour_runs(row, lambda c: c.fg if is_braille(c.ch) else c.bg), PC_RGB, y)
                    self.assertEqual(self.colour_runs(row, lambda c: c.bg), PC_RGB[:1], y)
                pane.keys("Escape")
                self.assertEqual(pane.status(), 0)

    def test_every_colour_on_the_text_screen(self):
        pane, rows = self.show("text", 25)
        for y, row in enumerate(rows):
            for x, cell in enumerate(row):
                i, where = x // 5, f"row {y}, column {x}: {cell}"
                if y < 12:
                    self.assertEqual((cell.ch, ansi_rgb(cell.bg)), (" ", PC_RGB[i]), where)
                else:
                    self.assertEqual((cell.ch, ansi_rgb(cell.fg), ansi_rgb(cell.bg)),
                                     ("\u2588", PC_RGB[i], PC_RGB[15 - i]), where)
        pane.keys("Escape")
        self.assertEqual(pane.status(), 0)


# What the terminal answers to the kitty graphics query and DA1 (None: nothing), the terminal's
# variables, and the picture it then gets: the first bytes of an image, or braille.
KITTY_OK, DA1_SIXELS, DA1_NONE = b"\x1b_Gi=31;OK\x1b\\", b"\x1b[?62;4;22c", b"\x1b[?62;22c"
BRAILLE = rb"\xe2[\xa0-\xa3][\x80-\xbf]"  # U+2800-U+28FF in UTF-8
NO_PIXELS = "dravenok: this terminal shows neither sixels nor kitty graphics; the picture is drawn in symbols\n"
PIXEL_ANSWERS = [
    (DA1_SIXELS, {}, rb"\x1bP[0-9;]*q", ""),
    (KITTY_OK + DA1_NONE, {}, rb"\x1b_Ga=T", ""),
    # Variables inherited from a terminal that shows sixels, answered by one that does not.
    (DA1_NONE, {"KONSOLE_VERSION": "220401", "TERM_PROGRAM": "WezTerm"}, BRAILLE, NO_PIXELS),
    (KITTY_OK, {}, BRAILLE, NO_PIXELS),  # without DA1's answer the query's counts for nothing
    (None, {"TERM_PROGRAM": "WezTerm"}, rb"\x1bP[0-9;]*q", ""),  # no answer: the variables decide
]


class Pixels(TerminalTest):
    def test_pixels_where_the_terminal_answers_that_it_has_them(self):
        for answer, env, picture, err in PIXEL_ANSWERS:
            with self.subTest(answer=answer, env=env):
                run = PtyRun(env={"DRAVENOK_TERMINAL_PIXELS": "1", **env})
                run.wait_for(b"\x1b[c")
                # Enter typed with the answer is a key all the same: the picture is the first screen.
                run.send((answer or b"") + b"\r")
                deadline = time.monotonic() + TIMEOUT
                while not re.search(picture, bytes(run.output)):
                    self.assertLess(time.monotonic(), deadline, f"no picture {picture!r}")
                    time.sleep(0.05)
                run.send(b"\x1b")
                self.assertEqual(run.finish(), (0, err))

    def test_a_multiplexer_that_shows_no_pixels_gets_symbols(self):
        # tmux answers DA1 itself, without sixels, whatever the variables it passes on say.
        pane = self.pane(env={"TERM_PROGRAM": "WezTerm", "KONSOLE_VERSION": "220401", "DRAVENOK_TERMINAL_PIXELS": "1"})
        pane.record_output()
        self.start_at_help(pane)
        pane.keys("Enter")
        pane.wait_until(picture_shown, "the picture in symbols")
        pane.keys("Escape")
        self.assertEqual(pane.status(), 0)
        self.assertNotIn(b"\x1bP", open(pane.output, "rb").read())
        self.assertIn("this terminal shows neither sixels nor kitty graphics", pane.text())

    def test_symbols_where_it_has_none(self):
        pane = self.pane(env={"DRAVENOK_TERMINAL_PIXELS": "1"})
        self.start_at_help(pane)
        pane.keys("Enter")
        pane.wait_until(picture_shown, "the picture in symbols")
        pane.keys("Escape")
        self.assertEqual(pane.status(), 0)
        self.assertIn("this terminal shows neither sixels nor kitty graphics", pane.text())


# tmux key names and the values the program must read for them (as on the PC: 0 and a scan code
# for a key without a character code).
KEYS = [
    ("Up", [0, 72]), ("S-Up", [0, 72]), ("C-Up", [0, 141]), ("M-Up", [0, 152]),
    ("Home", [0, 71]), ("C-Home", [0, 119]), ("DC", [0, 83]), ("NPage", [0, 81]), ("C-Left", [0, 115]),
    ("F1", [0, 59]), ("F10", [0, 68]), ("S-F3", [0, 86]), ("C-F4", [0, 97]), ("M-F1", [0, 104]), ("F12", []),
    ("M-x", [0, 45]), ("M-1", [0, 120]), ("M-,", [44]),
    ("C-a", [1]), ("C-s", [19]), ("C-q", [17]), ("C-v", [22]), ("C-Space", [0, 3]), ("BSpace", [8]), ("Tab", [9]),
    ("é", [130]), ("░", [176]), ("€", []),
]


class Keys(TerminalTest):
    def test_values_read(self):
        pane = self.pane(trace=True)
        self.start_at_help(pane)
        # While the program waits for its user, its trace is on disk up to that wait.
        pane.wait_until(lambda cells: os.path.exists(pane.trace) and
                        open(pane.trace).read().endswith('cprintf "zvetsovat ? (1.1): %2.2f" 1.100000023841858\n'),
                        "the trace up to the key wait")
        pane.keys(*[name for name, _ in KEYS], "Enter")
        pane.wait_until(picture_shown, "the picture")
        pane.keys("Escape")
        self.assertEqual(pane.status(), 0)
        with open(pane.trace) as f:
            read = [int(line.split()[-1]) for line in f if line.startswith("getch ")]
        expected = [v for _, values in KEYS for v in values] + [13, 27]
        self.assertEqual(read, expected)


# Sequences split in two, the second part sent this many seconds after the first: within the
# wait for the rest of a sequence (100 ms) they are one key; after it, the part before is what
# it is alone (here Esc, which ends the program at the help screen).
SPLIT_SEQUENCES = [
    (b"\x1b", b"[A", 0.0, [0, 72, 27]), (b"\x1b", b"[A", 0.03, [0, 72, 27]), (b"\x1b", b"[A", 0.07, [0, 72, 27]),
    (b"\x1b[1;", b"5A", 0.06, [0, 141, 27]), (b"\x1bO", b"P", 0.06, [0, 59, 27]),
    (b"\x1b", b"[A", 0.2, [27]), (b"\x1b", b"[A", 0.5, [27]),
]


class SplitSequences(unittest.TestCase):
    def test_a_sequence_split_within_the_wait_is_one_key(self):
        for first, second, delay, values in SPLIT_SEQUENCES:
            with self.subTest(first=first, second=second, delay=delay):
                trace = os.path.join(tempfile.mkdtemp(prefix="dravenok-terminal-"), "trace")
                self.addCleanup(shutil.rmtree, os.path.dirname(trace), True)
                run = PtyRun(trace=trace)
                run.wait_for(b"vykresleni")
                run.send(first)
                time.sleep(delay)
                run.send(second)
                time.sleep(0.3)
                if run.program.poll() is None:
                    run.send(b"\x1b")
                self.assertEqual(run.finish(), (0, ""))
                with open(trace) as f:
                    self.assertEqual([int(line.split()[-1]) for line in f if line.startswith("getch ")], values)


# Every signal whose default action ends the process (signal(7)) but SIGKILL, which cannot be
# caught: the faults, the others, and the real-time signals.
ENDING_SIGNALS = [signal.SIGHUP, signal.SIGINT, signal.SIGQUIT, signal.SIGILL, signal.SIGTRAP, signal.SIGABRT,
                  signal.SIGBUS, signal.SIGFPE, signal.SIGUSR1, signal.SIGSEGV, signal.SIGUSR2, signal.SIGPIPE,
                  signal.SIGALRM, signal.SIGTERM, getattr(signal, "SIGSTKFLT", 16), signal.SIGXCPU, signal.SIGXFSZ,
                  signal.SIGVTALRM, signal.SIGPROF, signal.SIGIO, signal.SIGPWR, signal.SIGSYS,
                  *range(signal.SIGRTMIN, signal.SIGRTMAX + 1)]


def signal_name(sig):
    try:
        return signal.Signals(sig).name
    except ValueError:
        return f"SIGRTMIN+{sig - signal.SIGRTMIN}"


# The ways out of a program started from a shell, as the user takes them, and the status the
# shell then has.
SHELL_WAYS_OUT = [("Esc", 0), ("SIGTERM", 128 + signal.SIGTERM), ("Ctrl+C", 130), ("Ctrl+\\", 131)]


def shown_in_shell(cells):
    return "vykresleni" in lines(cells)


class Shell(TerminalTest):
    """The program as a user runs it from an interactive shell: what the shell prints after it
    scrolls and shows, at every size, and a stop gives the shell back until fg."""

    def test_output_after_the_program_scrolls_and_shows(self):
        # The shell starts at the bottom row: beyond 80x24 a scrolling region of a size the
        # terminal does not have would leave it writing over that row.
        program = "./" + os.path.basename(BINARY)
        for cols, rows in [(80, 24), (100, 30), (200, 60)]:
            for way, status in SHELL_WAYS_OUT:
                with self.subTest(size=f"{cols}x{rows}", way=way):
                    shell = self.pane(cols=cols, rows=rows, shell=True)
                    shell.keys(f"seq 1 {rows + 10}; {program}; echo EXIT=$?; seq 101 105", "Enter")
                    shell.wait_until(shown_in_shell, "the help screen")
                    if way == "SIGTERM":
                        os.kill(shell.shell_child(), signal.SIGTERM)
                    else:
                        shell.keys({"Esc": "Escape", "Ctrl+C": "C-c", "Ctrl+\\": "C-\\"}[way])
                    after = [f"EXIT={status}", "101", "102", "103", "104", "105", "$"]
                    cells = shell.wait_until(lambda c: lines(c).endswith("\n$"), "the prompt after the program")
                    self.assertEqual(lines(cells).split("\n")[-8:], [str(rows + 10)] + after, shell.text())
                    without_cursor = lambda modes: {k: v for k, v in modes.items() if k not in ("cursor_x", "cursor_y")}
                    self.assertEqual(without_cursor(shell.modes()), without_cursor(shell.before))
                    shell.close()

    def test_ctrl_z_stops_and_fg_brings_the_screen_back(self):
        program = "./" + os.path.basename(BINARY)
        shell = self.pane(shell=True)
        shell.keys("seq 1 3", "Enter", program, "Enter")
        shell.wait_until(help_shown(10, 2), "the help screen")
        pid = shell.shell_child()
        shell.keys("C-z")
        stopped = [f"$ seq 1 3", "1", "2", "3", f"$ {program}", f"[1]+  Stopped                 {program}"]
        shell.wait_until(lambda c: lines(c).split("\n") == stopped + ["$"], "the shell")
        with open(f"/proc/{pid}/stat") as f:
            self.assertEqual(f.read().rsplit(")", 1)[1].split()[0], "T", "stopped")
        self.assertEqual(shell.modes()["alternate_on"], "0")
        shell.keys("fg", "Enter")
        shell.wait_until(help_shown(10, 2), "the help screen again")
        shell.keys("Enter")  # keys are read again
        shell.wait_until(picture_shown, "the picture")
        shell.keys("Escape")
        shell.wait_until(lambda c: lines(c).endswith("$"), "the prompt")
        shell.keys("echo EXIT=$?", "Enter")
        # The shell goes on below what it printed while the program was stopped.
        shell.wait_until(lambda c: lines(c).split("\n") == stopped + ["$ fg", program, "$ echo EXIT=$?", "EXIT=0", "$"],
                         "the shell after fg and Esc")


class WaysOut(TerminalTest):
    def test_every_ending_signal_gives_the_terminal_back(self):
        # On the help screen, over the picture and in an editor field (the cursor shown in its
        # underline shape), in turn; a few panes at a time.
        places = [([], help_shown(10, 2)), (["Enter"], picture_shown),
                  (["i"], lambda cells: self.cursor_shown(cells))]
        batch = 6
        for first in range(0, len(ENDING_SIGNALS), batch):
            runs = []
            for i, sig in enumerate(ENDING_SIGNALS[first:first + batch]):
                pane = self.pane()
                keys, shown = places[(first + i) % len(places)]
                runs.append((sig, pane, keys, shown))
                pane.start()
            for sig, pane, keys, shown in runs:
                pane.wait_until(help_shown(10, 2), "the help screen")
                if keys:
                    pane.keys(*keys)
                self.current = pane
                pane.wait_until(shown, "the place")
                os.kill(pane.pid, sig)
            for sig, pane, keys, shown in runs:
                with self.subTest(signal=signal_name(sig), keys=keys):
                    self.assertEqual(pane.status(), 128 + sig)
                    self.assert_given_back(pane)
                pane.close()

    def cursor_shown(self, cells):
        return self.current.modes()["cursor_flag"] == "1"

    def test_messages_wait_until_the_terminal_is_given_back(self):
        # Said while the screen is the program's, a message would be painted over and lost. The
        # trace fails at its first write, while the screen is up.
        pane = self.pane(env={"DRAVENOK_TRACE": "/dev/full"})
        self.start_at_help(pane)
        pane.keys("Enter")
        pane.wait_until(picture_shown, "the picture")
        pane.keys("Escape")
        self.assertEqual(pane.status(), 5)  # Esc after a failed output
        self.assertEqual(pane.modes()["alternate_on"], "0")
        self.assertEqual(pane.text().count("dravenok: cannot write the trace to /dev/full: No space left on device"), 1,
                         pane.text())

    def test_stop_and_continue(self):
        pane = self.pane()
        self.start_at_help(pane)
        before = pane.wait_file("before.stty")
        os.kill(pane.pid, signal.SIGTSTP)
        pane.wait_until(lambda cells: pane.modes() == pane.before and pane.stty_now() == before,
                        "the terminal given back")
        with open(f"/proc/{pane.pid}/stat") as f:
            self.assertEqual(f.read().rsplit(")", 1)[1].split()[0], "T", "stopped")
        os.kill(pane.pid, signal.SIGCONT)
        pane.wait_until(help_shown(10, 2), "the help screen again")
        self.assertNotEqual(pane.stty_now(), before)
        pane.keys("Enter")  # keys are read again, through the keypad mode taken up again
        pane.wait_until(picture_shown, "the picture")
        pane.keys("Escape")
        self.assertEqual(pane.status(), 0)
        self.assert_given_back(pane)

    def test_burst_of_escs(self):
        # 200,000 Escs pasted over the picture: the first of them ends the program with status
        # 0, as one press does, and the terminal is given back. The rest were never the
        # program's: they reach the terminal after it, whose echo moves the cursor.
        pane = self.pane(trace=True)
        self.start_at_help(pane)
        pane.keys("Enter")
        pane.wait_until(picture_shown, "the picture")
        burst = os.path.join(pane.dir, "burst")
        with open(burst, "wb") as f:
            f.write(b"\x1b" * 200000)
        pane.tmux("load-buffer", "-b", "burst", burst)
        pane.tmux("paste-buffer", "-b", "burst", "-t", "0")
        self.assertEqual(pane.status(), 0)
        self.assertEqual(pane.wait_file("after.stty"), pane.wait_file("before.stty"))
        without_cursor = lambda modes: {k: v for k, v in modes.items() if k not in ("cursor_x", "cursor_y")}
        self.assertEqual(without_cursor(pane.modes()), without_cursor(pane.before))
        with open(pane.trace) as f:
            read = [int(line.split()[-1]) for line in f if line.startswith("getch ")]
        self.assertEqual(read, [13, 27])

    def test_esc_behind_a_paste_of_commands(self):
        # 200,000 command keys pasted over the picture, then Esc: nothing is drawn while keys are
        # waiting, so they take the program's own time (a second or two), not a picture each
        # (some 400 bytes to the terminal a key), and the Esc behind them ends it.
        pane = self.pane()
        self.start_at_help(pane)
        pane.keys("Enter")
        pane.wait_until(picture_shown, "the picture")
        pane.record_output()
        paste = os.path.join(pane.dir, "paste")
        with open(paste, "wb") as f:
            f.write(b"xyzwshnqavb" * 18182 + b"\x1b")
        pane.tmux("load-buffer", "-b", "paste", paste)
        pane.tmux("paste-buffer", "-b", "paste", "-t", "0")
        self.assertEqual(pane.status(), 0)
        self.assert_given_back(pane)
        self.assertLess(os.path.getsize(pane.output), 2_000_000, "pictures drawn while keys were waiting")


class PtyRun:
    """The program on a pseudo-terminal of its own, with the size (and pixel size) it reports and
    a thread that reads everything the program writes."""

    def __init__(self, rows=30, cols=100, xpixel=0, ypixel=0, trace=None, term="xterm-256color", env=None):
        self.master, slave = os.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", rows, cols, xpixel, ypixel))
        settings = env or {}
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "TERM_PROGRAM",
                                                                 "KONSOLE_VERSION", "KITTY_WINDOW_ID")}
        env.update(DRAVENOK_HOST="terminal", TERM=term, LANG="C.UTF-8", **settings)
        if trace:
            env["DRAVENOK_TRACE"] = trace
        self.program = subprocess.Popen([BINARY], stdin=slave, stdout=slave, stderr=subprocess.PIPE, env=env,
                                        start_new_session=True)
        os.close(slave)
        self.output, self.lock = bytearray(), threading.Lock()
        self.reader = threading.Thread(target=self.read, daemon=True)
        self.reader.start()

    def read(self):
        while True:
            try:
                data = os.read(self.master, 1 << 16)
            except OSError:
                return
            if not data:
                return
            with self.lock:
                self.output += data

    def wait_for(self, data, since=0):
        """Waits until the program has written `data` after `since` bytes; returns the count."""
        deadline = time.monotonic() + TIMEOUT
        while True:
            with self.lock:
                at = self.output.find(data, since)
                if at >= 0:
                    return len(self.output)
            if time.monotonic() > deadline or self.program.poll() is not None:
                raise AssertionError(f"no {data!r} from the program (status {self.program.poll()})")
            time.sleep(0.02)

    def send(self, data):
        os.write(self.master, data)

    def finish(self, timeout=TIMEOUT):
        """The status and standard error once the program has ended."""
        _, err = self.program.communicate(timeout=timeout)
        # The reader ends at the end of the program's output before its descriptor is closed: a
        # closed number is soon another PtyRun's, whose output a reader still running would take.
        self.reader.join(timeout)
        os.close(self.master)
        return self.program.returncode, err.decode()

    def peak_memory_mb(self):
        with open(f"/proc/{self.program.pid}/status") as f:
            return int(next(line for line in f if line.startswith("VmHWM:")).split()[1]) / 1024


class Sizes(unittest.TestCase):
    def test_pixel_sizes_under_one_pixel_a_cell_are_ignored(self):
        # The pixel size a terminal reports gives the cells' shape; one that makes a cell less
        # than a pixel in either direction (or absurdly large) does not end the picture.
        for xpixel, ypixel in [(50, 20), (50, 600), (1000, 20), (65535, 65535)]:
            with self.subTest(pixels=f"{xpixel}x{ypixel}"):
                run = PtyRun(rows=30, cols=100, xpixel=xpixel, ypixel=ypixel)
                run.wait_for(b"vykresleni")
                run.send(b"\r")
                run.wait_for(b"napoveda")
                run.send(b"\x1b")
                self.assertEqual(run.finish(), (0, ""))

    def test_a_terminal_whose_entry_has_no_size(self):
        # The Linux console's terminfo entry has no lines# and cols#: the size is the terminal's,
        # the help screen centred in it (row 3, column 11 of 100x30).
        run = PtyRun(rows=30, cols=100, term="linux")
        run.wait_for(b"\x1b[3;11H")
        run.wait_for(b"vykresleni")
        run.send(b"\x1b")
        self.assertEqual(run.finish(), (0, ""))

    def test_a_huge_terminal_is_capped(self):
        # 3000x1000 cells would take ncurses some 250 MB; the program draws in 1000x500 of them.
        run = PtyRun(rows=1000, cols=3000)
        run.wait_for(b"vykresleni")
        run.send(b"\r")
        run.wait_for(b"napoveda")
        self.assertLess(run.peak_memory_mb(), 80)
        run.send(b"\x1b")
        self.assertEqual(run.finish(), (0, "dravenok: the terminal has 3000x1000 cells; it was drawn in the top left "
                                            "1000x500 of them\n"))


class HangUp(unittest.TestCase):
    def test_a_terminal_that_hangs_up_while_sighup_is_ignored_ends_the_program_with_4(self):
        master, slave = os.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 30, 100, 0, 0))
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        env.update(DRAVENOK_HOST="terminal", TERM="xterm", LANG="C.UTF-8")
        program = subprocess.Popen([BINARY], stdin=slave, stdout=slave, stderr=subprocess.PIPE, env=env,
                                   preexec_fn=lambda: (os.setsid(), signal.signal(signal.SIGHUP, signal.SIG_IGN)))
        os.close(slave)
        shown, deadline = b"", time.monotonic() + TIMEOUT
        while b"vykresleni" not in shown and time.monotonic() < deadline:
            if select.select([master], [], [], 0.1)[0]:
                shown += os.read(master, 65536)
        self.assertIn(b"vykresleni", shown)  # the last text of the help screen
        os.close(master)  # the terminal hangs up
        _, err = program.communicate(timeout=TIMEOUT)
        self.assertEqual(program.returncode, 4)
        self.assertIn(b"dravenok: the terminal is gone", err)


class StuckOutput(unittest.TestCase):
    def test_a_signal_ends_the_program_while_nobody_reads_the_terminal(self):
        # The terminal's output is never read (a stalled link, a stopped client) until it takes
        # no more: the signal still ends the program soon, with the terminal's modes given back;
        # also with a message held for standard error, on the same terminal.
        for sig, held in ((signal.SIGTERM, False), (signal.SIGHUP, False), (signal.SIGTERM, True)):
            with self.subTest(signal=signal_name(sig), held=held):
                master, slave = os.openpty()
                self.addCleanup(os.close, master)
                fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 30, 100, 0, 0))
                before = termios.tcgetattr(slave)
                env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
                env.update(DRAVENOK_HOST="terminal", TERM="xterm", LANG="C.UTF-8")
                if held:  # snapshots larger than its files may be: said once, while the screen is the program's
                    env.update(DRAVENOK_SNAPSHOTS=tempfile.mkdtemp(prefix="dravenok-terminal-"))
                    self.addCleanup(shutil.rmtree, env["DRAVENOK_SNAPSHOTS"], True)

                def start():
                    os.setsid()
                    if held:
                        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
                        resource.setrlimit(resource.RLIMIT_FSIZE, (100, 100))

                program = subprocess.Popen([BINARY], stdin=slave, stdout=slave, stderr=slave if held else subprocess.PIPE,
                                           env=env, preexec_fn=start)
                self.addCleanup(os.close, slave)
                shown, deadline = b"", time.monotonic() + TIMEOUT
                while b"vykresleni" not in shown and time.monotonic() < deadline:
                    if select.select([master], [], [], 0.1)[0]:
                        shown += os.read(master, 65536)
                # The picture and the help screen in turn, a key at a time so that each is drawn
                # whole, until the terminal holds no more.
                keys = [b"\r", b"p"]
                full_since = None  # taking no output for a while: the program waits for room in it
                while time.monotonic() < deadline and (full_since is None or time.monotonic() - full_since < 0.3):
                    if select.select([], [slave], [], 0)[1]:
                        full_since = None
                        os.write(master, keys[0])
                        keys.reverse()
                    elif full_since is None:
                        full_since = time.monotonic()
                    time.sleep(0.05)
                self.assertIsNotNone(full_since, "the terminal still takes output")
                start = time.monotonic()
                os.kill(program.pid, sig)
                try:
                    program.wait(1.5)
                except subprocess.TimeoutExpired:
                    program.kill()
                    program.communicate()
                    self.fail("still running 1.5 s after the signal")
                program.communicate()
                self.assertEqual(program.returncode, 128 + sig)
                self.assertEqual(termios.tcgetattr(master), before)


class Settings(TerminalTest):
    def test_a_terminal_that_cannot_place_the_cursor_is_named(self):
        pane = self.pane(env={"TERM": "dumb"})
        pane.start()
        self.assertEqual(pane.status(), 2)
        shown = " ".join(pane.text().split())
        self.assertIn("cannot use the terminal TERM=dumb", shown)
        self.assertNotIn("needs standard input and output", shown)

    def test_falling_back_to_headless_at_a_terminal_is_said(self):
        # No display and a terminal that cannot draw, or standard output that is not one: the
        # program runs headless, reading the keys typed at the terminal, and says so once.
        for term, piped, why in [("dumb", False, "the terminal TERM=dumb cannot draw the screen"),
                                 ("xterm", True, "standard output is not a terminal")]:
            with self.subTest(term=term, piped=piped):
                master, slave = os.openpty()
                env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "DRAVENOK_HOST")}
                env["TERM"] = term
                program = subprocess.Popen([BINARY], stdin=slave, stdout=subprocess.DEVNULL if piped else slave,
                                           stderr=subprocess.PIPE, env=env, start_new_session=True)
                os.close(slave)
                os.write(master, b"\x1b\n")  # the terminal's line discipline passes on a whole line
                _, err = program.communicate(timeout=TIMEOUT)
                os.close(master)
                self.assertEqual(program.returncode, 0)
                self.assertEqual(err.decode(), f"dravenok: no display, and {why}: running headless, nothing is shown "
                                 "and keys are read from standard input (choose a host with --host= or "
                                 "DRAVENOK_HOST=: window, terminal, headless)\n")

    def test_dev_tty_without_a_controlling_terminal_is_named(self):
        run = subprocess.run([BINARY], env={**os.environ, "DRAVENOK_HOST": "headless", "DRAVENOK_TRACE": "/dev/tty"},
                             input=b"\x1b", capture_output=True, start_new_session=True)
        self.assertEqual((run.returncode, run.stderr.decode()),
                         (5, "dravenok: cannot write the trace to /dev/tty: the program has no controlling terminal\n"))

    def test_pixels_setting(self):
        run = subprocess.run([BINARY], env={**os.environ, "DRAVENOK_TERMINAL_PIXELS": "yes",
                                            "DRAVENOK_HOST": "headless"},
                             input=b"\x1b", capture_output=True)
        self.assertEqual(run.returncode, 2)
        self.assertEqual(run.stderr.decode().strip(), "dravenok: DRAVENOK_TERMINAL_PIXELS must be one of: 0 1")


class Panel(TerminalTest):
    """F2's panel of numbers at the right, the screen beside it; the program never sees F2."""

    def test_panel_beside_the_screen_and_too_narrow(self):
        pane = self.pane(cols=160, rows=50, trace=True)
        self.start_at_help(pane, x0=40, y0=12)
        pane.keys("F2")
        # 160 - 50 columns for the screen: the help screen centred in 110, the panel at 112.
        cells = pane.wait_until(lambda c: text_at(c, 0, 112, 23) == "Key wait 1, help screen", "the panel")
        self.assertTrue(help_shown(15, 12)(cells), lines(cells))
        pane.keys("Enter")
        pane.wait_until(lambda c: text_at(c, 0, 112, 19) == "Key wait 2, picture", "the picture's numbers")
        pane.keys("z")
        cells = pane.wait_until(lambda c: text_at(c, 0, 112, 19) == "Key wait 3, picture", "the numbers after z")
        self.assertIn("rotation about z by 10", lines(cells))
        self.assertIn("29.544233", lines(cells))
        pane.keys("F2")
        pane.wait_until(lambda c: "Key wait" not in lines(c), "the panel closed")
        pane.tmux("resize-window", "-t", "0", "-x", "100", "-y", "30")
        pane.size = (100, 30)
        pane.keys("F2")
        pane.wait_until(lambda c: "The numbers need 130 columns (this terminal has 100)" in lines(c), "the message")
        pane.keys("Escape")
        self.assertEqual(pane.status(), 0)
        with open(pane.trace) as f:
            self.assertEqual([l.split(" -> ")[1].strip() for l in f if l.startswith("getch")], ["13", "122", "27"])

    def test_panel_opened_late_has_the_numbers_of_its_key_wait(self):
        # No panel and no file asked for the numbers of the key waits before: they are read
        # off the program as F2 opens the panel.
        pane = self.pane(cols=160, rows=50, trace=True)
        self.start_at_help(pane, x0=40, y0=12)
        pane.keys("Enter", "z", "z")
        deadline = time.monotonic() + TIMEOUT
        while True:
            with open(pane.trace) as f:
                if f.read().count("getch ") == 3:  # written out as the fourth key wait blocks
                    break
            self.assertLess(time.monotonic(), deadline, "the keys were not read")
            time.sleep(0.02)
        pane.keys("F2")
        cells = pane.wait_until(lambda c: text_at(c, 0, 112, 19) == "Key wait 4, picture", "the panel")
        self.assertIn("Step 2, key z\n", lines(cells))
        self.assertIn("  rotation about z by 10", lines(cells))
        pane.keys("Escape")
        self.assertEqual(pane.status(), 0)


class Zoom(TerminalTest):
    """F3's zoom to the model at 80x24 (2x, 4x, off), which the program never sees: the model
    larger, followed as it moves, said in the picture's bottom row; the snapshots and the
    trace as without it. And the ASCII picture where the locale has no UTF-8."""

    @staticmethod
    def middle_cells(cells):
        """The cells set in the middle ninth of the 64x24 picture at 80x24 (columns 8-71), where
        the first cube is drawn."""
        return sum(1 for row in cells[8:16] for c in row[8 + 21:8 + 43] if c.ch != " ")

    @staticmethod
    def start(pane):
        pane.start()
        pane.wait_until(lambda cells: "vykresleni" in lines(cells), "the help screen at 80x24")

    def run_keys(self, keys, shots):
        pane = self.pane(cols=80, rows=24, trace=True, env={"DRAVENOK_SNAPSHOTS": shots})
        self.start(pane)
        pane.keys(*keys)
        self.assertEqual(pane.status(), 0)
        with open(pane.trace) as f:
            return f.read()

    def test_the_model_larger_and_followed(self):
        pane = self.pane(cols=80, rows=24, trace=True)
        self.start(pane)
        pane.keys("Enter")
        whole = self.settled(pane, pane.wait_until(picture_shown_at, "the picture"))
        counts = [self.middle_cells(whole)]
        for factor in (2, 4):
            pane.keys("F3")
            cells = pane.wait_until(lambda c: f"Zoom {factor}x around the model: F3" in lines(c), f"the zoom {factor}x")
            counts.append(self.middle_cells(self.settled(pane, cells)))
        self.assertGreater(counts[1] * 2, counts[0] * 3, counts)
        self.assertGreater(counts[2] * 2, counts[1] * 3, counts)
        # Moved along x at 4x, the cube stays in the middle.
        pane.keys("w", "w", "w")
        moved = self.settled(pane, pane.cells())
        self.assertGreater(self.middle_cells(moved) * 2, counts[1] * 3, lines(moved))
        pane.keys("s", "s", "s", "F3")
        back = pane.wait_until(lambda c: "Zoom" not in lines(c), "the whole picture")
        self.assertEqual(picture(self.settled(pane, back)), picture(whole))
        pane.keys("Escape")
        self.assertEqual(pane.status(), 0)
        with open(pane.trace) as f:
            self.assertEqual([l.split(" -> ")[1].strip() for l in f if l.startswith("getch")],
                             ["13", "119", "119", "119", "115", "115", "115", "27"])

    def test_said_in_the_panel(self):
        pane = self.pane(cols=160, rows=50)
        self.start_at_help(pane, x0=40, y0=12)
        pane.keys("Enter", "F2", "F3")
        note = "Zoom 2x around the model: F3"
        cells = pane.wait_until(lambda c: text_at(c, 49, 112, len(note)) == note, "the note in the panel")
        # And in the picture's bottom row: 110x41 cells beside the panel, from row 4.
        self.assertEqual(text_at(cells, 44, 0, len(note) + 2), " " + note + " ")
        pane.keys("F3", "F3")
        pane.wait_until(lambda c: "Zoom" not in lines(c), "the zoom off")
        pane.keys("Escape")
        self.assertEqual(pane.status(), 0)

    def test_snapshots_and_trace_as_without_it(self):
        with tempfile.TemporaryDirectory(prefix="dravenok-terminal-") as zoomed, \
                tempfile.TemporaryDirectory(prefix="dravenok-terminal-") as plain:
            traces = [self.run_keys(["Enter", "F3", "z", "F3", "w", "v", "F3", "Escape"], zoomed),
                      self.run_keys(["Enter", "z", "w", "v", "Escape"], plain)]
            self.assertEqual(traces[0], traces[1])
            names = sorted(os.listdir(plain))
            self.assertEqual(sorted(os.listdir(zoomed)), names)
            self.assertGreater(len(names), 4)
            for name in names:
                with open(os.path.join(zoomed, name), "rb") as a, open(os.path.join(plain, name), "rb") as b:
                    self.assertEqual(a.read(), b.read(), name)

    def test_ascii_without_utf8_shows_every_line(self):
        # The same picture in the C locale: a line character wherever the braille one has dots.
        shown = []
        for lang in ("C.UTF-8", "C"):
            pane = self.pane(cols=80, rows=24, env={"LANG": lang})
            self.start(pane)
            pane.keys("Enter", "z", "v")
            cells = self.settled(pane, pane.wait_until(picture_shown_at, "the picture"))
            shown.append(cells)
            pane.keys("Escape")
            self.assertEqual(pane.status(), 0)
            pane.close()
        braille, ascii = shown
        symbols = {c.ch for row in ascii for c in row if c.ch != " "}
        self.assertFalse(any(is_braille(ch) for ch in symbols), symbols)
        self.assertTrue({"-", "|", "_", "."} <= symbols, symbols)
        for y, (b_row, a_row) in enumerate(zip(braille, ascii)):
            for x, (b, a) in enumerate(zip(b_row, a_row)):
                self.assertEqual(b.ch != " ", a.ch != " ", (x, y, b, a))
                if is_braille(b.ch):
                    self.assertIn(a.ch, "-_|:/\\+.", (x, y))
                    self.assertEqual((a.fg, a.bg), (b.fg, b.bg), (x, y))

    settled = Picture.settled


if __name__ == "__main__":
    if shutil.which("tmux") is None:
        print("tmux is not installed; the terminal host's tests are skipped")
        sys.exit(77)
    unittest.main(argv=[sys.argv[0]] + sys.argv[2:])
