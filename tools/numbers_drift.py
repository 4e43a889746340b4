#!/usr/bin/env python3
# The drift of the cube's edge lengths over a run, from the numbers file (--numbers): one line
# per edge, its length minus 30 at every picture key wait, drawn as an SVG by hand (the
# standard library only). Usage: numbers_drift.py NUMBERS.jsonl OUT.svg
import json
import sys

W, H, LEFT, RIGHT, TOP, BOTTOM = 900, 500, 90, 20, 40, 50
COLOURS = ["#0000aa", "#00aa00", "#00aaaa", "#aa0000", "#aa00aa", "#aa5500",
           "#555555", "#5555ff", "#55aa55", "#ff5555", "#ff55ff", "#000000"]

waits = [json.loads(line) for line in open(sys.argv[1])]
steps = [w for w in waits if w["screen"] == "picture"]
series = {}
for i, w in enumerate(steps):
    for e in w["edges"]:
        series.setdefault((e["from"], e["to"]), []).append((i, e["drift"]))
top = max(abs(d) for s in series.values() for _, d in s) or 1e-6
n = max(len(steps) - 1, 1)

def x(i):
    return LEFT + (W - LEFT - RIGHT) * i / n

def y(d):
    return TOP + (H - TOP - BOTTOM) * (top - d) / (2 * top)

out = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{W}" height="{H}" font-family="monospace" font-size="12">',
       f'<rect width="{W}" height="{H}" fill="white"/>',
       f'<text x="{LEFT}" y="20" font-size="14">Edge length - 30 after each key ({len(steps) - 1} steps)</text>']
for k in range(-4, 5):
    d = top * k / 4
    out.append(f'<line x1="{LEFT}" y1="{y(d):.1f}" x2="{W - RIGHT}" y2="{y(d):.1f}" stroke="#dddddd"/>')
    out.append(f'<text x="{LEFT - 6}" y="{y(d) + 4:.1f}" text-anchor="end">{d:.2e}</text>')
for k in range(0, 11):
    i = n * k / 10
    out.append(f'<text x="{x(i):.1f}" y="{H - BOTTOM + 18}" text-anchor="middle">{i:.0f}</text>')
out.append(f'<text x="{(LEFT + W - RIGHT) / 2}" y="{H - 10}" text-anchor="middle">key</text>')
for c, ((a, b), points) in zip(COLOURS, sorted(series.items())):
    path = " ".join(f"{x(i):.1f},{y(d):.2f}" for i, d in points)
    out.append(f'<polyline points="{path}" fill="none" stroke="{c}" stroke-width="1"><title>{a}-{b}</title></polyline>')
out.append("</svg>")
open(sys.argv[2], "w").write("\n".join(out) + "\n")
