#!/usr/bin/env python3
"""The program in a tmux pane as a shell runs a foreground job, for the terminal host's tests.

Usage: runner.py DIR COMMAND...  Writes DIR/before.stty, waits for DIR/go, runs COMMAND in a
process group of its own in the terminal's foreground (so that a stop really stops it), writes
DIR/pid, and once it has ended DIR/after.stty and then DIR/status. Stays until it is killed.
"""
import os
import signal
import subprocess
import sys
import time

directory, command = sys.argv[1], sys.argv[2:]


def write(name, text):
    with open(os.path.join(directory, name + ".part"), "w") as f:
        f.write(text)
    os.rename(os.path.join(directory, name + ".part"), os.path.join(directory, name))


def stty():
    return subprocess.run(["stty", "-g"], capture_output=True, text=True, check=True).stdout


def take_foreground():
    signal.signal(signal.SIGTTOU, signal.SIG_IGN)
    os.tcsetpgrp(0, os.getpgrp())
    signal.signal(signal.SIGTTOU, signal.SIG_DFL)


def start_job():
    os.setpgid(0, 0)
    take_foreground()


write("before.stty", stty())
while not os.path.exists(os.path.join(directory, "go")):
    time.sleep(0.02)
job = subprocess.Popen(command, preexec_fn=start_job)
write("pid", str(job.pid))
status = job.wait()
take_foreground()
write("after.stty", stty())
write("status", str(status))
while True:
    time.sleep(3600)
