#!/usr/bin/env python3
"""Draws docs/accuracy.svg and docs/speed.svg from measured data.

  make-charts.py [--build build/native] [--samples 20000]   measure, save, draw
  make-charts.py --redraw                                   draw from the saved data

Accuracy: build/native/docs/charts/peer_accuracy (the largest error in ULP
per function, ours, glibc's C99 functions and std::complex, against GNU
MPC), saved as docs/charts/accuracy.tsv. Speed: the closing table of
build/native/bench/native_bench (time per call, ours / fastest peer),
saved as docs/charts/speed.tsv. A column named Boost in either file is
drawn too. The SVG is written here, with no plotting library.
"""

import argparse
import math
import os
import subprocess
import sys
from xml.sax.saxutils import escape

HERE = os.path.dirname(os.path.abspath(__file__))
DOCS = os.path.dirname(HERE)
ROOT = os.path.dirname(DOCS)
COLOURS = {"ours": "#1f77b4", "C99": "#ff7f0e", "std::complex": "#2ca02c", "Boost": "#9467bd"}
BENCH_ARGS = ["--benchmark_repetitions=10", "--benchmark_min_time=0.05", "--benchmark_enable_random_interleaving=true",
              "--benchmark_report_aggregates_only=true"]


def read_tsv(path):
    with open(path, encoding="utf-8") as f:
        rows = [line.rstrip("\n").split("\t") for line in f if line.strip() and not line.startswith("#")]
    return rows[0], rows[1:]


def write_tsv(path, header, rows, note):
    with open(path, "w", encoding="utf-8") as f:
        f.write(f"# {note}\n")
        for row in [header] + rows:
            f.write("\t".join(row) + "\n")


def measure(build, samples):
    tool = os.path.join(build, "docs", "charts", "peer_accuracy")
    out = subprocess.run([tool, str(samples)], check=True, capture_output=True, text=True).stdout
    rows = [line.split("\t") for line in out.splitlines() if line.strip()]
    write_tsv(os.path.join(HERE, "accuracy.tsv"), rows[0], rows[1:],
              f"largest error in ULP per part against GNU MPC, {samples} arguments with parts 2^-8..2^8: "
              f"{os.path.relpath(tool, ROOT)} {samples}")
    bench = os.path.join(build, "bench", "native_bench")
    out = subprocess.run([bench] + BENCH_ARGS, check=True, capture_output=True, text=True).stdout
    # Header, units line, then: function, ours, C99, std, Boost, libcall and
    # five ratios; the chart takes the times of ours and the three peers.
    table = out[out.index("\nfunction "):].splitlines()[3:]
    rows = []
    for line in table:
        cells = line.split()
        if len(cells) != 11:
            continue
        rows.append(cells[0:5])
    write_tsv(os.path.join(HERE, "speed.tsv"), ["function", "ours", "C99", "std::complex", "Boost"], rows,
              "ns per call, fastest of 10 repetitions: " + os.path.relpath(bench, ROOT) + " " + " ".join(BENCH_ARGS))


def number(text):
    try:
        v = float(text)
        return v if v > 0 else None
    except ValueError:
        return None


def bar_chart(title, subtitle, functions, series, values, axis, reference, path, origin=None):
    """Horizontal grouped bars on a log axis, from its left end or from
    origin. values[f][s]: number or None."""
    lo, hi, _ = axis
    left, width, bar, gap, top = 90, 560, 7, 6, 70
    group = bar * len(series) + gap
    height = top + group * len(functions) + 60

    def x(v):
        return left + width * (math.log10(v) - math.log10(lo)) / (math.log10(hi) - math.log10(lo))

    out = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{left + width + 30}" height="{height}" '
           'font-family="sans-serif" font-size="11">',
           f'<rect width="100%" height="100%" fill="white"/>',
           f'<text x="{left}" y="20" font-size="15" font-weight="bold">{escape(title)}</text>',
           f'<text x="{left}" y="38" fill="#444">{escape(subtitle)}</text>']
    for i, s in enumerate(series):
        out.append(f'<rect x="{left + 120 * i}" y="48" width="10" height="10" fill="{COLOURS.get(s, "#777")}"/>'
                   f'<text x="{left + 120 * i + 14}" y="57">{escape(s)}</text>')
    bottom = top + group * len(functions)
    tick = 10 ** math.floor(math.log10(lo))
    while tick <= hi * 1.0001:
        for m in (1, 2, 5):
            v = tick * m
            if lo * 0.9999 <= v <= hi * 1.0001:
                out.append(f'<line x1="{x(v):.1f}" y1="{top - 4}" x2="{x(v):.1f}" y2="{bottom}" stroke="#ddd"/>'
                           f'<text x="{x(v):.1f}" y="{bottom + 14}" text-anchor="middle">{v:g}</text>')
        tick *= 10
    if reference:
        v, label = reference
        out.append(f'<line x1="{x(v):.1f}" y1="{top - 4}" x2="{x(v):.1f}" y2="{bottom}" stroke="#000" '
                   f'stroke-dasharray="4,3"/><text x="{x(v) + 3:.1f}" y="{top - 6}">{escape(label)}</text>')
    for j, f in enumerate(functions):
        y0 = top + group * j
        out.append(f'<text x="{left - 6}" y="{y0 + group / 2 + 2:.1f}" text-anchor="end">{escape(f)}</text>')
        for i, s in enumerate(series):
            v = values[f].get(s)
            if v is None:
                continue
            v = min(max(v, lo), hi)
            x0 = x(origin) if origin else left
            x1, x2 = min(x0, x(v)), max(x0, x(v))
            out.append(f'<rect x="{x1:.1f}" y="{y0 + bar * i}" width="{max(x2 - x1, 1):.1f}" height="{bar - 1}" '
                       f'fill="{COLOURS.get(s, "#777")}"><title>{escape(f)}, {escape(s)}: {values[f][s]:g}</title></rect>')
            out.append(f'<text x="{x2 + 3:.1f}" y="{y0 + bar * i + bar - 1}" font-size="8" fill="#444">'
                       f'{values[f][s]:.3g}</text>')
    out.append(f'<text x="{left + width / 2}" y="{bottom + 32}" text-anchor="middle">{escape(axis[2])}</text>')
    out.append("</svg>")
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(out) + "\n")


def draw():
    header, rows = read_tsv(os.path.join(HERE, "accuracy.tsv"))
    series = header[1:]
    functions = [r[0] for r in rows]
    values = {r[0]: {s: number(v) for s, v in zip(series, r[1:])} for r in rows}
    peak = max(v for f in values.values() for v in f.values() if v)
    missing = "" if "Boost" in series else " (Boost.Math not measured: its headers are not installed)"
    bar_chart("Accuracy: largest error per function", "ULP per result part against GNU MPC, random arguments with "
              "parts 2^-8 to 2^8" + missing, functions, series, values,
              (0.25, 10 ** math.ceil(math.log10(peak)), "largest error, ULP (log scale; 0.5 = correctly rounded)"),
              (0.5, "0.5"), os.path.join(DOCS, "accuracy.svg"))

    header, rows = read_tsv(os.path.join(HERE, "speed.tsv"))
    series = header[1:]
    peers = [s for s in series if s != "ours"]
    ratios = {}
    for r in rows:
        t = {s: number(v) for s, v in zip(series, r[1:])}
        fastest = min((t[s] for s in peers if t[s]), default=None)
        if t["ours"] and fastest:
            ratios[r[0]] = {"ours": t["ours"] / fastest}
    functions = list(ratios)
    spread = [v["ours"] for v in ratios.values()]
    lo = 10 ** math.floor(math.log10(min(spread + [1]) * 0.9))
    hi = 10 ** math.ceil(math.log10(max(spread + [1]) * 1.1))
    missing = "" if "Boost" in series else " (Boost.Math is not in the benchmark)"
    bar_chart("Speed: time per call, ours / fastest peer", "peers: " + ", ".join(peers) + missing +
              "; below 1: ours is faster", functions, ["ours"], ratios, (lo, hi, "ratio (log scale)"),
              (1, "as fast"), os.path.join(DOCS, "speed.svg"), origin=1)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(ROOT, "build", "native"))
    parser.add_argument("--samples", type=int, default=20000)
    parser.add_argument("--redraw", action="store_true")
    args = parser.parse_args()
    if not args.redraw:
        measure(args.build, args.samples)
    draw()
    return 0


if __name__ == "__main__":
    sys.exit(main())
