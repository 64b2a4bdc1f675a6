#!/usr/bin/env python3
"""What the README and the manual show of the program is what it does:
their listings of the example module are the program's own output, and the
manual, rendered by man as a reader sees it, writes the escapes of a name
on stderr as the program writes them (one backslash before xHH, two for a
backslash).

Usage: documented_output_test.py QUILLFERN SOURCE_DIR"""

import os
import re
import subprocess
import sys
import unittest

PROGRAM = SOURCE = None


def listing(arguments, cwd):
    result = subprocess.run([PROGRAM, "-l", *arguments], cwd=cwd, capture_output=True,
                            encoding="utf-8", env={"PATH": "/usr/bin:/bin", "LC_ALL": "C.UTF-8"},
                            stdin=subprocess.DEVNULL)
    if result.returncode != 0:
        raise AssertionError(f"quillfern -l {' '.join(arguments)}: {result.stderr}")
    return result.stdout.rstrip("\n").split("\n")


def rendered_manual():
    """The manual as man shows it, plain text, 100 columns wide."""
    env = {"PATH": "/usr/bin:/bin", "LC_ALL": "C.UTF-8", "MANWIDTH": "100", "MANPAGER": "cat",
           "PAGER": "cat"}
    result = subprocess.run(["man", "-l", os.path.join(SOURCE, "quillfern.1")],
                            capture_output=True, encoding="utf-8", env=env)
    if result.returncode != 0:
        raise AssertionError(f"man -l quillfern.1 failed: {result.stderr}")
    # Bold and underline as overstrikes, should man keep them.
    return re.sub(r".\x08", "", result.stdout).split("\n")


def block_after(lines, command):
    """The lines after the one that shows `command`, up to the first empty
    line, each without the indentation the block has."""
    starts = [i for i, line in enumerate(lines) if line.strip() == command]
    if len(starts) != 1:
        raise AssertionError(f"{command!r} stands {len(starts)} times")
    block = []
    for line in lines[starts[0] + 1:]:
        if not line.strip():
            break
        block.append(line)
    indent = min(len(line) - len(line.lstrip()) for line in block)
    return [line[indent:].rstrip() for line in block]


class DocumentedOutput(unittest.TestCase):
    def test_the_readmes_listing_is_the_programs(self):
        with open(os.path.join(SOURCE, "README.md"), encoding="utf-8") as readme:
            lines = readme.read().split("\n")
        self.assertEqual(block_after(lines, "$ quillfern -l examples/ferntune"),
                         listing(["examples/ferntune"], SOURCE))

    def test_the_manuals_listing_is_the_programs(self):
        examples = os.path.join(SOURCE, "examples")
        self.assertEqual(block_after(rendered_manual(), "$ quillfern -l ferntune"),
                         listing(["ferntune"], examples))

    def test_the_manual_writes_a_names_escapes_as_the_program_does(self):
        text = " ".join(line.strip() for line in rendered_manual())
        self.assertRegex(text, r"(?<!\\)\\xHH and a backslash as (?<!\\)\\\\(?!\\)")


if __name__ == "__main__":
    PROGRAM, SOURCE = sys.argv[1], sys.argv[2]
    unittest.main(argv=sys.argv[:1], verbosity=2)
