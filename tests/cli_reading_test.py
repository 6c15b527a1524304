"""The auto reading, the default of gcode and dxf: the classic program where the check finds no
departure, the full reading's where it finds one, byte for byte, over the corpus, the fixtures
and the example."""
import glob
import os
import subprocess
import tempfile
import unittest

CLI = os.environ["VELKARO_CLI"]
ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CORPUS = os.environ.get("VELKARO_CORPUS_DIR", os.path.join(ROOT, "..", "shared", "corpus"))

# The check's findings that only assume (the file states nothing the classic reading takes
# otherwise), by the start of their texts; every other finding of the check departs. A drill
# file's format is assumed where its units are too (the full reading's usual format for them).
ASSUMED = (
    "the plotter unit is 0.025 mm",
    "entities stand at heights other than zero",
    "not milled by either reading",
    "a circle or arc starts where the cut before it ended",
    "the file states no units, and a drill file",
    "a NUL byte",  # of the source, not the check's
)
FORMAT = "the coordinates have other than the three decimals"
NO_UNITS = "the file states no units, and a drill file"


def run(*args):
    return subprocess.run([CLI, *args], capture_output=True)


def texts(result):
    """The findings' texts, without severity, file and line."""
    found = []
    for line in result.stderr.decode("cp1251").splitlines():
        parts = line.split(": ", 3)
        if len(parts) == 4 and parts[1] in ("note", "warning", "danger"):
            found.append(parts[3])
    return found


def departs(source):
    checked = texts(run("check", source))
    units_assumed = any(t.startswith(NO_UNITS) for t in checked)
    for text in checked:
        if text.startswith(ASSUMED) or (units_assumed and text.startswith(FORMAT)):
            continue
        return True
    return False


def cuts(result):
    """Whether a program cuts anything (a feed move or an arc)."""
    return any(line.startswith(("G1 X", "G1 Y", "G1 Z", "G2 ", "G3 "))
               for line in result.stdout.decode("cp1251").splitlines())


def padded_job(source):
    """A print job's padding: a NUL ends the classic reading's text, so that its program cuts
    nothing, where the full reading reads past NULs (it says nothing of one)."""
    classic, full = run("gcode", source, "--reader", "classic"), run("gcode", source, "--reader", "full")
    nul = lambda result: any(t.startswith("a NUL byte") for t in texts(result))  # noqa: E731
    return nul(classic) and not cuts(classic) and not nul(full)


def sources():
    found = [os.path.join(ROOT, "examples", "board.drl")]
    found += sorted(f for f in glob.glob(os.path.join(ROOT, "tests", "fixtures", "**", "*"), recursive=True)
                    if os.path.isfile(f))
    if os.path.isdir(CORPUS):
        found += sorted(f for f in glob.glob(os.path.join(CORPUS, "**", "*"), recursive=True)
                        if os.path.isfile(f) and not f.endswith(".md"))
    return found


class AutoReading(unittest.TestCase):
    def assert_rule(self, source):
        auto = run("gcode", source)
        if auto.returncode == 2:  # a kind not told by its name or bytes: no reading to choose
            return
        chosen = "full" if departs(source) or padded_job(source) else "classic"
        by = run("gcode", source, "--reader", chosen)
        self.assertEqual((auto.returncode, auto.stdout), (by.returncode, by.stdout), chosen)
        said = "the full reading wrote the program" in auto.stderr.decode("cp1251")
        self.assertEqual(said, chosen == "full" and auto.returncode == 0, auto.stderr)

    def test_every_source_by_its_check(self):
        for source in sources():
            with self.subTest(os.path.relpath(source, ROOT)):
                self.assert_rule(source)

    @unittest.skipUnless(os.path.isdir(CORPUS), "the shared corpus of real files is not beside the project")
    def test_the_corpus_is_there(self):
        self.assertGreater(len(sources()), 40)

    def test_an_assumption_stays_a_note_naming_the_format_option(self):
        with tempfile.TemporaryDirectory() as folder:
            drill = os.path.join(folder, "board.drl")
            with open(drill, "wb") as f:
                f.write(b"M48\r\nT1C0.8\r\n%\r\nT1\r\nX12700Y25400\r\nM30\r\n")
            auto = run("gcode", drill)
            self.assertEqual(auto.stdout, run("gcode", drill, "--reader", "classic").stdout)
            lines = auto.stderr.decode().splitlines()
            self.assertTrue(lines and all(": note: " in line for line in lines), lines)
            self.assertTrue(any("--excellon-format" in line for line in lines), lines)

    def test_a_padded_print_job_is_read_fully(self):
        """NUL padding before the plot: the classic reading's text ends at the first NUL and cuts
        nothing, so the full reading writes, with the note naming the NUL's line; a plot the
        classic reading cuts before its NULs keeps the classic program and its warning."""
        job = os.path.join(ROOT, "tests", "fixtures", "print-job.plt")
        auto, full = run("gcode", job), run("gcode", job, "--reader", "full")
        self.assertEqual((auto.returncode, auto.stdout), (0, full.stdout))
        self.assertTrue(cuts(auto))
        notes = [line for line in auto.stderr.decode().splitlines() if "the full reading wrote" in line]
        self.assertEqual(notes, [f"velkaro-cli: note: {job}:1: the file departs here from what the classic reading "
                                 "takes (source.text-after-nul): the full reading wrote the program"])
        self.assertNotIn("a NUL byte", auto.stderr.decode())
        with tempfile.TemporaryDirectory() as folder:
            plot = os.path.join(folder, "tail.plt")
            with open(plot, "wb") as f:
                f.write(b"IN;\r\nSP1;\r\nPU;\r\nPA0,0;\r\nPD;\r\nPA400,0;\r\nPU;\r\n" + b"\0" * 64 + b"PA0,400;\r\n")
            auto, classic = run("gcode", plot), run("gcode", plot, "--reader", "classic")
            self.assertEqual((auto.returncode, auto.stdout, auto.stderr),
                             (classic.returncode, classic.stdout, classic.stderr))
            self.assertIn("a NUL byte", auto.stderr.decode())
            self.assertTrue(cuts(auto))

    def test_a_drawing_takes_the_rule_per_source(self):
        """A plot that departs is read fully, a drill file in the classic dialect classically."""
        def entities(dxf):
            text = dxf.decode()
            start = text.index("ENTITIES\r\n") + len("ENTITIES\r\n")
            body = text[start:text.rindex("ENDSEC")]
            return body[:body.rstrip().rfind("\r\n") + 2]  # without the "0" before ENDSEC

        with tempfile.TemporaryDirectory() as folder:
            plot, drill = os.path.join(folder, "p.plt"), os.path.join(folder, "d.drl")
            with open(plot, "wb") as f:
                f.write(b"IN;SP1;PU0,0;PD400,0,400,400;PU;\r\n")
            with open(drill, "wb") as f:
                f.write(b"M48\r\nT1C0.8\r\n%\r\nT1\r\nX12700Y25400\r\nM30\r\n")
            both = run("dxf", plot, "--drill", drill)
            self.assertEqual(both.returncode, 0, both.stderr)
            plot_full = run("dxf", plot, "--reader", "full")
            drill_classic = run("dxf", "--drill", drill, "--reader", "classic")
            said = [line for line in both.stderr.decode().splitlines() if "the full reading wrote" in line]
            self.assertEqual(len(said), 1, both.stderr)
            self.assertIn(plot, said[0])
            self.assertEqual(entities(both.stdout), entities(plot_full.stdout) + entities(drill_classic.stdout))


FIXTURES = os.path.join(ROOT, "tests", "fixtures", "not-what-they-say")
# Each source that is not what it says, and the finding every reading's conversion gives it:
# its severity, line (1-based) and the start of its text.
SHAPES = [
    ("empty.drl", "warning", 1, "the file is empty"),
    ("blank.plt", "warning", 1, "the file is empty"),
    ("binary.drl", "warning", 3, "the file is mostly binary data"),
    ("cut-at-line-end.drl", "warning", 6, "the drill file ends without M30 or M00"),
    ("cut-inside-entities.dxf", "warning", 26, "the drawing ends without EOF"),
    ("entities-unclosed.dxf", "warning", 22, "the drawing's last section (ENTITIES, ...) is not closed"),
    ("cut-inside-number.plt", "warning", 7, "the plot ends inside an instruction or its data"),
    ("no-holes.drl", "danger", 4, "the conversion cuts nothing"),
]
SHAPE_TEXTS = tuple(text for _, _, _, text in SHAPES)


def findings(result):
    """(severity, line, text) of each finding."""
    found = []
    for line in result.stderr.decode("cp1251").splitlines():
        parts = line.split(": ", 3)
        if len(parts) == 4 and parts[1] in ("note", "warning", "danger"):
            found.append((parts[1], int(parts[2].rsplit(":", 1)[1]), parts[3]))
    return found


class NotWhatTheySay(unittest.TestCase):
    def test_each_source_has_its_finding_by_every_reading(self):
        for name, severity, line, text in SHAPES:
            for reader in ("classic", "full", "auto"):
                with self.subTest(name=name, reader=reader):
                    result = run("gcode", os.path.join(FIXTURES, name), "--reader", reader)
                    said = [f for f in findings(result) if f[2].startswith(SHAPE_TEXTS)]
                    self.assertIn((severity, line), [(s, l) for s, l, t in said if t.startswith(text)],
                                  result.stderr)

    def test_a_number_cut_short_by_the_end_says_the_file_ends_there(self):
        source = os.path.join(FIXTURES, "cut-inside-number.drl")
        for reader in ("full",):
            with self.subTest(reader=reader):
                result = run("gcode", source, "--reader", reader)
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stderr.decode().splitlines()[:2], [
                    "velkaro-cli: The file ends here, inside a number: it is cut short",
                    f"velkaro-cli: at line 6 of {source}"])
        # The same number with its line end is only a number it cannot read.
        with tempfile.TemporaryDirectory() as folder:
            ended = os.path.join(folder, "ended.drl")
            with open(source, "rb") as f, open(ended, "wb") as g:
                g.write(f.read() + b"\r\n")
            self.assertEqual(run("gcode", ended, "--reader", "full").stderr.decode().splitlines()[0],
                             "velkaro-cli: '' is not a valid floating point value")

    def test_a_drawing_of_a_drill_file_alone_says_nothing_of_its_plot(self):
        result = run("dxf", "--drill", os.path.join(FIXTURES, "cut-at-line-end.drl"))
        said = [t for _, _, t in findings(result) if t.startswith(SHAPE_TEXTS)]
        self.assertEqual(said, [SHAPES[3][3] + " after its holes: it may be cut short"], result.stderr)

    @unittest.skipUnless(os.path.isdir(CORPUS), "the shared corpus of real files is not beside the project")
    def test_the_corpus_raises_none(self):
        for source in sorted(glob.glob(os.path.join(CORPUS, "**", "*"), recursive=True)):
            if not os.path.isfile(source) or source.endswith(".md"):
                continue
            # The classic reading of a drawing it cannot read cuts nothing, and says so.
            for reader in ("full", "auto"):
                with self.subTest(source=os.path.relpath(source, CORPUS), reader=reader):
                    said = [f for f in findings(run("gcode", source, "--reader", reader))
                            if f[2].startswith(SHAPE_TEXTS)]
                    self.assertEqual(said, [])


if __name__ == "__main__":
    unittest.main(verbosity=2)
