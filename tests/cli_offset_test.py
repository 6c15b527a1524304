"""velkaro-cli gcode --tool-diameter: closed contours cut beside their line. A drawing the test
writes with ezdxf (a part with a rounded and a notched edge, a round hole, a slot, a hole
smaller than the tool), its program run by LinuxCNC's interpreter rs274, whose moves at depth
must lie at the tool's radius from the part as shapely measures it (and never nearer), within
twice the chord tolerance of shapely's buffer, with arcs as arcs and the direction asked.
Skips without rs274, ezdxf or shapely."""
import math
import os
import re
import shutil
import subprocess
import tempfile
import unittest

CLI = os.environ["VELKARO_CLI"]
RS274 = os.environ.get("VELKARO_RS274") or shutil.which("rs274")
try:
    import ezdxf
    from shapely.geometry import LineString, MultiLineString, Point, Polygon
    from shapely.ops import unary_union
except ImportError:
    ezdxf = None

TOOL = 3.0
CHORD = 0.01  # the tolerance of curves the full reading takes
N = r"(-?\d+\.\d+)"


def arc(cx, cy, r, a0, a1, n=2000):
    """Points along an arc counter-clockwise from a0 to a1 (degrees), the ends included."""
    if a1 <= a0:
        a1 += 360
    k = max(2, int(n * (a1 - a0) / 360))
    return [(cx + r * math.cos(math.radians(a0 + (a1 - a0) * i / k)),
             cy + r * math.sin(math.radians(a0 + (a1 - a0) * i / k))) for i in range(k + 1)]


def drawing(path):
    """The test's drawing in a file, and the part it draws as shapely's polygon."""
    doc = ezdxf.new("R12")
    msp = doc.modelspace()
    # The outline: 60 x 40, the top right corner rounded (R5), a notch 10 wide, 10 deep on top.
    outline = [(0, 0), (60, 0), (60, 35)] + arc(55, 35, 5, 0, 90)[1:-1] + [
        (55, 40), (30, 40), (30, 30), (20, 30), (20, 40), (0, 40)]
    for a, b in [((0, 0), (60, 0)), ((60, 0), (60, 35)), ((55, 40), (30, 40)),
                 ((30, 40), (30, 30)), ((30, 30), (20, 30)), ((20, 30), (20, 40)),
                 ((20, 40), (0, 40)), ((0, 40), (0, 0))]:
        msp.add_line(a, b)
    msp.add_arc((55, 35), 5, 0, 90)
    # A round hole, a slot 8 wide and a hole of 2 mm, smaller than the tool.
    msp.add_circle((12, 15), 5)
    msp.add_line((38, 8), (50, 8))
    msp.add_arc((50, 12), 4, 270, 90)
    msp.add_line((50, 16), (38, 16))
    msp.add_arc((38, 12), 4, 90, 270)
    msp.add_circle((8, 32), 1)
    doc.saveas(path)
    slot = [(38, 8), (50, 8)] + arc(50, 12, 4, 270, 90)[1:-1] + [(50, 16), (38, 16)] + arc(
        38, 12, 4, 90, 270)[1:-1]
    return Polygon(outline, [arc(12, 15, 5, 0, 360)[:-1], slot, arc(8, 32, 1, 0, 360)[:-1]])


def paths_at_depth(program, folder, level=None):
    """The cuts below Z 0 as rs274 reads the program: a list of point lists, arcs sampled;
    with `level`, the runs of moves at that depth alone."""
    ngc, canon = os.path.join(folder, "p.ngc"), os.path.join(folder, "c.txt")
    with open(ngc, "w") as f:
        f.write(program)
    subprocess.run([RS274, "-g", ngc, canon], capture_output=True, stdin=subprocess.DEVNULL,
                   env={**os.environ, "HOME": folder}, check=True)
    paths, at, z = [], (0.0, 0.0), 0.0
    with open(canon) as f:
        canonical = f.read().splitlines()
    for line in canonical:
        m = re.search(r"STRAIGHT_(FEED|TRAVERSE)\(" + ", ".join([N] * 3), line)
        a = re.search(r"ARC_FEED\(" + ", ".join([N] * 4) + r", (-?\d+), " + N, line)
        if m:
            to, znew = (float(m.group(2)), float(m.group(3))), float(m.group(4))
            if level is not None:
                if znew == level and z == level:
                    paths[-1].append(to)
                elif znew == level:
                    paths.append([to])
            elif znew < 0 and z < 0 and m.group(1) == "FEED":
                paths[-1].append(to)
            elif znew < 0:
                paths.append([to])
            at, z = to, znew
        elif a:
            x, y, cx, cy = (float(a.group(k)) for k in range(1, 5))
            turn = int(a.group(5))
            a0, a1 = math.atan2(at[1] - cy, at[0] - cx), math.atan2(y - cy, x - cx)
            sweep = a1 - a0
            if turn > 0 and sweep <= 0:
                sweep += 2 * math.pi
            if turn < 0 and sweep >= 0:
                sweep -= 2 * math.pi
            r = math.hypot(at[0] - cx, at[1] - cy)
            if level is not None and z != level:
                at = (x, y)
                continue
            k = max(2, int(abs(sweep) * r / 0.01))
            paths[-1] += [(cx + r * math.cos(a0 + sweep * i / k), cy + r * math.sin(a0 + sweep * i / k))
                          for i in range(1, k + 1)]
            at = (x, y)
    return paths


def feed_levels(program, folder):
    """The depths rs274 feeds down to, in order: the Z of each feed move that goes deeper
    while X and Y stay."""
    ngc, canon = os.path.join(folder, "p.ngc"), os.path.join(folder, "c.txt")
    with open(ngc, "w") as f:
        f.write(program)
    subprocess.run([RS274, "-g", ngc, canon], capture_output=True, stdin=subprocess.DEVNULL,
                   env={**os.environ, "HOME": folder}, check=True)
    levels, z = [], 0.0
    with open(canon) as f:
        for line in f:
            m = re.search(r"STRAIGHT_(FEED|TRAVERSE)\(" + ", ".join([N] * 3), line)
            if m:
                znew = float(m.group(4))
                if m.group(1) == "FEED" and znew < z and znew < 0:
                    levels.append(znew)
                z = znew
    return levels


def area(points):
    return sum(a[0] * b[1] - b[0] * a[1] for a, b in zip(points, points[1:] + points[:1])) / 2


@unittest.skipIf(not RS274, "rs274, LinuxCNC's interpreter, is not installed (linuxcnc-uspace)")
@unittest.skipIf(ezdxf is None, "python3-ezdxf and python3-shapely are needed")
class Offset(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.folder)
        self.source = os.path.join(self.folder, "part.dxf")
        self.part = drawing(self.source)

    def convert(self, *options):
        done = subprocess.run([CLI, "gcode", self.source, "--reader", "full",
                               "--tool-diameter", str(TOOL), *options],
                              capture_output=True, text=True)
        self.assertEqual(done.returncode, 0, done.stderr)
        return done.stdout.replace("\r\n", "\n"), done.stderr

    def test_the_path_lies_at_the_tool_radius_from_the_part(self):
        program, findings = self.convert()
        paths = paths_at_depth(program, self.folder)
        self.assertEqual(len(paths), 3, "outline, round hole, slot; the 2 mm hole is not cut")
        r = TOOL / 2
        for path in paths:
            for x, y in path:
                d = self.part.distance(Point(x, y))
                self.assertGreaterEqual(d, r - 0.002, (x, y))
                self.assertLessEqual(d, r + 0.002, (x, y))
        buffer = self.part.buffer(r, resolution=256)
        rings = [buffer.exterior] + list(buffer.interiors)
        self.assertLessEqual(MultiLineString([LineString(p) for p in paths]).hausdorff_distance(
            MultiLineString([LineString(ring.coords) for ring in rings])), 2 * CHORD)
        # Arcs stay arcs: the corner, the hole, the slot's ends, the convex corners' joins.
        self.assertGreaterEqual(len(re.findall(r"^G[23] ", program, re.M)), 4 + 5)
        self.assertIn("warning", findings)
        # At the source line of the circle's entity (its "0" above "CIRCLE", numbered from 1).
        with open(self.source) as f:
            lines = [line.strip() for line in f.read().splitlines()]
        def centre_x(k):  # the value of the entity's first code 10
            m = lines.index("10", k)
            return float(lines[m + 1])
        at = [k for k in range(1, len(lines))
              if lines[k] == "CIRCLE" and lines[k - 1] == "0" and centre_x(k) == 8]
        self.assertEqual(len(at), 1)
        self.assertIn(f"{self.source}:{at[0]}: a hole narrower than the tool is not cut: "
                      "a circle of 2 mm at X8 Y32 (tool 3 mm)", findings)

    def test_climb_and_conventional_reverse_each_other(self):
        climb = paths_at_depth(self.convert()[0], self.folder)
        conventional = paths_at_depth(self.convert("--direction", "conventional")[0], self.folder)
        # Climb: the outline clockwise, the holes counter-clockwise; conventional the other way.
        self.assertEqual([area(p) < 0 for p in climb], [True, False, False])
        self.assertEqual([area(p) > 0 for p in conventional], [True, False, False])

    def test_sides_chosen_by_hand(self):
        # Every contour inside: the outline's path lies within the part.
        paths = paths_at_depth(self.convert("--side", "inside")[0], self.folder)
        self.assertTrue(self.part.contains(Point(paths[0][0])))
        # On the line: the path is the drawing's.
        paths = paths_at_depth(self.convert("--side", "on")[0], self.folder)
        self.assertEqual(len(paths), 4)
        for x, y in paths[0]:
            self.assertLess(self.part.exterior.distance(Point(x, y)), 0.002)

    def test_a_hole_of_the_tool_size_is_a_plunge_at_its_centre(self):
        done = subprocess.run([CLI, "gcode", self.source, "--reader", "full",
                               "--tool-diameter", "2"], capture_output=True, text=True)
        self.assertIn("a hole of the tool's own size is cut by a plunge at its centre: a circle "
                      "of 2 mm at X8 Y32", done.stderr)
        self.assertIn("G0 X8 Y32\nG1 Z-0.5\nG0 Z2", done.stdout)

    def test_passes_down_to_the_depth(self):
        for depth, step, levels in [("3", "1", [-1, -2, -3]), ("-3", "0.8", [-0.75, -1.5, -2.25, -3]),
                                    ("2", None, [-2])]:
            options = ["--depth", depth] + (["--pass-depth", step] if step else [])
            program, _ = self.convert(*options)
            zs = feed_levels(program, self.folder)
            # Each of the three contours at every level, in order, the last exactly at the depth.
            self.assertEqual(zs, levels * 3, options)

    def test_tabs_leave_the_part_joined_by_as_many_bridges(self):
        r = TOOL / 2
        for options, bridges in [([], 0), (["--tabs", "4"], 4), (["--tab-every", "60"], 3)]:
            program, _ = self.convert("--depth", "3", "--pass-depth", "1", *options)
            # The outline's cut at full depth: the tool's discs along it, and what they leave.
            runs = paths_at_depth(program, self.folder, level=-3.0)
            outline = [run for run in runs if not self.part.convex_hull.buffer(-2 * r).contains(
                LineString(run) if len(run) > 1 else Point(run[0]))]
            swept = unary_union([LineString(run).buffer(r, resolution=64) for run in outline
                                 if len(run) > 1])
            pieces = 1 if swept.geom_type == "Polygon" else len(swept.geoms)
            if bridges == 0:
                self.assertEqual(len(swept.interiors), 1, "a closed ring round the part")
            else:
                self.assertEqual(pieces, bridges, options)
            # Holes get none: their cuts at full depth are whole.
            self.assertEqual(len(runs) - len(outline), 2, options)

    def test_bad_values_are_usage_errors(self):
        for option, value in [("--tool-diameter", "0"), ("--tool-diameter", "x"),
                              ("--side", "left"), ("--direction", "up"), ("--depth", "0"),
                              ("--tabs", "2.5"), ("--tab-width", "-1")]:
            done = subprocess.run([CLI, "gcode", self.source, option, value],
                                  capture_output=True, text=True)
            self.assertEqual(done.returncode, 2, (option, value, done.stderr))


if __name__ == "__main__":
    unittest.main()
