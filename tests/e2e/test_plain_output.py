#!/usr/bin/env python3
"""Output to a file or a pipe is plain UTF-8 text written at the end: the
rows that scrolled away, then the screen's rows from the first to the last
non-blank one, trailing blanks trimmed, no escape sequence at all. The
questions then take their answers from a pipe, one byte a key, a newline
for Enter."""

import os
import subprocess
import unittest

import screens
from quillfern_e2e import (PATHS, WorkDir, example_module, expected_swap, main, read_bytes,
                           require_built, run_on_pty, program_env)


class PlainOutput(unittest.TestCase):
    def setUp(self):
        require_built(PATHS.quillfern)
        self.work = WorkDir(self)
        self.source = self.work / "FERNTUNE.MOD"
        self.original = example_module()
        with open(self.source, "wb") as f:
            f.write(self.original)

    def shell(self, command_line, stdin=subprocess.DEVNULL):
        env = program_env(self, term="xterm")
        env["PATH"] = os.path.dirname(os.path.abspath(PATHS.quillfern)) + ":" + env["PATH"]
        return subprocess.run(["sh", "-c", command_line], cwd=self.work.path, env=env,
                              stdin=stdin, capture_output=True, timeout=30)

    def check_plain(self, output, transcript):
        self.assertNotIn(b"\x1b", output, "an escape sequence in plain output")
        self.assertNotIn(b"\x07", output, "a BEL in plain output")
        self.assertEqual(output.decode("utf-8").split("\n"),
                         transcript.plain_text().split("\n"))

    def test_redirected_to_a_file(self):
        result = self.shell("quillfern ferntune out 1 2 > log.txt; echo $? > status.txt")
        self.assertEqual(result.stdout + result.stderr, b"")
        with open(self.work / "status.txt") as status:
            self.assertEqual(status.read().strip(), "0")
        self.check_plain(read_bytes(self.work / "log.txt"),
                         screens.new_output_completed(self.source, "OUT.MOD", (1, 2)))
        self.assertEqual(read_bytes(self.work / "OUT.MOD"), expected_swap(self.original, 1, 2))

    def test_piped_through_cat(self):
        result = self.shell("quillfern ferntune out 2 3 | cat")
        self.assertEqual(result.stderr, b"")
        self.check_plain(result.stdout,
                         screens.new_output_completed(self.source, "OUT.MOD", (2, 3)))
        self.assertEqual(read_bytes(self.work / "OUT.MOD"), expected_swap(self.original, 2, 3))

    def test_answers_from_a_pipe(self):
        source = str(self.source)
        # (what is piped in, the command's arguments, what the run shows,
        #  whether OUT.MOD exists first, the exit status, the file swapped,
        #  the one line a refusal leaves on stderr for a script)
        # The input named as the user named it, found in the current directory.
        refused = b"quillfern: FERNTUNE.MOD: was not replaced.\n"
        cases = [
            ("y", "ferntune 1 2", screens.in_place_completed(source, (1, 2), "y"), False, 0,
             "FERNTUNE.MOD", b""),
            ("\\r", "ferntune 1 2", screens.in_place_completed(source, (1, 2)), False, 0,
             "FERNTUNE.MOD", b""),
            ("\\n", "ferntune 1 2", screens.in_place_completed(source, (1, 2)), False, 0,
             "FERNTUNE.MOD", b""),
            ("n", "ferntune 1 2", screens.in_place_refused(source), False, 1, None, refused),
            ("Y", "ferntune out 1 2",
             screens.other_output_replaced(source, "OUT.MOD", (1, 2), "Y"), True, 0, "OUT.MOD",
             b""),
            ("\\n", "ferntune out 1 2", screens.other_output_kept("OUT.MOD"), True, 1, None,
             b"quillfern: OUT.MOD: was not replaced.\n"),
        ]
        for piped, arguments, transcript, existing, status, swapped, err in cases:
            with self.subTest(piped=piped, arguments=arguments):
                with open(self.source, "wb") as f:
                    f.write(self.original)
                if existing:
                    with open(self.work / "OUT.MOD", "wb") as f:
                        f.write(b"an older output")
                elif os.path.exists(self.work / "OUT.MOD"):
                    os.remove(self.work / "OUT.MOD")
                result = self.shell(f"printf '{piped}' | quillfern {arguments}")
                self.assertEqual(result.returncode, status, result.stdout[-300:])
                self.assertEqual(result.stderr, err)
                self.check_plain(result.stdout, transcript)
                if swapped:
                    self.assertEqual(read_bytes(self.work / swapped),
                                     expected_swap(self.original, 1, 2))
                else:
                    self.assertEqual(read_bytes(self.source), self.original)
                    if existing:
                        self.assertEqual(read_bytes(self.work / "OUT.MOD"), b"an older output")
                self.assertEqual(sorted(n for n in os.listdir(self.work.path)
                                        if n.lower().startswith("qlf fern")), [])

    def test_dumb_terminal_shows_each_line_once(self):
        """TERM=dumb on a terminal: the lines up to each question come as it
        is asked, its answer after it, the rest at the end, so that the
        terminal holds each line once, in the order a file gets them."""
        source = str(self.source)
        # (keys, the command's arguments, whether OUT.MOD exists first, what
        #  the run shows, the line for scripts on stderr after it)
        cases = [
            ("y", ["ferntune", "out", "1", "2"], True,
             screens.other_output_replaced(source, "OUT.MOD", (1, 2), "y"), ""),
            ("y", ["ferntune", "1", "2"], False, screens.in_place_completed(source, (1, 2), "y"),
             ""),
            ("n", ["ferntune", "1", "2"], False, screens.in_place_refused(source),
             "quillfern: FERNTUNE.MOD: was not replaced.\n"),
        ]
        env = program_env(self, term="dumb")
        for keys, arguments, existing, transcript, err in cases:
            with self.subTest(keys=keys, arguments=arguments):
                with open(self.source, "wb") as f:
                    f.write(self.original)
                if existing:
                    with open(self.work / "OUT.MOD", "wb") as f:
                        f.write(b"an older output")
                run = run_on_pty(self, [PATHS.quillfern] + arguments, keys.encode(),
                                 cwd=self.work.path, env=env, waits_after=b"? ")
                # The terminal ends lines with CR LF; the tones are bells.
                shown = run.output.replace(b"\r\n", b"\n").replace(b"\a", b"")
                self.assertNotIn(b"\x1b", shown, "an escape sequence on a dumb terminal")
                self.assertEqual(shown.decode("utf-8").split("\n"),
                                 (transcript.plain_text() + err).split("\n"))
                self.assertEqual(run.status, 1 if err else 0)


if __name__ == "__main__":
    main()
