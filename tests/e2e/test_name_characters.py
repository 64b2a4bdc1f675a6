#!/usr/bin/env python3
"""File names shown as the characters the locale reads in them: in tmux in
a UTF-8 and in the C locale, on a terminal and to a pipe in a Latin-1 one.
The source and destination fields and the question lines count cells, one
a character, so a long name is cut between two characters, never inside
one."""

import os
import subprocess
import unittest

import charsets
import scenarios
import screens
from quillfern_e2e import (PATHS, Tmux, WorkDir, example_module, expected_swap, main, name_text,
                           read_bytes, require_built, run_on_pty, program_env)

UNICODE_NAME = "Ünïcødé song"
# Long enough that both fields cut it, and a question wraps it.
LONG_NAME = "ü" * 60


def wrapped(text):
    """The rows a text printed from column 1 takes, 80 columns each."""
    return [text[at:at + 80] for at in range(0, len(text), 80)] or [""]


def in_place_scenario(work, typed, reading, codec):
    """`quillfern "$QLF_NAME" 1 2` on the file `typed`.mod, its name in
    UTF-8, agreed with Enter, in a locale that reads names in the encoding
    `reading` and shows them in the character set `codec`."""
    name = (typed + ".mod").encode()
    path = os.path.join(os.fsencode(work.path), name)
    original = example_module()
    with open(path, "wb") as f:
        f.write(original)
    source = work.path + "/" + name_text(name, reading)
    question = wrapped(f"Overwrite {source} (Y/n) ? ")
    asked = screens.question_transcript(screens.BANNER + question[:-1], question[-1])
    before = screens.BANNER + question[:-1] + [question[-1] + "Y", ""]
    final = screens.completed_after(before, screens.fern_tune_screen(source, source, (1, 2)))

    def check(test):
        test.assertEqual(os.listdir(os.fsencode(work.path)), [name])
        test.assertEqual(read_bytes(path), expected_swap(original, 1, 2))

    return scenarios.Scenario(
        f"{typed[:12]} in {codec}", 'quillfern "$QLF_NAME" 1 2',
        [scenarios.Question(charsets.transcript_in(asked, codec),
                            charsets.in_codec(question[-1], codec), ["Enter"])],
        charsets.transcript_in(final, codec), 0, check)


class NameCharacters(unittest.TestCase):
    def setUp(self):
        require_built(PATHS.quillfern, PATHS.module_tool)

    def test_names_in_tmux_in_utf8_and_in_the_c_locale(self):
        # The same bytes: UTF-8 shows the characters; the C locale reads no
        # character in them and shows each byte's look-alike.
        for locale, codec in [("C.UTF-8", "utf-8"), ("C", "ascii")]:
            for typed in (UNICODE_NAME, LONG_NAME):
                with self.subTest(locale=locale, name=typed[:12]):
                    work = WorkDir(self)
                    scenario = in_place_scenario(work, typed, codec, codec)
                    env = dict(scenarios.shell_env(), LC_ALL=locale, QLF_NAME=typed)
                    tmux = Tmux(self, 80, 25, env=env, cwd=work.path)
                    scenarios.play(self, tmux, scenario, [])

    def test_latin1_names_reach_a_latin1_terminal_in_its_own_bytes(self):
        # A name in Latin-1 reads as itself; a name in UTF-8 reads as the
        # Latin-1 characters of its bytes, the C1 control among them as "?".
        charsets.require_locale(self, charsets.LATIN1_LOCALE, "ISO-8859-1")
        for encoding in ("latin-1", "utf-8"):
            with self.subTest(name_in=encoding):
                work = WorkDir(self)
                name = (UNICODE_NAME + ".mod").encode(encoding)
                path = os.path.join(os.fsencode(work.path), name)
                with open(path, "wb") as f:
                    f.write(example_module())
                env = program_env(self, charsets.LATIN1_LOCALE, term="xterm")
                run = run_on_pty(self, [os.fsencode(PATHS.quillfern), name[:-4], b"1", b"2"],
                                 keys=b"\r", cwd=work.path, env=env)
                self.assertEqual(run.status, 0, run.output[-300:])
                shown = (work.path + "/" + name_text(name, "latin-1")).encode("latin-1")
                self.assertIn(b"Overwrite " + shown + b" (Y/n) ? ", run.output)
                self.assertIn(b"Source : " + shown, run.output)
                self.assertFalse(any(0x80 <= b < 0xA0 for b in run.output),
                                 "a C1 control in Latin-1 output")
                self.assertNotIn(UNICODE_NAME.encode("utf-8"), run.output)

    def test_names_to_a_pipe_in_each_locale(self):
        cases = [("C.UTF-8", "utf-8", "utf-8"), ("C", "ascii", "ascii"),
                 (charsets.LATIN1_LOCALE, "latin-1", "latin-1")]
        for locale, encoding, codec in cases:
            with self.subTest(locale=locale):
                if locale == charsets.LATIN1_LOCALE:
                    charsets.require_locale(self, locale, "ISO-8859-1")
                work = WorkDir(self)
                name = (UNICODE_NAME + ".mod").encode("latin-1" if codec == "latin-1"
                                                      else "utf-8")
                with open(os.path.join(os.fsencode(work.path), name), "wb") as f:
                    f.write(example_module())
                env = program_env(self, locale)
                result = subprocess.run([os.fsencode(PATHS.quillfern), name[:-4], b"out", b"1",
                                         b"2"], cwd=work.path, env=env,
                                        stdin=subprocess.DEVNULL, capture_output=True,
                                        timeout=30)
                self.assertEqual(result.returncode, 0, result.stdout[-300:])
                source = work.path + "/" + name_text(name, encoding)
                expected = charsets.transcript_in(
                    screens.new_output_completed(source, "OUT.MOD", (1, 2)), codec)
                self.assertEqual(result.stdout.decode(codec), expected.plain_text())


if __name__ == "__main__":
    main()
