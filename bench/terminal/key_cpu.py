#!/usr/bin/env python3
"""CPU time per key of the terminal host on a pseudo-terminal, beside the same keys headless.

Usage: key_cpu.py BUILD_DIR [COLS ROWS]. Runs the program on a pty of COLSxROWS (160x50) with
the keys of a cycle that brings the cube back, sent one at a time, each once the last one's
picture has been drawn and the program sleeps again; and headless with the same keys piped.
Each figure is the child's CPU time (wait4) of the run with the keys less that of a run
without them, over the number of keys. Prints: terminal_us headless_us keys.
"""
import os
import pty
import select
import struct
import subprocess
import sys
import termios
import fcntl
import time

build = os.path.abspath(sys.argv[1])
cols, rows = (int(sys.argv[2]), int(sys.argv[3])) if len(sys.argv) > 3 else (160, 50)
binary = os.path.join(build, "dravenok")
keys = b"xyzwshnqavb" * 100


def cpu(rusage):
    return rusage.ru_utime + rusage.ru_stime


def sleeping(pid):
    with open(f"/proc/{pid}/stat") as f:
        return f.read().rsplit(")", 1)[1].split()[0] == "S"


def drain(master, quiet):
    """Reads what the program writes until nothing comes for `quiet` seconds; returns it."""
    out = b""
    while select.select([master], [], [], quiet)[0]:
        try:
            out += os.read(master, 1 << 16)
        except OSError:
            break
    return out


def settle(master, pid):
    """Waits until the program has drawn and sleeps again with nothing more to write."""
    seen, deadline = b"", time.monotonic() + 0.2
    while True:
        seen += drain(master, 0.005)
        if sleeping(pid) and (seen or time.monotonic() > deadline) and not select.select([master], [], [], 0)[0]:
            return


def terminal_run(stream):
    master, slave = pty.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", rows, cols, 0, 0))
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "DRAVENOK_HOST": "terminal",
           "TERM": "xterm-256color", "LANG": "C.UTF-8"}
    child = subprocess.Popen([binary], stdin=slave, stdout=slave, stderr=subprocess.DEVNULL, env=env, cwd=build,
                             start_new_session=True)
    os.close(slave)
    shown, deadline = b"", time.monotonic() + 20
    while b"vykresleni" not in shown and time.monotonic() < deadline:
        shown += drain(master, 0.05)
    for key in b"\r" + stream:
        os.write(master, bytes([key]))
        settle(master, child.pid)
    os.write(master, b"\x1b")
    while True:
        drain(master, 0.05)
        pid, status, rusage = os.wait4(child.pid, os.WNOHANG)
        if pid:
            break
    os.close(master)
    if status != 0:
        sys.exit(f"the terminal run ended with status {status}")
    return cpu(rusage)


def headless_run(stream):
    child = subprocess.Popen([binary], stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                             env={"DRAVENOK_HOST": "headless"}, cwd=build)
    child.stdin.write(b"\r" + stream + b"\x1b")
    child.stdin.close()
    _, status, rusage = os.wait4(child.pid, 0)
    if status != 0:
        sys.exit(f"the headless run ended with status {status}")
    return cpu(rusage)


def per_key(run):
    return (run(keys) - run(b"")) / len(keys) * 1e6


print(f"{per_key(terminal_run):.1f} {per_key(headless_run):.2f} {len(keys)}")
