"""velkaro-cli gcode with the drilling settings: speeds and feeds, placement, drills on hand.

Programs are checked by readings independent of Velkaro's: a small modal reading of G-code
written here (every controller), and LinuxCNC's own interpreter, rs274, where it is installed
(its canonical calls); the tests that need rs274 skip without it."""
import math
import os
import re
import shutil
import subprocess
import tempfile
import unittest

CLI = os.environ["VELKARO_CLI"]
CORPUS = os.environ.get("VELKARO_CORPUS_DIR", "")
FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures")
RS274 = shutil.which("rs274")
CONTROLLERS = ["mach3", "linuxcnc", "grbl"]

# A metric drill file: three tools, holes spread over negative coordinates as CAD leaves them.
DRILL = [
    "M48", "METRIC,TZ", "T1C0.80", "T2C1.00", "T3C3.20", "%",
    "T1", "X-10.0Y-20.0", "X-5.5Y-20.0", "T2", "X12.25Y-3.5", "X-1.0Y4.0", "T3", "X30.0Y-7.25", "M30",
]
# A plot with arcs (the full reading writes them as G2/G3).
PLOT = ["IN;", "SP1;", "PU0,0;", "PD400,0;", "AA400,400,90;", "PD0,400;", "PU;", "PA2000,2000;",
        "PD;", "CI200;", "PU;", "SP0;"]


def run(*args):
    return subprocess.run([CLI, *args], capture_output=True)


def program_lines(result):
    return result.stdout.decode("cp1251").split("\r\n")[:-1]


WORD = re.compile(r"([A-Z])\s*([-+]?[0-9]*\.?[0-9]+(?:E[-+]?[0-9]+)?)")


def moves(lines):
    """The moves of a program by a modal reading of G-code: (kind, x, y, z, feed, words) with kind
    0 rapid, 1 feed, 2/3 arcs; comments left out; S words kept in words."""
    x = y = z = 0.0
    motion, feed = 0, None
    out = []
    for line in lines:
        text = re.sub(r"\([^)]*\)", "", line).strip().upper()
        if not text or text == "%":
            continue
        words = WORD.findall(text)
        values = {}
        for letter, value in words:
            if letter == "G" and value in ("0", "1", "2", "3", "00", "01", "02", "03"):
                motion = int(value)
            elif letter in "XYZFRIJSPQ" and not (letter == "P" and "G4" in text):
                values[letter] = float(value)
        if "F" in values:
            feed = values["F"]
        if any(k in values for k in "XYZ") and not any(l == "G" and v in ("4",) for l, v in words):
            nx, ny, nz = values.get("X", x), values.get("Y", y), values.get("Z", z)
            out.append((motion, nx, ny, nz, feed, values, (x, y, z)))
            x, y, z = nx, ny, nz
    return out


def holes(lines):
    """Where the program drills: the XY of every feed move straight down."""
    return [(m[1], m[2]) for m in moves(lines)
            if m[0] == 1 and (m[1], m[2]) == m[6][:2] and m[3] < m[6][2]]


def interpret(program_text, folder):
    """rs274's canonical calls of a program, as (name, [numbers]); raises on its errors."""
    ngc = os.path.join(folder, "p.ngc")
    with open(ngc, "wb") as f:
        f.write(program_text)
    tools = sorted({int(t) for t in re.findall(rb"^T(\d+) M6", program_text, re.M)})
    table = os.path.join(folder, "t.tbl")
    with open(table, "w") as f:
        f.writelines(f"T{t} P{t} D1\n" for t in tools if t)
    canon = os.path.join(folder, "canon.txt")
    done = subprocess.run(["rs274", "-g", "-t", table, ngc, canon], capture_output=True,
                          stdin=subprocess.DEVNULL, env={**os.environ, "HOME": folder})
    printed = done.stdout.decode() + done.stderr.decode()
    if done.returncode != 0 or printed.strip() != "executing":
        raise AssertionError(f"rs274: status {done.returncode}: {printed}")
    calls = []
    with open(canon) as f:
        for line in f:
            m = re.search(r"N\.\.\.\.\. (\w+)\((.*)\)", line)
            if m:
                args = [float(a) for a in m.group(2).split(",") if re.fullmatch(r"\s*-?[0-9.]+\s*", a)]
                calls.append((m.group(1), args))
    return calls


class Drilling(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp()

    def tearDown(self):
        shutil.rmtree(self.dir)

    def write(self, name, lines):
        path = os.path.join(self.dir, name)
        with open(path, "wb") as f:
            f.write("".join(line + "\r\n" for line in lines).encode())
        return path

    def gcode(self, source, *args):
        result = run("gcode", source, *args)
        self.assertEqual(result.returncode, 0, result.stderr)
        return result


class SpeedsAndFeeds(Drilling):
    def test_spindle_and_plunge_feed_for_every_controller(self):
        drill, plot = self.write("a.drl", DRILL), self.write("a.plt", PLOT)
        for controller in CONTROLLERS:
            for source in (drill, plot):
                with self.subTest(controller=controller, source=source):
                    lines = program_lines(self.gcode(source, "--reader", "full", "--controller", controller,
                                                     "--feed", "900", "--spindle", "12000",
                                                     "--plunge-feed", "150"))
                    speeds = [w for line in lines for l, w in WORD.findall(re.sub(r"\(.*\)", "", line))
                              if l == "S"]
                    self.assertTrue(speeds)
                    self.assertEqual(set(speeds), {"12000"})
                    plunges = feeds = 0
                    for m in moves(lines):
                        if m[0] == 0:
                            continue
                        down = m[1:3] == m[6][:2] and m[3] < m[6][2]
                        plunges += down
                        feeds += not down
                        self.assertEqual(m[4], 150 if down else 900, m)
                    self.assertGreater(plunges, 0)
                    self.assertGreater(feeds, -1 if source == drill else 0)

    def test_without_them_the_spindle_turns_at_8000_and_plunges_at_the_feed(self):
        drill = self.write("a.drl", DRILL)
        for controller in CONTROLLERS:
            lines = program_lines(self.gcode(drill, "--controller", controller, "--feed", "700"))
            self.assertIn("M3 S8000", lines)
            self.assertTrue(all(m[4] == 700 for m in moves(lines) if m[0] == 1))

    @unittest.skipUnless(RS274, "rs274, LinuxCNC's interpreter, is not installed")
    def test_linuxcnc_reads_the_speeds_and_feeds(self):
        result = self.gcode(self.write("a.plt", PLOT), "--reader", "full", "--controller", "linuxcnc",
                            "--spindle", "12000", "--plunge-feed", "150", "--feed", "900")
        calls = interpret(result.stdout, self.dir)
        self.assertIn(("SET_SPINDLE_SPEED", [0, 12000]), calls)
        rate, z, seen = None, 0.0, set()
        for name, args in calls:
            if name == "SET_FEED_RATE":
                rate = args[0]
            elif name == "STRAIGHT_FEED" and len(args) >= 3:
                if args[2] < z:
                    seen.add(("down", rate))
                elif args[2] == z:
                    seen.add(("plane", rate))
                z = args[2]
            elif name == "ARC_FEED":
                seen.add(("plane", rate))
            elif name == "STRAIGHT_TRAVERSE":
                z = args[2]
        self.assertEqual(seen - {("plane", 0.0)}, {("down", 150), ("plane", 900)})

    def test_usage_errors(self):
        drill = self.write("a.drl", DRILL)
        for args, message in [
            (["--spindle", "fast"], "--spindle takes the spindle speed in rpm (a positive number), not 'fast'"),
            (["--plunge-feed", "0"], "--plunge-feed takes a feed in mm/min (a positive number), not '0'"),
            (["--origin", "middle"], "--origin takes file, lower-left or centre, not 'middle'"),
            (["--mirror", "y=3"], "--mirror takes x=VALUE (mm), not 'y=3'"),
            (["--drills", "0.8;1.0"], "--drills takes diameters in mm by commas, with :-TOL,+TOL after "
                                      "them if the tolerance is not -0.05,+0.1, not '0.8;1.0'"),
        ]:
            with self.subTest(args=args):
                result = run("gcode", drill, *args)
                self.assertEqual(result.returncode, 2)
                self.assertEqual(result.stderr.decode().splitlines()[0], "velkaro-cli: " + message)


class DrillsOnHand(Drilling):
    def test_the_holes_go_to_the_drills_on_hand(self):
        drill = self.write("a.drl", DRILL)
        result = self.gcode(drill, "--reader", "full", "--drills", "1.0,0.8,3.0:-0.25,+0.1",
                            "--controller", "grbl")
        lines = program_lines(result)
        self.assertEqual([l for l in lines if l.startswith("(")], [
            "(Drill 1: diameter 0.8)", "(Drill 2: diameter 1)", "(Drill 3: diameter 3 for 3.20)",
            "(Tool change: tool 2, diameter 0.8 mm)", "(Tool change: tool 1, diameter 1 mm)",
            "(Tool change: tool 3, diameter 3 mm for 3.20)"])
        plain = holes(program_lines(self.gcode(drill, "--reader", "full", "--controller", "grbl")))
        self.assertEqual(holes(lines), plain)

    def test_a_diameter_without_a_drill_stops_the_conversion(self):
        result = run("gcode", self.write("a.drl", DRILL), "--reader", "full", "--drills", "0.8")
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stdout, b"")
        self.assertEqual(result.stderr.decode().splitlines()[0],
                         "velkaro-cli: no drill on hand (-0.05/+0.1 mm) for 1.00 mm (2 holes), 3.20 mm (1 hole)")


def g83_model(lines):
    """The moves of a program with its G83 cycles expanded from their documented semantics
    (LinuxCNC's G83 in G99 mode): rapid to R, pecks of Q each followed by a rapid to R and a
    rapid back down to 0.254 mm (0.010 inch) above the depth reached, the last feed to Z, a
    rapid to R. As (rapid or feed, x, y, z)."""
    out, x, y, z = [], 0.0, 0.0, 0.0
    for m in moves(lines):
        words = m[5]
        line_is_g83 = "Q" in words and "R" in words
        if not line_is_g83:
            x, y, z = m[1], m[2], m[3]
            out.append((m[0] != 0, x, y, z))
            continue
        r, bottom, q = words["R"], words["Z"], words["Q"]
        out.append((False, x, y, r))
        depth = r - q
        while depth > bottom:
            out += [(True, x, y, depth), (False, x, y, r), (False, x, y, depth + 0.254)]
            depth -= q
        out += [(True, x, y, bottom), (False, x, y, r)]
        z = r
    return out


def canonical_moves(calls):
    """rs274's moves as (feed, x, y, z), those that go nowhere left out."""
    out, at = [], None
    for name, args in calls:
        if name in ("STRAIGHT_TRAVERSE", "STRAIGHT_FEED"):
            point = tuple(round(v, 4) for v in args[:3])
            if point != at:
                out.append((name == "STRAIGHT_FEED", *point))
            at = point
    return out


def plain_moves(move_list):
    out, at = [], None
    for feed, x, y, z in move_list:
        point = (round(x, 4), round(y, 4), round(z, 4))
        if point != at:
            out.append((feed, *point))
        at = point
    return out


class Pecks(Drilling):
    def programs(self, *args):
        drill = self.write("a.drl", DRILL)
        return {c: program_lines(self.gcode(drill, "--reader", "full", "--controller", c, *args))
                for c in CONTROLLERS}

    def test_linuxcnc_and_mach3_write_g83_with_r_at_the_start_height(self):
        programs = self.programs("--peck", "0.5", "--zzero", "0.1", "--zdown", "-1.6")
        for controller in ("mach3", "linuxcnc"):
            cycles = [l for l in programs[controller] if "G83" in l]
            self.assertEqual(len(cycles), 5)
            self.assertEqual(set(cycles), {"G99 G83 Z-1.6 R0.1 Q0.5"})
        self.assertFalse([l for l in programs["grbl"] if "G83" in l or "G80" in l])

    def test_grbl_writes_out_the_moves_of_the_g83_model(self):
        for args in (["--peck", "0.5"], ["--peck", "0.7", "--zdown", "-1.6"], ["--peck", "5"],
                     ["--peck", "0.3", "--plunge-feed", "120"]):
            with self.subTest(args=args):
                programs = self.programs(*args)
                expected = plain_moves(g83_model(programs["linuxcnc"]))
                grbl = plain_moves([(m[0] != 0, m[1], m[2], m[3]) for m in moves(programs["grbl"])])
                self.assertEqual(grbl, expected)
                self.assertGreaterEqual(sum(1 for m in grbl if m[0]), 5)

    @unittest.skipUnless(RS274, "rs274, LinuxCNC's interpreter, is not installed")
    def test_grbl_moves_are_linuxcnc_g83_canonical_moves(self):
        for args in (["--peck", "0.5"], ["--peck", "0.15", "--zdown", "-0.9"], ["--peck", "3"]):
            with self.subTest(args=args):
                drill = self.write("a.drl", DRILL)
                runs = {c: self.gcode(drill, "--reader", "full", "--controller", c, *args).stdout
                        for c in ("linuxcnc", "grbl")}
                linuxcnc = canonical_moves(interpret(runs["linuxcnc"], self.dir))
                grbl = canonical_moves(interpret(runs["grbl"], self.dir))
                self.assertEqual(grbl, linuxcnc)
                self.assertGreaterEqual(sum(1 for m in grbl if m[0]), 5)


try:
    import shapely.geometry
    import shapely.ops
except ImportError:  # the milling tests say so and skip
    shapely = None


def cut_paths_at(calls, z_bottom, start=(0.0, 0.0, 0.0)):
    """The tool's centre lines of rs274's feed moves at z_bottom, arcs sampled finely, as lists
    of points; and the helical turns (ARC_FEED ending lower than they start) by their radius."""
    paths, helices, at = [], [], start
    for name, args in calls:
        if name == "STRAIGHT_FEED" or name == "STRAIGHT_TRAVERSE":
            end = tuple(args[:3])
            if name == "STRAIGHT_FEED" and abs(end[2] - z_bottom) < 1e-6 and abs(at[2] - z_bottom) < 1e-6:
                paths.append([at[:2], end[:2]])
            at = end
        elif name == "ARC_FEED":
            ex, ey, cx, cy, rotation, ez = args[:6]
            radius = math.hypot(at[0] - cx, at[1] - cy)
            a0 = math.atan2(at[1] - cy, at[0] - cx)
            a1 = math.atan2(ey - cy, ex - cx)
            sweep = (a1 - a0) if rotation > 0 else (a0 - a1)
            sweep %= 2 * math.pi
            if sweep < 1e-9:
                sweep = 2 * math.pi
            sweep += 2 * math.pi * (abs(rotation) - 1)
            sign = 1 if rotation > 0 else -1
            steps = 720
            points = [(cx + radius * math.cos(a0 + sign * sweep * k / steps),
                       cy + radius * math.sin(a0 + sign * sweep * k / steps)) for k in range(steps + 1)]
            if ez < at[2] - 1e-9:
                helices.append((radius, (cx, cy)))
            elif abs(ez - z_bottom) < 1e-6:
                paths.append(points)
            at = (ex, ey, ez)
    return paths, helices


def swept(paths, tool):
    """The region the tool's disc sweeps along centre lines."""
    return shapely.ops.unary_union([
        shapely.geometry.LineString(p).buffer(tool / 2, resolution=256) if len(p) > 1 and p[0] != p[-1]
        or len(p) > 2 else shapely.geometry.Point(p[0]).buffer(tool / 2, resolution=256) for p in paths])


@unittest.skipUnless(RS274, "rs274, LinuxCNC's interpreter, is not installed")
@unittest.skipUnless(shapely, "python3-shapely is not installed")
class MilledHoles(Drilling):
    def assert_cuts(self, cut, shape):
        self.assertLessEqual(cut.symmetric_difference(shape).area / shape.area, 0.005)
        self.assertLessEqual(cut.boundary.hausdorff_distance(shape.boundary), 0.01)

    def test_a_milled_hole_cuts_the_disc_of_its_diameter(self):
        # Up to twice the mill one helix of radius (hole - mill) / 2; over it the helix is the
        # first of n rings, n = ceil(((hole - mill) / 2) / (mill / 2)), at equal steps.
        for mill, tools in (("1.0", [(1.6, [(10, 10), (20, 10)]), (1.9, [(30, 5)]), (2.0, [(40, 5)]),
                                     (2.05, [(50, 5)]), (3.2, [(60, 5), (70, 5)]), (6.35, [(80, 5)])]),
                            ("0.6", [(3.0, [(10, 10)]), (1.2, [(20, 10)])])):
            lines = ["M48", "METRIC", "T1C0.3"] + [f"T{k + 2}C{hole}" for k, (hole, _) in enumerate(tools)]
            lines += ["%", "T1", "X1.0Y1.0"]
            for k, (_, centres) in enumerate(tools):
                lines += [f"T{k + 2}"] + [f"X{x:.1f}Y{y:.1f}" for x, y in centres]
            drill = self.write("m.drl", lines + ["M30"])
            tool = float(mill)
            for pass_depth, turns in (("0.5", 5), ("3", 1), ("0.41", 5)):
                result = self.gcode(drill, "--reader", "full", "--controller", "linuxcnc",
                                    "--drills", "0.3", "--mill-tool", mill, "--pass-depth", pass_depth,
                                    "--zzero", "0.05", "--zdown", "-2")
                calls = interpret(result.stdout, self.dir)
                paths, helices = cut_paths_at(calls, -2.0)
                for hole, centres in tools:
                    outer = (hole - tool) / 2
                    rings = max(1, math.ceil(outer / (tool / 2) - 1e-9))
                    for centre in centres:
                        with self.subTest(mill=mill, hole=hole, centre=centre, pass_depth=pass_depth):
                            mine = [h for h in helices if math.dist(h[1], centre) < 1e-6]
                            self.assertEqual(len(mine), turns)  # whole turns, one per pass depth
                            for radius, _ in mine:
                                self.assertAlmostEqual(radius, outer / rings, places=4)
                            near = [p for p in paths if all(math.dist(q, centre) < hole for q in p)]
                            circles = {round(math.dist(p[0], centre), 4) for p in near if len(p) > 2}
                            self.assertEqual(len(circles), rings)
                            self.assertLessEqual(max(circles), outer + 1e-4)
                            disc = shapely.geometry.Point(centre).buffer(hole / 2, resolution=512)
                            self.assert_cuts(swept(near, tool), disc)

    def test_a_milled_slot_cuts_the_obround_of_its_width(self):
        # Slots by G85 and by routing (one cut, and two at a corner), each of a width that no
        # drill fits: the mill's own, under twice it, over it.
        slots = {1.0: [[(10, 10), (14, 12)]], 1.6: [[(10, 30), (10, 34)], [(20, 30), (26, 30), (26, 36)]],
                 3.2: [[(40, 10), (37, 16)], [(50, 30), (56, 30), (56, 36)]]}
        lines = ["M48", "METRIC", "T1C0.3"] + [f"T{k + 2}C{w}" for k, w in enumerate(slots)] + ["%", "T1", "X1Y1"]
        for k, strokes in enumerate(slots.values()):
            lines.append(f"T{k + 2}")
            for stroke in strokes:
                if len(stroke) == 2:
                    (x0, y0), (x1, y1) = stroke
                    lines.append(f"X{x0:.1f}Y{y0:.1f}G85X{x1:.1f}Y{y1:.1f}")
                else:
                    lines += [f"G00X{stroke[0][0]:.1f}Y{stroke[0][1]:.1f}", "M15"]
                    lines += [f"G01X{x:.1f}Y{y:.1f}" for x, y in stroke[1:]] + ["M16", "G05"]
        drill = self.write("s.drl", lines + ["M30"])
        result = self.gcode(drill, "--reader", "full", "--controller", "linuxcnc", "--drills", "0.3",
                            "--mill-tool", "1.0", "--zdown", "-2")
        paths, _ = cut_paths_at(interpret(result.stdout, self.dir), -2.0)
        for width, strokes in slots.items():
            for stroke in strokes:
                with self.subTest(width=width, stroke=stroke):
                    line = shapely.geometry.LineString(stroke)
                    near = [p for p in paths if all(line.distance(shapely.geometry.Point(q)) < width / 2 for q in p)]
                    self.assertTrue(near)
                    self.assert_cuts(swept(near, 1.0), line.buffer(width / 2, resolution=512))
        # GRBL's program of the same keeps its rules, Mach3's states its arcs by radius.
        for controller in ("grbl", "mach3"):
            program = self.gcode(drill, "--reader", "full", "--controller", controller, "--drills", "0.3",
                                 "--mill-tool", "1.0")
            self.assertTrue(all(len(l) < 80 for l in program_lines(program)))

    def test_holes_over_the_largest_drill_are_milled_and_others_drilled(self):
        drill = self.write("m.drl", ["M48", "METRIC", "T1C0.8", "T2C1.6", "T3C0.95", "T4C1.25", "%", "T1",
                                     "X1Y1", "T2", "X10Y10", "T3", "X5Y5", "T4", "X7Y7", "M30"])
        lines = program_lines(self.gcode(drill, "--reader", "full", "--controller", "grbl",
                                         "--drills", "0.8,1.0", "--mill-tool", "0.9", "--mill-above", "1.0"))
        self.assertEqual([l for l in lines if l.startswith("(Drill")], [
            "(Drill 1: diameter 0.8)", "(Drill 2: diameter 1 for 0.95)",
            "(Drill 3: diameter 0.9 mill for 1.6, 1.25)"])
        self.assertTrue(all(len(l) < 80 for l in lines))
        # A hole over twice the mill is milled too (in rings); one smaller than the mill with no
        # drill: the message.
        lines = program_lines(self.gcode(drill, "--reader", "full", "--drills", "0.8", "--mill-tool", "0.7"))
        self.assertIn("( Сверло №2 #D0.7 mill for 1.6, 0.95, 1.25 )", lines)
        result = run("gcode", drill, "--reader", "full", "--drills", "0.8", "--mill-tool", "1.0")
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr.decode().splitlines()[0],
                         "velkaro-cli: no drill on hand (-0.05/+0.1 mm) for 0.95 mm (1 hole)")

def corpus_drill_files():
    folder = os.path.join(CORPUS, "excellon")
    return sorted(os.path.join(folder, f) for f in os.listdir(folder)) if os.path.isdir(folder) else []


class Placement(Drilling):
    @unittest.skipUnless(corpus_drill_files(), "the shared corpus of real files is not beside the project")
    def test_lower_left_puts_every_corpus_drill_file_at_the_origin(self):
        for path in corpus_drill_files():
            for reader in ("classic", "full"):
                for controller in ("mach3", "linuxcnc"):
                    with self.subTest(file=os.path.basename(path), reader=reader, controller=controller):
                        result = run("gcode", path, "--reader", reader, "--controller", controller,
                                     "--origin", "lower-left")
                        # 3: written, with a danger of the program said (the classic reading's
                        # misread thousandths moved to a few nanometres: an exponent for Mach3).
                        if result.returncode not in (0, 3):  # refused, as without --origin
                            self.assertNotEqual(run("gcode", path, "--reader", reader).returncode, 0)
                            continue
                        found = holes(program_lines(result))
                        self.assertTrue(found)
                        self.assertGreaterEqual(min(x for x, _ in found), 0)
                        self.assertGreaterEqual(min(y for _, y in found), 0)
                        self.assertEqual(min(x for x, _ in found), 0)
                        self.assertEqual(min(y for _, y in found), 0)
                        # The holes keep their places to one another.
                        before = holes(program_lines(run("gcode", path, "--reader", reader,
                                                         "--controller", controller)))
                        dx, dy = before[0][0] - found[0][0], before[0][1] - found[0][1]
                        for (x0, y0), (x1, y1) in zip(before, found):
                            self.assertAlmostEqual(x0 - x1, dx, places=5)
                            self.assertAlmostEqual(y0 - y1, dy, places=5)

    def test_centre_puts_the_middle_of_the_extents_at_the_origin(self):
        found = holes(program_lines(self.gcode(self.write("a.drl", DRILL), "--reader", "full",
                                               "--origin", "centre", "--controller", "linuxcnc")))
        xs, ys = [x for x, _ in found], [y for _, y in found]
        self.assertAlmostEqual(min(xs) + max(xs), 0, places=6)
        self.assertAlmostEqual(min(ys) + max(ys), 0, places=6)
        self.assertAlmostEqual(max(xs) - min(xs), 40.0, places=6)

    def test_origin_counts_the_bulge_of_arcs(self):
        # A lone circle of radius 5 mm: its extents, not its quarter points' travel, reach 0.
        circle = self.write("c.plt", ["IN;", "SP1;", "PA2000,2000;", "CI200;", "SP0;"])
        lines = program_lines(self.gcode(circle, "--reader", "full", "--origin", "lower-left",
                                         "--controller", "linuxcnc"))
        arcs = [m for m in moves(lines) if m[0] in (2, 3)]
        self.assertTrue(arcs)
        for m in arcs:
            self.assertAlmostEqual(m[6][0] + m[5]["I"], 5, places=6)
            self.assertAlmostEqual(m[6][1] + m[5]["J"], 5, places=6)

    def test_mirror_puts_every_hole_at_its_mirror_image(self):
        drill = self.write("a.drl", DRILL)
        for controller in CONTROLLERS:
            plain = holes(program_lines(self.gcode(drill, "--reader", "full", "--controller", controller)))
            mirrored = holes(program_lines(self.gcode(drill, "--reader", "full", "--controller", controller,
                                                      "--mirror", "x=2.5")))
            self.assertEqual(len(plain), len(mirrored))
            for (x0, y0), (x1, y1) in zip(plain, mirrored):
                self.assertAlmostEqual(x1, 5 - x0, places=4)
                self.assertEqual(y1, y0)

    @unittest.skipUnless(RS274, "rs274, LinuxCNC's interpreter, is not installed")
    def test_mirrored_arcs_turn_the_other_way(self):
        for source in (self.write("a.plt", PLOT), os.path.join(FIXTURES, "arcs-and-circles.dxf")):
            with self.subTest(source=source):
                plain = interpret(self.gcode(source, "--reader", "full", "--controller", "linuxcnc").stdout,
                                  self.dir)
                mirrored = interpret(self.gcode(source, "--reader", "full", "--controller", "linuxcnc",
                                                "--mirror", "x=-7").stdout, self.dir)
                arcs = [a for n, a in plain if n == "ARC_FEED"]
                mirrored_arcs = [a for n, a in mirrored if n == "ARC_FEED"]
                self.assertTrue(arcs)
                self.assertEqual(len(arcs), len(mirrored_arcs))
                turned = 0
                for a, b in zip(arcs, mirrored_arcs):
                    # ARC_FEED(end x, end y, centre x, centre y, rotation, z, ...)
                    self.assertAlmostEqual(b[2], -14 - a[2], places=3)
                    self.assertAlmostEqual(b[3], a[3], places=3)
                    self.assertEqual(b[5], a[5])
                    if b[4] == -a[4]:  # an arc: its mirror image, turning the other way
                        turned += 1
                        self.assertAlmostEqual(b[0], -14 - a[0], places=3)
                        self.assertAlmostEqual(b[1], a[1], places=3)
                    else:  # a quarter of a whole circle: still clockwise, on the mirrored circle
                        self.assertEqual((a[4], b[4]), (-1, -1))
                        radius = math.hypot(a[0] - a[2], a[1] - a[3])
                        self.assertAlmostEqual(math.hypot(b[0] - b[2], b[1] - b[3]), radius, places=3)
                self.assertGreater(turned, 0)

if __name__ == "__main__":
    unittest.main()
