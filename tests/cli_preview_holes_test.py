#!/usr/bin/env python3
"""preview's SVG of the corpus's metric drill files: every hole a circle of its tool's diameter.

The tools and their holes come from the drill file's own text, read here line by line (the
header's TnCd definitions, then each Tn and the coordinate lines under it); the circles from the
SVG by an XML parser. The programs are written for LinuxCNC, whose tool changes name each tool's
diameter. Skips without the corpus."""
import os
import re
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET

CLI = os.environ.get("VELKARO_CLI", "velkaro-cli")
ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CORPUS = os.environ.get("VELKARO_CORPUS_DIR", os.path.join(ROOT, "..", "shared", "corpus"))
FILES = ["kicad-mchck.drl", "kicad9-radon.drl", "kicad6-kikit-pixel-pump-panel.drl"]


def tools_of(path):
    """{diameter in mm: holes} of a metric drill file, by its own text (slots, G85, are cut)."""
    sizes, counts, tool, body = {}, {}, None, False
    with open(path, encoding="latin-1") as f:
        for line in (l.strip() for l in f):
            if not body:
                m = re.fullmatch(r"(T\d+)C([0-9.]+)", line)
                if m:
                    sizes[m.group(1)] = round(float(m.group(2)), 3)
                body = line == "%"
            elif re.fullmatch(r"T\d+", line):
                tool = line
            elif tool in sizes and re.match(r"[XY][-0-9.]", line) and "G85" not in line:  # slots cut
                counts[sizes[tool]] = counts.get(sizes[tool], 0) + 1
    return counts


class PreviewHoles(unittest.TestCase):
    def test_circles_are_the_tools_diameters(self):
        if not os.path.isdir(os.path.join(CORPUS, "excellon")):
            self.skipTest("no corpus at " + CORPUS)
        with tempfile.TemporaryDirectory() as tmp:
            for name in FILES:
                with self.subTest(name=name):
                    source = os.path.join(CORPUS, "excellon", name)
                    program = os.path.join(tmp, name + ".ngc")
                    svg = os.path.join(tmp, name + ".svg")
                    subprocess.run([CLI, "gcode", source, "--controller", "linuxcnc", "-o", program],
                                   check=True, capture_output=True)
                    subprocess.run([CLI, "preview", program, "--controller", "linuxcnc", "-o", svg],
                                   check=True, capture_output=True)
                    circles = {}
                    for element in ET.parse(svg).iter():
                        if element.tag.endswith("circle"):
                            d = round(2 * float(element.get("r")), 3)
                            circles[d] = circles.get(d, 0) + 1
                    self.assertEqual(circles, tools_of(source))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1] + sys.argv[1:], verbosity=2)
