"""The labels of the corpus's plots engraved by the full reading against hp2xx's strokes.

hp2xx (-m nc) writes a plot's labels as pen strokes in its own stroke font. Each label is
drawn alone: every other label's characters are made spaces (so that the pen moves as it
did), and the label's strokes are what its plot draws beyond the plot with all labels made
spaces, in each reader. hp2xx places its picture by its drawn extent, so each of its pictures
is moved onto ours as tests/hpgl_hp2xx_test.py moves them. A label's start and end along its line (its
strokes' box) agree within a tenth of a character cell, and its box across the line within a
fifth, where the two fonts' descenders and brackets differ; the cell is taken from hp2xx's
box: its longer side by the label's characters, or twice its shorter side.

It skips when the corpus or hp2xx is absent."""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cli_order_test as order  # noqa: E402
import hpgl_hp2xx_test as h  # noqa: E402

CLI = os.environ["VELKARO_CLI"]
CORPUS = h.CORPUS
ETX = 3
# Glyphs whose designs differ between the two fonts beyond a tenth of a cell: the simplex
# font's I and 1 are bare bars (hp2xx's have serifs the body wide), its / ( ) | reach below
# the baseline and above the capitals, its * , . ' " - are smaller. A label that begins or
# ends with one is not compared (the counts are printed with VELKARO_TABLE=1).
DIFFERING = set(b"I1/()|*,.'\"-`")


def labels(data):
    """(start, end) of each label's text in the plot's bytes: LB to its terminator (DT)."""
    found, terminator, i = [], ETX, 0
    while i < len(data) - 1:
        two = data[i:i + 2].upper()
        if two == b"DT" and i + 2 < len(data):
            c = data[i + 2]
            terminator = ETX if c == ord(";") else c
            i += 3
            continue
        if two == b"LB":
            end = data.find(bytes([terminator]), i + 2)
            if end < 0:
                break
            found.append((i + 2, end))
            i = end + 1
            continue
        i += 1
    return found


def blanked(data, spans, keep):
    out = bytearray(data)
    for k, (a, b) in enumerate(spans):
        if k == keep:
            continue
        for j in range(a, b):
            if out[j] > 32:
                out[j] = 32
    return bytes(out)


def shift(ours, theirs):
    moved = h.aligned(ours, theirs)
    if not ours or not moved:
        return 0.0, 0.0
    return moved[0][0][0] - ours[0][0][0], moved[0][0][1] - ours[0][0][1]


def onto(theirs, moves):
    """hp2xx's picture of a plot with one label moved onto its picture of the plot without:
    by the first or the last stroke (one of them is not the label's), whichever puts more of
    the plot's strokes in place."""
    base, keys = moves
    if not theirs or not base:
        return theirs
    best, best_found = theirs, -1
    for i in (0, -1):
        dx, dy = base[i][0][0] - theirs[i][0][0], base[i][0][1] - theirs[i][0][1]
        moved = h.moved(theirs, dx, dy)
        found = sum(1 for s in moved if key(s) in keys)
        if found > best_found:
            best, best_found = moved, found
    return best


def key(s):
    return tuple(round(v, 2) for p in s for v in p)


def beyond(segments, keys, grid):
    """The segments with an end farther than 0.02 mm from every segment of `grid`'s (those
    `keys` holds are there)."""
    return [s for s in segments if key(s) not in keys and h.share_on(list(s), grid, 0.02) < 1]


def box(segments):
    xs = [p[0] for s in segments for p in s]
    ys = [p[1] for s in segments for p in s]
    return min(xs), min(ys), max(xs), max(ys)


@unittest.skipUnless(os.path.isdir(CORPUS), f"no corpus at {CORPUS}")
@unittest.skipUnless(shutil.which("hp2xx"), "hp2xx is not installed (Debian package hp2xx)")
class LabelsAgainstHp2xx(unittest.TestCase):
    def draw(self, work, data, moves=None):
        plot = os.path.join(work, "plot.plt")
        with open(plot, "wb") as f:
            f.write(re.sub(rb"LT[-+0-9., ]*", b"LT", data))
        ours_path, theirs_path = os.path.join(work, "ours.dxf"), os.path.join(work, "theirs.nc")
        done = subprocess.run([CLI, "dxf", plot, "--reader", "full", "-o", ours_path],
                              capture_output=True)
        self.assertEqual(done.returncode, 0, done.stderr.decode(errors="replace"))
        if os.path.exists(theirs_path):
            os.remove(theirs_path)
        subprocess.run(["hp2xx", "-q", "-t", "-H", "7200", "-W", "10000", "-m", "nc", "-f",
                        theirs_path, plot], capture_output=True, timeout=300)
        ours = h.segments_of_dxf(ours_path)
        theirs = h.segments_of_nc(theirs_path) if os.path.exists(theirs_path) else []
        if moves is None:  # the plot without labels: moved onto ours
            dx, dy = shift(ours, theirs)
            return ours, h.moved(theirs, -dx, -dy)
        return ours, onto(theirs, moves)

    def test_every_label_of_the_corpus(self):
        compared = left_out = 0
        with tempfile.TemporaryDirectory() as work:
            for name in sorted(os.listdir(CORPUS)):
                with open(os.path.join(CORPUS, name), "rb") as f:
                    data = f.read()
                spans = labels(data)
                if not spans:
                    continue
                ours_base, theirs_base = self.draw(work, blanked(data, spans, -1))
                ours_grid, theirs_grid = h.Grid(ours_base), h.Grid(theirs_base)
                ours_keys, theirs_keys = {key(s) for s in ours_base}, {key(s) for s in theirs_base}
                for k, (a, b) in enumerate(spans):
                    text = data[a:b]
                    characters = sum(1 for c in text if c > 32)
                    if characters == 0:
                        continue
                    ink = [c for c in text if c > 32]
                    # One character has no line to measure along: not compared either.
                    if characters == 1 or ink[0] in DIFFERING or ink[-1] in DIFFERING:
                        left_out += 1
                        continue
                    ours, theirs = self.draw(work, blanked(data, spans, k), (theirs_base, theirs_keys))
                    ours = beyond(ours, ours_keys, ours_grid)
                    theirs = beyond(theirs, theirs_keys, theirs_grid)
                    with self.subTest(plot=name, label=k, text=text.decode("latin-1")):
                        self.assertTrue(ours, "no strokes engraved")
                        self.assertTrue(theirs, "hp2xx drew no strokes")
                        o, t = box(ours), box(theirs)
                        # The cell, from hp2xx's box: the longer side holds the characters.
                        wide = t[2] - t[0] >= t[3] - t[1]
                        along = max(t[2] - t[0], t[3] - t[1]) / characters
                        cell = max(along, 2 * min(t[2] - t[0], t[3] - t[1]))
                        # Along the label its start and end within a tenth of a cell; across
                        # it, where the fonts' descenders, brackets and accents differ, within
                        # a fifth (four tenths of a character's height).
                        for i, what in enumerate(("left", "bottom", "right", "top")):
                            is_along = (i % 2 == 0) == wide
                            tolerance = (0.1 if is_along else 0.2) * cell
                            self.assertLessEqual(abs(o[i] - t[i]), tolerance,
                                                 f"{what}: ours {o} hp2xx {t}")
                        compared += 1
        if os.environ.get("VELKARO_TABLE"):
            print(f"\n{compared} labels compared, {left_out} left out (one character, or by "
                  "their glyphs)")
        self.assertGreaterEqual(compared, 75)  # 78 of the corpus's 192


@unittest.skipUnless(os.path.isdir(CORPUS), f"no corpus at {CORPUS}")
@unittest.skipUnless(order.RS274, "rs274, LinuxCNC's interpreter, is not installed (linuxcnc-uspace)")
class LabelsThroughRs274(unittest.TestCase):
    def test_the_programs_with_labels_are_accepted(self):
        for name in sorted(os.listdir(CORPUS)):
            plot = os.path.join(CORPUS, name)
            with open(plot, "rb") as f:
                if not labels(f.read()):
                    continue
            with self.subTest(plot=name), tempfile.TemporaryDirectory() as tmp:
                done = subprocess.run([CLI, "gcode", "--kind", "hpgl", "--reader", "full",
                                       "--controller", "linuxcnc", plot], capture_output=True)
                self.assertEqual(done.returncode, 0, done.stderr.decode(errors="replace"))
                status, canon = order.canonical(done.stdout.decode("ascii"), tmp)
                self.assertEqual(status, 0, canon[-500:])
                self.assertIn("STRAIGHT_FEED", canon)


if __name__ == "__main__":
    unittest.main()
