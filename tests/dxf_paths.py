"""Cut paths of a milling program and of a drawing as ezdxf flattens it, and how far apart they lie.

Shared by the drawing tests and the corpus table: the program's cuts are read from its G-code
(G0/G1 with Z for the depth, G1/G2/G3 with X Y and R or I J), the drawing's from ezdxf's own
paths (each entity's own flattening), blocks resolved by ezdxf (multi_insert,
virtual_entities)."""
import math

import ezdxf

STEP = 0.02  # mm between the points taken along a cut or a drawn path

# Millimetres per unit, by $INSUNITS.
UNITS = {1: 25.4, 2: 304.8, 4: 1.0, 5: 10.0, 6: 1000.0, 9: 0.0254, 10: 914.4, 13: 0.001, 14: 100.0}


def words(line):
    out, i = {}, 0
    line = line.strip()
    while i < len(line):
        c = line[i]
        j = i + 1
        while j < len(line) and (line[j].isdigit() or line[j] in ".-+"):
            j += 1
        if c.isalpha() and j > i + 1:
            out[c] = float(line[i + 1 : j])
        i = j
    return out


def rebuilt_centre(x0, y0, x1, y1, r, clockwise):
    """The centre a controller rebuilds for a G2/G3 from its ends and R: on the chord's
    perpendicular bisector, to the right of the chord for G2 and to its left for G3 (R > 0, the
    short way), at the chord's middle where the chord is 2R or longer."""
    mx, my = (x0 + x1) / 2, (y0 + y1) / 2
    dx, dy = x1 - x0, y1 - y0
    d = math.hypot(dx, dy)
    h = math.sqrt(max(r * r - d * d / 4, 0.0))
    s = -1 if clockwise else 1
    return mx - s * dy / d * h, my + s * dx / d * h


def arc_points(x0, y0, x1, y1, clockwise, r=None, i=None, j=None):
    """Points along a G2/G3 arc, the end included; the centre from R (the short way) or I J."""
    if r is not None:
        mx, my = (x0 + x1) / 2, (y0 + y1) / 2
        dx, dy = x1 - x0, y1 - y0
        d = math.hypot(dx, dy)
        if d == 0:
            return [(x1, y1)]
        h = math.sqrt(max(r * r - d * d / 4, 0.0))
        # The short way: the centre to the right of the chord for G2, to its left for G3.
        s = -1 if clockwise else 1
        cx, cy = mx - s * dy / d * h, my + s * dx / d * h
    else:
        cx, cy = x0 + i, y0 + j
    radius = math.hypot(x0 - cx, y0 - cy)
    a0 = math.atan2(y0 - cy, x0 - cx)
    a1 = math.atan2(y1 - cy, x1 - cx)
    sweep = (a0 - a1) if clockwise else (a1 - a0)
    sweep %= 2 * math.pi
    if sweep < 1e-12:
        sweep = 2 * math.pi
    n = max(2, int(radius * sweep / STEP) + 1)
    sign = -1 if clockwise else 1
    return [(cx + radius * math.cos(a0 + sign * sweep * k / n), cy + radius * math.sin(a0 + sign * sweep * k / n)) for k in range(1, n + 1)]


def program_cuts(text, depth):
    """The program's cuts as polylines (each a list of points), taken where Z is at `depth`."""
    paths, current = [], None
    x = y = 0.0
    z = None
    for raw in text.splitlines():
        w = words(raw)
        g = int(w["G"]) if "G" in w else None
        if "Z" in w:
            z = w["Z"]
            if current:
                paths.append(current)
            current = None
        if "X" not in w and "Y" not in w:
            continue
        nx, ny = w.get("X", x), w.get("Y", y)
        if z is not None and abs(z - depth) < 1e-9 and g in (1, 2, 3):
            if current is None:
                current = [(x, y)]
            if g == 1:
                current.append((nx, ny))
            else:
                current.extend(arc_points(x, y, nx, ny, g == 2, w.get("R"), w.get("I"), w.get("J")))
        elif g == 0 and current:
            paths.append(current)
            current = None
        x, y = nx, ny
    if current:
        paths.append(current)
    return paths


def stated(path, variable):
    """A header variable's group 70 value as the file itself states it (ezdxf fills in its own
    defaults for what a file leaves out), or None."""
    with open(path, "rb") as f:
        lines = [line.strip() for line in f.read().decode("latin-1").splitlines()]
    for i, line in enumerate(lines):
        if line == variable and i + 2 < len(lines) and lines[i + 1] == "70":
            return int(float(lines[i + 2]))
    return None


def millimetres_per_unit(path):
    scale = UNITS.get(stated(path, "$INSUNITS"))
    if scale is None:
        scale = 25.4 if stated(path, "$MEASUREMENT") == 0 else 1.0
    return scale


def drawing_paths(doc, layers=None, distance=0.001, scale=1.0):
    """The drawing's model space as ezdxf flattens it, in millimetres (`scale` per drawing unit),
    seen from above."""
    hidden = {l.dxf.name.upper() for l in doc.layers if l.is_frozen() or l.is_off()}
    wanted = {l.upper() for l in layers} if layers else None
    out = []

    def visit(entity, inherited):
        layer = entity.dxf.get("layer", "0").upper() if entity.dxf.is_supported("layer") else "0"
        if layer == "0" and inherited:
            layer = inherited
        invisible = entity.dxf.is_supported("invisible") and entity.dxf.get("invisible", 0)
        if layer in hidden or invisible:
            return
        kind = entity.dxftype()
        if kind == "INSERT":
            for copy in entity.multi_insert() if entity.mcount > 1 else [entity]:
                for inner in copy.virtual_entities():
                    visit(inner, layer)
            return
        if wanted is not None and layer not in wanted:
            return
        if kind not in ("LINE", "CIRCLE", "ARC", "ELLIPSE", "SPLINE", "LWPOLYLINE", "POLYLINE"):
            return
        if kind == "POLYLINE" and (entity.is_polygon_mesh or entity.is_poly_face_mesh):
            return
        # What the reading leaves out with a finding: entities out of the XY plane, circles and
        # arcs of no radius.
        if kind in ("CIRCLE", "ARC", "LWPOLYLINE", "ELLIPSE") or (kind == "POLYLINE" and entity.is_2d_polyline):
            extrusion = entity.dxf.get("extrusion", (0, 0, 1))
            if math.hypot(extrusion[0], extrusion[1]) > 1e-9 * math.hypot(*extrusion):
                return
        if kind in ("CIRCLE", "ARC") and round(entity.dxf.radius * scale, 3) <= 0:
            return
        # ezdxf's own exact flattenings (its paths draw arcs as Bezier curves, 0.09 mm off on a
        # circle of radius 330): polylines as the lines and arcs it explodes them into.
        if kind in ("LWPOLYLINE", "POLYLINE"):
            for part in entity.virtual_entities():
                add(part)
        else:
            add(entity)

    def add(entity):
        kind = entity.dxftype()
        if kind == "LINE":
            vertices = [entity.dxf.start, entity.dxf.end]
        elif kind in ("CIRCLE", "ARC", "ELLIPSE", "SPLINE"):
            vertices = list(entity.flattening(distance / scale))
        else:
            return
        points = [(v.x * scale, v.y * scale) for v in vertices]
        if points:
            out.append(points)

    for entity in doc.modelspace():
        if entity.dxf.get("paperspace", 0) == 1:
            continue
        visit(entity, None)
    return out


def densify(paths, step=None):
    step = step or STEP
    points = []
    for path in paths:
        points.append(path[0])
        for (x0, y0), (x1, y1) in zip(path, path[1:]):
            n = max(1, int(math.hypot(x1 - x0, y1 - y0) / step))
            points.extend((x0 + (x1 - x0) * k / n, y0 + (y1 - y0) * k / n) for k in range(1, n + 1))
    return points


class Segments:
    """Segments in a grid, for the distance from a point to the nearest of them."""

    def __init__(self, paths, cell=1.0):
        self.cell, self.grid = cell, {}
        for path in paths:
            if len(path) == 1:
                path = path * 2
            for a, b in zip(path, path[1:]):
                x0, x1 = sorted((a[0], b[0]))
                y0, y1 = sorted((a[1], b[1]))
                for gx in range(int(math.floor(x0 / cell)), int(math.floor(x1 / cell)) + 1):
                    for gy in range(int(math.floor(y0 / cell)), int(math.floor(y1 / cell)) + 1):
                        self.grid.setdefault((gx, gy), []).append((a, b))

    def distance(self, p, limit):
        cx, cy = int(math.floor(p[0] / self.cell)), int(math.floor(p[1] / self.cell))
        best = math.inf
        reach = int(math.ceil(limit / self.cell))
        for gx in range(cx - reach, cx + reach + 1):
            for gy in range(cy - reach, cy + reach + 1):
                for a, b in self.grid.get((gx, gy), ()):
                    best = min(best, point_segment(p, a, b))
        return best


def point_segment(p, a, b):
    dx, dy = b[0] - a[0], b[1] - a[1]
    length2 = dx * dx + dy * dy
    t = 0.0 if length2 == 0 else max(0.0, min(1.0, ((p[0] - a[0]) * dx + (p[1] - a[1]) * dy) / length2))
    return math.hypot(p[0] - a[0] - t * dx, p[1] - a[1] - t * dy)


def apart(cuts, drawn, limit=0.01, step=None):
    """The farthest a cut point lies from the drawing and a drawing point from the cuts, each
    capped just above `limit` (beyond it only the fact counts), and one point that is too far."""
    worst, where = 0.0, None
    for points, segments in ((densify(cuts, step), Segments(drawn)), (densify(drawn, step), Segments(cuts))):
        for p in points:
            d = segments.distance(p, limit)
            if d > worst:
                worst, where = d, p
            if worst > limit:
                return worst, where
    return worst, where
