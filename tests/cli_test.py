"""velkaro-cli as a user runs it: real files in a temporary folder, exact bytes and exit codes."""
import os
import subprocess
import tempfile
import unittest

CLI = os.environ["VELKARO_CLI"]


def run(*args, cwd=None):
    return subprocess.run([CLI, *args], capture_output=True, cwd=cwd)


def crlf(*lines):
    return b"".join(line.encode("cp1251") + b"\r\n" for line in lines)


WORKED = ["M48", "T1C0.8", "%", "T1", "X12700Y25400", "X30480Y25400", "M30"]
WORKED_PROGRAM = crlf(
    "%", "G90", "M3 S8000", "G1 F1000", "( Сверло №1 #D0.8 )", "( Смена инструмента !)",
    "G0 Z50", "M6 T1", "G0 Z2", "G0 X12.7 Y25.4", "G0 Z0.05", "G1 Z-2", "G0 Z2",
    "G0 X30.48 Y25.4", "G0 Z0.05", "G1 Z-2", "G0 Z2", "M5", "M30")
PLOT = ["IN;", "SP1;", "PU;", "PA1000,1000;", "PD;", "PA2000,1000;", "PU;"]
DRILL = ["M48", "T1C0.800", "T2C1.000", "%", "T1", "X1000Y2000", "T2", "X5000Y5000", "M30"]


class Cli(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)

    def write(self, name, data):
        path = os.path.join(self.dir.name, name)
        with open(path, "wb") as f:
            f.write(data if isinstance(data, bytes) else crlf(*data))
        return path

    def read(self, path):
        with open(path, "rb") as f:
            return f.read()

    def test_worked_example_byte_for_byte(self):
        source = self.write("board.drl", WORKED)
        out = os.path.join(self.dir.name, "board.tap")
        result = run("gcode", source, "-o", out)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(self.read(out), WORKED_PROGRAM)
        self.assertEqual(WORKED_PROGRAM.count(b"\r\n"), 19)  # 22 rows less three without output
        self.assertEqual(run("gcode", source).stdout, WORKED_PROGRAM)

    def test_kind_from_extension_or_option(self):
        for name, lines, extra, expected_tail in [
            ("PLOT.PLT", ["PD;"], [], crlf("G1 Z-0.35", "M5", "M30")),
            ("part.Dxf", [], [], crlf("G0 Z2", "G0 X0 Y0", "M5", "M30")),
            ("plot.txt", ["PD;"], ["--kind", "hpgl"], crlf("G1 Z-0.35", "M5", "M30")),
            ("board.drl", ["%", "X1Y1"], ["--zdown", "", "--zup", "5 mm", "--zzero", "0,1"],
             crlf("G0 X0.001 Y0.001", "G0 Z0,1", "G1 Z", "G0 Z5 mm", "M5", "M30")),
            ("board.drl", ["%", "T1"], ["--manual-tool-change", "off", "--feed", "300"],
             crlf("( Смена инструмента !)", "M6 T1", "M5", "M30")),
        ]:
            with self.subTest(name=name, extra=extra):
                result = run("gcode", self.write(name, lines), *extra)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertTrue(result.stdout.endswith(expected_tail), result.stdout)
        self.assertIn(b"G1 F300\r\n", run("gcode", self.write("b.drl", []), "--feed", "300").stdout)

    def test_conversion_error_leaves_no_output(self):
        source = self.write("bad.drl", ["M48", "%", "Y25400X12700"])
        out = self.write("old.tap", b"old program\r\n")
        result = run("gcode", source, "-o", out)
        self.assertEqual(result.returncode, 1)
        lines = result.stderr.decode().splitlines()
        self.assertEqual(lines[0], "velkaro-cli: '25400X12700' is not a valid floating point value")
        self.assertIn("line 3", lines[1])
        self.assertEqual(self.read(out), b"old program\r\n")
        self.assertEqual(result.stdout, b"")
        fresh = os.path.join(self.dir.name, "fresh.tap")
        self.assertEqual(run("gcode", source, "-o", fresh).returncode, 1)
        self.assertFalse(os.path.exists(fresh))
        self.assertEqual(sorted(os.listdir(self.dir.name)), ["bad.drl", "old.tap"])

    def test_keep_partial_writes_the_lines_so_far(self):
        source = self.write("bad.drl", ["T1C0.8", "%", "X100"])
        out = os.path.join(self.dir.name, "partial.tap")
        result = run("gcode", source, "-o", out, "--keep-partial")
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr.decode().splitlines()[0],
                         "velkaro-cli: '' is not a valid floating point value")
        self.assertEqual(self.read(out), crlf("%", "G90", "M3 S8000", "G1 F1000", "( Сверло №1 #D0.8 )"))

    def test_file_errors(self):
        missing = os.path.join(self.dir.name, "missing.drl")
        result = run("gcode", missing)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr.decode().splitlines()[0],
                         f'velkaro-cli: Cannot open file "{missing}". No such file or directory')
        source = self.write("board.drl", WORKED)
        target = os.path.join(self.dir.name, "no", "such", "out.tap")
        result = run("gcode", source, "-o", target)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr.decode().splitlines()[0],
                         f'velkaro-cli: Cannot create file "{target}". No such file or directory')

    def test_standard_output_that_cannot_take_the_result(self):
        source = self.write("board.drl", WORKED)
        with open("/dev/full", "wb") as full:
            result = subprocess.run([CLI, "gcode", source], stdout=full, stderr=subprocess.PIPE)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr.decode(),
                         "velkaro-cli: Cannot write to standard output. No space left on device\n")

    def test_large_result_is_the_same_by_every_route(self):
        # About 12 MB of program: standard output is held in several chunks; a pipe as source
        # takes the plain way, the whole source and result in memory.
        hits = [f"X{1000 + i}Y{2000 + 7 * i}" for i in range(250_000)]
        source = self.write("big.drl", ["M48", "T1C0.8", "T2C1.0", "%", "T1", *hits, "T2", *hits[:5]])
        out = os.path.join(self.dir.name, "big.tap")
        self.assertEqual(run("gcode", source, "-o", out).returncode, 0)
        saved = self.read(out)
        self.assertGreater(len(saved), 10_000_000)
        self.assertEqual(run("gcode", source).stdout, saved)
        with open(source, "rb") as f:
            piped = subprocess.run([CLI, "gcode", "/dev/stdin", "--kind", "excellon"], stdin=f,
                                   capture_output=True)
        self.assertEqual(piped.returncode, 0, piped.stderr)
        self.assertEqual(piped.stdout, saved)

    def test_usage_errors(self):
        source = self.write("notes.txt", ["%"])
        for args in [[], ["gcode"], ["gcode", source], ["gcode", source, "--kind", "gerber"],
                     ["frobnicate"], ["gcode", self.write("a.drl", []), "--manual-tool-change", "yes"],
                     ["gcode", self.write("b.drl", []), "--feed"], ["dxf"], ["dxf", "-x"]]:
            with self.subTest(args=args):
                result = run(*args)
                self.assertEqual(result.returncode, 2)
                self.assertIn(b"Usage:", result.stderr)
        help_ = run("--help")
        self.assertEqual(help_.returncode, 0)
        self.assertIn(b"velkaro-cli gcode SOURCE", help_.stdout)

    def test_dxf_drawing_of_plot_and_drill(self):
        plot, drill = self.write("board.plt", PLOT), self.write("board.drl", DRILL)
        both = run("dxf", plot, "--drill", drill)
        self.assertEqual(both.returncode, 0, both.stderr)
        self.assertEqual(both.stdout.count(b"\r\n"), 90)
        self.assertEqual(run("dxf", plot).stdout.count(b"\r\n"), 66)
        only_drill = run("dxf", "--drill", drill).stdout
        self.assertEqual(only_drill.count(b"CIRCLE\r\n"), 2)
        self.assertEqual(only_drill.count(b"LINE\r\n"), 0)
        bad = run("dxf", plot, "--drill", self.write("bad.drl", ["INCH,TZ"]))
        self.assertEqual(bad.returncode, 1)
        self.assertEqual(bad.stderr.decode().splitlines(),
                         ["velkaro-cli: 'H,TZ' is not a valid floating point value",
                          f"velkaro-cli: at line 1 of {self.dir.name}/bad.drl"])

    def test_drawing_read_by_an_independent_reader_and_milled_back(self):
        import ezdxf  # Debian's python3-ezdxf, installed by ./setup
        plot, drill = self.write("board.plt", PLOT), self.write("board.drl", DRILL)
        drawing = os.path.join(self.dir.name, "board.dxf")
        self.assertEqual(run("dxf", plot, "--drill", drill, "-o", drawing).returncode, 0)
        doc = ezdxf.readfile(drawing)
        self.assertEqual(doc.dxfversion, "AC1009")
        auditor = doc.audit()
        self.assertEqual(len(auditor.errors), 0)
        entities = [(e.dxftype(), e.dxf.layer) for e in doc.modelspace()]
        self.assertEqual(entities, [("LINE", "0"), ("LINE", "0"), ("CIRCLE", "0"), ("CIRCLE", "0")])
        line = list(doc.modelspace())[1]
        self.assertEqual((tuple(line.dxf.start), tuple(line.dxf.end)),
                         ((24.9936, 24.9936, 0.0), (49.9872, 24.9936, 0.0)))
        circle = list(doc.modelspace())[3]
        self.assertEqual((tuple(circle.dxf.center), circle.dxf.radius), ((5.0, 5.0, 0.0), 0.5))
        milled = run("gcode", drawing)
        self.assertEqual(milled.returncode, 0, milled.stderr)
        self.assertIn(crlf("G0 Z2", "G0 X24.994 Y24.994", "G1 Z-0.5", "G1 X24.994 Y24.994",
                           "G1 X49.987 Y24.994", "G0 Z2", "G0 X1 Y2.4", "G1 Z-0.5",
                           "G2 X1.4 Y2 R0.4 F1000"), milled.stdout)


if __name__ == "__main__":
    unittest.main(verbosity=2)
