#!/usr/bin/env python3
"""The options at the questions, typed into a shell in tmux and run on a
pseudo-terminal: -y answers both overwrite questions on the screen without
a wait, -q shows a question as plain lines with its answer and nothing
else, and with stdout and stderr both going to files a waiting question
still shows on the controlling terminal, followed by its answer. A
listing (-l) on a terminal is its plain lines, the Startrekker question
asked above them as -q asks it, and the listings of several files follow
each other with an empty line between. A swap that changes how the song
plays says so on stderr below the closing line, with -q too."""

import os
import subprocess
import unittest

import scenarios
import screens
from quillfern_e2e import (PATHS, Tmux, WorkDir, example_module, expected_swap, main,
                           make_module, read_bytes, require_built, run_on_pty,
                           program_env)


class Options(unittest.TestCase):
    def setUp(self):
        require_built(PATHS.quillfern, PATHS.module_tool)
        self.work = WorkDir(self)
        self.source = self.work / "FERNTUNE.MOD"
        self.original = example_module()
        with open(self.source, "wb") as f:
            f.write(self.original)

    def tmux(self):
        return Tmux(self, 80, 25, env=scenarios.shell_env(), cwd=self.work.path)

    def run_in_shell(self, tmux, command, keys_after=()):
        """Types the command, answers each (question, key) once the question
        shows, waits for the prompt and returns the pane's lines and the
        exit status."""
        tmux.run(command)
        for question, key in keys_after:
            screen = tmux.wait_for_text(question.rstrip())
            row, col = screen.cursor
            self.assertTrue(screen.text(row).endswith(question.rstrip()),
                            f"the cursor waits after {question!r}")
            tmux.keys(key)
        tmux.wait_for_prompt()
        lines = tmux.scrollback()
        return lines, scenarios.last_status(tmux)

    # ------------------------------------------------------------ -y

    def test_yes_answers_the_in_place_question_on_the_screen(self):
        def check(test):
            test.assertEqual(self.work.names(), ["FERNTUNE.MOD"])
            test.assertEqual(read_bytes(self.source), expected_swap(self.original, 1, 2))
        scenario = scenarios.Scenario("-y in place", "quillfern -y ferntune 1 2", [],
                                      screens.in_place_completed(self.source, (1, 2), "Y"), 0,
                                      check)
        scenarios.play(self, self.tmux(), scenario, [])

    def test_yes_answers_the_other_output_question_on_the_screen(self):
        with open(self.work / "OUT.MOD", "wb") as f:
            f.write(b"an older output")

        def check(test):
            test.assertEqual(self.work.names(), ["FERNTUNE.MOD", "OUT.MOD"])
            test.assertEqual(read_bytes(self.work / "OUT.MOD"),
                             expected_swap(self.original, 1, 2))
        scenario = scenarios.Scenario(
            "--yes other output", "quillfern ferntune out 1 2 --yes", [],
            screens.other_output_replaced(self.source, "OUT.MOD", (1, 2), "Y"), 0, check)
        scenarios.play(self, self.tmux(), scenario, [])

    # ------------------------------------------------------------ -q

    def test_quiet_question_is_a_plain_line_with_its_answer(self):
        question = f"Overwrite {self.source} (Y/n) ? "
        lines, status = self.run_in_shell(self.tmux(), "quillfern -q ferntune 1 2",
                                          [(question, "n")])
        self.assertEqual(lines, [
            "$ quillfern -q ferntune 1 2",
            question + "N",
            "quillfern: FERNTUNE.MOD: was not replaced.",
            "$",
        ])
        self.assertEqual(status, 1)
        self.assertEqual(read_bytes(self.source), self.original)

    def test_quiet_startrekker_question_shows_both_its_lines_each_time(self):
        source = self.work / "FLT.MOD"
        original = make_module(source, patterns=3, sample_bytes=3000, tag="FLT4")
        ask = "31 samples MOD (1/3/Abort) ? "
        tmux = self.tmux()
        tmux.run("quillfern -q flt new 4 1")
        tmux.wait_for_text(ask.rstrip())
        tmux.keys("x")
        tmux.wait_for(lambda s: s.lines().count(ask.rstrip()) == 1 and
                      (ask + "x") in s.lines(), "the question asked again")
        tmux.keys("3")
        tmux.wait_for_prompt()
        first = "Should this MOD file be treated as a 15 samples MOD or"
        self.assertEqual(tmux.scrollback(), [
            "$ quillfern -q flt new 4 1", first, ask + "x", first, ask + "3", "$"])
        self.assertEqual(scenarios.last_status(tmux), 0)
        self.assertEqual(read_bytes(self.work / "NEW.MOD"), expected_swap(original, 4, 1))

    def test_quiet_on_a_terminal_writes_no_escape_and_no_bell(self):
        env = program_env(self, term="xterm")
        question = f"Overwrite {self.source} (Y/n) ? ".encode()
        run = run_on_pty(self, [PATHS.quillfern, "-q", "ferntune", "1", "2"], keys=b"\r",
                         cwd=self.work.path, env=env, waits_after=question)
        self.assertEqual(run.status, 0)
        self.assertEqual(run.output, question + b"Y\r\n")
        self.assertEqual(read_bytes(self.source), expected_swap(self.original, 1, 2))

    def test_quiet_with_stdout_to_a_file_asks_on_the_controlling_terminal(self):
        question = f"Overwrite {self.source} (Y/n) ? "
        lines, status = self.run_in_shell(self.tmux(), "quillfern -q ferntune 1 2 > log.txt",
                                          [(question, "Enter")])
        self.assertEqual(lines, ["$ quillfern -q ferntune 1 2 > log.txt", question + "Y", "$"])
        self.assertEqual(status, 0)
        self.assertEqual(read_bytes(self.work / "log.txt"), b"")

    # ------------------------------------------------------------ -l

    EXAMPLE_LISTING = [
        'FERNTUNE.MOD: 31 samples (M.K.), "Fern Tune", song length 5, patterns 0 to 4',
        "track  side   notes  samples",
        "    1  left     109  1 fern bass",
        "    2  right     76  2 fern lead",
        "    3  right    184  3 fern kick, 4 fern snare, 5 fern hat",
        "    4  left      47  6 fern pad",
        "No exchange of two tracks changes how the song plays.",
    ]

    def listing_without_terminal(self, args, keys):
        """The listing as a script gets it: no terminal, keys from a pipe."""
        run = subprocess.run([PATHS.quillfern] + args, input=keys, cwd=self.work.path,
                             env=scenarios.shell_env(), capture_output=True,
                             start_new_session=True, check=False)
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(run.stderr, b"")
        return run.stdout.decode("utf-8").splitlines()

    def test_listing_on_a_terminal_is_its_lines_and_nothing_else(self):
        lines, status = self.run_in_shell(self.tmux(), "quillfern -l ferntune 1 2")
        self.assertEqual(lines, ["$ quillfern -l ferntune 1 2"] + self.EXAMPLE_LISTING + ["$"])
        self.assertEqual(status, 0)
        self.assertEqual(self.work.names(), ["FERNTUNE.MOD"])

    def test_listing_of_several_files_with_an_empty_line_between(self):
        with open(self.work / "COPY.MOD", "wb") as f:
            f.write(self.original)
        copy = [self.EXAMPLE_LISTING[0].replace("FERNTUNE", "COPY")] + self.EXAMPLE_LISTING[1:]
        lines, status = self.run_in_shell(self.tmux(), "quillfern -l *.mod")
        self.assertEqual(lines, ["$ quillfern -l *.mod"] + copy + [""] + self.EXAMPLE_LISTING +
                         ["$"])
        self.assertEqual(status, 0)
        # A name that finds nothing is told where it stands, on stderr.
        lines, status = self.run_in_shell(self.tmux(), "quillfern -l copy nosuch ferntune")
        self.assertEqual(lines[-len(self.EXAMPLE_LISTING) - 4:],
                         copy[-1:] + ["quillfern: nosuch.MOD: No file selected.", ""] +
                         self.EXAMPLE_LISTING + ["$"])
        self.assertEqual(status, 1)
        self.assertEqual(self.work.names(), ["COPY.MOD", "FERNTUNE.MOD"])

    def test_a_swap_that_changes_how_the_song_plays_warns_below_the_closing_line(self):
        source = self.work / "SPEEDS.MOD"
        module = bytearray(make_module(source, patterns=2, sample_bytes=2000))
        # Row 0 of pattern 0: F06 on track 2, F03 on track 3.
        for track, speed in ((2, 6), (3, 3)):
            at = 1084 + (track - 1) * 4
            module[at + 2] = (module[at + 2] & 0xF0) | 0xF
            module[at + 3] = speed
        with open(source, "wb") as f:
            f.write(module)
        warning = ("quillfern: NEW.MOD: the swap changes how the song plays: tracks 2 and 3 "
                   "set the speed differently in pattern 0, row 0")
        for command in ("quillfern speeds new 2 3", "quillfern -q speeds new 3 2"):
            with self.subTest(command=command):
                if os.path.exists(self.work / "NEW.MOD"):
                    os.remove(self.work / "NEW.MOD")
                tmux = Tmux(self, 120, 25, env=scenarios.shell_env(), cwd=self.work.path)
                lines, status = self.run_in_shell(tmux, command)
                self.assertEqual(status, 0)
                if "-q" in command:
                    self.assertEqual(lines, ["$ " + command, warning, "$"])
                else:
                    # The closing line, the row the cursor stood on, the warning.
                    self.assertTrue(lines[-4].startswith("  Thank you for using Quillfern"),
                                    lines)
                    self.assertEqual(lines[-3:], ["", warning, "$"])
                self.assertEqual(read_bytes(self.work / "NEW.MOD"),
                                 expected_swap(bytes(module), 2, 3))

    def test_listing_asks_the_startrekker_question_above_its_lines(self):
        source = self.work / "FLT.MOD"
        original = make_module(source, patterns=3, sample_bytes=3000, tag="FLT8")
        listing = self.listing_without_terminal(["-l", "flt"], b"3")
        self.assertTrue(listing[0].startswith('FLT.MOD: Startrekker (FLT8), "fixture", song '),
                        listing[0])
        ask = "31 samples MOD (1/3/Abort) ? "
        # Wide enough that no line of the listing wraps.
        tmux = Tmux(self, 400, 25, env=scenarios.shell_env(), cwd=self.work.path)
        tmux.run("quillfern -l flt")
        tmux.wait_for_text(ask.rstrip())
        tmux.keys("x")
        tmux.wait_for(lambda s: (ask + "x") in s.lines() and s.lines().count(ask.rstrip()) == 1,
                      "the question asked again")
        tmux.keys("3")
        tmux.wait_for_prompt()
        first = "Should this MOD file be treated as a 15 samples MOD or"
        self.assertEqual(tmux.scrollback(),
                         ["$ quillfern -l flt", first, ask + "x", first, ask + "3"] + listing +
                         ["$"])
        self.assertEqual(scenarios.last_status(tmux), 0)
        self.assertEqual(read_bytes(source), original)
        self.assertEqual(self.work.names(), ["FERNTUNE.MOD", "FLT.MOD"])

    def test_listing_to_a_file_asks_on_the_controlling_terminal(self):
        make_module(self.work / "FLT.MOD", patterns=2, sample_bytes=1000, tag="FLT4")
        listing = self.listing_without_terminal(["-la", "flt"], b"1")
        ask = "31 samples MOD (1/3/Abort) ? "
        lines, status = self.run_in_shell(self.tmux(), "quillfern -la flt > list.txt",
                                          [(ask, "1")])
        self.assertEqual(lines, ["$ quillfern -la flt > list.txt",
                                 "Should this MOD file be treated as a 15 samples MOD or",
                                 ask + "1", "$"])
        self.assertEqual(status, 0)
        self.assertEqual(read_bytes(self.work / "list.txt").decode("utf-8").splitlines(),
                         listing)

    # ------------------------------------------------- nothing a terminal

    def test_stdout_and_stderr_to_files_ask_on_the_controlling_terminal(self):
        question = f"Overwrite {self.source} (Y/n) ? "
        cases = [("y", question + "y", 0, b""),
                 ("n", question + "N", 1,
                  b"quillfern: FERNTUNE.MOD: was not replaced.\n")]
        for key, shown, status, err in cases:
            with self.subTest(key=key):
                with open(self.source, "wb") as f:
                    f.write(self.original)
                command = "quillfern ferntune 1 2 > log.txt 2> err.txt"
                lines, got = self.run_in_shell(self.tmux(), command, [(question, key)])
                self.assertEqual(lines, ["$ " + command, shown, "$"])
                self.assertEqual(got, status)
                self.assertEqual(read_bytes(self.work / "err.txt"), err)
                log = read_bytes(self.work / "log.txt").decode("utf-8")
                self.assertIn(shown + "\n", log)
                self.assertNotIn("\x1b", log)


if __name__ == "__main__":
    main()
