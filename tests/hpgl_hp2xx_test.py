"""The full reading of the corpus's plots against an independent reader, hp2xx.

Each plot is drawn by velkaro-cli's full reading (dxf --reader full: the pen-down path as
LINEs, arcs as chords within 0.01 mm) and by hp2xx at true size (-t -m nc: millimetres, its
pen-down path as G01 moves, arcs as its own chords), with its device's P1 and P2 where the
full reading assumes them, and with its line types made solid, as the full reading engraves
them (with a finding). hp2xx places a picture at the corner of its drawn extent, so the
full reading's is moved onto it first. Agreement is the share
of each reader's points that lie within 0.05 mm of the other's path (hp2xx writes six
significant digits and takes arcs in 5 degree chords); labels hp2xx draws as strokes, which the
full reading does not engrave, show as hp2xx points without a counterpart.

Run with VELKARO_TABLE=1 for the table of every plot; it skips when the corpus or hp2xx is
absent."""
import math
import os
import re
import shutil
import subprocess
import tempfile
import unittest

CLI = os.environ["VELKARO_CLI"]
ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CORPUS = os.path.join(ROOT, "..", "shared", "corpus", "hpgl")

# What hp2xx draws otherwise, by plot: the reason, and the least share of the full reading's
# points on hp2xx's path and of hp2xx's on the full reading's.
KNOWN = {
    # hp2xx draws the labels' text as strokes; the full reading engraves none.
    "hp8595e-analyzer-fm.hpgl": ("labels drawn by hp2xx only", 0.999, 0.30),
    "mswindows-win_1.hp": ("labels drawn by hp2xx only", 0.999, 0.40),
    "hpgl2-pcl-spectrum.plt": ("labels drawn by hp2xx only", 0.999, 0.95),
    "rs-analyzer.hpgl": ("labels drawn by hp2xx only", 0.999, 0.65),
    "tek-dsa602-test2h.hpgl": ("labels drawn by hp2xx only", 0.999, 0.38),
    # hp2xx writes six significant digits: 0.1 mm steps beyond a metre.
    "garment-cad-s-fabric-nesting.plt": ("hp2xx's digits beyond a metre", 0.98, 0.98),
    # hp2xx reads no PE: it draws the encoded polylines as something else.
    "autocad-hpgl2-test-model.plt": ("hp2xx reads no PE", 0.0, 0.0),
}


def segments_of_dxf(path):
    with open(path, encoding="latin-1") as f:
        lines = [line.strip() for line in f]
    segments = []
    i = 0
    while i < len(lines) - 1:
        if lines[i] == "0" and lines[i + 1] == "LINE":
            values = {}
            j = i + 2
            while j < len(lines) - 1 and lines[j] != "0":
                values[lines[j]] = float(lines[j + 1])
                j += 2
            segments.append(((values["10"], values["20"]), (values["11"], values["21"])))
            i = j
        else:
            i += 1
    return segments


def segments_of_nc(path):
    segments = []
    down = False
    at = None
    with open(path) as f:
        for line in f:
            if line.startswith("G01 Z"):
                down = float(line.split("Z")[1]) < 0
                continue
            m = re.match(r"G0([01]) X\s*(\S+) Y\s*(\S+)", line)
            if not m:
                continue
            to = (float(m.group(2)), float(m.group(3)))
            if m.group(1) == "1" and down and at is not None:  # dots too
                segments.append((at, to))
            at = to
    return segments


def moved(segments, dx, dy):
    return [((a[0] + dx, a[1] + dy), (b[0] + dx, b[1] + dy)) for a, b in segments]


def aligned(ours, theirs):
    """Ours moved onto theirs: hp2xx places its picture by its drawn extent, labels included,
    so the move is the one, among those taking our first point to one of hp2xx's (the first
    5000; labels may come first), that puts most of a sample of our points on hp2xx's path."""
    if not ours or not theirs:
        return ours
    sample = points(ours[:: max(1, len(ours) // 100)])
    grid = Grid(theirs)
    best, best_share = (0.0, 0.0), -1.0
    for a, _ in theirs[:5000]:
        dx, dy = a[0] - ours[0][0][0], a[1] - ours[0][0][1]
        share = share_on([(p[0] + dx, p[1] + dy) for p in sample], grid)
        if share > best_share:
            best, best_share = (dx, dy), share
            if share == 1.0:
                break
    return moved(ours, *best)


def distance(p, a, b):
    dx, dy = b[0] - a[0], b[1] - a[1]
    length = dx * dx + dy * dy
    t = 0.0 if length == 0 else max(0.0, min(1.0, ((p[0] - a[0]) * dx + (p[1] - a[1]) * dy) / length))
    return math.hypot(p[0] - a[0] - t * dx, p[1] - a[1] - t * dy)


class Grid:
    """Segments by the cells of a square grid they cross (their bounding boxes')."""

    def __init__(self, segments, cell=2.0):
        self.cell = cell
        self.cells = {}
        for s in segments:
            (ax, ay), (bx, by) = s
            for i in range(int(math.floor(min(ax, bx) / cell)), int(math.floor(max(ax, bx) / cell)) + 1):
                for j in range(int(math.floor(min(ay, by) / cell)), int(math.floor(max(ay, by) / cell)) + 1):
                    self.cells.setdefault((i, j), []).append(s)


def share_on(points, segments, tolerance=0.05):
    """The share of `points` within `tolerance` of a segment (a list or a Grid)."""
    if not points:
        return 1.0
    index = segments if isinstance(segments, Grid) else Grid(segments)
    grid, cell = index.cells, index.cell
    near = 0
    for p in points:
        i, j = int(math.floor(p[0] / cell)), int(math.floor(p[1] / cell))
        found = False
        for di in (-1, 0, 1):
            for dj in (-1, 0, 1):
                for a, b in grid.get((i + di, j + dj), ()):
                    if distance(p, a, b) <= tolerance:
                        found = True
                        break
                if found:
                    break
            if found:
                break
        near += found
    return near / len(points)


def points(segments):
    return [p for s in segments for p in s]


def length(segments):
    return sum(math.hypot(b[0] - a[0], b[1] - a[1]) for a, b in segments)


@unittest.skipUnless(os.path.isdir(CORPUS), f"no corpus at {CORPUS}")
@unittest.skipUnless(shutil.which("hp2xx"), "hp2xx is not installed (Debian package hp2xx)")
class FullReadingAgainstHp2xx(unittest.TestCase):
    def test_every_corpus_plot(self):
        rows = []
        with tempfile.TemporaryDirectory() as work:
            for name in sorted(os.listdir(CORPUS)):
                plot = os.path.join(CORPUS, name)
                ours_path = os.path.join(work, "ours.dxf")
                theirs_path = os.path.join(work, "theirs.nc")
                # The labels left out (--text skip): hp2xx letters them in its own font, which
                # tests/hpgl_labels_test.py holds ours to by each label's start and extent.
                ours_run = subprocess.run([CLI, "dxf", plot, "--reader", "full", "--text", "skip",
                                           "-o", ours_path],
                                          capture_output=True)
                check = subprocess.run([CLI, "check", "--kind", "hpgl", plot], capture_output=True)
                ids = sorted({m for m in re.findall(r": ((?:note|warning|danger): [^:]*:\d+: .{0,30})",
                                                    check.stderr.decode(errors="replace"))})
                classic = len(check.stderr.decode(errors="replace").splitlines())
                with self.subTest(plot=name):
                    self.assertEqual(ours_run.returncode, 0, ours_run.stderr.decode(errors="replace"))
                    solid = os.path.join(work, "solid.plt")
                    with open(plot, "rb") as f, open(solid, "wb") as out:
                        out.write(re.sub(rb"LT[-+0-9., ]*", b"LT", f.read()))
                    # P1 to P2 as the full reading assumes them when a plot does not set them:
                    # the A4 frame (its default paper), 10000 by 7200 units.
                    subprocess.run(["hp2xx", "-q", "-t", "-H", "7200", "-W", "10000", "-m", "nc",
                                    "-f", theirs_path, solid], capture_output=True, timeout=300)
                    theirs = segments_of_nc(theirs_path) if os.path.exists(theirs_path) else []
                    ours = aligned(segments_of_dxf(ours_path), theirs)
                    ours_on = share_on(points(ours), theirs)
                    theirs_on = share_on(points(theirs), ours)
                    reason, least_ours, least_theirs = KNOWN.get(name, ("", 0.999, 0.999))
                    rows.append((name, classic, len(ours), length(ours), length(theirs), ours_on,
                                 theirs_on, reason))
                    self.assertGreaterEqual(ours_on, least_ours)
                    self.assertGreaterEqual(theirs_on, least_theirs)
        if os.environ.get("VELKARO_TABLE"):
            print("\n| Plot | Check findings | Full: lines | Full: cut mm | hp2xx: cut mm "
                  "| Full on hp2xx | hp2xx on full | Note |")
            print("|---|---:|---:|---:|---:|---:|---:|---|")
            for r in rows:
                print(f"| {r[0]} | {r[1]} | {r[2]} | {r[3]:.1f} | {r[4]:.1f} | {r[5]:.4f} | {r[6]:.4f} | {r[7]} |")


if __name__ == "__main__":
    unittest.main()
