"""velkaro-cli and drawings: the full reading against ezdxf's own flattening of the same drawing.

Every drawing is made here by ezdxf; the program's cuts must lie within 0.01 mm of the drawing
and the drawing within 0.01 mm of the cuts."""
import math
import os
import random
import subprocess
import sys
import tempfile
import unittest

import ezdxf
from ezdxf import recover

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dxf_paths  # noqa: E402

CLI = os.environ["VELKARO_CLI"]
DEPTH = -1.0


def run(*args):
    return subprocess.run([CLI, *args], capture_output=True)


def findings(result):
    return [line.removeprefix("velkaro-cli: ") for line in result.stderr.decode().splitlines()]


# --- Drawings --------------------------------------------------------------------------------


def basic(doc, msp):
    msp.add_line((0, 0), (10, 5))
    msp.add_line((10, 5), (20, -3))
    msp.add_circle((30, 30), 7.5)
    msp.add_arc((50, 10), 6, 30, 300)  # beyond 180 degrees
    msp.add_arc((70, 10), 4, 330, 20)  # across 0 degrees


def polylines(doc, msp):
    msp.add_lwpolyline([(0, 0, 0), (10, 0, 0.5), (10, 10, -1), (0, 10, 0)], format="xyb", close=True)
    msp.add_lwpolyline([(20, 0, 1), (30, 0, 0), (30, 5, -0.3), (25, 8)], format="xyb")
    msp.add_lwpolyline([(40, 0, 5), (45, 0)], format="xyb")  # a bulge of 5: nearly a circle
    msp.add_polyline2d([(50, 0, 0, 0, 0.4), (60, 0, 0, 0, -0.7), (60, 10)], format="xyseb", close=True)


def curves(doc, msp):
    msp.add_ellipse((0, 0), major_axis=(10, 4), ratio=0.5)
    msp.add_ellipse((30, 0), major_axis=(0, 8), ratio=0.3, start_param=0.5, end_param=4.0)
    msp.add_ellipse((60, 0), major_axis=(6, 0), ratio=0.6, start_param=5.0, end_param=1.0)
    msp.add_open_spline([(0, 20), (10, 30), (20, 15), (30, 35), (40, 20)], degree=3)
    msp.add_rational_spline([(50, 20), (60, 40), (70, 20)], weights=[1, 3, 1], degree=2)
    msp.add_spline_control_frame([(80, 20), (85, 28), (95, 22), (100, 30)])
    msp.add_open_spline([(0, 50), (10, 60), (20, 50), (10, 40), (0, 50)], degree=2)


def fitted(space, points, tangents=None, closed=False):
    """A spline given by fit points only."""
    spline = space.add_spline(points)
    spline.closed = closed
    if tangents:  # stated at any length: only their directions count
        spline.dxf.start_tangent, spline.dxf.end_tangent = tangents
    return spline


def fit_point_splines(doc, msp):
    fitted(msp, [(0, 0), (5, 3), (10, 0)])
    fitted(msp, [(20, 0), (30, 8), (40, -3), (55, 12), (60, 0), (75, 5), (80, 20), (65, 30)])
    fitted(msp, [(i * 1.5, 40 + 5 * math.sin(i / 3)) for i in range(60)])
    fitted(msp, [(0, 60), (10, 68), (20, 57), (35, 72)], [(2, 0, 0), (0, -3, 0)])
    fitted(msp, [(50, 60), (60, 68)], [(0, 1, 0), (1, 1, 0)])
    fitted(msp, [(70, 60), (80, 68), (75, 62)], [(1, 2, 0), (-1, 0, 0)])
    block = doc.blocks.new("FIT", base_point=(1, 1))
    fitted(block, [(1, 1), (4, 5), (8, 2), (12, 6)])
    fitted(block, [(0, 8), (6, 12), (10, 9)], [(1, -1, 0), (0, 1, 0)])
    msp.add_blockref("FIT", (0, 90), dxfattribs={"xscale": 2, "yscale": 2, "rotation": 30})
    msp.add_blockref("FIT", (60, 90), dxfattribs={"xscale": -1, "yscale": 1, "rotation": 100})


def blocks(doc, msp):
    inner = doc.blocks.new("INNER", base_point=(1, 1))
    inner.add_line((1, 1), (5, 1))
    inner.add_arc((3, 3), 2, 0, 120)
    inner.add_lwpolyline([(0, 0, 0.5), (2, 0), (2, 3)], format="xyb")
    outer = doc.blocks.new("OUTER")
    outer.add_blockref("INNER", (10, 0), dxfattribs={"rotation": 30})
    outer.add_circle((0, 0), 2)
    msp.add_blockref("OUTER", (0, 0))
    msp.add_blockref("OUTER", (40, 0), dxfattribs={"xscale": 2, "yscale": 2, "rotation": 45})
    msp.add_blockref("OUTER", (80, 0), dxfattribs={"xscale": -1, "yscale": 1})  # mirrored
    msp.add_blockref("INNER", (0, 40), dxfattribs={"xscale": 1, "yscale": -1.5, "rotation": 10})
    msp.add_blockref("INNER", (100, 40), dxfattribs={"xscale": 3, "yscale": 1})  # uneven
    array = msp.add_blockref("INNER", (0, 80), dxfattribs={"rotation": 15})
    array.grid(size=(3, 4), spacing=(8, 12))


def extrusion(doc, msp):
    down = {"extrusion": (0, 0, -1)}
    msp.add_arc((10, 10), 5, 10, 100, dxfattribs=down)
    msp.add_circle((30, 10), 3, dxfattribs=down)
    msp.add_lwpolyline([(40, 0, 0.5), (50, 0), (50, 10)], format="xyb", dxfattribs=down)
    msp.add_ellipse((70, 10), major_axis=(5, 1), ratio=0.5, start_param=0, end_param=2, dxfattribs=down)
    block = doc.blocks.new("B")
    block.add_arc((0, 0), 4, 0, 90)
    msp.add_blockref("B", (90, 0), dxfattribs=down)


def inches(doc, msp):
    doc.header["$INSUNITS"] = 1
    msp.add_line((0, 0), (1, 1))
    msp.add_arc((2, 2), 0.5, 0, 200)
    msp.add_lwpolyline([(3, 0, 0.4), (4, 0), (4, 1)], format="xyb")


def layered(doc, msp):
    doc.layers.add("CUT")
    doc.layers.add("FROZEN").freeze()
    doc.layers.add("OFF").off()
    doc.layers.add("ENGRAVE")
    msp.add_line((0, 0), (10, 0), dxfattribs={"layer": "CUT"})
    msp.add_line((0, 5), (10, 5), dxfattribs={"layer": "FROZEN"})
    msp.add_circle((20, 0), 3, dxfattribs={"layer": "OFF"})
    msp.add_circle((40, 0), 3, dxfattribs={"layer": "ENGRAVE"})
    block = doc.blocks.new("ZERO")
    block.add_line((0, 0), (5, 5))  # layer 0: the INSERT's layer
    msp.add_blockref("ZERO", (50, 0), dxfattribs={"layer": "CUT"})
    msp.add_blockref("ZERO", (60, 0), dxfattribs={"layer": "ENGRAVE"})
    msp.add_text("not milled", dxfattribs={"layer": "CUT"})


# --- Clipped block placements (XCLIP) ------------------------------------------------------

IDENTITY = (1, 0, 0, 1, 0, 0)  # x' = a x + b y + tx, y' = c x + d y + ty


def affine_of(m44):
    """The plane part of an ezdxf Matrix44 as (a, b, c, d, tx, ty)."""
    o, x, y = m44.transform((0, 0, 0)), m44.transform((1, 0, 0)), m44.transform((0, 1, 0))
    return (x.x - o.x, y.x - o.x, x.y - o.y, y.y - o.y, o.x, o.y)


def apply(m, points):
    a, b, c, d, tx, ty = m
    return [(a * x + b * y + tx, c * x + d * y + ty) for x, y in points]


def inverse(m):
    a, b, c, d, tx, ty = m
    det = a * d - b * c
    ia, ib, ic, id_ = d / det, -b / det, -c / det, a / det
    return (ia, ib, ic, id_, -(ia * tx + ib * ty), -(ic * tx + id_ * ty))


def clip(doc, insert, vertices, **filter_pairs):
    """Gives `insert` an extension dictionary whose ACAD_FILTER names a SPATIAL (a placeholder
    XRECORD that `with_filters` turns into the SPATIAL_FILTER `filter_pairs` describe)."""
    xdict = insert.new_extension_dict().dictionary
    acad_filter = doc.objects.add_dictionary(owner=xdict.dxf.handle, hard_owned=True)
    xdict["ACAD_FILTER"] = acad_filter
    spatial = doc.objects.add_xrecord(owner=acad_filter.dxf.handle)
    acad_filter["SPATIAL"] = spatial
    doc.filters = getattr(doc, "filters", {})
    doc.filters[spatial.dxf.handle] = (acad_filter.dxf.handle, vertices, filter_pairs)


def filter_pairs(handle, owner, vertices, inverse_insert=IDENTITY, transform=IDENTITY, on=1,
                 front=None, extrusion=(0, 0, 1), inverted=False):
    """A SPATIAL_FILTER's group pairs as the DXF reference lays them out: each matrix three rows
    of four (x' = v0 x + v1 y + v2 z + v3, ...)."""
    pairs = [(0, "SPATIAL_FILTER"), (5, handle)]
    if inverted:  # the inner boundary of an inverted clip lives in a dictionary of its own
        pairs += [(102, "{ACAD_XDICTIONARY"), (360, "FFFF"), (102, "}")]
    pairs += [(330, owner), (100, "AcDbFilter"), (100, "AcDbSpatialFilter"), (70, len(vertices))]
    for x, y in vertices:
        pairs += [(10, repr(float(x))), (20, repr(float(y)))]
    pairs += [(210, extrusion[0]), (220, extrusion[1]), (230, extrusion[2]), (11, 0.0), (21, 0.0), (31, 0.0)]
    pairs += [(71, on), (72, 1 if front is not None else 0)]
    if front is not None:
        pairs.append((40, front))
    pairs.append((73, 0))
    for a, b, c, d, tx, ty in (inverse_insert, transform):
        for value in (a, b, 0, tx, c, d, 0, ty, 0, 0, 1, 0):
            pairs.append((40, repr(float(value))))
    return pairs


def with_filters(path, doc):
    """Rewrites each placeholder XRECORD of `clip` as its SPATIAL_FILTER; the filters' lines."""
    with open(path) as f:
        lines = f.read().splitlines()
    pairs = [(int(lines[i]), lines[i + 1].strip()) for i in range(0, len(lines) - 1, 2)]
    out, i, lines_of = [], 0, {}
    while i < len(pairs):
        code, value = pairs[i]
        handle = pairs[i + 1][1] if i + 1 < len(pairs) else None
        if code == 0 and value == "XRECORD" and handle in doc.filters:
            owner, vertices, extra = doc.filters[handle]
            lines_of[handle] = 2 * len(out) + 1
            out += filter_pairs(handle, owner, vertices, **extra)
            i += 1
            while pairs[i][0] != 0:
                i += 1
            continue
        out.append((code, value))
        i += 1
    with open(path, "w") as f:
        f.write("".join("%3d\n%s\n" % (code, value) for code, value in out))
    return lines_of


def ring_block(doc):
    """A block of every kind the boundary cuts: a circle, a line, an arc, a polyline with bulges
    and an ellipse (drawn as chords), its base point off the origin."""
    block = doc.blocks.new("RING", base_point=(5, 5))
    block.add_circle((0, 0), 40)
    block.add_line((-50, -10), (50, 30))
    block.add_arc((10, 5), 25, 200, 80)
    block.add_lwpolyline([(-30, -30, 0.4), (30, -30, -0.5), (30, 30, 0), (-30, 30, 0)], format="xyb", close=True)
    block.add_ellipse((0, 0), major_axis=(45, 10), ratio=0.4)
    return block


class FullReading(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)

    def save(self, name, build, version="R2018"):
        doc = ezdxf.new(version, units=4)
        build(doc, doc.modelspace())
        path = os.path.join(self.dir.name, name + ".dxf")
        doc.saveas(path)
        return path, doc

    def convert(self, path, *extra):
        result = run("gcode", path, "--reader", "full", "--zdown", str(DEPTH), "--tolerance", "0.004", *extra)
        self.assertEqual(result.returncode, 0, result.stderr.decode())
        return result

    def assert_same(self, path, doc, layers=None, *extra, read_back=True):
        result = self.convert(path, *extra)
        cuts = dxf_paths.program_cuts(result.stdout.decode("cp1251"), DEPTH)
        # The drawing as ezdxf reads the file back: what the file states, nothing more.
        drawn = dxf_paths.drawing_paths(ezdxf.readfile(path) if read_back else doc, layers,
                                        scale=dxf_paths.millimetres_per_unit(path))
        self.assertTrue(drawn)
        worst, where = dxf_paths.apart(cuts, drawn)
        self.assertLessEqual(worst, 0.01, f"{os.path.basename(path)}: {worst:.4f} mm apart near {where}")
        return result

    def test_entities_blocks_and_placements_match_ezdxf(self):
        for name, build in [("basic", basic), ("polylines", polylines), ("curves", curves),
                            ("blocks", blocks), ("extrusion", extrusion), ("inches", inches),
                            ("fit point splines", fit_point_splines)]:
            with self.subTest(name):
                path, doc = self.save(name, build)
                self.assert_same(path, doc)

    def test_every_release(self):
        def drawing(doc, msp):
            msp.add_line((0, 0), (10, 5))
            msp.add_circle((30, 30), 7.5)
            msp.add_arc((50, 10), 6, 30, 300)
            msp.add_polyline2d([(50, 0, 0, 0, 0.4), (60, 0, 0, 0, -0.7), (60, 10)], format="xyseb")
            block = doc.blocks.new("B")
            block.add_arc((0, 0), 4, 0, 90)
            msp.add_blockref("B", (90, 0), dxfattribs={"xscale": -2, "yscale": 2})

        for version in ["R12", "R2000", "R2004", "R2007", "R2010", "R2013", "R2018"]:
            with self.subTest(version):
                path, doc = self.save("release-" + version, drawing, version)
                self.assert_same(path, doc)

    def test_layers_hidden_and_chosen(self):
        path, doc = self.save("layers", layered)
        result = self.assert_same(path, doc)
        self.assertTrue(any(f.endswith(": not milled: 1 TEXT") for f in findings(result)), findings(result))
        self.assert_same(path, doc, ["cut"], "--layers", "cut")
        self.assert_same(path, doc, ["ENGRAVE", "CUT"], "--layers", "ENGRAVE,CUT")
        missing = self.convert(path, "--layers", "NOSUCH")
        self.assertTrue(any("dxf.layer-unknown" in f or "not in the drawing" in f for f in findings(missing)))

    def test_group_codes_padded_any_way(self):
        path, _ = self.save("padded", basic, "R12")
        doc = ezdxf.readfile(path)
        with open(path) as f:
            lines = f.read().splitlines()
        # Every group code left-aligned, and every value with blanks around it.
        odd = [line.strip() if i % 2 == 0 else " %s " % line.strip() for i, line in enumerate(lines)]
        with open(path, "w") as f:
            f.write("\r\n".join(odd) + "\r\n")
        self.assert_same(path, doc, read_back=False)

    def test_messages(self):
        path, doc = self.save("binary", basic)
        doc.saveas(path, fmt="bin")
        result = run("gcode", path, "--reader", "full")
        self.assertEqual(result.returncode, 1)
        self.assertIn(b"binary DXF", result.stderr)
        self.assertEqual(result.stdout, b"")

    def test_fit_point_splines_beyond_ezdxf_and_their_findings(self):
        """Fit points ezdxf itself cannot draw (two without tangents, runs in a line) give the
        straight line through them; equal consecutive points count once; one point is left out.
        End tangents not stated are estimated with a note; a closed one is cut open, as ezdxf
        draws it, with a warning."""
        estimated, unread = "a SPLINE given only by fit points states no end tangents", "a SPLINE without usable"
        tangents = [(2, 1, 0), (1, 0.5, 0)]
        closed = "a SPLINE marked closed is given only by fit points"
        cases = [
            ("two points", [(0, 0), (10, 5)], None, False, [[(0, 0), (10, 5)]], [estimated]),
            ("in a line", [(0, 0), (4, 2), (6, 3), (10, 5)], None, False, [[(0, 0), (10, 5)]], [estimated]),
            ("stated", [(0, 0), (10, 5)], tangents, False, [[(0, 0), (10, 5)]], []),
            ("repeated points", [(0, 0), (0, 0), (5, 3), (5, 3), (10, 0)], None, False, [(0, 0), (5, 3), (10, 0)],
             [estimated]),
            ("one point", [(3, 3), (3, 3)], None, False, [], [unread]),
            ("closed", [(0, 0), (10, 5), (3, 8)], tangents, True, [(0, 0), (10, 5), (3, 8)], [closed]),
            ("closed through its start", [(0, 0), (10, 5), (3, 8), (0, 0)], tangents, True,
             [(0, 0), (10, 5), (3, 8), (0, 0)], []),
        ]
        for name, points, tangents, closing, truth, expected in cases:
            with self.subTest(name):
                def drawing(doc, msp):
                    msp.add_line((20, 20), (30, 20))
                    fitted(msp, points, tangents, closing)
                path, _ = self.save("fit", drawing)
                result = self.convert(path)
                said = findings(result)
                for start in expected:
                    self.assertTrue(any(start in f for f in said), said)
                self.assertEqual(len(said), len(expected), said)
                if truth and not isinstance(truth[0], list):  # ezdxf's drawing of these fit points
                    truth = dxf_paths.drawing_paths(self.save("once", lambda d, m: fitted(m, truth, tangents))[1])
                cuts = dxf_paths.program_cuts(result.stdout.decode("cp1251"), DEPTH)
                worst, where = dxf_paths.apart(cuts, [[(20, 20), (30, 20)]] + truth)
                self.assertLessEqual(worst, 0.01, f"{worst:.4f} mm apart near {where}")

    def test_arcs_a_controller_rebuilds_from_their_radius(self):
        """Each G2/G3 of the R form spans at most 90 degrees, and the centre a controller rebuilds
        from its two ends and R (the short way, as LinuxCNC and Mach3 do) lies within 0.001 mm of
        the arc's own, over random arcs of 90 to 360 degrees whose centre and radius the drawing
        states to 0.001 mm."""
        rng = random.Random(20261219)
        arcs = []
        for _ in range(400):
            cx, cy = rng.randint(-90000, 90000) / 1000, rng.randint(-90000, 90000) / 1000
            r = rng.randint(300, 60000) / 1000
            a0 = rng.uniform(0, 360)
            arcs.append((cx, cy, r, a0, (a0 + rng.uniform(90, 360)) % 360))
        arcs.append((10, 10, 5, 0, 180))  # a half turn, its chord exactly 2R
        arcs.append((-20.5, 3.25, 12.125, 90.0004, 270))

        def drawing(doc, msp):
            for cx, cy, r, a0, a1 in arcs:
                msp.add_arc((cx, cy), r, a0, a1)

        path, _ = self.save("random arcs", drawing)
        program = self.convert(path, "--controller", "mach3").stdout.decode("cp1251").splitlines()
        x = y = 0.0
        worst, pieces, arc = 0.0, 0, -1
        for line in program:
            w = dxf_paths.words(line)
            if w.get("G") == 0 and "X" in w:
                arc += 1  # each arc is travelled to once, from where the last one ended
            if "X" in w and w.get("G") in (2, 3):
                self.assertIn("R", w, line)
                cx, cy, r = arcs[arc][:3]
                ox, oy = dxf_paths.rebuilt_centre(x, y, w["X"], w["Y"], w["R"], w["G"] == 2)
                worst = max(worst, math.hypot(ox - cx, oy - cy))
                a = math.degrees(abs(math.atan2((x - cx) * (w["Y"] - cy) - (y - cy) * (w["X"] - cx),
                                                (x - cx) * (w["X"] - cx) + (y - cy) * (w["Y"] - cy))))
                # An inner end is a grid point up to 0.015 mm from its exact place.
                self.assertLessEqual(a, 90 + math.degrees(0.016 / r), line)
                pieces += 1
            if "X" in w:
                x, y = w["X"], w.get("Y", y)
        self.assertEqual(arc, len(arcs))  # and the travel home
        self.assertGreaterEqual(pieces, 2 * len(arcs))
        self.assertLessEqual(worst, 0.001, f"a centre {worst:.5f} mm from its arc's")

    def test_a_clipped_block_is_named(self):
        """A SPATIAL_FILTER with clipping on (71 = 1) whose matrices are not maps of the plane (a
        translation among the rows' third values) is cut whole with a warning at the filter; with
        clipping off there is nothing to say."""
        fixture = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures", "clipped-block.dxf")
        clipped = "a block placement is clipped (XCLIP"
        said = findings(self.convert(fixture))
        self.assertTrue(any(clipped in f and ".dxf:117:" in f for f in said), said)
        with open(fixture, newline="") as f:
            off = f.read().replace(" 71\r\n1\r\n", " 71\r\n0\r\n")
        path = os.path.join(self.dir.name, "clip-off.dxf")
        with open(path, "w", newline="") as f:
            f.write(off)
        self.assertFalse(any(clipped in f for f in findings(self.convert(path))))

    def clipped(self, name, build):
        """A drawing `build` makes, its filters written; (path, its lines, the placements' clip
        regions in the drawing's coordinates, as shapely polygons)."""
        doc = ezdxf.new("R2018", units=4)
        regions = build(doc, doc.modelspace())
        path = os.path.join(self.dir.name, name + ".dxf")
        doc.saveas(path)
        return path, with_filters(path, doc), regions

    def test_clipped_blocks_cut_as_shapely_intersects_them(self):
        """The cut of a clipped placement is the block's geometry intersected with its boundary
        (shapely), a rectangle or a polygon, however the filter's matrices place it, nested too;
        arcs stay arcs."""
        from shapely.geometry import LineString, Polygon

        def world(insert, vertices):
            corners = vertices
            if len(vertices) == 2:
                (x0, y0), (x1, y1) = vertices
                corners = [(x0, y0), (x1, y0), (x1, y1), (x0, y1)]
            return Polygon(apply(affine_of(insert.matrix44()), corners))

        def rectangle(doc, msp):
            ring_block(doc)
            insert = msp.add_blockref("RING", (100, 50), dxfattribs={"rotation": 30, "xscale": 1.5, "yscale": 1.5})
            clip(doc, insert, [(-20, -45), (45, 20)])
            return world(insert, [(-20, -45), (45, 20)])

        def polygon(doc, msp):
            ring_block(doc)
            insert = msp.add_blockref("RING", (0, 0), dxfattribs={"rotation": 10, "xscale": -1, "yscale": 1})
            star = [(40 * math.cos(math.radians(90 + 36 * k)) * (1 if k % 2 == 0 else 0.45),
                     40 * math.sin(math.radians(90 + 36 * k)) * (1 if k % 2 == 0 else 0.45)) for k in range(10)]
            clip(doc, insert, star)
            return world(insert, star)

        def matrices(doc, msp):
            # As a CAD program stores it: the boundary in its own system (transform), the
            # placement's inverse at the time of clipping.
            ring_block(doc)
            insert = msp.add_blockref("RING", (30, -20), dxfattribs={"rotation": 45, "xscale": 2, "yscale": 2})
            drawn = [(20, -60), (90, -40), (70, 20), (10, 30), (-20, -10)]
            turn = math.radians(20)
            transform = (math.cos(turn), -math.sin(turn), math.sin(turn), math.cos(turn), 7, -3)
            clip(doc, insert, apply(transform, drawn), transform=transform,
                 inverse_insert=inverse(affine_of(insert.matrix44())))
            return Polygon(drawn)

        def nested(doc, msp):
            ring_block(doc)
            outer = doc.blocks.new("OUTER")
            inner = outer.add_blockref("RING", (5, 5), dxfattribs={"rotation": -15})
            clip(doc, inner, [(-45, -20), (20, 45)])
            insert = msp.add_blockref("OUTER", (200, 0), dxfattribs={"xscale": 1.2, "yscale": 1.2})
            clip(doc, insert, [(-40, -40), (30, -10), (40, 40), (-10, 30)])
            inside = Polygon(apply(affine_of(inner.matrix44()), [(-45, -20), (20, -20), (20, 45), (-45, 45)]))
            return world(insert, [(-40, -40), (30, -10), (40, 40), (-10, 30)]).intersection(
                Polygon(apply(affine_of(insert.matrix44()), list(inside.exterior.coords))))

        for name, build in [("rectangle", rectangle), ("polygon", polygon), ("matrices", matrices),
                            ("nested", nested)]:
            with self.subTest(name):
                path, _, region = self.clipped(name, build)
                result = self.convert(path)
                self.assertTrue(any("only what lies inside its boundary is cut" in f for f in findings(result)),
                                findings(result))
                self.assertFalse(any("the whole block is cut" in f for f in findings(result)), findings(result))
                program = result.stdout.decode("cp1251")
                cuts = dxf_paths.program_cuts(program, DEPTH)
                drawn = dxf_paths.drawing_paths(ezdxf.readfile(path))
                kept = []
                for points in drawn:
                    part = LineString(points).intersection(region)
                    for piece in getattr(part, "geoms", [part]):
                        # Pieces shorter than the program's grid of 0.001 mm cut nothing.
                        if piece.geom_type == "LineString" and piece.length > 0.002:
                            kept.append(list(piece.coords))
                expected = sum(LineString(p).length for p in kept)
                length = sum(LineString(c).length for c in cuts if len(c) > 1)
                self.assertGreater(expected, 50)
                self.assertAlmostEqual(length, expected, delta=0.02 + 1e-4 * expected)
                worst, where = dxf_paths.apart(cuts, kept)
                self.assertLessEqual(worst, 0.01, f"{name}: {worst:.4f} mm apart near {where}")
                self.assertRegex(program, r"\nG[23] X")  # the circle and arcs cut as arcs
        # The fixture made the same way (two placements, a rectangle and a polygon, one
        # mirrored), against the boundaries as dxf_paths reads them from the file.
        fixture = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures", "clipped-ring.dxf")
        cuts = dxf_paths.program_cuts(self.convert(fixture).stdout.decode("cp1251"), DEPTH)
        clips = dxf_paths.clip_boundaries(fixture)
        self.assertEqual(len(clips), 2)
        drawn = dxf_paths.drawing_paths(ezdxf.readfile(fixture), clips=clips)
        self.assertAlmostEqual(sum(LineString(c).length for c in cuts if len(c) > 1),
                               sum(LineString(p).length for p in drawn), delta=0.05)
        worst, where = dxf_paths.apart(cuts, drawn)
        self.assertLessEqual(worst, 0.01, f"clipped-ring.dxf: {worst:.4f} mm apart near {where}")

    def test_a_boundary_the_reading_cannot_apply_is_a_warning(self):
        """Inverted, with a front clipping plane, off the XY plane, or of more than 10,000 points
        (a hostile file's): the block is cut whole, with a warning at the filter's line; clipping
        off: whole, and nothing said."""
        square = [(-20, -20), (20, 20)]
        many = [(30 * math.cos(k * 2 * math.pi / 10001), 30 * math.sin(k * 2 * math.pi / 10001)) for k in range(10001)]
        cases = [("inverted", {"inverted": True}, square, True), ("front plane", {"front": 5.0}, square, True),
                 ("tilted", {"extrusion": (0, 1, 0)}, square, True), ("too many points", {}, many, True),
                 ("off", {"on": 0}, square, False)]
        whole = None
        for name, extra, vertices, warned in cases:
            with self.subTest(name):
                def build(doc, msp):
                    ring_block(doc)
                    clip(doc, msp.add_blockref("RING", (0, 0)), vertices, **extra)

                path, lines_of, _ = self.clipped(name.replace(" ", "-"), build)
                result = self.convert(path)
                said = [f for f in findings(result) if "block placement is clipped" in f]
                if warned:
                    (line,) = lines_of.values()
                    self.assertEqual(len(said), 1, said)
                    self.assertIn(f".dxf:{line}: ", said[0])
                    self.assertIn("the whole block is cut", said[0])
                else:
                    self.assertEqual(said, [])
                cuts = dxf_paths.program_cuts(result.stdout.decode("cp1251"), DEPTH)
                length = sum(math.dist(a, b) for c in cuts for a, b in zip(c, c[1:]))
                if whole is None:  # the whole block, as ezdxf draws it; the others cut as much
                    worst, _ = dxf_paths.apart(cuts, dxf_paths.drawing_paths(ezdxf.readfile(path)))
                    self.assertLessEqual(worst, 0.01)
                    whole = length
                self.assertAlmostEqual(length, whole, delta=0.01)

    def test_zero_radius_and_units_findings(self):
        def tiny(doc, msp):
            del doc.header["$INSUNITS"]
            msp.add_circle((5, 5), 0.0004)
            msp.add_line((0, 0), (1, 0))

        path, doc = self.save("tiny", tiny, "R12")
        result = self.convert(path)
        self.assertNotIn(b"R0", result.stdout)
        ids = " ".join(findings(result))
        self.assertIn("rounds to nothing", ids)
        self.assertIn("states no units", ids)
        # The first cut begins with a plunge even where it starts at 0,0.
        program = result.stdout.decode("cp1251").splitlines()
        cut = next(i for i, line in enumerate(program) if line.startswith("G1 X"))
        self.assertTrue(program[cut - 1].startswith("G1 Z"), program[: cut + 1])


def classic_layout(*pairs):
    """A drawing in the classic layout: group codes right-aligned in three characters."""
    lines = []
    for code, value in pairs:
        lines += ["%3d" % code, str(value)]
    return ("\r\n".join(lines) + "\r\n").encode("cp1251")


def entities(*items, header=()):
    pairs = []
    if header:
        pairs += [(0, "SECTION"), (2, "HEADER"), *header, (0, "ENDSEC")]
    pairs += [(0, "SECTION"), (2, "ENTITIES")]
    for item in items:
        pairs += item
    return classic_layout(*pairs, (0, "ENDSEC"), (0, "EOF"))


def section(name, *items, end=True):
    """A section of entity records; end=False leaves out its ENDSEC."""
    pairs = [(0, "SECTION"), (2, name)]
    for item in items:
        pairs += item
    return pairs + ([(0, "ENDSEC")] if end else [])


def drawing(*sections):
    return classic_layout(*[pair for s in sections for pair in s], (0, "EOF"))


def on_layer(extra):
    """Layer 0 unless the extra pairs name another."""
    return ([] if any(code == 8 for code, _ in extra) else [(8, "0")]) + list(extra)


def line(x1, y1, x2, y2, *extra):
    return [(0, "LINE"), *on_layer(extra), (10, x1), (20, y1), (11, x2), (21, y2)]


def circle(x, y, r, *extra):
    return [(0, "CIRCLE"), *on_layer(extra), (10, x), (20, y), (40, r)]


def arc(x, y, r, a0, a1, *extra):
    return [(0, "ARC"), *on_layer(extra), (10, x), (20, y), (40, r), (50, a0), (51, a1)]


class Check(unittest.TestCase):
    """The check names each way the classic reading departs; where it names none, the full
    reading writes the classic program byte for byte."""

    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)

    def ids(self, data, *extra):
        path = os.path.join(self.dir.name, "drawing.dxf")
        with open(path, "wb") as f:
            f.write(data)
        check = run("check", path, *extra)
        classic = run("gcode", path, "--reader", "classic", *extra)
        full = run("gcode", path, "--reader", "full", *extra)
        if check.returncode == 0:
            self.assertEqual((full.returncode, full.stdout), (classic.returncode, classic.stdout))
        # Beside a classic conversion that completes, the same findings as alone.
        if classic.returncode == 0:  # the source's shape (a conversion that cuts nothing) apart
            self.assertEqual([f for f in findings(classic) if "the conversion cuts nothing" not in f],
                             findings(check))
        return [f.split(": ")[0] + ": " + f.split(": ", 2)[2] for f in findings(check)]

    def assert_named(self, data, expected, *extra):
        named = self.ids(data, *extra)
        self.assertEqual(len(named), len(expected), named)
        for finding, start in zip(named, expected):
            self.assertTrue(finding.startswith(start), (finding, start))

    def test_each_departure_is_named(self):
        cases = [
            ("nothing", entities(line(1, 1, 5, 5), line(5, 5, 9, 1), circle(20, 20, 3), arc(30, 30, 2, 0, 90)), []),
            ("left-aligned codes", entities(line(1, 1, 5, 5)).replace(b" 10\r\n", b"10\r\n"),
             ["warning: group codes are not right-aligned in t"]),
            ("code with a leading zero", entities(line(1, 1, 5, 5)).replace(b" 21\r\n", b"021\r\n"),
             ["warning: group codes are not right-aligned in t"]),
            ("polyline", entities(line(1, 1, 5, 5), [(0, "LWPOLYLINE"), (90, 2), (10, 0), (20, 0), (10, 1), (20, 1)]),
             ["warning: the classic reading leaves out: 1 LWPOLY"]),
            ("insert", entities(line(1, 1, 5, 5), [(0, "INSERT"), (2, "B"), (10, 0), (20, 0)]),
             ["warning: the classic reading leaves out block inser"]),
            ("inches", entities(line(1, 1, 5, 5), header=[(9, "$INSUNITS"), (70, 1)]),
             ["warning: the drawing is not in millimetres ($INSU"]),
            ("imperial", entities(line(1, 1, 5, 5), header=[(9, "$MEASUREMENT"), (70, 0)]),
             ["warning: the drawing is not in millimetres ($INSU"]),
            ("paper space", entities(line(1, 1, 5, 5, (67, 1))), ["warning: an entity in paper space: the classic"]),
            ("invisible", entities(line(1, 1, 5, 5, (60, 1))), ["warning: an invisible entity, or one on a froz"]),
            ("extrusion", entities(line(1, 1, 5, 5), arc(3, 3, 1, 0, 90, (210, 0), (220, 0), (230, -1))),
             ["warning: a circle or arc with an extrusion dir"]),
            ("elevation", entities(line(1, 1, 5, 5, (30, 2.5))), ["note: entities stand at heights other than zer"]),
            ("zero radius", entities(line(1, 1, 5, 5), circle(3, 3, 0.0004)), ["danger: a circle or arc whose radius rounds t"]),
            ("no plunge", entities(line(0, 0, 5, 5)), ["danger: the first LINE starts at 0,0: the clas"]),
            ("text", entities(line(1, 1, 5, 5), [(0, "TEXT"), (10, 0), (20, 0), (1, "x")]),
             ["note: not milled by either reading: 1 TEXT"]),
            ("layer named ARC", entities(line(1, 1, 5, 5), [(0, "LINE"), (8, "ARC"), (10, 1), (20, 1), (11, 2), (21, 2)]),
             ["warning: the classic reading takes a name or val"]),
            ("codes out of order", entities([(0, "LINE"), (11, 5), (21, 5), (10, 1), (20, 1)]),
             ["warning: the classic reading takes a name or val"]),
            ("pi", entities(line(1, 1, 5, 5), arc(100, 100, 900, 10, 350)), ["warning: the classic reading places arc ends wit"]),
            ("relift", entities(line(1, 1, 5, 5), circle(5, 2, 3)), ["note: a circle or arc starts where the cut be"]),
            ("after EOF", entities(line(1, 1, 5, 5)) + b"LINE\r\n", ["warning: the classic reading takes a name or val"]),
        ]
        for name, data, expected in cases:
            with self.subTest(name):
                self.assert_named(data, expected)

    def test_what_the_full_reading_reads_beyond_the_classic(self):
        """Blocks, attributes and flags the classic reading never reads: where the full reading
        would stop or cut otherwise, the check says so."""
        unreadable = "warning: a flag, height, extrusion or unit value is no num"
        block = [(0, "BLOCK"), (2, "B"), (10, 0), (20, 0)]
        insert_in_block = [(0, "INSERT"), (2, "C"), (66, 1), (10, 0), (20, 0)]
        polyline = [(0, "POLYLINE"), (66, 1), (70, 0), (0, "VERTEX"), (10, "91.43st drawing"), (20, 1)]
        layers = [(0, "LAYER"), (2, "COLD"), (70, 1), (62, 7), (70, 0)]
        cases = [
            # A block's polyline, its section left without ENDSEC: never drawn by either.
            ("block's polyline", drawing(section("BLOCKS", block, polyline, end=False),
                                         section("ENTITIES", line(1, 1, 5, 5))), []),
            ("insertion's flag in a block", drawing(
                section("BLOCKS", block, [(0, "INSERT"), (2, "C"), (66, "one")], [(0, "ENDBLK")]),
                section("ENTITIES", line(1, 1, 5, 5))), [unreadable]),
            ("flag of a line", entities(line(1, 1, 5, 5, (60, "x"))), [unreadable]),
            ("units", entities(line(1, 1, 5, 5), header=[(9, "$INSUNITS"), (70, "mm")]), [unreadable]),
            ("attribute alone", entities(line(1, 1, 5, 5), [(0, "ATTRIB"), (67, "paper"), (1, "x")]),
             ["note: not milled by either reading: 1 ATTRIB"]),
            # The attributes the full reading passes over after a block's insertion (66 1) end
            # only at the next entity: the units are judged there.
            ("attributes, then units", drawing(
                section("BLOCKS", block, insert_in_block, [(0, "ENDBLK")]),
                section("ENTITIES", [(0, "ATTRIB"), (1, "x")]),
                section("HEADER", [(9, "$INSUNITS"), (70, 1)]),
                section("ENTITIES", line(1, 1, 5, 5))), ["warning: the drawing is not in millimetres ($INSU"]),
            # A layer's first flags count; a layer stated again, its last state.
            ("layer's first flags", drawing(section("TABLES", layers), section("ENTITIES", line(1, 1, 5, 5, (8, "cold")))),
             ["warning: an invisible entity, or one on a froz"]),
            ("layer thawed again", drawing(section("TABLES", layers[:4], [(0, "LAYER"), (2, "COLD"), (70, 0)]),
                                           section("ENTITIES", line(1, 1, 5, 5, (8, "COLD")))), []),
        ]
        for name, data, expected in cases:
            with self.subTest(name):
                self.assert_named(data, expected)

    def test_layers(self):
        frozen = classic_layout((0, "SECTION"), (2, "TABLES"), (0, "TABLE"), (2, "LAYER"),
                                (0, "LAYER"), (2, "COLD"), (70, 1), (62, 7), (0, "ENDTAB"), (0, "ENDSEC"))
        data = frozen + entities(line(1, 1, 5, 5), line(5, 5, 9, 9, (8, "COLD")))
        self.assert_named(data, ["warning: an invisible entity, or one on a froz"])
        data = entities(line(1, 1, 5, 5), line(5, 5, 9, 9, (8, "CUT")))
        self.assert_named(data, ["warning: an entity on a layer not chosen to cu"], "--layers", "cut")
        self.assert_named(data, [], "--layers", "0,Cut")


CORPUS = os.environ.get("VELKARO_CORPUS_DIR", "")


@unittest.skipUnless(os.path.isdir(CORPUS), "the shared corpus of real files is not beside the project")
class Corpus(unittest.TestCase):
    """Every drawing of the corpus: the full reading agrees with ezdxf or ends with a message; the
    classic reading either writes what the full reading writes or raises findings that say why.
    VELKARO_DXF_TABLE=1 prints the table."""

    def test_corpus(self):
        rows = []
        drawings = sorted(os.path.join(d, f) for d, _, fs in os.walk(CORPUS) for f in fs if f.lower().endswith(".dxf"))
        self.assertTrue(drawings)
        for path in drawings:
            name = os.path.relpath(path, CORPUS)
            with self.subTest(name):
                check = run("check", path)
                classic_findings = sorted({f.split(": ", 2)[-1].split(":")[0][:60] for f in findings(check)})
                self.assertIn(check.returncode, (0, 3))
                full = run("gcode", path, "--reader", "full", "--zdown", str(DEPTH), "--tolerance", "0.004")
                classic = run("gcode", path, "--reader", "classic", "--zdown", str(DEPTH))
                if check.returncode == 0:
                    # Nothing found: the full reading writes the classic program.
                    self.assertEqual(full.stdout, classic.stdout)
                    self.assertEqual(full.returncode, classic.returncode)
                if full.returncode != 0:
                    self.assertEqual(full.returncode, 1)
                    self.assertTrue(full.stderr.strip(), "a failing reading says why")
                    result, agreement = "message: " + full.stderr.decode().strip()[:60], "-"
                else:
                    try:
                        doc = ezdxf.readfile(path)
                    except Exception:  # noqa: BLE001 - then as ezdxf recovers a damaged file
                        try:
                            doc, _ = recover.readfile(path)
                        except Exception as error:  # noqa: BLE001 - whatever ezdxf cannot read
                            doc, agreement = None, "ezdxf cannot read it: %s" % type(error).__name__
                    result = "%d cuts" % sum(1 for l in full.stdout.decode("cp1251").splitlines() if l.startswith("G1 Z"))
                    if doc is not None:
                        cuts = dxf_paths.program_cuts(full.stdout.decode("cp1251"), DEPTH)
                        drawn = dxf_paths.drawing_paths(doc, scale=dxf_paths.millimetres_per_unit(path),
                                                        clips=dxf_paths.clip_boundaries(path))
                        worst, where = dxf_paths.apart(cuts, drawn, step=0.1) if cuts or drawn else (0.0, None)
                        agreement = "within 0.01 mm" if worst <= 0.01 else "%.4f mm apart near %s" % (worst, where)
                        self.assertLessEqual(worst, 0.01, f"{name}: {worst:.4f} mm apart near {where}")
                rows.append((name, len(findings(check)), result, agreement))
        if os.environ.get("VELKARO_DXF_TABLE"):
            print("\n| File | Classic findings | Full reading | Against ezdxf |\n|---|---:|---|---|")
            for row in rows:
                print("| %s | %d | %s | %s |" % row)


if __name__ == "__main__":
    unittest.main()
