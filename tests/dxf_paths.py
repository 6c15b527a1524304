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


def clip_boundaries(path):
    """The clipping boundaries (XCLIP) of the file's block placements, by the INSERT's handle: its
    extension dictionary's ACAD_FILTER names a SPATIAL_FILTER with clipping on, whose boundary
    (a rectangle by two corners, or a polygon) is taken to the block's coordinates as the DXF
    reference defines it: the inverse of its transform, then its inverse placement, each three
    rows of four code-40 values (the last 24 of them). Boundaries with front or back planes,
    an inverted one (its own dictionary) or one off the XY plane are not applied (None)."""
    with open(path, "rb") as f:
        lines = [line.strip() for line in f.read().decode("latin-1").splitlines()]
    records, current = [], None
    for i in range(0, len(lines) - 1, 2):
        try:
            code = int(lines[i])
        except ValueError:
            return {}
        if code == 0:
            current = (lines[i + 1], [])
            records.append(current)
        elif current:
            current[1].append((code, lines[i + 1]))
    def first(pairs, code, default=None):
        return next((v for c, v in pairs if c == code), default)
    def xdict(pairs):
        for (c, v), (c2, v2) in zip(pairs, pairs[1:]):
            if c == 102 and v == "{ACAD_XDICTIONARY" and c2 == 360:
                return v2
        return None
    links, filters, inserts = {}, {}, {}
    for kind, pairs in records:
        handle = first(pairs, 5)
        if kind == "DICTIONARY":
            for (c, v), (c2, v2) in zip(pairs, pairs[1:]):
                if c == 3 and c2 in (350, 360):
                    links[(handle, v)] = v2
        elif kind == "SPATIAL_FILTER":
            filters[handle] = pairs
        elif kind == "INSERT" and xdict(pairs):
            inserts[handle] = xdict(pairs)
    def block_polygon(pairs):
        if int(first(pairs, 71, "1")) != 1:
            return "off"
        if int(first(pairs, 72, "0")) or int(first(pairs, 73, "0")) or xdict(pairs):
            return None
        if [float(first(pairs, c, d)) for c, d in ((210, 0), (220, 0), (230, 1))] != [0.0, 0.0, 1.0]:
            return None
        xs = [float(v) for c, v in pairs if c == 10]
        ys = [float(v) for c, v in pairs if c == 20]
        m = [float(v) for c, v in pairs if c == 40][-24:]
        if len(m) < 24:
            return None
        points = list(zip(xs, ys))
        if len(points) == 2:
            (x0, y0), (x1, y1) = points
            points = [(min(x0, x1), min(y0, y1)), (max(x0, x1), min(y0, y1)),
                      (max(x0, x1), max(y0, y1)), (min(x0, x1), max(y0, y1))]
        inv, t = m[:12], m[12:]
        det = t[0] * t[5] - t[1] * t[4]
        out = []
        for x, y in points:
            # Solve t's plane part for the point it maps onto (x, y).
            dx, dy = x - t[3], y - t[7]
            wx, wy = (t[5] * dx - t[1] * dy) / det, (t[0] * dy - t[4] * dx) / det
            out.append((inv[0] * wx + inv[1] * wy + inv[3], inv[4] * wx + inv[5] * wy + inv[7]))
        return out
    clips = {}
    for handle, dictionary in inserts.items():
        acad_filter = links.get((dictionary, "ACAD_FILTER"))
        spatial = links.get((acad_filter, "SPATIAL")) if acad_filter else None
        if spatial in filters:
            polygon = block_polygon(filters[spatial])
            if polygon != "off":
                clips[handle] = polygon
    return {h: p for h, p in clips.items() if p is not None}


def drawing_paths(doc, layers=None, distance=0.001, scale=1.0, clips=None):
    """The drawing's model space as ezdxf flattens it, in millimetres (`scale` per drawing unit),
    seen from above; the placements in `clips` (clip_boundaries) cut to their boundaries."""
    from shapely.geometry import LineString, Polygon
    hidden = {l.dxf.name.upper() for l in doc.layers if l.is_frozen() or l.is_off()}
    wanted = {l.upper() for l in layers} if layers else None
    out = []

    def visit(entity, inherited, region=None):
        layer = entity.dxf.get("layer", "0").upper() if entity.dxf.is_supported("layer") else "0"
        if layer == "0" and inherited:
            layer = inherited
        invisible = entity.dxf.is_supported("invisible") and entity.dxf.get("invisible", 0)
        if layer in hidden or invisible:
            return
        kind = entity.dxftype()
        if kind == "INSERT":
            for copy in entity.multi_insert() if entity.mcount > 1 else [entity]:
                inside = region
                if clips and entity.dxf.handle in clips:
                    m = copy.matrix44()
                    placed = Polygon([(v.x, v.y) for v in m.transform_vertices([(x, y, 0) for x, y in clips[entity.dxf.handle]])])
                    inside = placed if region is None else region.intersection(placed)
                for inner in copy.virtual_entities():
                    visit(inner, layer, inside)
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
                add(part, region)
        else:
            add(entity, region)

    def add(entity, region=None):
        kind = entity.dxftype()
        if kind == "LINE":
            vertices = [entity.dxf.start, entity.dxf.end]
        elif kind in ("CIRCLE", "ARC", "ELLIPSE", "SPLINE"):
            vertices = list(entity.flattening(distance / scale))
        else:
            return
        if region is not None and len(vertices) > 1:
            part = LineString([(v.x, v.y) for v in vertices]).intersection(region)
            for piece in getattr(part, "geoms", [part]):
                # Pieces shorter than the program's grid of 0.001 mm cut nothing.
                if piece.geom_type == "LineString" and piece.length * scale > 0.002:
                    out.append([(x * scale, y * scale) for x, y in piece.coords])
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
