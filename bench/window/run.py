#!/usr/bin/env python3
"""make bench-window: the window host under Xvfb beside a bare SDL2 program that opens the
same window, on SDL's defaults and on SDL's plain framebuffer. window_probe measures each from
the X server's side. Prints one row a figure, four tab-separated fields (name, figure, budget,
verdict; bench/run.sh puts them into its table), the last two the window's start and peak
memory against the bare program's on the framebuffer, the window's own path; progress goes to
standard error.

Usage: run.py BUILD_DIR (the build that holds dravenok).
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
# 200 key presses as a held key would give them, a mix of every transform.
BURST = " ".join(["z", "x", "y", "w", "s", "h", "n", "q", "a", "v"] * 20)


def log(text):
    print("bench-window: " + text, file=sys.stderr, flush=True)


def build(out):
    """Compiles the probe and the bare program into `out`."""
    os.makedirs(out, exist_ok=True)
    flags = ["-std=c++20", "-O2", "-Wall", "-Wextra", "-Werror"]
    for name, packages in (("window_probe", "x11 xtst xdamage"), ("bare_window", "sdl2")):
        libs = subprocess.run(["pkg-config", "--cflags", "--libs", *packages.split()], check=True,
                              capture_output=True, text=True).stdout.split()
        subprocess.run(["c++", *flags, os.path.join(HERE, name + ".cpp"), "-o", os.path.join(out, name), *libs],
                       check=True)


def start_xvfb():
    read, write = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1600x1200x24", "-nolisten",
                               "tcp", "-noreset"], pass_fds=[write], stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
    os.close(write)
    with os.fdopen(read) as f:
        return server, ":" + f.readline().strip()


def probe(probe_binary, env, cwd, setup_keys, command):
    done = subprocess.run([probe_binary, setup_keys, BURST, *command], env=env, cwd=cwd, capture_output=True,
                          text=True, timeout=120)
    if done.returncode != 0:
        raise RuntimeError(done.stderr.strip())
    return {name: float(value) for name, value, _ in (line.split(" ", 2) for line in done.stdout.splitlines())}


def paired_starts(probe_binary, first, second, cwd, pairs=21):
    """The ratios of first's start to its first picture to second's, in pairs run one after
    the other, which goes first alternating; each (env, command)."""
    ratios = []
    for i in range(pairs):
        times = [0.0, 0.0]
        for k in ((0, 1) if i % 2 == 0 else (1, 0)):
            env, command = (first, second)[k]
            done = subprocess.run([probe_binary, "--start", *command], env=env, cwd=cwd, capture_output=True,
                                  text=True, timeout=60)
            if done.returncode != 0:
                raise RuntimeError(done.stderr.strip())
            times[k] = float(done.stdout.split()[1])
        ratios.append(times[0] / times[1])
    return ratios


def rows(subject, figures, judged):
    """The rows of one subject; `judged` rows get a verdict against their budget."""

    def row(name, value, unit, budget, digits=2):
        figure = f"{value:.{digits}f} {unit}"
        if not judged:
            verdict, budget_text = "reference", "-"
        else:
            verdict, budget_text = ("within" if value <= budget else "over"), f"{budget:g} {unit}"
        print(f"{name}\t{figure}\t{budget_text}\t{verdict}")

    row(f"start to first picture, {subject}", figures["first_picture"], "ms", 100)
    row(f"key to finished picture (median of 30), {subject}", figures["key_to_picture_median"], "ms", 16)
    row(f"key to finished picture (slowest of 30), {subject}", figures["key_to_picture_max"], "ms", 16)
    row(f"CPU waiting 10 s, {subject}", figures["idle_cpu"], "%", 0.1, 3)
    row(f"peak memory, {subject}", figures["peak_memory"], "MB", 32)
    row(f"threads, {subject}", figures["threads"], "threads", 1, 0)
    row(f"200 held keys: last picture after last key, {subject}",
        figures["burst_last_picture_after_last_key"], "ms", 50)
    print(f"200 held keys: pictures shown (keys sent in {figures['burst_sending']:.0f} ms), {subject}\t"
          f"{figures['burst_pictures']:.0f}\t-\t{'info' if judged else 'reference'}")


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: run.py BUILD_DIR")
    build_dir = os.path.abspath(sys.argv[1])
    missing = [t for t in ("Xvfb", "xdotool", "pkg-config") if not shutil.which(t)]
    if missing:
        sys.exit(f"bench-window: {' and '.join(missing)} not installed (scripts/deps test installs them)")
    out = os.path.join(build_dir, "bench-window")
    log("building window_probe and bare_window")
    build(out)
    server, display = start_xvfb()
    try:
        env = {k: v for k, v in os.environ.items() if not k.startswith(("DRAVENOK_", "SDL_"))}
        env.pop("WAYLAND_DISPLAY", None)
        env["DISPLAY"] = display
        probe_binary = os.path.join(out, "window_probe")
        bare = [os.path.join(out, "bare_window")]
        subjects = [
            ("window (Xvfb)", dict(env, DRAVENOK_HOST="window"), "Return", [os.path.join(build_dir, "dravenok")]),
            ("bare SDL2 on its defaults", env, "-", bare),
            ("bare SDL2 on its framebuffer", dict(env, SDL_FRAMEBUFFER_ACCELERATION="0"), "-", bare),
        ]
        with tempfile.TemporaryDirectory() as cwd:
            font = os.path.join(build_dir, "small.fnt")
            if os.path.exists(font):
                os.symlink(font, os.path.join(cwd, "small.fnt"))
            peaks = {}
            for subject, subject_env, setup, command in subjects:
                log(f"{subject} (about 15 s)")
                figures = probe(probe_binary, subject_env, cwd, setup, command)
                rows(subject, figures, subject == subjects[0][0])
                peaks[subject] = figures["peak_memory"]
            # The window's start beside the bare window's on the same path, SDL's framebuffer.
            log("the window's start beside the bare window's, 21 pairs")
            window_subject, bare_subject = subjects[0], subjects[2]
            ratios = paired_starts(probe_binary, (window_subject[1], window_subject[3]),
                                   (bare_subject[1], bare_subject[3]), cwd)
            quartiles = statistics.quantiles(ratios, n=4)
            median = statistics.median(ratios)
            print(f"start to first picture, window beside bare SDL2 on its framebuffer (median of {len(ratios)} "
                  f"pairs)\t{median:.3f} x ({quartiles[0]:.2f}-{quartiles[2]:.2f})\t1.2 x\t"
                  f"{'within' if median <= 1.2 else 'over'}")
            # The window's peak beside the bare window's on the same path, SDL's framebuffer.
            window, bare_peak = peaks[subjects[0][0]], peaks[subjects[2][0]]
            ratio = window / bare_peak
            print(f"peak memory, window beside bare SDL2 on its framebuffer\t{ratio:.3f} x "
                  f"({window:.1f} MB / {bare_peak:.1f} MB)\t1.15 x\t{'within' if ratio <= 1.15 else 'over'}")
    finally:
        server.terminate()
        server.wait()


if __name__ == "__main__":
    main()
