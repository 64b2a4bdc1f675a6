#!/usr/bin/env python3
"""Ctrl-C at a question and in the middle of the copy: the run ends with
status 130, the terminal is as usable as before (the same settings, echo
and canonical input on, the cursor shown, default colours), no work file
and no partial output stays, and the input is untouched.

The copy is slowed by a preloaded library that sleeps in every write() to a
file, so the key lands in its middle without any fixed wait."""

import os
import unittest

import scenarios
from quillfern_e2e import (PATHS, Tmux, WorkDir, digest, example_module, main, make_module,
                           read_bytes, require_built, work_files)


class Interrupts(unittest.TestCase):
    def setUp(self):
        require_built(PATHS.quillfern, PATHS.module_tool, PATHS.slow_write)
        self.work = WorkDir(self)

    def start_shell(self):
        env = scenarios.shell_env()
        env["QLF_SLOW"] = os.path.abspath(PATHS.slow_write)
        tmux = Tmux(self, 80, 25, env=env, cwd=self.work.path)
        # The settings the shell gave the terminal, to compare afterwards.
        tmux.run_and_wait("stty -g > stty-before.txt")
        return tmux

    def check_terminal_usable(self, tmux):
        self.assertEqual(scenarios.last_status(tmux), 130, "exit status after Ctrl-C")
        tmux.run_and_wait("stty -g > stty-after.txt; stty -a > stty-a.txt")
        with open(self.work / "stty-before.txt") as before, \
                open(self.work / "stty-after.txt") as after:
            self.assertEqual(after.read(), before.read(), "the terminal's settings")
        with open(self.work / "stty-a.txt") as listing:
            flags = listing.read().replace(";", " ").split()
        for flag in ("echo", "icanon", "icrnl", "ixon", "isig"):
            self.assertIn(flag, flags, f"{flag} is on")
            self.assertNotIn("-" + flag, flags, f"{flag} is on")
        self.assertEqual(tmux.display("#{cursor_flag}"), "1", "the cursor is shown")
        tmux.run("echo colour-check")
        screen = tmux.wait_for(lambda s: "colour-check" in s.lines(), "the echoed line")
        row = screen.lines().index("colour-check") + 1
        for col in range(1, 13):
            cell = screen.cell(row, col)
            self.assertEqual((cell.fg, cell.bg), (None, None),
                             f"column {col} of the shell's next line keeps the run's colours")

    def test_ctrl_c_at_a_question(self):
        scenario = scenarios.in_place_answered_with_enter(self.work)
        source = self.work / "FERNTUNE.MOD"
        original = example_module()
        tmux = self.start_shell()
        tmux.run(scenario.command)
        scenarios.wait_for_view(self, tmux, [Tmux.PROMPT + scenario.command],
                                scenario.questions[0].transcript, "the question")
        tmux.keys("C-c")
        tmux.wait_for_prompt()
        self.check_terminal_usable(tmux)
        self.assertEqual(work_files(self.work.path), [])
        self.assertEqual(read_bytes(source), original, "the input is untouched")

    def test_ctrl_c_during_the_copy(self):
        source = self.work / "BIG.MOD"
        # Every pattern stored, and samples in several chunks: some seconds
        # of slowed writes.
        original = make_module(source, patterns=128, sample_bytes=600000)
        tmux = self.start_shell()
        tmux.run("LD_PRELOAD=$QLF_SLOW quillfern big out 1 2")
        tmux.wait_for_text("Current Pattern :")
        tmux.keys("C-c")
        screen = tmux.wait_for_prompt()
        self.assertIsNone(screen.find("Track Swapping Completed"),
                          "the copy finished before the interrupt:\n" + screen.dump())
        self.check_terminal_usable(tmux)
        self.assertEqual(work_files(self.work.path), [], "the work file stays")
        self.assertFalse(os.path.exists(self.work / "OUT.MOD"), "a partial output stays")
        self.assertEqual(digest(read_bytes(source)), digest(original), "the input is untouched")


if __name__ == "__main__":
    main()
