"""velkaro-cli info and preview: a G-code program read back, its summary, findings and drawing.

The drawing is checked by a real renderer, rsvg-convert (Debian's librsvg2-bin): the pixels it
draws for the toolpath must span the extents the summary states."""
import os
import re
import shutil
import struct
import subprocess
import tempfile
import unittest
import zlib

CLI = os.environ["VELKARO_CLI"]

# A pocket's outline with an arc bulging to X 40, a drill hit with its tool's size, a return.
PROGRAM = [
    "%", "G21 G90 M3 S8000", "G1 F600", "( Drill 1 #D3 )", "T1 M6", "G0 Z2", "G0 X10 Y10", "G1 Z-1",
    "G1 X30", "G3 X30 Y30 R10", "G1 X10", "G1 Y10", "G0 Z2", "G0 X20 Y20", "G1 Z-3", "G0 Z2",
    "G0 X0 Y0", "M5", "M30",
]
SUMMARY = (
    "X: 0 .. 40 mm (40)\nY: 0 .. 30 mm (30)\nZ: -3 .. 2 mm (5)\n"
    "start: X0 Y0 Z0 (where the machine is taken to stand; not in the extents)\n"
    "cut: 99.416 mm\nrapid: 66.569 mm\nplunges: 2\ntool changes: 1\n"
    "time: 21 s (rapids at 3000 mm/min, 10 s a tool change)\n"
    # Each axis at its own rate: 2 + 10 + 3 + 10 + 5 + 20 mm along the longer axes, 1 s.
    "rapid as the machine moves: 50 mm (the longer axis), 1 s at X 3000, Y 3000, Z 3000 mm/min\n"
)


def run(*args):
    return subprocess.run([CLI, *args], capture_output=True)


def png_pixels(path):
    """Width, height and rows of (r, g, b, a) of an 8-bit RGBA or RGB PNG, as rsvg-convert writes."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    pos, idat = 8, b""
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            assert depth == 8 and colour in (2, 6) and interlace == 0
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    bpp = 4 if colour == 6 else 3
    raw, stride = zlib.decompress(idat), width * bpp
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = previous[i]
            c = previous[i - bpp] if i >= bpp else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(line)
        previous = line
    return width, height, rows, bpp


class CliProgram(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)

    def write(self, name, lines):
        path = os.path.join(self.dir.name, name)
        with open(path, "wb") as f:
            f.write(b"".join(line.encode() + b"\r\n" for line in lines))
        return path

    def test_info_prints_the_summary_and_the_findings(self):
        program = self.write("pocket.tap", PROGRAM)
        result = run("info", program)
        self.assertEqual((result.returncode, result.stdout.decode(), result.stderr), (0, SUMMARY, b""))
        result = run("info", program, "--rapid", "6000", "--tool-change", "30")
        self.assertIn(b"time: 41 s (rapids at 6000 mm/min, 30 s a tool change)", result.stdout)
        # A rapid at cutting depth and an unknown word: each a finding on its line, status 3.
        faulty = self.write("faulty.tap", ["M3 F100", "G1 Z-1", "G0 X5", "G1 X1 Q3"])
        result = run("info", faulty)
        self.assertEqual(result.returncode, 3)
        self.assertEqual(
            [line.split(": ")[1:3] for line in result.stderr.decode().splitlines()],
            [["danger", faulty + ":3"], ["warning", faulty + ":4"]])
        # M6 stops LinuxCNC's spindle: a cut after it without M3 is found for that controller.
        change = self.write("change.tap", ["M3 F100", "T2 M6", "G1 Z-1"])
        self.assertEqual(run("info", change).returncode, 0)
        result = run("info", change, "--controller", "linuxcnc")
        self.assertEqual(result.returncode, 3)
        self.assertIn(b"with the spindle stopped", result.stderr)

    def test_errors_and_usage(self):
        missing = os.path.join(self.dir.name, "missing.tap")
        result = run("info", missing)
        self.assertEqual((result.returncode, result.stdout), (1, b""))
        self.assertTrue(result.stderr.startswith(b"velkaro-cli: Cannot open file"), result.stderr)
        for args, message in [
            (["info"], b"a PROGRAM file is needed"),
            (["info", "a.tap", "-o", "x"], b"info prints to standard output: it takes no -o"),
            (["info", "a.tap", "--rapid", "-5"], b"--rapid takes a number above 0"),
            (["preview", "a.tap", "--controller", "fanuc"], b"unknown controller 'fanuc'"),
        ]:
            result = run(*args)
            self.assertEqual(result.returncode, 2, args)
            self.assertIn(message, result.stderr)

    @unittest.skipUnless(shutil.which("rsvg-convert"), "rsvg-convert is not installed "
                         "(Debian's librsvg2-bin: ./setup installs it)")
    def test_the_drawing_spans_the_extents_of_the_summary(self):
        program = self.write("pocket.tap", PROGRAM)
        svg = os.path.join(self.dir.name, "pocket.svg")
        result = run("preview", program, "-o", svg)
        self.assertEqual((result.returncode, result.stdout, result.stderr), (0, b"", b""))
        with open(svg, encoding="utf-8") as f:
            text = f.read()
        self.assertIn(SUMMARY, text)
        # The tool's size from the drill comment: a circle of radius 1.5 at the hit.
        self.assertIn('<circle cx="20" cy="20" r="1.5"/>', text)
        self.assertEqual(text.count("<circle"), 1)  # the pocket's plunge is no hit
        vx, vy, vw, vh = map(float, re.search(r'viewBox="([^"]+)"', text).group(1).split())
        png = os.path.join(self.dir.name, "pocket.png")
        width = 1000
        subprocess.run(["rsvg-convert", "-w", str(width), "-o", png, svg], check=True)
        w, h, rows, bpp = png_pixels(png)
        self.assertEqual(w, width)
        scale = w / vw
        # The toolpath's pixels: coloured (not the grey frame nor white), not the red origin.
        xs, ys = [], []
        for y, row in enumerate(rows):
            for x in range(w):
                r, g, b = row[x * bpp:x * bpp + 3]
                red = r - max(g, b) > 40 and abs(g - b) < 40  # the origin's, blended or not
                if max(r, g, b) - min(r, g, b) < 40 or red:
                    continue
                xs.append(x)
                ys.append(y)
        # Back to millimetres (Y up in the drawing).
        lo_x, hi_x = vx + min(xs) / scale, vx + (max(xs) + 1) / scale
        hi_y, lo_y = -(vy + min(ys) / scale), -(vy + (max(ys) + 1) / scale)
        slack = 3 / scale + vw / 500  # pixels at the ends, and the stroke's half
        for drawn, meant in [(lo_x, 0), (hi_x, 40), (lo_y, 0), (hi_y, 30)]:
            self.assertAlmostEqual(drawn, meant, delta=slack)

    def test_a_program_written_by_velkaro(self):
        drill = self.write("board.drl", ["M48", "METRIC", "T1C0.8", "%", "T1", "X12700Y25400",
                                         "X30480Y25400", "M30"])
        tap = os.path.join(self.dir.name, "board.tap")
        self.assertEqual(run("gcode", drill, "-o", tap).returncode, 0)
        result = run("info", tap)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertTrue(result.stdout.decode().startswith(
            "X: 12.7 .. 30.48 mm (17.78)\nY: 25.4 .. 25.4 mm (0)\nZ: -2 .. 50 mm (52)\n"
            "start: X0 Y0 Z0"))
        self.assertIn("plunges: 2\ntool changes: 1\n", result.stdout.decode())


    def test_a_source_is_no_program(self):
        # A drill file, a plot and a drawing given to info or preview: said once, exit 1, not a
        # flood of unknown words.
        for name, lines, kind in [
                ("board.drl", ["M48", "T1C0.8", "%", "T1", "X12700Y25400", "M30"], "excellon"),
                ("sign.txt", ["IN;SP1;PU0,0;PD100,100;PU;"], "hpgl"),
                ("plate.nc", ["  0", "SECTION", "  2", "ENTITIES", "  0", "ENDSEC", "  0", "EOF"],
                 "dxf")]:
            source = self.write(name, lines)
            for command in (["info", source], ["preview", source, "-o", source + ".svg"]):
                with self.subTest(name=name, command=command[0]):
                    result = run(*command)
                    self.assertEqual(result.returncode, 1)
                    self.assertEqual(result.stdout, b"")
                    self.assertEqual(result.stderr.decode(),
                                     f"velkaro-cli: '{source}' is no G-code program: its first bytes "
                                     f"show a source of kind {kind}, to convert with "
                                     "'velkaro-cli gcode'\n")
                    self.assertFalse(os.path.exists(source + ".svg"))

if __name__ == "__main__":
    unittest.main()
