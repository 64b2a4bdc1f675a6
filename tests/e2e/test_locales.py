#!/usr/bin/env python3
"""Whole runs in the C locale and in a Latin-1 one: the screens come in the
locale's character set, with ASCII look-alikes for the glyphs it lacks, so
that the C locale gives pure ASCII and no frame walks down the screen. On
a terminal in tmux, and with the output to a pipe."""

import os
import subprocess
import unittest

import charsets
import scenarios
import screens
from quillfern_e2e import (PATHS, Tmux, WorkDir, example_module, main, make_module, read_bytes,
                           require_built, run_on_pty, program_env)

# (locale, the codeset `locale charmap` names, the codec for Python)
LOCALES = [("C", "ANSI_X3.4-1968", "ascii"),
           (charsets.LATIN1_LOCALE, "ISO-8859-1", "latin-1")]


class Locales(unittest.TestCase):
    def setUp(self):
        require_built(PATHS.quillfern, PATHS.module_tool)

    def test_a_whole_run_in_tmux(self):
        # Both screens are ASCII in these locales, which tmux shows as is.
        for name, charmap, codec in LOCALES:
            with self.subTest(locale=name):
                charsets.require_locale(self, name, charmap)
                work = WorkDir(self)
                scenario = scenarios.in_place_answered_with_enter(work)
                for question in scenario.questions:
                    question.transcript = charsets.transcript_in(question.transcript, codec)
                scenario.final = charsets.transcript_in(scenario.final, codec)
                env = dict(scenarios.shell_env(), LC_ALL=name)
                tmux = Tmux(self, 80, 25, env=env, cwd=work.path)
                scenarios.play(self, tmux, scenario, [])

    def test_output_to_a_pipe(self):
        for name, charmap, codec in LOCALES:
            with self.subTest(locale=name):
                charsets.require_locale(self, name, charmap)
                work = WorkDir(self)
                source = work / "FERNTUNE.MOD"
                with open(source, "wb") as f:
                    f.write(example_module())
                env = program_env(self, name)
                result = subprocess.run([PATHS.quillfern, "ferntune", "out", "1", "2"],
                                        cwd=work.path, env=env, stdin=subprocess.DEVNULL,
                                        capture_output=True, timeout=30)
                self.assertEqual(result.returncode, 0, result.stdout[-300:])
                expected = charsets.transcript_in(
                    screens.new_output_completed(source, "OUT.MOD", (1, 2)), codec)
                self.assertEqual(result.stdout, expected.plain_text().encode(codec))
                self.assertTrue(all(b < 0x80 for b in result.stdout))

    def test_glyphs_the_locale_has_reach_the_terminal_in_its_own_bytes(self):
        # A title of an e acute, a one half and a smiling face: Latin-1 has
        # the first two, ASCII none.
        title = b"caf\x82 \xab \x01"
        for name, charmap, codec in LOCALES:
            with self.subTest(locale=name):
                charsets.require_locale(self, name, charmap)
                work = WorkDir(self)
                make_module(work / "SONG.MOD", patterns=2, sample_bytes=2000, title=title)
                env = program_env(self, name, term="xterm")
                run = run_on_pty(self, [PATHS.quillfern, "song", "new", "1", "2"],
                                 cwd=work.path, env=env)
                self.assertEqual(run.status, 0, run.output[-300:])
                shown = charsets.in_codec("café ½ ☺", codec).encode(codec)
                self.assertIn(shown, run.output)
                # No UTF-8 at all, and in ASCII no byte above 0x7F.
                self.assertNotIn("═".encode(), run.output)
                self.assertNotIn("■".encode(), run.output)
                if codec == "ascii":
                    self.assertTrue(all(b < 0x80 for b in run.output))
                else:
                    self.assertFalse(any(0x80 <= b < 0xA0 for b in run.output),
                                     "a C1 control in Latin-1 output")
                self.assertTrue(os.path.exists(work / "NEW.MOD"))


if __name__ == "__main__":
    main()
