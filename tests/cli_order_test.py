"""velkaro-cli gcode --order short: every drill file of the corpus, its program run by LinuxCNC's
interpreter rs274 (Debian's linuxcnc-uspace), which must accept it and drill the very holes of
the file's order, tool by tool, with hardly more rapid travel where the file's was good. Skips without rs274 or the corpus."""
import collections
import math
import os
import re
import shutil
import subprocess
import tempfile
import unittest

CLI = os.environ["VELKARO_CLI"]
CORPUS = os.environ.get("VELKARO_CORPUS_DIR", "")
RS274 = os.environ.get("VELKARO_RS274") or shutil.which("rs274")
try:
    from shapely.geometry import Polygon
except ImportError:
    Polygon = None
NUMBER = r"(-?\d+(?:\.\d+)?)"


def canonical(program, folder):
    """rs274's canonical calls for a program, with a tool table of the tools it names."""
    tools = sorted({int(t) for t in re.findall(r"^T(\d+)", program, re.M)} - {0})
    table = os.path.join(folder, "tools.tbl")
    with open(table, "w") as f:
        f.writelines(f"T{t} P{t} D1\n" for t in tools)
    ngc, canon = os.path.join(folder, "p.ngc"), os.path.join(folder, "canon.txt")
    with open(ngc, "w") as f:
        f.write(program)
    done = subprocess.run([RS274, "-g", "-t", table, ngc, canon], capture_output=True,
                          stdin=subprocess.DEVNULL, env={**os.environ, "HOME": folder})
    with open(canon) as f:
        return done.returncode, f.read()


def drills_and_travel(canon):
    """The holes per tool (a feed move down below Z 0 at X, Y) and the rapid travel in X, Y."""
    holes, tool, travel, at = collections.defaultdict(collections.Counter), 0, 0.0, (0.0, 0.0)
    for line in canon.splitlines():
        m = re.search(r"CHANGE_TOOL\((\d+)\)", line)
        if m:
            tool = int(m.group(1))
        m = re.search(r"(STRAIGHT_TRAVERSE|STRAIGHT_FEED)\(" + ", ".join([NUMBER] * 3), line)
        if not m:
            continue
        x, y, z = (float(m.group(k)) for k in (2, 3, 4))
        if m.group(1) == "STRAIGHT_TRAVERSE":
            travel += max(abs(x - at[0]), abs(y - at[1]))
        elif z < 0:
            holes[tool][(round(x, 4), round(y, 4))] += 1
        at = (x, y)
    return holes, travel


@unittest.skipIf(not RS274, "rs274, LinuxCNC's interpreter, is not installed (linuxcnc-uspace)")
@unittest.skipIf(not os.path.isdir(os.path.join(CORPUS, "excellon")), "no corpus beside the project")
class ShortOrder(unittest.TestCase):
    def test_the_same_holes_tool_by_tool(self):
        folder = os.path.join(CORPUS, "excellon")
        for name in sorted(os.listdir(folder)):
            with self.subTest(name), tempfile.TemporaryDirectory() as tmp:
                def program(order):
                    done = subprocess.run(
                        [CLI, "gcode", "--kind", "excellon", "--reader", "full", "--controller",
                         "linuxcnc", "--order", order, os.path.join(folder, name)],
                        capture_output=True)
                    return done.stdout.decode("ascii", "replace")
                status, file_canon = canonical(program("file"), tmp)
                if status != 0:
                    continue  # a program rs274 refuses either way is not the order's
                status, short_canon = canonical(program("short"), tmp)
                self.assertEqual(status, 0)
                file_holes, file_travel = drills_and_travel(file_canon)
                short_holes, short_travel = drills_and_travel(short_canon)
                self.assertEqual(short_holes, file_holes)
                # Each run of holes is no longer than in the file's order; the moves between
                # tools and the return home may be (a run ends elsewhere than the file's).
                self.assertLessEqual(short_travel, 1.03 * file_travel + 1e-6)

    def test_usage_errors(self):
        for words, message in [
            (["--order", "fast"], "--order takes file or short, not 'fast'"),
            (["--order-effort", "-1"], "--order-effort takes a whole number from 0 to 100000000, not '-1'"),
            (["--rapid-rates", "3000"], "--rapid-rates takes X,Y: two rates in mm/min, not '3000'"),
        ]:
            done = subprocess.run([CLI, "gcode", *words, "x.drl"], capture_output=True)
            self.assertEqual(done.returncode, 2, words)
            self.assertIn(message, done.stderr.decode())


def contours(canon):
    """The cuts at depth between rapids, as rs274 interprets them: (closed, points, length)."""
    found, points, length, at = [], [], 0.0, (0.0, 0.0, 0.0)

    def close():
        if len(points) > 1:
            closed = math.dist(points[0], points[-1]) < 1e-6
            found.append((closed, list(points), length))

    for line in canon.splitlines():
        m = re.search(r"(STRAIGHT_TRAVERSE|STRAIGHT_FEED|ARC_FEED)\((.*)\)", line)
        if not m:
            continue
        v = [float(t) for t in m.group(2).split(",")]
        if m.group(1) == "STRAIGHT_TRAVERSE":
            close()
            points, length = [], 0.0
            at = (v[0], v[1], v[2])
            continue
        if m.group(1) == "STRAIGHT_FEED":
            to = (v[0], v[1], v[2])
            if to[2] < 0 and at[2] < 0 and not points:
                points.append(at[:2])
            if to[2] < 0:
                if not points:
                    points.append(to[:2])
                elif to[:2] != at[:2]:
                    length += math.dist(to[:2], at[:2])
                    points.append(to[:2])
            at = to
            continue
        x, y, cx, cy, turn, z = v[0], v[1], v[2], v[3], int(v[4]), v[5]
        if not points:
            points.append(at[:2])
        a0 = math.atan2(at[1] - cy, at[0] - cx)
        sweep = math.atan2(y - cy, x - cx) - a0
        if turn < 0 and sweep >= 0:
            sweep -= 2 * math.pi
        if turn > 0 and sweep <= 0:
            sweep += 2 * math.pi
        r = math.hypot(at[0] - cx, at[1] - cy)
        for k in range(1, 16):
            a = a0 + sweep * k / 16
            points.append((cx + r * math.cos(a), cy + r * math.sin(a)))
        points.append((x, y))
        length += abs(sweep) * r
        at = (x, y, z)
    close()
    return found


@unittest.skipIf(not RS274, "rs274, LinuxCNC's interpreter, is not installed (linuxcnc-uspace)")
@unittest.skipIf(Polygon is None, "shapely is not installed (python3-shapely)")
@unittest.skipIf(not os.path.isdir(os.path.join(CORPUS, "dxf")), "no corpus beside the project")
class ContoursInsideFirst(unittest.TestCase):
    def test_every_closed_contour_after_those_it_encloses(self):
        for kind in ("dxf", "hpgl"):
            folder = os.path.join(CORPUS, kind)
            for name in sorted(os.listdir(folder)):
                with self.subTest(name), tempfile.TemporaryDirectory() as tmp:
                    # A plot's labels left out: lettering over the plot's lines crosses its
                    # contours, which the nesting takes not to cross (stages/nesting.h).
                    def program(order):
                        return subprocess.run(
                            [CLI, "gcode", "--kind", kind, "--reader", "full", "--controller",
                             "linuxcnc", "--order", order, "--text", "skip",
                             os.path.join(folder, name)],
                            capture_output=True).stdout.decode("ascii", "replace")
                    status, file_canon = canonical(program("file"), tmp)
                    if status != 0:
                        continue
                    status, short_canon = canonical(program("short"), tmp)
                    self.assertEqual(status, 0)
                    cut = contours(short_canon)
                    self.assertAlmostEqual(sum(c[2] for c in cut),
                                           sum(c[2] for c in contours(file_canon)), delta=1e-3)
                    rings = [(i, Polygon(c[1])) for i, c in enumerate(cut) if c[0] and len(c[1]) > 3]
                    rings = [(i, p, p.bounds) for i, p in rings if p.is_valid and p.area > 1e-9]
                    for i, inner, (x0, y0, x1, y1) in rings:
                        for j, outer, (u0, v0, u1, v1) in rings:
                            if i == j or not (u0 <= x0 and v0 <= y0 and x1 <= u1 and y1 <= v1):
                                continue
                            if outer.area > inner.area and outer.contains(inner):
                                self.assertLess(i, j, f"contour {j} encloses {i}, cut first")


if __name__ == "__main__":
    unittest.main()
