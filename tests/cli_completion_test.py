"""The shell completion, run in bash as the shell runs it: every command's options and their
choices as the usage text gives them, read here independently of the script's own parsing."""

import os
import re
import shutil
import subprocess
import unittest

CLI = os.environ["VELKARO_CLI"]
SCRIPT = os.environ["VELKARO_COMPLETION"]


def usage_entries():
    """Each command's usage entry: its first line and the lines that go on it."""
    text = subprocess.run([CLI, "--help"], capture_output=True, text=True, check=True).stdout
    entries, command = {}, None
    for line in text.split("\n\n", 1)[0].splitlines()[1:]:
        first = re.match(r"  velkaro-cli (\S+)", line)
        if first:
            command = first.group(1)
        entries[command] = entries.get(command, "") + line + "\n"
    return entries


def complete(*words):
    """What the completion offers with the cursor after the last of `words`."""
    script = (
        f"source {SCRIPT}\n"
        'COMP_WORDS=("$@"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _velkaro_cli\n'
        'printf "%s\\n" "${COMPREPLY[@]}"\n'
    )
    env = dict(os.environ, PATH=os.path.dirname(CLI) + os.pathsep + os.environ["PATH"])
    out = subprocess.run(["bash", "-c", script, "bash", os.path.basename(CLI), *words],
                         capture_output=True, text=True, env=env, check=True).stdout
    return set(out.split())


@unittest.skipIf(shutil.which("bash") is None, "bash is not installed")
class Completion(unittest.TestCase):
    def test_every_command_offers_its_options_and_their_choices(self):
        entries = {c: e for c, e in usage_entries().items() if not c.startswith("-")}
        self.assertIn("gcode", entries)
        self.assertEqual(complete(""), set(entries) | {"--help", "--version"})
        for command, entry in entries.items():
            options = set(re.findall(r"(?<=[\[ ])--[a-z][-a-z]*", entry))
            with self.subTest(command=command):
                self.assertLessEqual(options, complete(command, "--"))
            for option, choices in re.findall(r"\[(--[-a-z]+) ([a-z0-9-]+(?:\|[a-z0-9-]+)+)\]",
                                              entry):
                with self.subTest(command=command, option=option):
                    self.assertEqual(complete(command, option, ""), set(choices.split("|")))

    def test_an_option_that_takes_a_value_offers_nothing(self):
        self.assertEqual(complete("gcode", "--feed", ""), set())


if __name__ == "__main__":
    unittest.main()
