"""velkaro-cli and drill files: the check, the full reading and the format given, as a user runs them."""
import os
import subprocess
import tempfile
import unittest

CLI = os.environ["VELKARO_CLI"]


def run(*args):
    return subprocess.run([CLI, *args], capture_output=True)


def crlf(*lines):
    return b"".join(line.encode("cp1251") + b"\r\n" for line in lines)


# Read right by the classic reading; and Eagle's inches, which it reads at 1/25.4 and more.
METRIC = ["M48", "METRIC", "T1C0.8", "%", "T1", "X12700Y25400", "M30"]
INCH = ["M48", "M72", ";FILE_FORMAT=2:4", "T01C0.0240", "%", "T01", "X16910Y10810", "M30"]
INCH_FINDINGS = [
    "warning: {f}:2: the file is in inches: the classic reading takes millimetres, so every hole "
    "lands at 1/25.4 of its place and the drill comments state inches",
    "warning: {f}:3: the coordinates have other than the three decimals the classic reading takes "
    "(a format other than 3:3, or whole numbers): every hole lands a power of ten off its place",
]
PREAMBLE = ["%", "G90", "M3 S8000", "G1 F1000"]
CYCLE = ["G0 Z0.05", "G1 Z-2", "G0 Z2"]
TOOL = ["( Смена инструмента !)", "G0 Z50"]


class CliExcellon(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)

    def write(self, name, lines):
        path = os.path.join(self.dir.name, name)
        with open(path, "wb") as f:
            f.write(crlf(*lines))
        return path

    def findings(self, result):
        return [line.removeprefix("velkaro-cli: ") for line in result.stderr.decode().splitlines()]

    def test_check_says_where_the_classic_reading_departs(self):
        clean, inch = self.write("clean.drl", METRIC), self.write("inch.drl", INCH)
        result = run("check", clean)
        self.assertEqual((result.returncode, result.stdout, result.stderr), (0, b"", b""))
        result = run("check", inch)
        self.assertEqual(result.returncode, 3)
        self.assertEqual(result.stdout, b"")
        self.assertEqual(self.findings(result), [t.format(f=inch) for t in INCH_FINDINGS])
        # Several files: each one's findings under its own name; any finding gives 3.
        both = run("check", clean, inch)
        self.assertEqual((both.returncode, self.findings(both)), (3, [t.format(f=inch) for t in INCH_FINDINGS]))
        # A file that cannot be read: its message, the others still checked, status 1.
        missing = os.path.join(self.dir.name, "missing.drl")
        result = run("check", missing, inch)
        self.assertEqual(result.returncode, 1)
        lines = self.findings(result)
        self.assertEqual(lines[0], f'Cannot open file "{missing}". No such file or directory')
        self.assertEqual(lines[1:], [t.format(f=inch) for t in INCH_FINDINGS])
        # The kind from --kind where the extension does not tell it; a drawing has no check.
        self.assertEqual(run("check", self.write("clean.txt", METRIC), "--kind", "excellon").returncode, 0)
        self.assertEqual(run("check", self.write("d.dxf", ["0", "EOF"])).returncode, 0)

    def test_the_format_given_is_what_the_file_means(self):
        headerless = self.write("old.drl", ["%", "X12700Y25400", "M30"])
        self.assertEqual(run("check", headerless).returncode, 3)
        self.assertEqual(run("check", headerless, "--excellon-format", "metric,3:3,tz").returncode, 0)
        full = run("gcode", headerless, "--reader", "full", "--excellon-format", "metric,3:3,tz")
        classic = run("gcode", headerless, "--excellon-format", "metric,3:3,tz")
        self.assertEqual((full.returncode, classic.returncode), (0, 0))
        self.assertEqual(full.stdout, classic.stdout)  # nothing departs: the same program
        self.assertEqual(classic.stderr, b"")

    def test_full_reading_writes_the_holes_in_millimetres(self):
        inch = self.write("inch.drl", INCH)
        result = run("gcode", inch, "--reader", "full")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout, crlf(*PREAMBLE, "( Сверло №1 #D0.6096 )", *TOOL, "M6 T01", "G0 Z2",
                                             "G0 X42.9514 Y27.4574", *CYCLE, "M5", "M30"))
        # It states units and format, not which zeros it leaves out: the note says what was taken.
        self.assertEqual(self.findings(result), [
            f"note: {inch}:7: whether leading or trailing zeros are left out is not stated: read with "
            "leading zeros left out (TZ), the usual way"])
        # The classic reading of the same file: its program as always, the findings after it.
        classic = run("gcode", inch, "--reader", "classic")
        self.assertEqual(classic.returncode, 0)
        self.assertIn(b"G0 X16.91 Y10.81\r\n", classic.stdout)
        self.assertEqual(self.findings(classic), [t.format(f=inch) for t in INCH_FINDINGS])

    def test_full_reading_draws_slots_and_holes_of_the_tools_size(self):
        drill = self.write("slot.drl", ["M48", "METRIC", "T1C1.0", "%", "T1", "X1.Y2.", "X1.Y2.G85X5.Y2.", "M30"])
        result = run("dxf", "--drill", drill, "--reader", "full")
        self.assertEqual(result.returncode, 0, result.stderr)
        drawing = result.stdout.decode().split("\r\n")
        circle = drawing.index("CIRCLE")
        self.assertEqual(drawing[circle + 4:circle + 11:2], ["1", "2", "0.0", "0.5"][:4])
        line = drawing.index("LINE")
        self.assertEqual(drawing[line + 4:line + 11:2], ["1", "2", " 0.0", "5"])

    def test_the_full_reading_stops_with_a_clear_message(self):
        bad = self.write("bad.drl", ["M48", "INCH,LZ", "%", "X1234567Y0"])
        result = run("gcode", bad, "--reader", "full")
        self.assertEqual(result.returncode, 1)
        self.assertEqual(self.findings(result)[:2], [
            "'1234567' has more digits than the drill file's format 2:4 allows",
            f"at line 4 of {bad}"])

    def test_usage_errors(self):
        drill = self.write("a.drl", METRIC)
        for args, message in [
            (["gcode", drill, "--reader", "fast"], "unknown reader 'fast' (classic, full or auto)"),
            (["gcode", drill, "--tolerance", "0"],
             "--tolerance takes a distance in millimetres from 0.0001 to 10, not '0'"),
            (["gcode", drill, "--tolerance", "1e-3"],
             "--tolerance takes a distance in millimetres from 0.0001 to 10, not '1e-3'"),
            (["gcode", drill, "--layers", "A,,B"],
             "--layers takes layer names by commas, not 'A,,B'"),
            (["gcode", drill, "--excellon-format", "inch,metric"],
             "the Excellon format 'inch,metric' gives the units twice"),
            (["check", drill, "--reader", "full"],
             "check tells where the classic reading departs from a file: it takes no --reader"),
            (["check"], "check needs a SOURCE file"),
        ]:
            with self.subTest(args=args):
                result = run(*args)
                self.assertEqual(result.returncode, 2)
                self.assertEqual(result.stderr.decode().splitlines()[0], "velkaro-cli: " + message)
        self.assertIn(b"velkaro-cli check SOURCE...", run("--help").stdout)

    def test_kind_from_the_first_bytes_where_the_name_leaves_it_open(self):
        # A drill file as .txt (Eagle, Altium) is told by its M48; prose is no kind, and only
        # that file fails, with what to give.
        drill = self.write("b.txt", METRIC)
        prose = self.write("c.txt", ["Dear machinist,", "please drill these."])
        self.assertEqual(run("check", drill).returncode, run("check", self.write("b.drl", METRIC)).returncode)
        self.assertEqual(run("gcode", drill).stdout, run("gcode", self.write("b.drl", METRIC)).stdout)
        result = run("check", prose, drill)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr.decode().splitlines()[0],
                         f"velkaro-cli: cannot tell the kind of '{prose}' from its extension (.drl, "
                         ".drd, .xln, .exc, .cnc, .ncd, .plt, .hpgl, .hpg, .hp, .hgl, .gl, .dxf) or "
                         "its first bytes: give --kind")


if __name__ == "__main__":
    unittest.main(verbosity=2)
