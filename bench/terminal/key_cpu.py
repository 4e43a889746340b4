#!/usr/bin/env python3
"""CPU time per key of the terminal host, beside a bare ncursesw program drawing the same cells.

Usage: key_cpu.py BUILD_DIR [COLS ROWS]. In a tmux server of its own, in a pane of COLSxROWS
(160x50): the program, given Enter and then the keys of a cycle that brings the cube back, one
at a time, each once the last one's picture is drawn and the program sleeps again, every screen
captured; then same_cells (bench/terminal/same_cells.cpp) given those screens (at each key the
box of the cells that changed and the picture's texts, as the program draws them) and the same
keys, its screens captured and checked to be the program's, cell by cell, in a second run of the
program beside it, each key sent to the one and then the other. A key's CPU time is the
process's (its threads' run time in /proc) from the key to its drawn screen. Prints: the mean of
the program's and of the floor's in microseconds, the median of the keys' ratios, the keys; exits
with a message where the floor's screens are not the program's.
"""
import glob
import os
import re
import shlex
import subprocess
import sys
import tempfile
import time

build = os.path.abspath(sys.argv[1])
cols, rows = (int(sys.argv[2]), int(sys.argv[3])) if len(sys.argv) > 3 else (160, 50)
keys = "xyzwshnqavb" * 50
TIMEOUT = 20  # seconds for anything to happen


def cpu_ns(pid):
    """The run time of all the process's threads so far, in nanoseconds."""
    total = 0
    for path in glob.glob(f"/proc/{pid}/task/*/schedstat"):
        try:
            with open(path) as f:
                total += int(f.read().split()[0])
        except (OSError, ValueError):
            pass
    return total


def sleeping(pid):
    for path in glob.glob(f"/proc/{pid}/task/*/stat"):
        try:
            with open(path) as f:
                if f.read().rsplit(")", 1)[1].split()[0] != "S":
                    return False
        except OSError:
            pass
    return True


def parse_capture(text):
    """The cells of `capture-pane -p -e -N`, row by row: (character, foreground, background,
    bold), the colours the terminal's numbers or -1 for its default; the blank cells in the
    default colours that end a row, which tmux leaves out, put back."""
    fg, bg, bold = -1, -1, 0
    cells = []
    for line in text.split("\n")[:rows]:
        row, pos = [], 0
        for m in list(re.finditer(r"\x1b\[([0-9;]*)m", line)) + [None]:
            row += [(ch, fg, bg, bold) for ch in line[pos:m.start() if m else len(line)]]
            if not m:
                break
            pos = m.end()
            params = [int(p) if p else 0 for p in m.group(1).split(";")]
            i = 0
            while i < len(params):
                p = params[i]
                if p == 0:
                    fg, bg, bold = -1, -1, 0
                elif p in (1, 22):
                    bold = int(p == 1)
                elif 30 <= p <= 37 or 90 <= p <= 97:
                    fg = p - 30 if p < 90 else p - 82
                elif 40 <= p <= 47 or 100 <= p <= 107:
                    bg = p - 40 if p < 100 else p - 92
                elif p in (39, 49):
                    fg, bg = (-1, bg) if p == 39 else (fg, -1)
                elif p in (38, 48) and params[i + 1:i + 2] == [5]:
                    fg, bg = (params[i + 2], bg) if p == 38 else (fg, params[i + 2])
                    i += 2
                else:
                    sys.exit(f"the screen has an attribute the floor does not draw: {m.group(0)!r}")
                i += 1
        if len(row) > cols:
            sys.exit("a row of the pane is wider than the pane")
        cells.append(row + [(" ", -1, -1, 0)] * (cols - len(row)))
    return cells


class Pane:
    """A tmux server of its own, `name`, with one pane of cols x rows running `command` in the
    build directory."""

    def __init__(self, name, command, directory):
        conf = os.path.join(directory, "tmux.conf")
        with open(conf, "w") as f:
            f.write("set -g status off\nset -g default-terminal tmux-256color\n")
        self.tmux_command = ["tmux", "-u", "-L", f"dravenok-keys-{os.getpid()}-{name}", "-f", conf]
        self.tmux("new-session", "-d", "-x", str(cols), "-y", str(rows), "-c", build,
                  "exec env LANG=C.UTF-8 DRAVENOK_HOST=terminal " + " ".join(shlex.quote(a) for a in command))
        self.pid = int(self.tmux("display", "-p", "#{pane_pid}"))

    def tmux(self, *args):
        return subprocess.run(self.tmux_command + list(args), capture_output=True, text=True, check=True,
                              env={**os.environ, "LANG": "C.UTF-8"}).stdout

    def screen(self):
        """The pane's cells once the program sleeps and the pane has taken all it wrote."""
        deadline = time.monotonic() + TIMEOUT
        last = None
        while time.monotonic() < deadline:
            spent = cpu_ns(self.pid)
            time.sleep(0.002)
            if sleeping(self.pid) and cpu_ns(self.pid) == spent:
                text = self.tmux("capture-pane", "-p", "-e", "-N")
                if text == last:
                    return parse_capture(text)
                last = text
        sys.exit(f"the pane did not settle in {TIMEOUT} s")

    def key(self, key):
        """Sends `key`; returns the screen once it is drawn and the CPU time it took in ns."""
        spent = cpu_ns(self.pid)
        self.tmux("send-keys", *(["-l", key] if len(key) == 1 else [key]))
        deadline = time.monotonic() + TIMEOUT
        while cpu_ns(self.pid) == spent:
            if time.monotonic() > deadline:
                sys.exit(f"the key {key!r} was not taken in {TIMEOUT} s")
            time.sleep(0.0005)
        screen = self.screen()
        return screen, cpu_ns(self.pid) - spent

    def close(self):
        subprocess.run(self.tmux_command + ["kill-server"], capture_output=True)


def write_frames(screens, path):
    """Each screen as the cells it draws: the first two (the start and Enter's) the cells that
    differ from the screen before (a blank one before the first); each key's the box of the
    cells that differ, one more cell on each side, as the program draws the cells over the
    pixels that changed and one more on each side, and the cells of the picture's texts
    (neither blank nor braille), which it draws again at every key."""
    blank = [[(" ", -1, -1, 0)] * cols for _ in range(rows)]
    with open(path, "w") as f:
        for i, (before, screen) in enumerate(zip([blank] + screens, screens)):
            f.write("frame\n")
            changed = [(r, c) for r in range(rows) for c in range(cols) if before[r][c] != screen[r][c]]
            if i >= 2 and changed:
                r0, r1 = max(0, min(r for r, _ in changed) - 1), min(rows, max(r for r, _ in changed) + 2)
                c0, c1 = max(0, min(c for _, c in changed) - 1), min(cols, max(c for _, c in changed) + 2)
                texts = [(r, c) for r in range(rows) for c in range(cols)
                         if screen[r][c][0] != " " and not 0x2800 <= ord(screen[r][c][0]) <= 0x28FF
                         and not (r0 <= r < r1 and c0 <= c < c1)]
                changed = [(r, c) for r in range(r0, r1) for c in range(c0, c1)] + texts
            for r, c in changed:
                ch, fg, bg, bold = screen[r][c]
                f.write(f"{r} {c} {fg} {bg} {bold} {ord(ch)}\n")


program = [os.path.join(build, "dravenok")]
with tempfile.TemporaryDirectory(prefix="dravenok-keys-") as directory:
    # The program's screens: at the start, after Enter, after each key.
    pane = Pane("record", program, directory)
    try:
        screens = [pane.screen(), pane.key("Enter")[0]] + [pane.key(k)[0] for k in keys]
        pane.tmux("send-keys", "Escape")
    finally:
        pane.close()
    frames = os.path.join(directory, "frames")
    write_frames(screens, frames)
    # The program and the floor side by side, each key to one and then the other (which first
    # alternates), so that both meet the machine's same moments of load.
    panes = [Pane("program", program, directory), Pane("floor", [os.path.join(build, "same_cells"), frames], directory)]
    try:
        def shown(i, screen):
            if screen != screens[i]:
                sys.exit(f"the floor's screen {i} is not the program's")
        panes[0].screen()
        shown(0, panes[1].screen())
        panes[0].key("Enter")
        shown(1, panes[1].key("Enter")[0])
        spent = [[], []]
        for i, k in enumerate(keys):
            for p in ((0, 1) if i % 2 == 0 else (1, 0)):
                screen, ns = panes[p].key(k)
                spent[p].append(ns)
                if p == 1:
                    shown(i + 2, screen)
        for p in panes:
            p.tmux("send-keys", "Escape")
    finally:
        for p in panes:
            p.close()

ratios = sorted(a / b for a, b in zip(*spent))
terminal_us, floor_us = (sum(s) / len(s) / 1000 for s in spent)
print(f"{terminal_us:.1f} {floor_us:.1f} {ratios[len(ratios) // 2]:.2f} {len(keys)}")
